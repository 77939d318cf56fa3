// The editor windows of the project tools and the entry windows that the
// dispatcher and the hot keys call, until their own units arrive: no
// arguments unless said, every register but eax kept.
#pragma once

#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

// Their window flags (the dispatcher tests them in its order).
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry64{0x4A46D8};
// Shared by two routines: editor_open_entry64 and editor_delete_entry64 both clear it, so a
// dismissed delete list leaves no open request behind. The 192, 128 and 256 kinds pair their open
// and delete flags the same way.
inline constexpr GuestGlobal<uint32_t> editor_win_open_entry64{0x4A46DC};
inline constexpr GuestGlobal<uint32_t> editor_win_delete_entry64{0x4A46E4};
// Not in address order: 0x4A46E0 lies between the open flag at 0x4A46DC and the delete flag at
// 0x4A46E4.
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry64{0x4A46E0};
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry192{0x4A46C8};
inline constexpr GuestGlobal<uint32_t> editor_win_open_entry192{0x4A46CC};
// Cleared by editor_pick_file_a, while the file_1c flag below belongs to editor_pick_file_d.
inline constexpr GuestGlobal<uint32_t> editor_win_pick_entry192_model{0x4A4718};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_entry192_file_1c{0x4A4714};
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry192{0x4A46D0};
inline constexpr GuestGlobal<uint32_t> editor_win_delete_entry192{0x4A46D4};
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry128{0x4A46EC};
inline constexpr GuestGlobal<uint32_t> editor_win_open_entry128{0x4A46F0};
inline constexpr GuestGlobal<uint32_t> editor_win_delete_entry128{0x4A46F8};
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry128{0x4A46F4};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_entry128_project{0x4A470C};
inline constexpr GuestGlobal<uint32_t> editor_win_new_entry256{0x4A46FC};
inline constexpr GuestGlobal<uint32_t> editor_win_open_entry256{0x4A4700};
inline constexpr GuestGlobal<uint32_t> editor_win_store_entry256{0x4A4704};
inline constexpr GuestGlobal<uint32_t> editor_win_delete_entry256{0x4A4708};
// Cleared by editor_pick_file_b; its 5c counterpart is cleared by editor_pick_file_c.
inline constexpr GuestGlobal<uint32_t> editor_win_pick_project_file_3c{0x4A471C};
inline constexpr GuestGlobal<uint32_t> editor_win_new_project{0x4A46B8};
inline constexpr GuestGlobal<uint32_t> editor_win_delete_project{0x4A46C4};
// Set to 1 by the three entry restores, since they change the project's entries, and cleared by
// editor_store_project. editor_restore_project leaves it alone.
inline constexpr GuestGlobal<uint32_t> editor_win_store_project{0x4A46C0};
// Borrowed beyond editor_open_project: editor_delete_project and editor_pick_project_b clear it
// along with their own flags.
inline constexpr GuestGlobal<uint32_t> editor_win_open_project{0x4A46BC};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_project_file_5c{0x4A474C};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_palette{0x4A473C};  // never tested, only borrowed

// The records and globals they keep.
inline constexpr uint32_t ENTRY64_EDIT_BUFFER = 0x65D604;
// Starts 0x40 bytes after ENTRY64_EDIT_BUFFER, so a write past 64 bytes there would land here. The
// number in a kind's name is its size in bytes: the backups copy 0x80 for 128, 0xC0 for 192 and
// 0x100 for 256.
inline constexpr uint32_t ENTRY128_EDIT_BUFFER = 0x65D644;
inline constexpr uint32_t ENTRY192_EDIT_BUFFER = 0x65F8C4;
inline constexpr uint32_t ENTRY256_EDIT_BUFFER = 0x65B244;
inline constexpr GuestGlobal<uint32_t> editor_project_record{0x661D94};  // 0 = none
inline constexpr GuestGlobal<uint32_t> entry192_pick_selection{0x661D1C};
inline constexpr GuestGlobal<uint32_t> entry256_pick_selection{0x661D38};
inline constexpr GuestGlobal<uint32_t> project_database_modified{0x661DA4};
inline constexpr uint32_t DEFAULT_RECORD_NAME = 0x4C5E4A;

