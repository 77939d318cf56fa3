// 2D drawing: sprite banks, fonts and palette actors (register calls).
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00425E23, clear_sprite_banks_and_fonts);
GUEST_FUNCTION(sub_00425C61, load_font);  // eax file name, edx font, ebx spacing
GUEST_FUNCTION(sub_00425254, load_sprite_bank);  // eax file name, edx slot
GUEST_FUNCTION(sub_0042DA77, any_palette_actor_active);  // -> eax 1 or 0
