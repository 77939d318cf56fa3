// What the project tools use of the editor's entry windows, which are not
// built yet. Their placeholders are in pending_entries.cpp.
#pragma once

#include "runtime/lifted.h"

// The entry of each kind being edited, and the slot of current_project_buffer
// it belongs to (0 = none).
inline constexpr uint32_t ENTRY192_EDIT_BUFFER = 0x65F8C4;  // entry192_edit_buffer
inline constexpr uint32_t ENTRY128_EDIT_BUFFER = 0x65D644;  // entry128_edit_buffer
inline constexpr uint32_t ENTRY256_EDIT_BUFFER = 0x65B244;  // entry256_edit_buffer
inline constexpr GuestGlobal<uint32_t> entry192_slot_ptr{0x661D90};
inline constexpr GuestGlobal<uint32_t> entry128_slot_ptr{0x661D8C};
inline constexpr GuestGlobal<uint32_t> entry256_slot_ptr{0x661D88};
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry192{0x4A46C8};
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry128{0x4A46EC};
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry256{0x4A46FC};
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry192{0x4A46D0};
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry128{0x4A46F4};
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry256{0x4A4704};

GUEST_FUNCTION(sub_0044A517, editor_new_entry192);
GUEST_FUNCTION(sub_0044B74D, editor_new_entry128);
GUEST_FUNCTION(sub_0044BECB, editor_new_entry256);
GUEST_FUNCTION(sub_0044A5ED, editor_store_entry192);
GUEST_FUNCTION(sub_0044B8AB, editor_store_entry128);
GUEST_FUNCTION(sub_0044C029, editor_store_entry256);
