// The light list's camera transform and the vertex lighting, which the
// lighting change builds.
#include "game/render/render.h"

// 0x477EE0 transform_lights_to_camera: every live light into camera space.
// PLACEHOLDER: no light is transformed; ebx..ebp kept.
void sub_00477EE0() {
    LiftedFrame f = lifted_enter(0x477EE0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x477EE0, sub_00477EE0);

// 0x47B7E0 light_vertices: eax = node; the shades of its drawn vertices and
// faces. PLACEHOLDER: nothing is shaded; ebx..ebp kept.
void sub_0047B7E0() {
    LiftedFrame f = lifted_enter(0x47B7E0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47B7E0, sub_0047B7E0);
