// Routines the effect slots call whose own groups are not built yet.
#include "game/world/location/pending_effects.h"
#include "game/world/world.h"

// 0x441726 accessory_b_is_active: eax = object or 0; eax = 1 when its byte
// +0xAE has both 0x40 and 0x80, else 0. No other effect. PLACEHOLDER: the
// test is the whole routine, until the node lists are built.
void sub_00441726() {
    LiftedFrame f = lifted_enter(0x441726);
    GuestContext& g = guest();
    g.eax = (g.eax != 0 && (read_u8(g.eax + OBJ_FLAGS_AE) & 0xC0) == 0xC0) ? 1 : 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x441726, sub_00441726);

// 0x4411BE activate_accessory_a: eax = owner. PLACEHOLDER: nothing is shown
// or scaled; every register but eax unchanged.
void sub_004411BE() {
    LiftedFrame f = lifted_enter(0x4411BE);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4411BE, sub_004411BE);

// 0x441784 activate_accessory_b: eax = owner. PLACEHOLDER: nothing is shown
// or scaled; every register but eax unchanged.
void sub_00441784() {
    LiftedFrame f = lifted_enter(0x441784);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441784, sub_00441784);

// 0x441160 accessory_a_is_active: eax = object or 0; eax = 1 when its byte
// +0xAE has both 0x08 and 0x10, else 0. No other effect. PLACEHOLDER: the
// test is the whole routine, until the node lists are built.
void sub_00441160() {
    LiftedFrame f = lifted_enter(0x441160);
    GuestContext& g = guest();
    g.eax = (g.eax != 0 && (read_u8(g.eax + OBJ_FLAGS_AE) & 0x18) == 0x18) ? 1 : 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x441160, sub_00441160);

// 0x441BF0 show_accessory_c_part: eax = object. PLACEHOLDER: nothing is
// shown; every register but eax unchanged.
void sub_00441BF0() {
    LiftedFrame f = lifted_enter(0x441BF0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441BF0, sub_00441BF0);

// 0x441C51 hide_accessory_c_part: eax = object. PLACEHOLDER: nothing is
// hidden; every register but eax unchanged.
void sub_00441C51() {
    LiftedFrame f = lifted_enter(0x441C51);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441C51, sub_00441C51);

// 0x449BF9 select_project_by_name: eax = name. PLACEHOLDER: no record is
// found: eax = 0 and nothing is written (the real fallback must never copy
// past the given string's own length).
void sub_00449BF9() {
    LiftedFrame f = lifted_enter(0x449BF9);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x449BF9, sub_00449BF9);

// 0x441CB2 accessory_c_is_active: eax = object or 0; eax = 1 when its byte
// +0xB0 has both 0x01 and 0x02, else 0. No other effect. PLACEHOLDER: the
// test is the whole routine, until the node lists are built.
void sub_00441CB2() {
    LiftedFrame f = lifted_enter(0x441CB2);
    GuestContext& g = guest();
    g.eax = (g.eax != 0 && (read_u8(g.eax + 0xB0) & 0x03) == 0x03) ? 1 : 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x441CB2, sub_00441CB2);

// 0x441310 update_accessory_a: eax = the player. PLACEHOLDER: list A is
// neither placed, scaled nor ended and drains no energy; every register
// kept.
void sub_00441310() {
    LiftedFrame f = lifted_enter(0x441310);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441310, sub_00441310);

// 0x4418D6 update_accessory_b: eax = the player. PLACEHOLDER: as list A's;
// every register kept.
void sub_004418D6() {
    LiftedFrame f = lifted_enter(0x4418D6);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4418D6, sub_004418D6);

// 0x441D9E update_accessory_c: eax = the player. PLACEHOLDER: list C is
// neither started nor placed; every register kept.
void sub_00441D9E() {
    LiftedFrame f = lifted_enter(0x441D9E);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441D9E, sub_00441D9E);
