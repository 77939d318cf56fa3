// The developer editor's entry windows: the four entry kinds of a location
// record (actor 192, rule 64, zone 128, region 256 bytes), their edit
// buffers, slot searches, name lists and pickers, and the new, open, delete
// and store windows.
#pragma once

#include <cstdint>

#include "game/frontend/editor/editor_project.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// Buffer routines: init (no argument), load and save (eax = slot).
GUEST_FUNCTION(sub_0044A01D, editor_init_entry192);
GUEST_FUNCTION(sub_0044A074, editor_load_entry192);
GUEST_FUNCTION(sub_0044A0AA, editor_save_entry192);
// The number in a routine's name is its entry's size in bytes, which is also the step between
// slots of that kind's table. Rule slot 3, for example, lies at ENTRY64_TABLE + 3 * 64.
GUEST_FUNCTION(sub_0044AC3A, editor_init_entry64);
GUEST_FUNCTION(sub_0044ACAA, editor_load_entry64);
GUEST_FUNCTION(sub_0044ACE0, editor_save_entry64);
GUEST_FUNCTION(sub_0044B2B2, editor_init_entry128);
GUEST_FUNCTION(sub_0044B309, editor_load_entry128);
GUEST_FUNCTION(sub_0044B33F, editor_save_entry128);
GUEST_FUNCTION(sub_0044BA2F, editor_init_entry256);
GUEST_FUNCTION(sub_0044BA81, editor_load_entry256);
GUEST_FUNCTION(sub_0044BAB7, editor_save_entry256);
// Slot searches: free slot (-> eax slot or 0), by name (eax name -> eax slot or 0).
GUEST_FUNCTION(sub_0044A0E0, editor_find_free_entry192);
// Zero stands for no slot, so test eax before handing it on as the slot of a load or save routine.
GUEST_FUNCTION(sub_0044AD16, editor_find_free_entry64);
GUEST_FUNCTION(sub_0044B375, editor_find_free_entry128);
GUEST_FUNCTION(sub_0044BAED, editor_find_free_entry256);
GUEST_FUNCTION(sub_0044A4A9, editor_find_entry192);
GUEST_FUNCTION(sub_0044B07A, editor_find_entry64);
GUEST_FUNCTION(sub_0044B6DF, editor_find_entry128);
GUEST_FUNCTION(sub_0044BE5D, editor_find_entry256);
// Name lists and pickers (eax = destination).
GUEST_FUNCTION(sub_0044A14A, editor_list_entries192);
GUEST_FUNCTION(sub_0044AD7D, editor_list_entries64);
GUEST_FUNCTION(sub_0044B3DF, editor_list_entries128);
GUEST_FUNCTION(sub_0044BB5A, editor_list_entries256);
GUEST_FUNCTION(sub_0044A1D3, editor_pick_entry192);
GUEST_FUNCTION(sub_0044ADED, editor_pick_entry64);
GUEST_FUNCTION(sub_0044B452, editor_pick_entry128);
GUEST_FUNCTION(sub_0044BBD0, editor_pick_entry256);
// The pickers of file lists b and c, and the routines that fill all four lists, are declared in
// editor_project.h; the pickers of a and d keep their top row and selection in the globals further
// down.
GUEST_FUNCTION(sub_0044A6E4, editor_pick_file_a);
GUEST_FUNCTION(sub_0044A990, editor_pick_file_d);
// Windows, no arguments.
GUEST_FUNCTION(sub_0044A517, editor_new_entry192);
GUEST_FUNCTION(sub_0044B0E5, editor_new_entry64);
GUEST_FUNCTION(sub_0044B74D, editor_new_entry128);
GUEST_FUNCTION(sub_0044BECB, editor_new_entry256);
GUEST_FUNCTION(sub_0044A594, editor_open_entry192);
GUEST_FUNCTION(sub_0044B162, editor_open_entry64);
GUEST_FUNCTION(sub_0044B7BC, editor_open_entry128);
GUEST_FUNCTION(sub_0044BF3A, editor_open_entry256);
GUEST_FUNCTION(sub_0044A62B, editor_delete_entry192);
GUEST_FUNCTION(sub_0044B1F9, editor_delete_entry64);
GUEST_FUNCTION(sub_0044B8EE, editor_delete_entry128);
GUEST_FUNCTION(sub_0044C06C, editor_delete_entry256);
GUEST_FUNCTION(sub_0044A5ED, editor_store_entry192);
GUEST_FUNCTION(sub_0044B1BB, editor_store_entry64);
GUEST_FUNCTION(sub_0044B8AB, editor_store_entry128);
GUEST_FUNCTION(sub_0044C029, editor_store_entry256);
// Only the 128 and 256 byte kinds have LOW and HIGH fields, so only these two have a normalise
// routine.
GUEST_FUNCTION(sub_0044B815, editor_normalise_box128);
GUEST_FUNCTION(sub_0044BF93, editor_normalise_box256);
GUEST_FUNCTION(sub_0044B9A7, editor_pick_project_b);

