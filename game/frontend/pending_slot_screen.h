// The save and load slot screen's routines and globals, as the title uses
// them. The merge that brings the slot screen's group drops this file.
#pragma once

#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

inline constexpr GuestGlobal<uint32_t> current_save_slot{0x4A2F3D};
inline constexpr GuestGlobal<uint32_t> slot_screen_mode{0x4A2F41};

GUEST_FUNCTION(sub_00437C01, draw_slot_screen);         // eax mode -> eax
