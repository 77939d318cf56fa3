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

[[gnu::always_inline]] inline void rep_movs_inline(LiftedFrame& f, uint32_t site, uint32_t element_size) {
    if (block_moves::copy_hook.load(std::memory_order_relaxed) != nullptr) [[unlikely]]
        return rep_movs(f, site, element_size);
    GuestContext& g = guest();
    const uint32_t count = g.ecx;
    const uint32_t bytes = count * element_size;
    // As rep_movs: one block move; backwards it ends with the elements at
    // esi and edi.
    const uint32_t back = f.direction > 0 ? 0 : bytes - element_size;
    if (count != 0) std::memmove(guest_ptr(g.edi - back), guest_ptr(g.esi - back), bytes);
    if (f.direction > 0) {
        g.esi += bytes;
        g.edi += bytes;
    } else {
        g.esi -= bytes;
        g.edi -= bytes;
    }
    g.ecx = 0;
}
