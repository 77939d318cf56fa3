// What the span benchmarks share: a fresh arena with the image's pages
// committed (the span routines' patch sites, state block, colour table and
// layers live there) and a scratch area, and a stack-argument call into a
// lifted routine.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "game/draw2d/draw2d.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"

namespace span_bench {

inline constexpr uint32_t SCRATCH = 0x1000000, SCRATCH_SIZE = 0x100000;

inline bool start() {
    if (!arena_reserve(ARENA_SIZE)) return false;
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    if (lifted_table_finalize() != 1) return false;
    init_main_thread();
    arena_commit(0x400000, 0x240000);
    arena_commit(SCRATCH, SCRATCH_SIZE);
    return true;
}

// Stack arguments first argument first; the caller removes them.
inline void call_with_stack(LiftedFn fn, std::initializer_list<uint32_t> stack) {
    GuestContext& g = guest();
    for (auto it = std::rbegin(stack); it != std::rend(stack); ++it) guest_push32(*it);
    guest_push32(DUMMY_RETURN_ADDRESS);
    fn();
    g.esp += 4 * static_cast<uint32_t>(stack.size());
}

}  // namespace span_bench
