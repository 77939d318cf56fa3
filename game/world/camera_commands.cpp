// The camera command queue's post and run.
#include "game/world/world.h"

// 0x409998 post_camera_command: al = code, edx, ebx = arguments; queued for
// the next run. PLACEHOLDER: the command is dropped, as by a full queue;
// every register kept.
void sub_00409998() {
    LiftedFrame f = lifted_enter(0x409998);
    lifted_return(f);
}
LIFTED_FUNCTION(0x409998, sub_00409998);

// 0x4099D2 run_camera_commands: eax = object; runs the queued commands.
// PLACEHOLDER: the queue is empty; returns at once.
void sub_004099D2() {
    LiftedFrame f = lifted_enter(0x4099D2);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4099D2, sub_004099D2);
