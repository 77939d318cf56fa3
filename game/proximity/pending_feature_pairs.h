// The feature table of the closest-feature walk, and the geometry and pair
// routines that the walk and its face and solid steps call, until the group
// that builds those routines brings them.
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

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
// V[normal_head] - V[normal_tail]; a negative plane value lies beyond it.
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

inline uint32_t prox_feature(uint32_t index) { return PROX_FEATURE_TABLE + PROX_FEATURE_SIZE * index; }
inline uint32_t prox_plane(uint32_t index, uint32_t k) {
    return prox_feature(index) + PROX_FEATURE_PLANES + PROX_FEATURE_PLANE_SIZE * k;
}
inline uint32_t prox_corner(uint32_t part, uint32_t v) { return part + PROX_PART_CORNERS + 12u * v; }

// --- routines built with the closest-feature geometry --------------------------------
GUEST_FUNCTION(sub_004618B0, prox_geom_line_plane_point);    // eax P0, edx P1, ebx C, ecx D, [esp+4] X; ret 4
GUEST_FUNCTION(sub_004619BC, prox_geom_segment_pair);        // eax P, edx/ebx A0/A1, ecx Q, stack B0, B1; ret 8
GUEST_FUNCTION(sub_004626E8, prox_feature_neighbour_check);  // eax point, edx box, ebx &feature, ecx planes -> eax 1 inside
GUEST_FUNCTION(sub_004627A4, prox_pair_vertex_vertex);       // the pair routines: ret 8, eax 1 settled
GUEST_FUNCTION(sub_004628DC, prox_pair_vertex_edge);
GUEST_FUNCTION(sub_004629F4, prox_pair_vertex_face);
GUEST_FUNCTION(sub_00462BC0, prox_pair_vertex_inside);
GUEST_FUNCTION(sub_00462C64, prox_pair_edge_edge);
GUEST_FUNCTION(sub_00462D78, prox_pair_edge_face);
