// What the collision benchmarks share: a guest world on a fresh arena (the
// image's pages, the import slots as loaded, the sweep's case table, the
// world initialised), register calls into lifted routines, and the calling
// thread's CPU time (the machine may be busy with other work).
#pragma once

#include <ctime>
#include <initializer_list>
#include <iterator>

#include "game/collision/collision.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/crash/phys_diagnostics.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"

namespace collision_bench {

inline double cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Stack arguments first argument first; answers eax. Nothing is allocated
// on the host, so a timed call costs the lifted routine and its pushes only.
inline uint32_t guest_call(LiftedFn fn, uint32_t eax, uint32_t edx = 0, uint32_t ebx = 0, uint32_t ecx = 0,
                           std::initializer_list<uint32_t> stack = {}) {
    GuestContext& g = guest();
    for (auto it = std::rbegin(stack); it != std::rend(stack); ++it) guest_push32(*it);
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = eax, g.edx = edx, g.ebx = ebx, g.ecx = ecx;
    fn();
    return g.eax;
}

// A fresh arena with an empty world; `data` (size bytes) is committed for
// the benchmark's own records.
inline void guest_world(uint32_t data, uint32_t size) {
    static bool arena_ready;
    if (!arena_ready) {
        arena_reserve(ARENA_SIZE);
        arena_ready = true;
    }
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    vm_reset_for_tests();
    phys_reset_for_tests();
    arena_commit(0x400000, 0x280000);
    arena_commit(data, size);
    for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
    static const uint32_t cases[4] = {0x45D4F9, 0x45D777, 0x45D8FC, 0x45DABE};
    for (uint32_t i = 0; i < 4; ++i) write_u32(SWEEP_CASE_TABLE + 4 * i, cases[i]);
    guest_call(collision_init, 0);
}

}  // namespace collision_bench