GUEST_FUNCTION(sub_004486BD, editor_list_files_a);
GUEST_FUNCTION(sub_004487ED, editor_list_files_b);
GUEST_FUNCTION(sub_00448937, editor_list_files_c);
GUEST_FUNCTION(sub_004489AB, editor_list_files_d);
GUEST_FUNCTION(sub_004488BF, editor_list_palette_names);
// The source is whatever record current_project points at when the call is made, not a fixed edit
// buffer as for the entries.
GUEST_FUNCTION(sub_00448A1F, editor_backup_project);
GUEST_FUNCTION(sub_00448A55, editor_restore_project);
GUEST_FUNCTION(sub_00448AA5, editor_backup_entry192);
// Order matters: the new entry is made first, its name is saved on the guest stack, the backup
// overwrites the whole edit buffer, and the saved name is copied back before the store. Saving the
// name after the copy would keep the backup's name instead.
GUEST_FUNCTION(sub_00448ADA, editor_restore_entry192);
GUEST_FUNCTION(sub_00448B3D, editor_backup_entry256);
GUEST_FUNCTION(sub_00448B72, editor_restore_entry256);
GUEST_FUNCTION(sub_00448BD5, editor_backup_entry128);
GUEST_FUNCTION(sub_00448C0A, editor_restore_entry128);
GUEST_FUNCTION(sub_0044902B, editor_pick_file_c);
GUEST_FUNCTION(sub_004492D1, editor_pick_palette_name);
GUEST_FUNCTION(sub_00449577, editor_pick_file_b);
GUEST_FUNCTION(sub_00449E7A, editor_new_project);
GUEST_FUNCTION(sub_00449EE9, editor_open_project);
GUEST_FUNCTION(sub_00449F42, editor_store_project);
GUEST_FUNCTION(sub_00449F80, editor_delete_project);
GUEST_FUNCTION(sub_0044A517, editor_new_entry192);
GUEST_FUNCTION(sub_0044A594, editor_open_entry192);
// Also the last call of editor_restore_entry192, so the edit buffer must already hold the final
// name and contents.
GUEST_FUNCTION(sub_0044A5ED, editor_store_entry192);
GUEST_FUNCTION(sub_0044A62B, editor_delete_entry192);
// Takes its destination in eax, as do the pickers of file lists B, C and D and of the palette
// names.
GUEST_FUNCTION(sub_0044A6E4, editor_pick_file_a);
GUEST_FUNCTION(sub_0044A990, editor_pick_file_d);
GUEST_FUNCTION(sub_0044B0E5, editor_new_entry64);
GUEST_FUNCTION(sub_0044B162, editor_open_entry64);
GUEST_FUNCTION(sub_0044B1BB, editor_store_entry64);
GUEST_FUNCTION(sub_0044B1F9, editor_delete_entry64);
GUEST_FUNCTION(sub_0044B74D, editor_new_entry128);
GUEST_FUNCTION(sub_0044B7BC, editor_open_entry128);
GUEST_FUNCTION(sub_0044B8AB, editor_store_entry128);
GUEST_FUNCTION(sub_0044B8EE, editor_delete_entry128);
// Clears two flags, its own and editor_win_open_project, because it runs on the project list.
GUEST_FUNCTION(sub_0044B9A7, editor_pick_project_b);
GUEST_FUNCTION(sub_0044BECB, editor_new_entry256);
GUEST_FUNCTION(sub_0044BF3A, editor_open_entry256);
GUEST_FUNCTION(sub_0044C029, editor_store_entry256);
GUEST_FUNCTION(sub_0044C06C, editor_delete_entry256);
