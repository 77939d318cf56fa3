// The player's control on foot, until it is built.
#include "game/world/player/pending_player_control.h"

// 0x421717 player_control_mode1: eax = object, edx = proximity flag, ebx =
// named-opponent flag. PLACEHOLDER: no action, effect or take-off; every
// register kept.
void sub_00421717() {
    LiftedFrame f = lifted_enter(0x421717);
    lifted_return(f);
}
LIFTED_FUNCTION(0x421717, sub_00421717);

// 0x42153A offset_nearby_object_nodes: eax = object. PLACEHOLDER: no object
// is within reach: eax = 0, no node is moved and no sound played.
void sub_0042153A() {
    LiftedFrame f = lifted_enter(0x42153A);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x42153A, sub_0042153A);
