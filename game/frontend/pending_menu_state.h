// The in-game menu's globals that the options page shares with it. The merge
// that brings the menu engine's header drops this file.
#pragma once

#include "runtime/guest_memory.h"

inline constexpr GuestGlobal<uint32_t> options_item{0x4A157B};  // highlighted line, 0..3
inline constexpr GuestGlobal<uint32_t> volume_option{0x4A157F};
