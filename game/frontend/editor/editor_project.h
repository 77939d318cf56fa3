// The project database and the developer editor's project tools: the packed
// location records and their selection by name, the editor's project
// commands, backups and restores, and its list windows with the name lists
// they read (register calls). The routines that other groups call
// (load_project_database, select_project_by_name, set_current_project, ...)
// are declared in game/frontend/frontend.h.
#pragma once

#include <cstdint>

#include "game/app/app_globals.h"
#include "game/frontend/frontend.h"
#include "game/world/player/player.h"
#include "runtime/cpu/lifted.h"

// --- the Project record ------------------------------------------------------------
// 0x2200 bytes (PROJECT_BYTES): header, then the zone, actor, region and rule
// tables. Only the fields the database and the editor touch are named here.
namespace project {
inline constexpr uint32_t NAME = 0x00, NAME_SIZE = 20;  // at most 19 characters
inline constexpr uint32_t FLAGS = 0x14;                 // bit 0 of the byte: in use
inline constexpr uint32_t ZONES = 0x200, ZONE_SIZE = 0x80, ZONE_COUNT = 8;
inline constexpr uint32_t ACTORS = 0x600, ACTOR_SIZE = 0xC0, ACTOR_COUNT = 16;
inline constexpr uint32_t ENTRY_NAME = 0x00, ENTRY_SECOND_NAME = 0x0C, ENTRY_NAME_SIZE = 12;
inline constexpr uint32_t FIRST_ACTOR_MODEL = ACTORS + ENTRY_SECOND_NAME;  // PROJ_FIRST_ACTOR_MODEL
inline constexpr uint32_t MODEL_NAME_SIZE = 16;                             // +0x0C..+0x1B
}  // namespace project
inline constexpr uint32_t PROJECT_COUNT = 150;

// --- the database image --------------------------------------------------------
// The file read whole: 256 offsets, then the packed records back to back.
inline constexpr uint32_t PROJECT_OFFSET_TABLE = 0x633C14;  // project_offset_table, u32[256]
inline constexpr uint32_t PROJECT_BLOB = 0x634014;          // project_blob
inline constexpr uint32_t PROJECT_BLOB_SIZE = 0x25000;
inline constexpr uint32_t PROJECT_IMAGE_SIZE = 0x25400;     // the most the loader reads
inline constexpr uint32_t PROJECT_DATABASE_FILE_NAME = 0x4478F3;  // 32 bytes of guest data
inline constexpr uint32_t PROJECT_FILE_NAME_SIZE = 32;
inline constexpr uint32_t OPEN_READ_BINARY = 0x200;
inline constexpr uint32_t SELECTED_PROJECT_BUFFER = 0x65B344;  // selected_project_buffer
inline constexpr uint32_t PREVIOUS_PROJECT_NAME = 0x633BF4;    // previous_project_name, char[32]
inline constexpr uint32_t DEFAULT_RECORD_NAME = 0x4C5E4A;      // default_record_name
inline constexpr GuestGlobal<uint32_t> project_database_modified{0x661DA4};

// project_table: the editor's 150 unpacked records. The image's home at
// 0x659044 has room for one record only, so they live in a block of their own
// from the top allocator; every walker of the table takes this base.
uint32_t project_table_base();
inline uint32_t project_table_record(uint32_t i) { return project_table_base() + i * PROJECT_BYTES; }

// offset[i], and whether packed record i lies whole in the blob
// (0 <= offset[i] <= offset[i + 1] <= 0x25000); a damaged file can give any
// value.
inline uint32_t project_offset(uint32_t i) { return read_u32(PROJECT_OFFSET_TABLE + 4 * i); }
bool packed_record_sound(uint32_t i);

