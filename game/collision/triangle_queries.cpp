// The two triangle queries behind the collision API's query wrappers.
#include "game/collision/collision.h"

// 0x45E458 triangle_height_at_collider: eax = triangle, edx = collider,
// ebx = radius, ecx = point, [esp+4] = kind; ret 4.
// PLACEHOLDER: answers eax = 0 (no height under the collider) and writes
// nothing.
void sub_0045E458() {
    LiftedFrame f = lifted_enter(0x45E458);
    guest().eax = 0;
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x45E458, sub_0045E458);

// 0x45E724 collider_triangle_contact: eax = triangle, edx = collider,
// ebx = radius, ecx = contact point, [esp+4] = kind; ret 4.
// PLACEHOLDER: answers eax = 0 (no contact) and writes nothing.
void sub_0045E724() {
    LiftedFrame f = lifted_enter(0x45E724);
    guest().eax = 0;
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x45E724, sub_0045E724);
