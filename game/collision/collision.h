// The collision world: one world of collision-mesh triangles and up to 255
// colliders (spheres the game moves with its objects and its camera). Per
// axis the world keeps the triangles' bound endpoints sorted by coordinate;
// per collider it keeps the endpoint indices of its two ends on every axis,
// a tree of pair nodes with per-axis overlap bits, and, as its kind asks, a
// floor contact list (overlap on all three axes) and a wall contact list
// (overlap on x and z). Sweeping a collider turns the endpoints its ends
// pass into begin and end events that keep the tree and the lists.
//
// The records' offsets are binding: the rest of the game and the host's
// physics diagnostics read them. None of these routines has a stack check.
// Everything runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/render/render.h"
#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"

// --- CollisionWorld (0x410 bytes) ---------------------------------------------
inline constexpr uint32_t WORLD_TRIANGLES = 0x000;  // i32 n; every axis array holds 2n entries
inline constexpr uint32_t WORLD_ARRAYS = 0x004;     // + 4 x axis: AxisEndpoint array, or 0
inline constexpr uint32_t WORLD_SLOTS = 0x010;      // + 4 x slot: Collider
inline constexpr uint32_t WORLD_COLLIDERS = 0x40C;  // i32, live slots
inline constexpr uint32_t WORLD_SLOT_COUNT = 255;

// --- AxisEndpoint (8 bytes) ----------------------------------------------------
inline constexpr uint32_t END_TRIANGLE = 0;
inline constexpr uint32_t END_IS_MAX = 4;  // byte: 0 the triangle's minimum, else its maximum
inline constexpr uint32_t END_SIZE = 8;

// --- Collider (56 bytes) ---------------------------------------------------------
inline constexpr uint32_t COLL_POSITION = 0x00;  // Vec3, + 4 x axis
inline constexpr uint32_t COLL_RADIUS = 0x0C;
inline constexpr uint32_t COLL_KIND = 0x10;       // byte
inline constexpr uint32_t COLL_LOW = 0x14;        // + 8 x axis
inline constexpr uint32_t COLL_HIGH = 0x18;       // + 8 x axis
inline constexpr uint32_t COLL_PAIRS = 0x2C;      // root CollisionPair
inline constexpr uint32_t COLL_FLOOR = 0x30;      // first ContactLink of the floor list
inline constexpr uint32_t COLL_WALL = 0x34;       // first ContactLink of the wall list
inline constexpr uint32_t COLLIDER_SIZE = 56;
inline constexpr uint8_t KIND_KEEPS_FLOOR = 0x04;
inline constexpr uint8_t KIND_KEEPS_WALL = 0x08;

// --- CollisionPair (24 bytes) ------------------------------------------------------
inline constexpr uint32_t PAIR_KEY = 0x00;      // triangle address, compared unsigned
inline constexpr uint32_t PAIR_AXES = 0x04;     // byte, bit a while overlapping on axis a
inline constexpr uint32_t PAIR_GREATER = 0x08;
inline constexpr uint32_t PAIR_LESSER = 0x0C;
inline constexpr uint32_t PAIR_FLOOR_LINK = 0x10;
inline constexpr uint32_t PAIR_WALL_LINK = 0x14;
inline constexpr uint32_t PAIR_SIZE = 24;

// --- ContactLink (12 bytes) -----------------------------------------------------------
inline constexpr uint32_t LINK_PAIR = 0x0;
inline constexpr uint32_t LINK_NEXT = 0x4;
inline constexpr uint32_t LINK_PREVIOUS = 0x8;
inline constexpr uint32_t LINK_SIZE = 12;

// --- CollisionTriangle (96 bytes) ----------------------------------------------------------
inline constexpr uint32_t TRI_VERTEX0 = 0x00;  // Vec3 addresses at +0, +4, +8
inline constexpr uint32_t TRI_NORMAL = 0x0C;   // address of a Q15 Vec3
inline constexpr uint32_t TRI_PLANE_DISTANCE = 0x10;  // i32
inline constexpr uint32_t TRI_EDGE_NORMALS = 0x14;    // + 12 x edge, Q15 Vec3
inline constexpr uint32_t TRI_EDGE_DISTANCES = 0x38;  // + 4 x edge
inline constexpr uint32_t TRI_OWNER = 0x44;    // its CollisionMesh
inline constexpr uint32_t TRI_MIN = 0x48;      // + 4 x axis, i32
inline constexpr uint32_t TRI_MAX = 0x54;      // + 4 x axis, i32

// --- CollisionMesh (at +0x14 of its loaded file; TRIANGLE_SIZE is the 3D library's) ---
inline constexpr uint32_t CMESH_TABLE_A = 0x04;
inline constexpr uint32_t CMESH_TRIANGLE_COUNT = 0x08;  // i32
inline constexpr uint32_t CMESH_TRIANGLES = 0x0C;
inline constexpr uint32_t CMESH_TABLE_B = 0x14;
inline constexpr uint32_t CMESH_HANDLE = 0x18;

