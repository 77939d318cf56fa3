// Proximity: closest features of box-shaped parts (register calls).
//
// A part record holds its box's eight corners at +0xA0; one static table of
// 27 features (8 vertices, 12 edges, 6 faces, the solid) serves every part.
// The feature-pair routines take the first part in eax (record), edx (out
// point) and ebx (address of its feature index), the second in ecx and two
// stack arguments (out point, address of its index), pop 8 and answer 1 when
// the pair is final, 0 when one index moved. None of these routines has a
// stack check.
//
// The pool keeps up to prox_capacity parts sorted on three axes, with one
// status byte per pair and the list of pairs whose boxes overlap on all three
// axes. It keeps all its state in guest memory and takes no lock: calls into
// it must not overlap.
#pragma once

#include "game/render/render.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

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

// --- the pool globals --------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> prox_objects{0x66E460};       // ProxObject[prox_capacity]
inline constexpr GuestGlobal<uint32_t> prox_axis_z{0x66E464};        // u16 entries, keys z
inline constexpr GuestGlobal<uint32_t> prox_axis_y{0x66E468};        // keys y
inline constexpr GuestGlobal<uint32_t> prox_axis_x{0x66E46C};        // keys x
inline constexpr GuestGlobal<uint32_t> prox_capacity{0x66E470};      // i32
inline constexpr GuestGlobal<uint32_t> prox_pair_status{0x66E474};   // bytes, c(c-1)/2
inline constexpr GuestGlobal<uint32_t> prox_free_head{0x66E478};     // prox_capacity: none free
inline constexpr GuestGlobal<uint32_t> prox_used_head{0x66E47C};     // -1: empty
inline constexpr GuestGlobal<uint32_t> prox_pair_count{0x66E480};
inline constexpr GuestGlobal<uint32_t> prox_object_count{0x66E484};
inline constexpr GuestGlobal<uint32_t> prox_pair_list{0x66E488};     // first ProxPairNode, 0: none
inline constexpr GuestGlobal<uint32_t> prox_used_tail{0x66E48C};     // -1: empty
// The cursor of prox_next_pair, right behind the feature table.
inline constexpr GuestGlobal<uint32_t> prox_pair_cursor_index{0x4AB710};  // i32, CURSOR_EMPTY_INDEX
inline constexpr GuestGlobal<uint32_t> prox_pair_cursor{0x4AB714};        // node, 0: empty
inline constexpr uint32_t PROX_CURSOR_EMPTY_INDEX = 0x80000001u;

// --- ProxObject (20 bytes) -------------------------------------------------------
inline constexpr uint32_t PROX_OBJECT_SIZE = 20;
inline constexpr uint32_t PROX_OBJ_HANDLE = 0;   // NodeHandle, -1 after removal
inline constexpr uint32_t PROX_OBJ_PART = 4;     // i16, 0xFFFF after removal
inline constexpr uint32_t PROX_OBJ_SHAPE = 8;    // the part's NodeBox (render.h), 0 while free
inline constexpr uint32_t PROX_OBJ_NEXT = 12;    // i32
inline constexpr uint32_t PROX_OBJ_PREV = 16;    // i32
inline constexpr uint32_t PROX_NONE = 0xFFFFFFFFu;
// The largest part index a key can be found again with (the part is a
// sign-extended word), and the largest index an axis entry holds.
inline constexpr uint32_t PROX_PART_MAX = 0x7FFF;
inline constexpr uint32_t PROX_CAPACITY_MAX = 0x8000;

// --- axis entries and pair-status bytes -----------------------------------------
inline constexpr uint16_t PROX_ENTRY_BEGIN = 0x8000;  // with the index: the box_min entry
inline constexpr uint16_t PROX_ENTRY_INDEX = 0x7FFF;
inline constexpr uint8_t PROX_OVERLAP_X = 0x01;
inline constexpr uint8_t PROX_OVERLAP_Y = 0x02;
inline constexpr uint8_t PROX_OVERLAP_Z = 0x04;
inline constexpr uint8_t PROX_PAIR_LISTED = 0x08;
inline constexpr uint8_t PROX_PAIR_DISABLED = 0x10;
inline constexpr uint8_t PROX_PAIR_OVERLAPS = 0x07;  // the byte that lists a pair
inline constexpr uint8_t PROX_PAIR_ACTIVE = 0x0F;    // a listed pair

// The status byte of the pair (i, j), i > j: i(i-1)/2 + j from a signed
// 32-bit product.
inline uint32_t prox_pair_offset(uint32_t i, uint32_t j) {
    return static_cast<uint32_t>(static_cast<int32_t>(i * (i - 1)) / 2) + j;
}

// --- ProxPairNode (20 bytes of guest heap) ------------------------------------------
inline constexpr uint32_t PROX_NODE_SIZE = 20;
inline constexpr uint32_t PROX_NODE_INDEX_A = 0x00;    // the larger index
inline constexpr uint32_t PROX_NODE_INDEX_B = 0x04;
inline constexpr uint32_t PROX_NODE_FEATURE_A = 0x08;  // the walk's cached features
inline constexpr uint32_t PROX_NODE_FEATURE_B = 0x0C;
inline constexpr uint32_t PROX_NODE_NEXT = 0x10;

// --- the closest-feature walk and its face and solid steps ------------------------
GUEST_FUNCTION(sub_00463EC4, prox_closest_features);  // eax A, edx point A, ebx &feature A, ecx B, [esp+4] point B, [esp+8] &feature B -> eax passes
GUEST_FUNCTION(sub_00463E6C, prox_pair_solid_solid);  // eax 0, ret 8
GUEST_FUNCTION(sub_0046355C, prox_pair_edge_solid);   // pair routine: eax 1 settled, 0 moved
GUEST_FUNCTION(sub_004639B8, prox_pair_face_face);
GUEST_FUNCTION(sub_00463C08, prox_pair_face_solid);

// --- the pool ------------------------------------------------------------------------
GUEST_FUNCTION(sub_004642E0, prox_shutdown);        // -> eax 0
GUEST_FUNCTION(sub_00464334, prox_find_object);     // eax handle, edx part -> eax index or -1
GUEST_FUNCTION(sub_0046437C, prox_add_object);      // eax handle, edx part -> eax 0 or -1
GUEST_FUNCTION(sub_00464540, prox_remove_object);   // eax handle, edx part -> eax 0
GUEST_FUNCTION(sub_0046483C, prox_pair_node_add);   // eax i, edx j (i > j)
GUEST_FUNCTION(sub_00464890, prox_pair_node_remove);
GUEST_FUNCTION(sub_00464904, prox_enable_pair);     // eax/edx key 1, ebx/ecx key 2 -> eax 0 or -1
GUEST_FUNCTION(sub_0046496C, prox_disable_pair);
GUEST_FUNCTION(sub_004649E8, prox_update);          // -> eax prox_pair_count
GUEST_FUNCTION(sub_00465274, prox_next_pair);       // ret 12 -> eax 0 or -1
GUEST_FUNCTION(sub_00465414, prox_closest_points);  // ret 8 -> eax 0 or -1