// Entry tables inside current_project_buffer.
inline constexpr uint32_t ENTRY128_TABLE = CURRENT_PROJECT_BUFFER + 0x200;   // 8 zones
// The four tables tile the project record without a gap: 0x200 + 8 * 128 = 0x600, 0x600 + 16 * 192
// = 0x1200, 0x1200 + 12 * 256 = 0x1E00. A changed count or entry size would therefore shift every
// table behind it. The first two offsets repeat project::ZONES and project::ACTORS and must agree
// with them.
inline constexpr uint32_t ENTRY192_TABLE = CURRENT_PROJECT_BUFFER + 0x600;   // 16 actors
inline constexpr uint32_t ENTRY256_TABLE = CURRENT_PROJECT_BUFFER + 0x1200;  // 12 regions
// The last table ends at 0x1E00 + 16 * 64 = 0x2200, the size of the whole record, so a slot index
// of 16 is already outside the project.
inline constexpr uint32_t ENTRY64_TABLE = CURRENT_PROJECT_BUFFER + 0x1E00;   // 16 rules
// The name leads all four kinds, and their own fields start right behind it at 0x0C.
inline constexpr uint32_t ENTRY_NAME = 0x00, ENTRY_NAME_SIZE = 12;

// Edit buffers, one slot's size each.
inline constexpr uint32_t ENTRY192_EDIT_BUFFER = 0x65F8C4;  // entry192_edit_buffer
// These buffers have no padding around them. This one ends at 0x65D604 + 64 = 0x65D644, where the
// zone buffer starts, and that one ends at 0x65D6C4, where BACKUP_PROJECT starts. Writing more
// than one entry's size overwrites the neighbour.
inline constexpr uint32_t ENTRY64_EDIT_BUFFER = 0x65D604;   // entry64_edit_buffer
inline constexpr uint32_t ENTRY128_EDIT_BUFFER = 0x65D644;  // entry128_edit_buffer
// Ends at 0x65B344, the start of SELECTED_PROJECT_BUFFER.
inline constexpr uint32_t ENTRY256_EDIT_BUFFER = 0x65B244;  // entry256_edit_buffer

// Fields the editor touches.
inline constexpr uint32_t ENTRY192_MODEL = 0x0C, ENTRY192_MODEL_SIZE = 16, ENTRY192_FILE = 0x1C, ENTRY192_IN_USE = 0x34;
// The A and B halves have the same layout 8 bytes apart. FILE leaves 20 bytes up to the end of the
// 64-byte entry.
inline constexpr uint32_t ENTRY64_ACTOR_A = 0x0C, ENTRY64_REGION_A = 0x10, ENTRY64_ACTOR_B = 0x14,
                          ENTRY64_REGION_B = 0x18, ENTRY64_IN_USE = 0x28, ENTRY64_FILE = 0x2C;
// This kind has a FLAGS word but no IN_USE offset like the other three, so code for another kind
// can't be copied over by swapping the prefix.
inline constexpr uint32_t ENTRY128_LOCATION = 0x0C, ENTRY128_FLAGS = 0x18, ENTRY128_LOW = 0x24, ENTRY128_HIGH = 0x30,
                          ENTRY128_ITEM = 0x3C;
// From POINTS to LAST_POINT there are 0xE4 - 0x24 = 192 bytes, which gives each of the
// REGION_PATH_POINTS (16) points 12 bytes. LAST_POINT is thus a field behind the array and not the
// address of the sixteenth point, which starts at 0xD8.
inline constexpr uint32_t ENTRY256_LOW = 0x0C, ENTRY256_HIGH = 0x18, ENTRY256_POINTS = 0x24,
                          ENTRY256_LAST_POINT = 0xE4, ENTRY256_IN_USE = 0xEC;

inline constexpr GuestGlobal<uint32_t> entry192_slot_index{0x4A4764};
// In memory the indices run 192, 128, 64, 256, unlike the order here, so address each by its own
// name and don't step from one to the next.
inline constexpr GuestGlobal<uint32_t> entry64_slot_index{0x4A476C};
inline constexpr GuestGlobal<uint32_t> entry128_slot_index{0x4A4768};
inline constexpr GuestGlobal<uint32_t> entry256_slot_index{0x4A4770};
inline constexpr GuestGlobal<uint32_t> entry192_slot_ptr{0x661D90};
inline constexpr GuestGlobal<uint32_t> entry64_slot_ptr{0x661D9C};
inline constexpr GuestGlobal<uint32_t> entry128_slot_ptr{0x661D8C};
inline constexpr GuestGlobal<uint32_t> entry256_slot_ptr{0x661D88};
// The lists these counts belong to have room for 16, 16, 8 and 12 names; a larger count would run
// into the next list.
inline constexpr GuestGlobal<uint32_t> entry192_name_count{0x661D70};
inline constexpr GuestGlobal<uint32_t> entry64_name_count{0x661D30};
inline constexpr GuestGlobal<uint32_t> entry128_name_count{0x661D34};
inline constexpr GuestGlobal<uint32_t> entry256_name_count{0x661D18};