// --- the editor's name lists -----------------------------------------------------
// One block from the top allocator, a fixed layout of fixed-width slots: the
// pickers hand slot addresses to guest routines.
uint32_t editor_lists_base();
namespace editor_lists {
inline constexpr uint32_t HEADER = 0x10;  // a mark that tells a live block from a stale one
inline constexpr uint32_t PROJECT_NAMES = HEADER, PROJECT_NAME_SLOT = 20;  // 150 slots
inline constexpr uint32_t PROJECT_MODELS = PROJECT_NAMES + 150 * PROJECT_NAME_SLOT, PROJECT_MODEL_SLOT = 16;
inline constexpr uint32_t FILE_LISTS = PROJECT_MODELS + 150 * PROJECT_MODEL_SLOT;  // lists a..d
inline constexpr uint32_t FILE_SLOT = 256, FILE_SLOTS = 256;
inline constexpr uint32_t FILE_LIST_SIZE = FILE_SLOT * FILE_SLOTS;
inline constexpr uint32_t PALETTE_NAMES = FILE_LISTS + 4 * FILE_LIST_SIZE, PALETTE_NAME_SLOT = 16;  // 64 slots
inline constexpr uint32_t PALETTE_NAME_SLOTS = 64;
inline constexpr uint32_t END = PALETTE_NAMES + PALETTE_NAME_SLOTS * PALETTE_NAME_SLOT;
}  // namespace editor_lists
inline uint32_t project_name_slot(uint32_t k) {
    return editor_lists_base() + editor_lists::PROJECT_NAMES + k * editor_lists::PROJECT_NAME_SLOT;
}
inline uint32_t project_model_slot(uint32_t k) {
    return editor_lists_base() + editor_lists::PROJECT_MODELS + k * editor_lists::PROJECT_MODEL_SLOT;
}
// list 0..3 is file list a..d
inline uint32_t file_list_slot(uint32_t list, uint32_t k) {
    return editor_lists_base() + editor_lists::FILE_LISTS + list * editor_lists::FILE_LIST_SIZE +
           k * editor_lists::FILE_SLOT;
}
inline uint32_t palette_name_slot(uint32_t k) {
    return editor_lists_base() + editor_lists::PALETTE_NAMES + k * editor_lists::PALETTE_NAME_SLOT;
}

// --- the editor's project state ------------------------------------------------
inline constexpr GuestGlobal<uint32_t> editor_project_record{0x661D94};  // a Project, 0 = none
inline constexpr GuestGlobal<uint32_t> free_project_index{0x4A4760};
// Window flags: 1 asks the dispatcher for the window.
inline constexpr GuestGlobal<uint32_t> editor_win_new_project{0x4A46B8};
inline constexpr GuestGlobal<uint32_t> editor_win_open_project{0x4A46BC};  // also the project picker's
inline constexpr GuestGlobal<uint32_t> editor_win_store_project{0x4A46C0};
inline constexpr GuestGlobal<uint32_t> editor_win_delete_project{0x4A46C4};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_project_file_3c{0x4A471C};  // file list b's picker
inline constexpr GuestGlobal<uint32_t> editor_win_pick_palette{0x4A473C};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_project_file_5c{0x4A474C};  // file list c's picker
inline constexpr uint32_t NEW_PROJECT_TEMPLATE = 0x447913;     // 12 bytes each
inline constexpr uint32_t OPEN_PROJECT_TEMPLATE = 0x44791F;
inline constexpr uint32_t DELETE_PROJECT_TEMPLATE = 0x44792B;
inline constexpr uint32_t PROJECT_TEMPLATE_SIZE = 12;
inline constexpr uint32_t DELETE_PROJECT_CAPTION = 0x4C5E86;

// Backups: whole records and entries, back to back in the image.
inline constexpr uint32_t BACKUP_PROJECT = 0x65D6C4;   // backup_project
inline constexpr uint32_t BACKUP_ENTRY192 = 0x65D544;  // backup_entry192
inline constexpr uint32_t BACKUP_ENTRY256 = 0x65F984;  // backup_entry256
inline constexpr uint32_t BACKUP_ENTRY128 = 0x65FA84;  // backup_entry128