// --- globals -------------------------------------------------------------------------------------
inline constexpr uint32_t COLLISION_WORLD = 0x66E01C;
inline constexpr GuestGlobal<uint32_t> collision_pair_bytes{0x4AA9BC};
inline constexpr GuestGlobal<uint32_t> collision_link_bytes{0x4AA9C0};
inline constexpr GuestGlobal<uint32_t> sweep_add_count{0x4AA9C4};
inline constexpr GuestGlobal<uint32_t> sweep_remove_count{0x4AA9C8};
inline constexpr GuestGlobal<uint32_t> sweep_balance{0x4AA9CC};
inline constexpr GuestGlobal<uint32_t> sweep_leave_tally{0x4AA9D0};
inline constexpr GuestGlobal<uint32_t> column_cursor{0x4AA9D4};
inline constexpr GuestGlobal<uint8_t> column_iterating{0x4AA9D8};
inline constexpr GuestGlobal<uint32_t> contact_cursor{0x4AA9DC};
inline constexpr GuestGlobal<uint8_t> contact_iterating{0x4AA9E0};
inline constexpr GuestGlobal<uint8_t> sweep_leave_extra{0x4AC8D7};  // comes with the image
// The guest's case table of sweep_axis, right in front of the function.
inline constexpr uint32_t SWEEP_CASE_TABLE = 0x45D410;

// --- the world (register calls; no stack checks) -----------------------------------------------------
GUEST_FUNCTION(sub_0045CCC0, coll_pair_alloc);            // -> eax block or 0
GUEST_FUNCTION(sub_0045CCD4, coll_pair_free);             // eax block
GUEST_FUNCTION(sub_0045CCE0, coll_link_alloc);            // -> eax block or 0
GUEST_FUNCTION(sub_0045CCF4, coll_link_free);             // eax block
GUEST_FUNCTION(sub_0045CD00, free_collision_mesh_lists);  // eax mesh
GUEST_FUNCTION(sub_0045CD20, world_init);                 // eax world
GUEST_FUNCTION(sub_0045CD60, world_reset_colliders);      // eax world
GUEST_FUNCTION(sub_0045CD94, world_clear);                // eax world
GUEST_FUNCTION(sub_0045CDE0, world_sort_axis);            // eax world, edx axis, ebx lo, ecx hi
GUEST_FUNCTION(sub_0045CF2C, world_add_triangles);        // eax world, edx mesh
GUEST_FUNCTION(sub_0045D014, world_remove_triangles);     // eax world, edx mesh
GUEST_FUNCTION(sub_0045D10C, sweep_readd);                // eax collider, dl axis, ebx triangle
GUEST_FUNCTION(sub_0045D25C, sweep_update_pair);          // eax collider, dl axis, ebx triangle
GUEST_FUNCTION(sub_0045D420, sweep_axis);                 // eax world, edx collider, ebx axis -> al case
GUEST_FUNCTION(sub_0045DC48, world_add_collider);         // eax world, dl kind -> eax collider or 0
GUEST_FUNCTION(sub_0045DC94, world_remove_collider);      // eax world, edx collider
GUEST_FUNCTION(sub_0045DCF8, collider_init);              // eax collider, dl kind
GUEST_FUNCTION(sub_0045DD3C, free_pair_tree);             // eax root or 0
GUEST_FUNCTION(sub_0045DD80, collider_reset);             // eax collider -> eax collider
GUEST_FUNCTION(sub_0045DDEC, triangle_edge_distance);     // eax triangle, edx edge, ebx point -> eax

// --- the collision API ----------------------------------------------------------------------------------
GUEST_FUNCTION(sub_0045F430, collision_init);
GUEST_FUNCTION(sub_0045F440, collision_clear);
GUEST_FUNCTION(sub_0045F450, collision_add_mesh);         // eax file handle
GUEST_FUNCTION(sub_0045F470, collision_remove_mesh);      // eax file handle
GUEST_FUNCTION(sub_0045F490, collision_add_collider);     // al kind -> eax collider or 0
GUEST_FUNCTION(sub_0045F4A4, collision_remove_collider);  // eax collider
GUEST_FUNCTION(sub_0045F4B8, sweep_collider);             // eax collider
GUEST_FUNCTION(sub_0045F518, collider_set_position);      // eax collider, edx Vec3
GUEST_FUNCTION(sub_0045F520, collider_set_radius);        // eax collider, edx radius
GUEST_FUNCTION(sub_0045F52C, collider_set_kind);          // eax collider, dl kind
GUEST_FUNCTION(sub_0045F538, next_contact_triangle);      // eax collider -> eax triangle or 0
GUEST_FUNCTION(sub_0045F580, next_column_triangle);       // eax collider -> eax triangle or 0
GUEST_FUNCTION(sub_0045F5C8, collider_query_a);           // eax collider, edx triangle, ebx Vec3 -> eax
GUEST_FUNCTION(sub_0045F5E4, collider_query_b);           // eax collider, edx triangle, ebx Vec3 -> eax
GUEST_FUNCTION(sub_0045F600, triangle_get_corners);       // eax triangle, edx/ebx/ecx, [esp+4] -> eax handle
GUEST_FUNCTION(sub_0045F638, collider_get);               // eax collider, edx Vec3, ebx radius, ecx kind

