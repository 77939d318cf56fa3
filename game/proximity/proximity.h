// Proximity: closest features of box-shaped parts (register calls).
//
// A part record holds its box's eight corners at +0xA0; one static table of
// 27 features (8 vertices, 12 edges, 6 faces, the solid) serves every part.
// The feature-pair routines take the first part in eax (record), edx (out
// point) and ebx (address of its feature index), the second in ecx and two
// stack arguments (out point, address of its index), pop 8 and answer 1 when
// the pair is final, 0 when one index moved. None of these routines has a
// stack check.
#pragma once

#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00464188, prox_init);  // eax capacity -> eax 0 or -1

// Closest-point geometry; every argument is the address of a float[3].
GUEST_FUNCTION(sub_004616AC, prox_geom_nearest_on_line);   // eax P, edx A, ebx B, ecx out
GUEST_FUNCTION(sub_004617E4, prox_geom_nearest_on_plane);  // eax P, edx O, ebx N, ecx out
GUEST_FUNCTION(sub_004618B0, prox_geom_line_plane_point);  // eax E0, edx E1, ebx O, ecx N, [esp+4] out; ret 4
// eax outA, edx P0, ebx P1, ecx outB, [esp+4] Q0, [esp+8] Q1; ret 8
GUEST_FUNCTION(sub_004619BC, prox_geom_segment_pair);

// Neighbour planes: eax point, edx part, ebx address of a feature index,
// ecx count -> eax 1 inside, 0 beyond a plane (the test moves the index).
GUEST_FUNCTION(sub_00462620, prox_feature_neighbour_test);
GUEST_FUNCTION(sub_004626E8, prox_feature_neighbour_check);

// Feature-pair routines.
GUEST_FUNCTION(sub_004627A4, prox_pair_vertex_vertex);
GUEST_FUNCTION(sub_004628DC, prox_pair_vertex_edge);
GUEST_FUNCTION(sub_004629F4, prox_pair_vertex_face);
GUEST_FUNCTION(sub_00462BC0, prox_pair_vertex_inside);
GUEST_FUNCTION(sub_00462C64, prox_pair_edge_edge);
GUEST_FUNCTION(sub_00462D78, prox_pair_edge_face);

// The feature table: 27 ProxFeature records, ending where the pair cursor
// of the walk begins.
inline constexpr uint32_t PROX_FEATURE_TABLE = 0x4AA9FC;
inline constexpr uint32_t PROX_FEATURE_COUNT = 27;
inline constexpr uint32_t PROX_FEATURE_SIZE = 124;

// ProxFeature (all fields u32).
inline constexpr uint32_t PROX_FEATURE_TYPE = 0;          // ProxFeatureType
inline constexpr uint32_t PROX_FEATURE_VERTEX0 = 4;       // vertex; edge start; a face corner
inline constexpr uint32_t PROX_FEATURE_VERTEX1 = 8;       // edge end; V[vertex0] - V[vertex1] is a face's normal
inline constexpr uint32_t PROX_FEATURE_FACE_CORNERS = 12; // four u32
inline constexpr uint32_t PROX_FEATURE_PLANES = 28;       // six ProxFeaturePlane
inline constexpr uint32_t PROX_FEATURE_PLANE_SIZE = 16;

// ProxFeaturePlane: the plane through V[origin] with the normal
// V[normal_head] - V[normal_tail]; a point with a negative plane value lies
// beyond it, on the side of `neighbour`.
inline constexpr uint32_t PROX_PLANE_ORIGIN = 0;
inline constexpr uint32_t PROX_PLANE_NORMAL_HEAD = 4;
inline constexpr uint32_t PROX_PLANE_NORMAL_TAIL = 8;
inline constexpr uint32_t PROX_PLANE_NEIGHBOUR = 12;

// ProxFeatureType; each equals the number of planes bounding the region.
inline constexpr uint32_t PROX_FEATURE_VERTEX = 3;
inline constexpr uint32_t PROX_FEATURE_EDGE = 4;
inline constexpr uint32_t PROX_FEATURE_FACE = 5;
inline constexpr uint32_t PROX_FEATURE_SOLID = 6;

// The corners of a part record: vertex v at +0xA0 + 12 v.
inline constexpr uint32_t PROX_PART_CORNERS = 0xA0;

// Constants of the image, read at every use.
inline constexpr GuestGlobal<float> prox_segment_half{0x4C6144};        // K of the parallel middles
inline constexpr GuestGlobal<float> prox_segment_unset{0x4C6148};       // marker of tA and tB
inline constexpr GuestGlobal<double> prox_segment_unset_best{0x4C6150}; // marker of the best distance
inline constexpr GuestGlobal<double> prox_edge_edge_tolerance{0x4C6158};
inline constexpr GuestGlobal<double> prox_edge_face_tolerance{0x4C6160};

// Address arithmetic of the table and the corners, 32-bit as the guest's.
inline uint32_t prox_feature(uint32_t index) { return PROX_FEATURE_TABLE + PROX_FEATURE_SIZE * index; }
inline uint32_t prox_plane(uint32_t index, uint32_t k) {
    return prox_feature(index) + PROX_FEATURE_PLANES + PROX_FEATURE_PLANE_SIZE * k;
}
inline uint32_t prox_corner(uint32_t part, uint32_t v) { return part + PROX_PART_CORNERS + 12u * v; }
