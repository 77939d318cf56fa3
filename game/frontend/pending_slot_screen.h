// The save and load slot screen's routines and globals, as the title uses
// them. The merge that brings the slot screen's group drops this file.
#pragma once

#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

inline constexpr GuestGlobal<uint32_t> slot_screen_closed{0x4A2F35};
inline constexpr GuestGlobal<uint32_t> slot_screen_redraw{0x4A2F39};
inline constexpr GuestGlobal<uint32_t> current_save_slot{0x4A2F3D};
inline constexpr GuestGlobal<uint32_t> slot_screen_mode{0x4A2F41};
inline constexpr GuestGlobal<uint32_t> skip_next_flip{0x4A2F49};
inline constexpr GuestGlobal<uint32_t> slot_screen_cancelled{0x4A2F55};

GUEST_FUNCTION(sub_00437AA2, select_latest_save_slot);  // eax mode -> eax 1 or 2
GUEST_FUNCTION(sub_00437C01, draw_slot_screen);         // eax mode -> eax
GUEST_FUNCTION(sub_004373A7, run_slot_screen);          // -> eax status
