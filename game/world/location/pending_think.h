// What object think uses of groups that are not built yet: the actor
// placement and the menu loop. Their placeholders are in
// pending_think.cpp.
#pragma once

#include "game/world/location/pending_effects.h"
#include "runtime/lifted.h"

inline constexpr GuestGlobal<int32_t> surface_level{0x5E5490};

GUEST_FUNCTION(sub_0041EC38, place_object_from_entry);  // eax object
GUEST_FUNCTION(sub_004337C0, run_menu);
