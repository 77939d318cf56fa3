// Stand-ins for direct callees, for tests of a caller's branches while the
// callee is a placeholder or needs data a test cannot make. The game's test
// build (MORVANE_STAND_INS) asks this table at every direct call; the
// program's build has no such step.
//
//     const StandIn s(poll_input, [] { guest().eax = 1; stand_in_return(); });
//
// A stand-in runs in place of the callee with the callee's entry state (the
// return address pushed) and must leave as the callee would, through
// `stand_in_return`. Thread-safety: tests set stand-ins on the main thread
// before guest code runs.
#pragma once

#include <cstdint>

#include "runtime/dispatch.h"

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
