// The model particle routines of lists A and B that are not built yet.
// Their placeholders are in pending_model_particles.cpp.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00419DC0, spawn_particle_burst);    // eax object
GUEST_FUNCTION(sub_00419F02, spawn_splash_particles);  // eax object
GUEST_FUNCTION(sub_0041A4D8, update_particles_a);
GUEST_FUNCTION(sub_0041AA18, update_particles_b);
GUEST_FUNCTION(sub_00419A3E, spawn_particles_a);       // eax object
GUEST_FUNCTION(sub_0041AD5A, get_project_field_1fc);   // -> eax the cache id of current_project
