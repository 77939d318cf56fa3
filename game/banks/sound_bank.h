// The sound bank (register calls).
#pragma once

#include "runtime/cpu/lifted.h"

// Entries of the loaded bank; its table holds {data, size} per entry.
inline constexpr GuestGlobal<uint32_t> sound_bank_count{0x5ECE00};
inline constexpr GuestGlobal<uint32_t> sound_bank_data_size{0x5ECE04};
inline constexpr GuestGlobal<uint32_t> sound_bank_data{0x49DAC0};     // 0: no bank
inline constexpr GuestGlobal<uint32_t> sound_bank_entries{0x49DAC4};  // 0: no bank
inline constexpr uint32_t SOUND_ENTRY_SIZE = 8, SOUND_ENTRY_DATA = 0, SOUND_ENTRY_SIZE_FIELD = 4;

GUEST_FUNCTION(sub_00426143, load_sound_bank);  // eax file name
GUEST_FUNCTION(sub_00426340, free_sound_bank);
GUEST_FUNCTION(sub_0042639D, sound_bank_entry);  // al entry -> eax its WAVE image
