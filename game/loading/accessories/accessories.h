// Block files, the location actors' data files and the player's three
// accessories (models mounted on named nodes of the player's 3D object).
// Register calls; each routine keeps every register but eax.
#pragma once

#include "runtime/cpu/lifted.h"

// --- block files -------------------------------------------------------------------
// BlockFileRecord: the number (index into both tables), the file name, the
// flags and the loaded image.
inline constexpr uint32_t BLOCK_NUMBER = 0x00;
inline constexpr uint32_t BLOCK_FILE_NAME = 0x04;  // char[36]
inline constexpr uint32_t BLOCK_FLAGS = 0x28;      // byte
inline constexpr uint32_t BLOCK_IMAGE = 0x2C;      // heap buffer
inline constexpr uint8_t BLOCK_TABLE_A_ONLY = 0x02;
inline constexpr uint32_t BLOCK_FILE_DESCRIPTOR = 0x4A4654;  // block_file_descriptor, the image's one record
// Two tables of records (not images) by number; 0 = empty.
inline constexpr uint32_t BLOCK_TABLE_A = 0x62B9AC;  // block_table_a
inline constexpr uint32_t BLOCK_TABLE_B = 0x62BDAC;  // block_table_b
inline constexpr uint32_t BLOCK_TABLE_ENTRIES = 256;
inline constexpr uint32_t BLOCK_LEADING_WORDS = 256;  // multiplied by 4 at load

GUEST_FUNCTION(sub_0043EDF8, clear_block_tables);
GUEST_FUNCTION(sub_0043EE51, scale_block_table);  // eax image
GUEST_FUNCTION(sub_0043EEA0, load_block_file);    // eax record -> eax 1 or 0

// --- per-object data files -----------------------------------------------------------
// The area itself and its top are the choice ring's (player.h: OBJECT_DATA_AREA,
// object_data_top); the files lie back to back below the top.
inline constexpr uint32_t OBJECT_DATA_AREA_SIZE = 16000;
inline constexpr uint32_t OBJECT_DATA_PATH_PREFIX = 0x43EF86;  // object_data_path_prefix, 32 bytes
inline constexpr uint32_t OBJECT_DATA_PATH_SIZE = 32;

GUEST_FUNCTION(sub_0043EFA6, reset_object_data_area);
GUEST_FUNCTION(sub_0043F005, load_object_data_file);  // eax object, edx name

// --- accessories -------------------------------------------------------------------
// The models' base handles, the scales of A and B and their saved root
// vertices (Vec3 records; A's area ends where B's begins, B's where the
// effect slots begin).
inline constexpr GuestGlobal<uint32_t> accessory_a_model{0x633AD8};
inline constexpr GuestGlobal<float> accessory_a_scale{0x633AD4};
inline constexpr uint32_t ACCESSORY_A_VERTICES = 0x6309F8;  // accessory_a_vertices
inline constexpr uint32_t ACCESSORY_A_VERTEX_ROOM = 32;
inline constexpr GuestGlobal<uint32_t> accessory_b_model{0x633AC0};
inline constexpr GuestGlobal<float> accessory_b_scale{0x633AC8};
inline constexpr uint32_t ACCESSORY_B_VERTICES = 0x630B78;  // accessory_b_vertices
inline constexpr uint32_t ACCESSORY_B_VERTEX_ROOM = 48;
inline constexpr uint32_t ACCESSORY_VEC3_SIZE = 12;
inline constexpr GuestGlobal<uint32_t> accessory_c_model{0x633ABC};  // + 1: the part node
// The player's active bits at the last fade's end, which the loaders
// resume, are player.h's kept_list_a_bit and kept_list_b_bit.

// The bits in the object's flag bytes (+0xAE, +0xAF, +0xB0, +0xB1).
inline constexpr uint8_t ACCESSORY_A_MOUNTED = 0x08;  // +0xAE
inline constexpr uint8_t ACCESSORY_A_ACTIVE = 0x10;
inline constexpr uint8_t ACCESSORY_A_HIDDEN = 0x20;
inline constexpr uint8_t ACCESSORY_B_MOUNTED = 0x40;
inline constexpr uint8_t ACCESSORY_B_ACTIVE = 0x80;
inline constexpr uint8_t ACCESSORY_B_HIDDEN = 0x01;  // +0xAF
inline constexpr uint8_t ACCESSORY_C_MOUNTED = 0x01;  // +0xB0
inline constexpr uint8_t ACCESSORY_C_ACTIVE = 0x02;
inline constexpr uint8_t ACCESSORY_C_HIDDEN = 0x04;
inline constexpr uint8_t ACCESSORY_C_ENABLED = 0x08;
inline constexpr uint8_t ACCESSORY_C_PART_SHOWN = 0x02;  // +0xB1

