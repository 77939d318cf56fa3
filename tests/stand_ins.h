// Stand-ins for direct callees, for tests of a caller's branches apart from
// the callee's own work, or where the callee needs data a test cannot make.
// The game's test build (MORVANE_STAND_INS) asks this table at every direct
// call; the program's build has no such step.
//
//     const StandIn s(poll_input, [] { guest().eax = 1; stand_in_return(); });
//
// A stand-in runs in place of the callee with the callee's entry state (the
// return address pushed) and must leave as the callee would, through
// `stand_in_return`. Thread-safety: tests set stand-ins on the main thread
// before guest code runs.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/cpu/dispatch.h"

class StandIn {
  public:
    StandIn(LiftedFn callee, LiftedFn replacement);
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

  private:
    LiftedFn callee_;
};

// The end of a stand-in: `ret n`, leaving the flags as they are.
void stand_in_return(uint32_t pop_bytes = 0);

// While it lives, records every stack check (`stack_check`, the guest's
// `push <frame>; call __CHK`) instead of running it: the frame size pushed
// and the return address of the call.
//     const StackChecks checks;
//     call_lifted(0x43B31A, ...);
//     EXPECT_EQ(checks.seen()[0].frame, 0x28u);
class StackChecks {
  public:
    struct Seen {
        uint32_t frame, return_va;
    };
    StackChecks();
    ~StackChecks();
    const std::vector<Seen>& seen() const;

  private:
    StandIn stand_in_;
};
