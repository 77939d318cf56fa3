// The scene node routine the positional volume needs, until the scene node
// API's own header declares it.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00457B20, node_get_world_position);  // eax handle, edx 3 x i32 -> eax 0 / -1