// --- the list windows ----------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> project_list_count{0x661D5C};
inline constexpr GuestGlobal<uint32_t> project_list_first_row{0x661D4C};
inline constexpr GuestGlobal<uint32_t> project_list_selected{0x661D78};
inline constexpr GuestGlobal<uint32_t> file_list_a_count{0x661D6C};
inline constexpr GuestGlobal<uint32_t> file_list_b_count{0x661D98};
inline constexpr GuestGlobal<uint32_t> file_list_c_count{0x661D64};
inline constexpr GuestGlobal<uint32_t> file_list_d_count{0x661D60};
inline constexpr GuestGlobal<uint32_t> palette_name_list_count{0x661D7C};
inline constexpr GuestGlobal<uint32_t> file_list_c_first_row{0x661D80};
inline constexpr GuestGlobal<uint32_t> palette_list_first_row{0x661D84};
inline constexpr GuestGlobal<uint32_t> file_list_b_first_row{0x661D68};
inline constexpr GuestGlobal<uint32_t> file_list_c_selected{0x661D58};
inline constexpr GuestGlobal<uint32_t> palette_list_selected{0x661D48};
inline constexpr GuestGlobal<uint32_t> file_list_b_selected{0x661D40};
inline constexpr uint32_t PROJECT_PICKER_TITLE = 0x4C5E79;
inline constexpr uint32_t FILE_C_PICKER_TITLE = 0x4C5E50;
inline constexpr uint32_t PALETTE_PICKER_TITLE = 0x4C5E67;
inline constexpr uint32_t FILE_B_PICKER_TITLE = 0x4C5E70;
inline constexpr uint32_t LIST_SCROLL_BACK_LABEL = 0x4C5E5A;
inline constexpr uint32_t LIST_SCROLL_FORWARD_LABEL = 0x4C5E5D;
inline constexpr uint32_t LIST_CLOSE_LABEL = 0x4C5E62;
// The file lists' search patterns, in search order.
inline constexpr uint32_t FILE_A_PATTERNS[3] = {0x4C5DE0, 0x4C5DEF, 0x4C5DFE};
inline constexpr uint32_t FILE_B_PATTERNS[2] = {0x4C5E0D, 0x4C5E1C};
inline constexpr uint32_t FILE_C_PATTERN = 0x4C5E2B;
inline constexpr uint32_t FILE_D_PATTERN = 0x4C5E3B;
inline constexpr uint32_t FIND_T_SIZE = 286, FIND_T_NAME = 30;  // the runtime's find_t
inline constexpr uint32_t KEY_ESCAPE = 27, KEY_SPACE = 32;
inline constexpr uint32_t SCROLL_PAUSE_MS = 50;

// --- routines --------------------------------------------------------------------
GUEST_FUNCTION(sub_00448D58, pack_zero_runs);    // eax destination, edx source, ebx length -> eax packed length
GUEST_FUNCTION(sub_00448E25, unpack_zero_runs);  // eax destination, edx packed, ebx packed length
GUEST_FUNCTION(sub_00448EC9, pack_project_table);  // -> eax image size
GUEST_FUNCTION(sub_00448C6D, init_project_table);
GUEST_FUNCTION(sub_00449DD5, clear_current_project);
GUEST_FUNCTION(sub_00449E44, copy_current_project);  // eax destination record
GUEST_FUNCTION(sub_00449822, find_free_project_record);  // -> eax record or 0
GUEST_FUNCTION(sub_00449E7A, editor_new_project);
GUEST_FUNCTION(sub_00449EE9, editor_open_project);
GUEST_FUNCTION(sub_00449F42, editor_store_project);
GUEST_FUNCTION(sub_00449F80, editor_delete_project);
GUEST_FUNCTION(sub_00448A1F, editor_backup_project);
GUEST_FUNCTION(sub_00448A55, editor_restore_project);
GUEST_FUNCTION(sub_00448AA5, editor_backup_entry192);
GUEST_FUNCTION(sub_00448ADA, editor_restore_entry192);
GUEST_FUNCTION(sub_00448B3D, editor_backup_entry256);
GUEST_FUNCTION(sub_00448B72, editor_restore_entry256);
GUEST_FUNCTION(sub_00448BD5, editor_backup_entry128);
GUEST_FUNCTION(sub_00448C0A, editor_restore_entry128);
GUEST_FUNCTION(sub_0044988F, editor_list_projects);
GUEST_FUNCTION(sub_0044991E, editor_pick_project);  // eax destination
GUEST_FUNCTION(sub_0044902B, editor_pick_file_c);   // eax destination
GUEST_FUNCTION(sub_004492D1, editor_pick_palette_name);  // eax destination
GUEST_FUNCTION(sub_00449577, editor_pick_file_b);   // eax destination
GUEST_FUNCTION(sub_004486BD, editor_list_files_a);
GUEST_FUNCTION(sub_004487ED, editor_list_files_b);
GUEST_FUNCTION(sub_00448937, editor_list_files_c);
GUEST_FUNCTION(sub_004489AB, editor_list_files_d);
GUEST_FUNCTION(sub_004488BF, editor_list_palette_names);
