// Globals of groups not built yet that the save files read and write: the
// inventory block and the equipped pictures. The merge that brings their
// groups' headers drops this file.
#pragma once

#include "runtime/lifted.h"

inline constexpr uint32_t INVENTORY_BLOCKS = 0x61520C;  // inventory_blocks, the one InventoryBlock
inline constexpr uint32_t INVENTORY_BLOCK_SIZE = 0x3B8;
inline constexpr uint32_t INVENTORY_OWNER = 0x000;
inline constexpr uint32_t INVENTORY_CURRENT_ENTRY = 0x204;   // i32, -1 none
inline constexpr uint32_t INVENTORY_EQUIPPED_SLOTS = 0x208;  // i32[3], -1 empty
inline constexpr int32_t INVENTORY_ENTRY_COUNT = 32;
inline constexpr uint32_t EQUIPPED_SLOT_BANK = 0x626F14;    // equipped_slot_bank, i32[3]
inline constexpr uint32_t EQUIPPED_SLOT_SPRITE = 0x626F20;  // equipped_slot_sprite, i32[3]
