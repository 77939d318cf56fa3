// What the player's controls use of the model particles that are not built
// yet. Their placeholders are in pending_model_particles.cpp.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00419A3E, spawn_particles_a);  // eax object
