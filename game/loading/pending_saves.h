// Globals of a group not built yet that the save files read and write: the
// equipped pictures. The merge that brings its group's header drops this
// file.
#pragma once

#include "runtime/lifted.h"

inline constexpr uint32_t EQUIPPED_SLOT_BANK = 0x626F14;    // equipped_slot_bank, i32[3]
inline constexpr uint32_t EQUIPPED_SLOT_SPRITE = 0x626F20;  // equipped_slot_sprite, i32[3]
