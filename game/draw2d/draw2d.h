// The game's 2D drawing group: the routines that other groups call.
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "runtime/lifted.h"

// --- the file loader ---------------------------------------------------------
// Register calls: arguments eax, edx, ebx, ecx; result eax.
GUEST_FUNCTION(sub_0041C666, load_resource_data);  // eax name, edx destination, ebx limit -> eax

// --- sprite banks, fonts and palette actors ------------------------------------
GUEST_FUNCTION(sub_00425E23, clear_sprite_banks_and_fonts);
GUEST_FUNCTION(sub_00425C61, load_font);  // eax file name, edx font, ebx spacing
GUEST_FUNCTION(sub_00425254, load_sprite_bank);  // eax file name, edx slot
GUEST_FUNCTION(sub_0042DA77, any_palette_actor_active);  // -> eax 1 or 0
