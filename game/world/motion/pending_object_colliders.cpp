// Object colliders and ground records, for the motion set-up and the motion
// step until their own group is built.
#include "game/collision/collision.h"
#include "game/world/world.h"

namespace {

// A collider of the given kind in the collision world, its handle at +0x78
// (0 when the world has no room: the motion step then places none). Keeps
// every register.
void add_object_collider(uint32_t entry, ReturnVa site, uint32_t kind) {
    LiftedFrame f = lifted_enter(entry);
    GuestContext& g = guest();
    guest_push32(g.eax);
    g.eax = kind;
    if (call_direct(f, site, collision_add_collider)) return;
    const uint32_t collider = g.eax;
    g.eax = guest_pop32(&g.esp);
    write_u32(g.eax + OBJ_COLLIDER, collider);
    lifted_return(f);
}

}  // namespace

// 0x40BE46 create_object_collider: eax = object. PLACEHOLDER: a collider of
// kind 7 from collision_add_collider at +0x78; no pair, position or radius.
void sub_0040BE46() { add_object_collider(0x40BE46, 0x40BE5A, 7); }
LIFTED_FUNCTION(0x40BE46, sub_0040BE46);

// 0x40BEDB create_object_collider_sized: eax = object. PLACEHOLDER: a
// collider of kind 15 at +0x78 and no named part (+0x84 = -1).
void sub_0040BEDB() {
    const uint32_t object = guest().eax;
    add_object_collider(0x40BEDB, 0x40BEEF, 15);
    write_u32(object + OBJ_NAMED_PART, 0xFFFFFFFFu);
}
LIFTED_FUNCTION(0x40BEDB, sub_0040BEDB);

// 0x43E895 attach_ground_record: eax = object, dl = kind. PLACEHOLDER: no
// record is free, the index is 16. eax, edx changed.
void sub_0043E895() {
    LiftedFrame f = lifted_enter(0x43E895);
    write_u32(guest().eax + OBJ_GROUND_RECORD, 16);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E895, sub_0043E895);

// 0x43E9AA update_ground_record: eax = object. PLACEHOLDER: returns.
void sub_0043E9AA() {
    LiftedFrame f = lifted_enter(0x43E9AA);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E9AA, sub_0043E9AA);
