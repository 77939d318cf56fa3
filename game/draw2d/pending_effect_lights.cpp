// The effect lights of objects.
#include "game/draw2d/pending_palette_neighbours.h"

// 0x42BCB9 attach_effect_light: eax = owner, edx = kind, ebx = value.
// PLACEHOLDER: no record is free, so nothing is attached; registers kept.
void sub_0042BCB9() {
    LiftedFrame f = lifted_enter(0x42BCB9);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42BCB9, sub_0042BCB9);

// 0x42BDA3 flicker_effect_lights: eax = owner. PLACEHOLDER: the owner has no
// light, nothing moves; every register but eax unchanged.
void sub_0042BDA3() {
    LiftedFrame f = lifted_enter(0x42BDA3);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42BDA3, sub_0042BDA3);

// 0x42BF20 move_effect_lights: eax = owner. PLACEHOLDER: the owner has no
// light, nothing moves; every register but eax unchanged.
void sub_0042BF20() {
    LiftedFrame f = lifted_enter(0x42BF20);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42BF20, sub_0042BF20);
