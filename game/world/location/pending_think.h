// What object think uses of other groups.
#pragma once

#include "runtime/cpu/lifted.h"

inline constexpr GuestGlobal<int32_t> surface_level{0x5E5490};

