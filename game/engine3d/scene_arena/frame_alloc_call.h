// `call frame_alloc` (eax = n) done in place where the bump fits, for the
// renderers that take a dozen blocks per clipped face: the call through the
// helpers costs more than the bump.
#pragma once

#include "game/engine3d/scene_arena/scene_arena.h"

// Every effect of the call, in its order: the return address below esp,
// frame_alloc_next moved by n, eax = the old top, and the flags of the
// bump's compare of the new top with arena_end handed back; esp and
// current_va as they were. A bump that wraps or passes arena_end puts
// frame_alloc_next back and makes the call, which reports and ends the game
// (its push and bump store the same words again), as does a test's stand-in
// for frame_alloc. True: the call unwound our frame.
[[nodiscard]] inline bool call_frame_alloc(LiftedFrame& f, GuestContext& g, ReturnVa return_va) {
#ifdef MORVANE_STAND_INS
    if (stand_in_for(frame_alloc) != frame_alloc) return call_direct(f, return_va, frame_alloc);
#endif
    const uint32_t n = g.eax;
    write_u32(g.esp - 4, return_va.va);
    const uint32_t old = frame_alloc_next.get();
    const uint32_t top = old + n;
    frame_alloc_next.set(top);
    const uint32_t end = arena_end.get();
    if (top < old || top > end) {
        frame_alloc_next.set(old);
        return call_direct(f, return_va, frame_alloc);
    }
    g.eax = old;
    g.flags_kind = FLAGS_SUB;
    g.flags_a = top;
    g.flags_b = end;
    g.flags_carry = 0;
    lifted_detail::reload_flags(f, g);
    return false;
}
