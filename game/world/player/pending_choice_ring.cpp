// The choice ring's entries for the list-C steps, until the ring is lifted.
#include "game/world/player/pending_choice_ring.h"
#include "game/world/world.h"

// 0x43F0A4 object_in_ring: eax = object -> eax 1 when its ring index is not
// -1, else 0. PLACEHOLDER: exactly that test.
void sub_0043F0A4() {
    LiftedFrame f = lifted_enter(0x43F0A4);
    GuestContext& g = guest();
    g.eax = read_u32(g.eax + OBJ_RING_INDEX) != 0xFFFFFFFFu ? 1u : 0u;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F0A4, sub_0043F0A4);

// 0x43F0E7 object_ring_enabled: eax = object -> eax 1 when +0xa9 bit 0x10 is
// set, else 0. PLACEHOLDER: exactly that test.
void sub_0043F0E7() {
    LiftedFrame f = lifted_enter(0x43F0E7);
    GuestContext& g = guest();
    g.eax = (read_u8(g.eax + OBJ_FLAGS_A9) & RING_ENABLED) != 0 ? 1u : 0u;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F0E7, sub_0043F0E7);

// 0x43F158 open_ring: eax = first party, edx = second -> eax 1 when opened.
// PLACEHOLDER: eax = 0, nothing written.
void sub_0043F158() {
    LiftedFrame f = lifted_enter(0x43F158);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F158, sub_0043F158);

// 0x43F254 close_ring: eax = an object in a ring. PLACEHOLDER: the object's
// ring index = -1 and its ring-enabled bit cleared; the ring record and the
// other party are left alone.
void sub_0043F254() {
    LiftedFrame f = lifted_enter(0x43F254);
    GuestContext& g = guest();
    write_u32(g.eax + OBJ_RING_INDEX, 0xFFFFFFFFu);
    write_u8(g.eax + OBJ_FLAGS_A9, read_u8(g.eax + OBJ_FLAGS_A9) & static_cast<uint8_t>(~RING_ENABLED));
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F254, sub_0043F254);
