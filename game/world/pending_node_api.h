// The scene node API's position read, until the node API is on main.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00457A04, node_get_position);  // eax handle, edx 12-byte buffer -> eax 0 or -1
