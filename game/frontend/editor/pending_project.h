// What the entry windows use of the project tools, which are not on main
// yet: their globals, the name lists' block and the two routines. The
// placeholders are in pending_project.cpp.
#pragma once

#include <cstdint>

#include "game/world/player/player.h"
#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00449E7A, editor_new_project);
GUEST_FUNCTION(sub_0044991E, editor_pick_project);  // eax destination

namespace project {
inline constexpr uint32_t FLAGS = 0x14;  // bit 0 of the byte: in use
}  // namespace project
inline constexpr uint32_t DEFAULT_RECORD_NAME = 0x4C5E4A;  // default_record_name
inline constexpr GuestGlobal<uint32_t> project_database_modified{0x661DA4};
inline constexpr GuestGlobal<uint32_t> editor_project_record{0x661D94};  // a Project, 0 = none
inline constexpr GuestGlobal<uint32_t> editor_win_new_project{0x4A46B8};
inline constexpr GuestGlobal<uint32_t> editor_win_open_project{0x4A46BC};  // also the project picker's
inline constexpr GuestGlobal<uint32_t> editor_win_store_project{0x4A46C0};
inline constexpr GuestGlobal<uint32_t> file_list_a_count{0x661D6C};
inline constexpr GuestGlobal<uint32_t> file_list_d_count{0x661D60};

// The editor's name lists: one block of fixed-width slots in guest memory.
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
// list 0..3 is file list a..d
inline uint32_t file_list_slot(uint32_t list, uint32_t k) {
    return editor_lists_base() + editor_lists::FILE_LISTS + list * editor_lists::FILE_LIST_SIZE +
           k * editor_lists::FILE_SLOT;
}