// Guest texts: model names, the shared load-failure message, the prefixes
// (A's hide prefix is compared over 6 characters, every mount prefix over
// the length of A's first) and the item that switches C on.
inline constexpr uint32_t ACCESSORY_A_MODEL_NAME = 0x4C575C;
inline constexpr uint32_t ACCESSORY_MODEL_MISSING = 0x4C576E;
inline constexpr uint32_t ACCESSORY_A_HIDE_PREFIX = 0x4C5798;
inline constexpr uint32_t ACCESSORY_HIDE_PREFIX_LENGTH = 6;
inline constexpr uint32_t ACCESSORY_A_PREFIX_1 = 0x4C579F;
inline constexpr uint32_t ACCESSORY_A_PREFIX_2 = 0x4C57A6;
inline constexpr uint32_t ACCESSORY_B_MODEL_NAME = 0x4C57DC;
inline constexpr uint32_t ACCESSORY_B_PREFIX_1 = 0x4C57ED;
inline constexpr uint32_t ACCESSORY_B_PREFIX_2 = 0x4C57F4;
inline constexpr uint32_t ACCESSORY_C_MODEL_NAME = 0x4C580C;
inline constexpr uint32_t ACCESSORY_C_ITEM_NAME = 0x4C581D;
// The upkeep's f64 constants.
inline constexpr uint32_t ACCESSORY_A_GROWTH = 0x4C57B4;
inline constexpr uint32_t ACCESSORY_A_DRAIN = 0x4C57BC;
inline constexpr uint32_t ACCESSORY_A_ENERGY_OFFSET = 0x4C57C4;
inline constexpr uint32_t ACCESSORY_A_ENERGY_DIVISOR = 0x4C57CC;
inline constexpr uint32_t ACCESSORY_A_SCALE_FLOOR = 0x4C57D4;
inline constexpr uint32_t ACCESSORY_B_GROWTH = 0x4C57FC;
inline constexpr uint32_t ACCESSORY_B_DRAIN = 0x4C5804;

GUEST_FUNCTION(sub_00440F15, load_accessory_a);       // eax object (the player)
GUEST_FUNCTION(sub_00441506, load_accessory_b);       // eax object
GUEST_FUNCTION(sub_00441160, accessory_a_is_active);  // eax object or 0 -> eax 1 or 0
GUEST_FUNCTION(sub_00441726, accessory_b_is_active);  // eax object or 0 -> eax 1 or 0
GUEST_FUNCTION(sub_004411BE, activate_accessory_a);   // eax object
GUEST_FUNCTION(sub_00441784, activate_accessory_b);   // eax object
GUEST_FUNCTION(sub_00441D7A, deactivate_accessory_c);  // eax object; empty
GUEST_FUNCTION(sub_00441310, update_accessory_a);     // eax the controlled object
GUEST_FUNCTION(sub_004418D6, update_accessory_b);     // eax the controlled object
GUEST_FUNCTION(sub_004412B6, deactivate_accessory_a);  // eax object
GUEST_FUNCTION(sub_0044187C, deactivate_accessory_b);  // eax object
GUEST_FUNCTION(sub_00441A96, load_accessory_c);       // eax object (the player)
GUEST_FUNCTION(sub_00441D10, activate_accessory_c);   // eax object
GUEST_FUNCTION(sub_00441D9E, update_accessory_c);     // eax the controlled object
GUEST_FUNCTION(sub_00441CB2, accessory_c_is_active);  // eax object or 0 -> eax 1 or 0
GUEST_FUNCTION(sub_00441BF0, show_accessory_c_part);  // eax an effect's launcher
GUEST_FUNCTION(sub_00441C51, hide_accessory_c_part);  // eax an effect's launcher
