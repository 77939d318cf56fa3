// The project database's globals and the editor's storage block, as the
// entry windows use them, until the project tools' own header brings them.
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00449E7A, editor_new_project);
GUEST_FUNCTION(sub_0044991E, editor_pick_project);  // eax destination

inline constexpr uint32_t CURRENT_PROJECT_BUFFER = 0x65FB04;  // current_project_buffer, 0x2200 bytes
inline constexpr uint32_t PROJECT_SIZE = 0x2200;
inline constexpr uint32_t PROJECT_FLAGS = 0x14;        // bit 0: record in use
inline constexpr uint32_t DEFAULT_RECORD_NAME = 0x4C5E4A;  // default_record_name, the image's text

inline constexpr GuestGlobal<uint32_t> editor_project_record{0x661D94};
inline constexpr GuestGlobal<uint32_t> project_database_modified{0x661DA4};
inline constexpr GuestGlobal<uint32_t> editor_win_new_project{0x4A46B8};
inline constexpr GuestGlobal<uint32_t> editor_win_open_project{0x4A46BC};
inline constexpr GuestGlobal<uint32_t> editor_win_store_project{0x4A46C0};
inline constexpr GuestGlobal<uint32_t> file_list_a_count{0x661D6C};
inline constexpr GuestGlobal<uint32_t> file_list_d_count{0x661D60};

// The editor's name lists live in one block of guest memory: project names
// 150 x 20, project model names 150 x 16, file lists a to d 256 x 256 each,
// palette names 64 x 16, then the four entry lists.
inline constexpr uint32_t EDITOR_FILE_SLOTS = 256, EDITOR_FILE_SLOT_SIZE = 256;
inline constexpr uint32_t EDITOR_LISTS_FILE_A = 150 * 20 + 150 * 16;
inline constexpr uint32_t EDITOR_LISTS_FILE_D = EDITOR_LISTS_FILE_A + 3 * EDITOR_FILE_SLOTS * EDITOR_FILE_SLOT_SIZE;
inline constexpr uint32_t EDITOR_LISTS_ENTRIES = EDITOR_LISTS_FILE_A + 4 * EDITOR_FILE_SLOTS * EDITOR_FILE_SLOT_SIZE + 64 * 16;
// The entry lists: actor 16 x (12 + 16), rule 16 x 12, zone 8 x 12, region 12 x 12.
inline constexpr uint32_t EDITOR_LISTS_SIZE = EDITOR_LISTS_ENTRIES + 16 * 28 + 16 * 12 + 8 * 12 + 12 * 12;

// The block's guest address; a fresh arena gets a fresh block.
uint32_t editor_lists_block();
