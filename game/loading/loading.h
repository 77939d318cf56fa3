// Disc and install paths (register calls).
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00427D0E, locate_game_paths);
GUEST_FUNCTION(sub_004285BE, get_install_path);  // -> eax 0x4A0030
GUEST_FUNCTION(sub_00428873, restore_install_drive);
GUEST_FUNCTION(sub_004285E9, get_data_path);  // -> eax path buffer

// The LZ unpacker: destination pushed first, then source; the caller
// removes both. -> eax bytes written, also stored in lz_unpacked_size.
GUEST_FUNCTION(sub_0049AFD1, lz_decompress);
inline constexpr GuestGlobal<uint32_t> lz_unpacked_size{0x4F7720};
// The resource archive.
GUEST_FUNCTION(sub_0041020F, archive_read_main_block);  // eax name, edx destination -> eax
GUEST_FUNCTION(sub_00410318, archive_load_packed_blocks);  // -> eax 1 or 0
GUEST_FUNCTION(sub_0041053E, archive_unpack_packed_block);  // eax name, edx destination -> eax
GUEST_FUNCTION(sub_004105EB, archive_unpack_entry);  // eax name, edx destination -> eax

// The resource archive's flag and name table (register calls).
GUEST_FUNCTION(sub_004106FE, archive_is_open);      // -> eax flag
GUEST_FUNCTION(sub_0041069D, archive_entry_count);  // -> eax count
GUEST_FUNCTION(sub_004106C9, archive_entry_name);   // eax index -> eax name field

// The location entry's obstacles (register calls).
GUEST_FUNCTION(sub_0041F226, add_rule_obstacle);  // eax region entry -> eax
