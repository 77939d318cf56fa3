// The entry windows' new and store commands that the restores run, until
// their own group is built.
#include "game/frontend/editor/pending_entries.h"

namespace {

// The full-table answer: no slot, the edit buffer and slot index as they are.
void no_free_slot(uint32_t va, GuestGlobal<uint32_t> slot, GuestGlobal<uint32_t> new_flag) {
    LiftedFrame f = lifted_enter(va);
    slot.set(0);
    new_flag.set(0);
    guest().eax = 0;
    lifted_return(f);
}

void nothing_stored(uint32_t va, GuestGlobal<uint32_t> store_flag) {
    LiftedFrame f = lifted_enter(va);
    store_flag.set(0);
    guest().eax = 0;
    lifted_return(f);
}

}  // namespace

// 0x44A517 editor_new_entry192. PLACEHOLDER: no free slot: entry192_slot_ptr
// = 0, editor_win_new_entry192 = 0; every register but eax kept.
void sub_0044A517() { no_free_slot(0x44A517, entry192_slot_ptr, editor_win_new_entry192); }
LIFTED_FUNCTION(0x44A517, sub_0044A517);

// 0x44B74D editor_new_entry128. PLACEHOLDER: as editor_new_entry192.
void sub_0044B74D() { no_free_slot(0x44B74D, entry128_slot_ptr, editor_win_new_entry128); }
LIFTED_FUNCTION(0x44B74D, sub_0044B74D);

// 0x44BECB editor_new_entry256. PLACEHOLDER: as editor_new_entry192.
void sub_0044BECB() { no_free_slot(0x44BECB, entry256_slot_ptr, editor_win_new_entry256); }
LIFTED_FUNCTION(0x44BECB, sub_0044BECB);

// 0x44A5ED editor_store_entry192. PLACEHOLDER: nothing copied,
// editor_win_store_entry192 = 0; every register but eax kept.
void sub_0044A5ED() { nothing_stored(0x44A5ED, editor_win_store_entry192); }
LIFTED_FUNCTION(0x44A5ED, sub_0044A5ED);

// 0x44B8AB editor_store_entry128. PLACEHOLDER: as editor_store_entry192.
void sub_0044B8AB() { nothing_stored(0x44B8AB, editor_win_store_entry128); }
LIFTED_FUNCTION(0x44B8AB, sub_0044B8AB);

// 0x44C029 editor_store_entry256. PLACEHOLDER: as editor_store_entry192.
void sub_0044C029() { nothing_stored(0x44C029, editor_win_store_entry256); }
LIFTED_FUNCTION(0x44C029, sub_0044C029);
