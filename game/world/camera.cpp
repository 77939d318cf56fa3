// The camera command queue and the follow camera's presets.
#include "game/world/world.h"

// 0x409906 create_camera_command_queue: creates the camera command queue of 10
// entries; returns eax = 1, or 0 when it cannot. PLACEHOLDER: eax = 1; no
// queue is made.
void sub_00409906() {
    LiftedFrame f = lifted_enter(0x409906);
    guest().eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0x409906, sub_00409906);

// 0x40996D destroy_camera_command_queue: destroys the camera command queue.
// PLACEHOLDER: nothing was made.
void sub_0040996D() {
    LiftedFrame f = lifted_enter(0x40996D);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40996D, sub_0040996D);

// 0x40B729 apply_camera_preset: applies preset camera_preset_index to the
// follow camera. PLACEHOLDER: no camera yet.
void sub_0040B729() {
    LiftedFrame f = lifted_enter(0x40B729);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B729, sub_0040B729);
