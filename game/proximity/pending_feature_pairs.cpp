// The closest-feature geometry and the pair routines of the vertex, edge-edge
// and edge-face steps, as far as the walk needs them until they are built.
#include "game/proximity/proximity.h"

namespace {
// Copies three words from one point to another.
void copy_point(uint32_t to, uint32_t from) {
    for (uint32_t k = 0; k < 12; k += 4) write_u32(to + k, read_u32(from + k));
}

// A pair routine that settles at once: eax = edx = 1, no point or feature
// written, ret 8; keeps esi, edi and ebp.
void settled_pair(uint32_t va) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    g.eax = 1;
    g.edx = 1;
    lifted_return(f, 8);
}
}  // namespace

// 0x4618B0 prox_geom_line_plane_point: eax P0, edx P1, ebx C, ecx D,
// [esp+4] X; where the line P0-P1 meets the plane through C across D.
// PLACEHOLDER: X = P0 (a point of the line); ret 4, every register kept.
void sub_004618B0() {
    LiftedFrame f = lifted_enter(0x4618B0);
    copy_point(read_u32(guest().esp + 4), guest().eax);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x4618B0, sub_004618B0);

// 0x4619BC prox_geom_segment_pair: eax P, edx A0, ebx A1, ecx Q, [esp+4] B0,
// [esp+8] B1; the closest points of two segments into P and Q.
// PLACEHOLDER: P = A0, Q = B0; ret 8, esi, edi and ebp kept.
void sub_004619BC() {
    LiftedFrame f = lifted_enter(0x4619BC);
    GuestContext& g = guest();
    copy_point(g.eax, g.edx);
    copy_point(g.ecx, read_u32(g.esp + 4));
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x4619BC, sub_004619BC);

// 0x4626E8 prox_feature_neighbour_check: eax point, edx NodeBox, ebx the
// feature index's address, ecx plane count; eax = 1 when the point lies
// inside the feature's first planes. PLACEHOLDER: eax = 1, nothing written;
// esi, edi and ebp kept.
void sub_004626E8() {
    LiftedFrame f = lifted_enter(0x4626E8);
    guest().eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4626E8, sub_004626E8);

// The six pair routines of the walk built with the geometry: eax, edx, ebx
// the first box, its point and feature index; ecx, [esp+4], [esp+8] the
// second's. PLACEHOLDER: settled (eax = 1), nothing written, ret 8.
void sub_004627A4() { settled_pair(0x4627A4); }
LIFTED_FUNCTION(0x4627A4, sub_004627A4);  // prox_pair_vertex_vertex
void sub_004628DC() { settled_pair(0x4628DC); }
LIFTED_FUNCTION(0x4628DC, sub_004628DC);  // prox_pair_vertex_edge
void sub_004629F4() { settled_pair(0x4629F4); }
LIFTED_FUNCTION(0x4629F4, sub_004629F4);  // prox_pair_vertex_face
void sub_00462BC0() { settled_pair(0x462BC0); }
LIFTED_FUNCTION(0x462BC0, sub_00462BC0);  // prox_pair_vertex_inside
void sub_00462C64() { settled_pair(0x462C64); }
LIFTED_FUNCTION(0x462C64, sub_00462C64);  // prox_pair_edge_edge
void sub_00462D78() { settled_pair(0x462D78); }
LIFTED_FUNCTION(0x462D78, sub_00462D78);  // prox_pair_edge_face