// Window flag words.
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry192{0x4A46C8};
inline constexpr GuestGlobal<uint32_t> editor_win_open_entry192{0x4A46CC};
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry192{0x4A46D0};
inline constexpr GuestGlobal<uint32_t> editor_win_delete_entry192{0x4A46D4};
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry64{0x4A46D8};
inline constexpr GuestGlobal<uint32_t> editor_win_open_entry64{0x4A46DC};
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry64{0x4A46E0};
inline constexpr GuestGlobal<uint32_t> editor_win_delete_entry64{0x4A46E4};
// The flags of a kind lie in the order new, open, store, delete, but the kinds are not evenly
// spaced: the word at 0x4A46E8, just before this one, is editor_win_pick_entry128_file.
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry128{0x4A46EC};
inline constexpr GuestGlobal<uint32_t> editor_win_open_entry128{0x4A46F0};
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry128{0x4A46F4};
inline constexpr GuestGlobal<uint32_t> editor_win_delete_entry128{0x4A46F8};
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry256{0x4A46FC};
inline constexpr GuestGlobal<uint32_t> editor_win_open_entry256{0x4A4700};
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry256{0x4A4704};
inline constexpr GuestGlobal<uint32_t> editor_win_delete_entry256{0x4A4708};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_entry128_project{0x4A470C};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_entry192_file_1c{0x4A4714};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_entry192_model{0x4A4718};

// The pickers' top rows and selections (-1 none).
inline constexpr GuestGlobal<uint32_t> entry192_pick_top{0x661D44};
// The globals are unsigned, so no selection reads as 0xFFFFFFFF; a test for less than zero needs a
// signed cast first.
inline constexpr GuestGlobal<uint32_t> entry192_pick_selection{0x661D1C};
inline constexpr GuestGlobal<uint32_t> entry64_pick_top{0x661D2C};
inline constexpr GuestGlobal<uint32_t> entry64_pick_selection{0x661D14};
inline constexpr GuestGlobal<uint32_t> entry128_pick_top{0x661D20};
inline constexpr GuestGlobal<uint32_t> entry128_pick_selection{0x661D28};
inline constexpr GuestGlobal<uint32_t> entry256_pick_top{0x661D24};
inline constexpr GuestGlobal<uint32_t> entry256_pick_selection{0x661D38};
inline constexpr GuestGlobal<uint32_t> file_list_a_pick_top{0x661D50};
inline constexpr GuestGlobal<uint32_t> file_list_a_pick_selection{0x661D54};
inline constexpr GuestGlobal<uint32_t> file_list_d_pick_top{0x661D3C};
inline constexpr GuestGlobal<uint32_t> file_list_d_pick_selection{0x661D74};

// The entry lists, behind the project tools' lists in the editor's block of
// name lists: the actor list's entries are a name (12) and a model base
// name (16), the others a name (12).
inline constexpr uint32_t ENTRY192_LIST = editor_lists::END, ENTRY192_LIST_STRIDE = 28;
// The model name fills the rest of the 28-byte slot, 12 + 16.
inline constexpr uint32_t ENTRY192_LIST_MODEL = 12;
// The list positions are offsets from editor_lists_base(), not guest addresses like the tables
// above. Each list has as many slots as its table has entries, so a full table still fits.
inline constexpr uint32_t ENTRY64_LIST = ENTRY192_LIST + 16 * ENTRY192_LIST_STRIDE;
inline constexpr uint32_t ENTRY_LIST_STRIDE = 12;
inline constexpr uint32_t ENTRY128_LIST = ENTRY64_LIST + 16 * ENTRY_LIST_STRIDE;
inline constexpr uint32_t ENTRY256_LIST = ENTRY128_LIST + 8 * ENTRY_LIST_STRIDE;
// Counted from the start of the block, so it includes the project tools' lists: 268584 + 880 =
// 269464 bytes. Anything added behind the region list has to move this end too.
inline constexpr uint32_t ENTRY_LISTS_END = ENTRY256_LIST + 12 * ENTRY_LIST_STRIDE;  // the block's size
inline constexpr uint32_t ENTRY_LISTS_SIZE = ENTRY_LISTS_END - editor_lists::END;     // 880
// Checks only the sum, 448 + 192 + 96 + 144 = 880. A changed slot count must be changed here as
// well, but two errors that cancel out would pass.
static_assert(ENTRY_LISTS_SIZE == 16 * 28 + 16 * 12 + 8 * 12 + 12 * 12);
