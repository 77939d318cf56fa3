// The hit-effect model of the particle lists, for the scene set-up until
// it is built (pending_hit_effect.cpp).
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_0041A6C3, load_hit_effect_model);
