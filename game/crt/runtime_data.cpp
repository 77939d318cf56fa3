// The runtime's per-process and per-thread data, and the small helpers that
// the lifted runtime routines share.
#include <atomic>

#include "game/crt/crt.h"
#include "game/crt/write_calls.h"
#include "runtime/memory/arena.h"

// Guest address of the process record. It is checked before use, so that a
// fresh arena (tests start one per case) gets a fresh record.
std::atomic<uint32_t> crt_runtime_data::process_data_va{0};

namespace {

using crt_runtime_data::PROCESS_MAGIC;
using crt_runtime_data::process_data_va;

bool process_data_live(uint32_t va) {
    // Its page only: every stream and file call asks this.
    return va != 0 && arena_range_committed(va, 1) && read_u32(va + PROC_MAGIC) == PROCESS_MAGIC;
}

uint32_t make_thread_data(uint32_t teb) {
    const uint32_t data = arena_alloc_top(THREAD_DATA_SIZE, 16);
    write_u32(data + THREAD_STACK_BOTTOM, read_u32(teb + TEB_STACK_LIMIT) + CRT_STACK_RESERVE);
    write_u32(data + THREAD_RAND_SEED, 1);  // as after srand(1)
    write_u32(teb + TEB_USER_POINTER, data);
    return data;
}

}  // namespace

uint32_t crt_process_data() {
    uint32_t va = process_data_va.load(std::memory_order_acquire);
    if (process_data_live(va)) return va;
    va = arena_alloc_top(PROC_DATA_SIZE, 16);
    write_u32(va + PROC_MAGIC, PROCESS_MAGIC);
    // The three standard handles take their system handles on first use.
    for (uint32_t h = 0; h < 3; ++h) {
        write_u32(va + PROC_FILES + 8 * h, 0);
        write_u32(va + PROC_FILES + 8 * h + 4, FH_OPEN | FH_TEXT | FH_STD);
    }
    process_data_va.store(va, std::memory_order_release);
    return va;
}

uint32_t crt_thread_data() {
    const uint32_t teb = guest().fs_base;
    const uint32_t data = read_u32(teb + TEB_USER_POINTER);
    return data ? data : make_thread_data(teb);
}

void crt_init_thread_data() { make_thread_data(guest().fs_base); }

uint32_t crt_host_strlen(uint32_t va) {
    uint32_t n = 0;
    while (read_u8(va + n)) ++n;
    return n;
}
