// The player's control on foot, not built yet. Its placeholders are in
// pending_player_control.cpp.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00421717, player_control_mode1);        // eax object, edx proximity, ebx named
GUEST_FUNCTION(sub_0042153A, offset_nearby_object_nodes);  // eax object -> eax object or 0
