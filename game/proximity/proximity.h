// Proximity pairs (register calls).
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00464188, prox_init);  // eax capacity -> eax 0 or -1
