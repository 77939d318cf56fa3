// The 3D library: view set-up and the collision world's API (register calls).
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_004569CC, set_viewport_size);  // eax width, edx height -> eax 0
GUEST_FUNCTION(sub_00456B94, set_field_of_view);  // eax, edx view size, ebx, ecx origin, [esp+4] f32; ret 4
GUEST_FUNCTION(sub_00456CC4, set_near_distance);  // eax distance
GUEST_FUNCTION(sub_00456CCC, set_far_distance);  // eax distance
GUEST_FUNCTION(sub_0045F430, collision_init);  // -> eax 0
GUEST_FUNCTION(sub_0045F440, collision_clear);  // -> eax 0
