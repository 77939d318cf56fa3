// The current location's surface level (the height object heights are
// compared against), 0 when it has none: scene setup sets it from the Project
// record; object think, the player's step and the control panel read it.
#pragma once

#include "runtime/cpu/lifted.h"

inline constexpr GuestGlobal<int32_t> surface_level{0x5E5490};

