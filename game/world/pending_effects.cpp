// Routines the effect slots call whose own groups are not built yet.
#include "game/world/pending_effects.h"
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

// 0x42CB78 special_object_on_spawn: eax = owner, edx = second object;
// answers the special object (0 when there is none). PLACEHOLDER: eax = the
// address at 0x6159BC; the special object is not moved or woken.
void sub_0042CB78() {
    LiftedFrame f = lifted_enter(0x42CB78);
    guest().eax = special_object.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x42CB78, sub_0042CB78);
