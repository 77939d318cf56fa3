// The scene library's memory and the engine's limits.
#include "game/world/world.h"

// 0x421345 init_scene_memory: sets up the scene arena and library in one
// zeroed block; returns eax = 1. PLACEHOLDER: eax = 1; no block is allocated.
void sub_00421345() {
    LiftedFrame f = lifted_enter(0x421345);
    guest().eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0x421345, sub_00421345);
