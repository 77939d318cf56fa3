// Routines the effect slots call whose own groups are not built yet.
#include "game/world/location/pending_effects.h"
#include "game/world/world.h"

// 0x42CB78 special_object_on_spawn: eax = owner, edx = second object;
// answers the special object (0 when there is none). PLACEHOLDER: eax = the
// address at 0x6159BC; the special object is not moved or woken.
void sub_0042CB78() {
    LiftedFrame f = lifted_enter(0x42CB78);
    guest().eax = special_object.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x42CB78, sub_0042CB78);

// 0x41A7E0 spawn_hit_effect: eax = object. PLACEHOLDER: no particle is
// launched and rand is not drawn; every register but eax unchanged.
void sub_0041A7E0() {
    LiftedFrame f = lifted_enter(0x41A7E0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41A7E0, sub_0041A7E0);

// 0x42CCDD special_object_on_hit. PLACEHOLDER: the special object is not
// dismissed and no camera command posted; every register but eax unchanged.
void sub_0042CCDD() {
    LiftedFrame f = lifted_enter(0x42CCDD);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42CCDD, sub_0042CCDD);

// 0x42C583 drop_item_at_object: eax = flags, edx = first object, ebx =
// second or 0, ecx = value. PLACEHOLDER: no item record is placed; every
// register but eax unchanged.
void sub_0042C583() {
    LiftedFrame f = lifted_enter(0x42C583);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42C583, sub_0042C583);

// 0x449BF9 select_project_by_name: eax = name. PLACEHOLDER: no record is
// found: eax = 0 and nothing is written (the real fallback must never copy
// past the given string's own length).
void sub_00449BF9() {
    LiftedFrame f = lifted_enter(0x449BF9);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x449BF9, sub_00449BF9);
