// The signed distance of a point from one of a triangle's edge planes.
#include "game/collision/edge_distance.h"

// 0x45DDEC triangle_edge_distance: eax = triangle, edx = edge (0..2, not
// checked), ebx = point; eax = ((qy + qx) + qz) - the plane's stored
// distance, each q an axis product reduced on its own. edx = 0xFFFF8000 when
// the z product is negative, else 0. Keeps ebx, ecx, esi, edi, ebp.
void sub_0045DDEC() {
    LiftedFrame f = lifted_enter(0x45DDEC);
    triangle_edge_distance_from(f, guest());
}
LIFTED_FUNCTION(0x45DDEC, sub_0045DDEC);
