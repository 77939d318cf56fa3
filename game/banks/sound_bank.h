// The sound bank (register calls).
#pragma once

#include "runtime/lifted.h"

// Entries of the loaded bank; its table holds {data, size} per entry.
inline constexpr GuestGlobal<uint32_t> sound_bank_count{0x5ECE00};

GUEST_FUNCTION(sub_00426143, load_sound_bank);  // eax file name
GUEST_FUNCTION(sub_00426340, free_sound_bank);
GUEST_FUNCTION(sub_0042639D, sound_bank_entry);  // al entry -> eax its WAVE image
