// What object think uses of groups that are not built yet: the menu loop.
// Its placeholder is in pending_think.cpp.
#pragma once

#include "game/world/location/pending_effects.h"
#include "runtime/lifted.h"

inline constexpr GuestGlobal<int32_t> surface_level{0x5E5490};

GUEST_FUNCTION(sub_004337C0, run_menu);
