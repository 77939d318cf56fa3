// Spies on the callees of the feature-pair routines: each call's callee,
// return address, registers and stack arguments are recorded, then the real
// routine runs.
#pragma once

#include <vector>

#include "game/proximity/proximity.h"
#include "tests/stand_ins.h"

struct SpiedCall {
    LiftedFn callee;
    uint32_t return_va, eax, edx, ebx, ecx, stack1, stack2;
};

std::vector<SpiedCall>& spied_calls();

class PairSpies {
  public:
    PairSpies();
    // The return addresses of the calls so far, in order.
    std::vector<uint32_t> sites() const;
    const std::vector<SpiedCall>& calls() const { return spied_calls(); }
    size_t count(LiftedFn callee) const;

  private:
    StandIn test_, check_, line_, plane_, crossing_, segments_;
};
