// rep movs with the no-hook path inline: a few-word block (a node's position
// or orientation) costs more in the call than in the copy. The same effects
// as rep_movs; with a hook set the call asks it as ever.
#pragma once

#include <atomic>
#include <cstring>

#include "runtime/cpu/lifted.h"

namespace block_moves {
// rep_movs' hook (host_calls.cpp).
extern std::atomic<BlockCopyHook> copy_hook;
}  // namespace block_moves

// rep movs' work once no hook moved the block: one block move, correct for
// overlapping ranges in either direction (backwards the block ends with the
// elements at esi and edi), then esi, edi and ecx as the instruction leaves
// them. rep_movs runs it too.
[[gnu::always_inline]] inline void rep_movs_finish(const LiftedFrame& f, uint32_t element_size, bool moved) {
    GuestContext& g = guest();
    const uint32_t count = g.ecx;
    const uint32_t bytes = count * element_size;
    const uint32_t back = f.direction > 0 ? 0 : bytes - element_size;
    if (!moved && count != 0) std::memmove(guest_ptr(g.edi - back), guest_ptr(g.esi - back), bytes);
    if (f.direction > 0) {
        g.esi += bytes;
        g.edi += bytes;
    } else {
        g.esi -= bytes;
        g.edi -= bytes;
    }
    g.ecx = 0;
}

[[gnu::always_inline]] inline void rep_movs_inline(LiftedFrame& f, uint32_t site, uint32_t element_size) {
    if (block_moves::copy_hook.load(std::memory_order_relaxed) != nullptr) [[unlikely]]
        return rep_movs(f, site, element_size);
    rep_movs_finish(f, element_size, false);
}