// The collision code's Q15 reduction: the low 32 bits of the signed product
// divided by 32768 toward zero (a negative product is raised by 32767 before
// the arithmetic shift).
inline uint32_t q15_product(uint32_t a, uint32_t b) {
    const int32_t p = static_cast<int32_t>(a * b);
    return static_cast<uint32_t>((p < 0 ? p + 32767 : p) >> 15);
}
// A point's plane value against a Q15 normal and a distance: the reduced
// products summed y, x, z in wrapping int32, less the distance.
inline uint32_t plane_value(uint32_t point, uint32_t normal, uint32_t distance) {
    return q15_product(read_u32(point + 4), read_u32(normal + 4)) + q15_product(read_u32(point), read_u32(normal)) +
           q15_product(read_u32(point + 8), read_u32(normal + 8)) - distance;
}

// --- the collision geometry ------------------------------------------------------------------------------
// The triangle queries behind the API's query wrappers: eax triangle, edx
// collider, ebx radius, ecx point, [esp+4] kind; ret 4.
GUEST_FUNCTION(sub_0045E458, triangle_height_at_collider);  // -> eax 1, -1 or 0
GUEST_FUNCTION(sub_0045E724, collider_triangle_contact);    // -> eax 0, +-1 or +-2
// x87 feet of perpendiculars, written as integer points.
GUEST_FUNCTION(sub_0045DE54, closest_point_on_line);      // eax A, ebx B, edx C, ecx out
GUEST_FUNCTION(sub_0045DF78, project_to_triangle_plane);  // eax triangle, edx point, ebx out
GUEST_FUNCTION(sub_0045E0AC, intersect_triangle_plane);   // eax triangle, edx p0, ebx p1, ecx out
GUEST_FUNCTION(sub_0045E260, closest_point_on_segment);   // eax Q, edx A, ebx B, ecx out
// The segment query: the walk hands out candidates, the crossing test decides.
GUEST_FUNCTION(sub_0045F654, segment_next_triangle);   // eax p0, edx p1 -> eax triangle or 0
GUEST_FUNCTION(sub_0045FADC, segment_triangle_point);  // eax p0, edx p1, ebx triangle, ecx out -> eax
// Debug views through the root camera into a 16-bit surface.
GUEST_FUNCTION(sub_0045E8E8, draw_3d_point);             // eax surface, edx point, ebx colour
GUEST_FUNCTION(sub_0045E950, draw_3d_line);              // eax surface, edx A, ebx B, ecx colour
GUEST_FUNCTION(sub_0045EA00, draw_collider_contacts_a);  // eax surface, edx collider, ebx/ecx colours
GUEST_FUNCTION(sub_0045F104, draw_collider_contacts_b);  // eax surface, edx collider, ebx colour
GUEST_FUNCTION(sub_0045F264, draw_triangle_edges);       // eax surface, edx triangle, bx colour
GUEST_FUNCTION(sub_0045F2A0, draw_collision_wireframe);  // eax surface, edx mesh file handle, ebx colour

// collider_triangle_contact's seven case blocks, by edge mask, as the image
// holds them right in front of the function.
inline constexpr uint32_t CONTACT_CASE_TABLE = 0x45E708;
// The scale of every direction-normal product in intersect_triangle_plane
// (f64, comes with the image).
inline constexpr uint32_t PLANE_PRODUCT_SCALE = 0x4C6108;

// The segment walk's state: the next x entry, and the first call's box and
// slopes (f32, numerator difference times the denominator's reciprocal).
inline constexpr GuestGlobal<uint32_t> segment_walk_index{0x4AA9E4};
inline constexpr GuestGlobal<float> segment_dz_dy{0x66E42C};
inline constexpr GuestGlobal<uint32_t> segment_max_y{0x66E430};
inline constexpr GuestGlobal<uint32_t> segment_max_x{0x66E434};
inline constexpr GuestGlobal<uint32_t> segment_min_x{0x66E438};
inline constexpr GuestGlobal<uint32_t> segment_min_y{0x66E43C};
inline constexpr GuestGlobal<uint32_t> segment_min_z{0x66E440};
inline constexpr GuestGlobal<float> segment_dx_dz{0x66E444};
inline constexpr GuestGlobal<float> segment_dx_dy{0x66E448};
inline constexpr GuestGlobal<float> segment_dy_dz{0x66E44C};
inline constexpr GuestGlobal<float> segment_dy_dx{0x66E450};
inline constexpr GuestGlobal<float> segment_dz_dx{0x66E454};
inline constexpr GuestGlobal<uint32_t> segment_max_z{0x66E458};

// --- the view, as the debug views read it (the 3D library's globals) -----------------------------------
inline constexpr uint32_t NODE_VIEW_OFFSET = 0x4C;   // Vec3, world to view translation
inline constexpr uint32_t NODE_VIEW_ROTATION = 0x58; // Mat3, Q15, world to view
