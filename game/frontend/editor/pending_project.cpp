// Stand-ins for the project tools that the entry windows call.
#include <atomic>

#include "game/crt/crt.h"
#include "game/frontend/editor/editor_entries.h"
#include "runtime/arena.h"

namespace {
inline constexpr uint32_t LISTS_MAGIC = 0x54534C45;  // "ELST"
std::atomic<uint32_t> lists_block{0};

bool live(uint32_t va) {
    if (va == 0) return false;
    uint32_t base = 0, run = 0;
    return arena_page_state(va, &base, &run) == MEM_COMMIT && read_u32(va) == LISTS_MAGIC;
}
}  // namespace

// PLACEHOLDER: the project tools' block of name lists, with room for the
// entry lists behind their own (ENTRY_LISTS_END); a fresh arena gets a
// fresh block.
uint32_t editor_lists_base() {
    uint32_t va = lists_block.load(std::memory_order_acquire);
    if (live(va)) return va;
    va = arena_alloc_top(ENTRY_LISTS_END, 16);  // zeroed
    write_u32(va, LISTS_MAGIC);
    lists_block.store(va, std::memory_order_release);
    return va;
}

// 0x449E7A editor_new_project: takes a free database record, clears and
// names current_project_buffer, editor_win_new_project = 0. PLACEHOLDER: the
// full-database answer without the name: editor_project_record stays as it
// is, the buffer is cleared (memset) with its in-use bit set, the flag word
// 0; every register but eax kept.
void sub_00449E7A() {
    LiftedFrame f = lifted_enter(0x449E7A);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = CURRENT_PROJECT_BUFFER;
    g.edx = 0;
    g.ebx = PROJECT_BYTES;
    if (call_direct(f, 0x449E9B, crt_memset)) return;
    write_u8(CURRENT_PROJECT_BUFFER + project::FLAGS, read_u8(CURRENT_PROJECT_BUFFER + project::FLAGS) | 1);
    editor_win_new_project.set(0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449E7A, sub_00449E7A);

// 0x44991E editor_pick_project: eax = destination; one frame of the project
// list. PLACEHOLDER: the user has not decided: nothing drawn or copied,
// editor_win_open_project kept; every register kept.
void sub_0044991E() {
    LiftedFrame f = lifted_enter(0x44991E);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44991E, sub_0044991E);
