// The frame render driver and its neighbours: one frame of the 3D view
// (scene pass, post-scene hook, overlay pass, end-of-frame rows), the frame
// settings the row renderers read, the node boxes the overlay pass places,
// and the debug graphics: the clipped 2D line, the pixel, the 8x16 text,
// box outlines, the axes marker and two walks over a node's faces.
//
// None of these routines has a stack check. render_frame, render_frame_from
// and draw_line are replaceable: callers enter them through the same wrapper
// as their table rows, so the GPU path's replacements apply.
// Everything runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "game/engine3d/engine3d.h"
#include "runtime/startup/replacements.h"

// --- SceneNode fields beyond the library's ---------------------------------------
inline constexpr uint32_t NODE_ATTACHMENT_COUNT = 0x9C;  // i32: NodeBoxes at NODE_ATTACHMENTS
inline constexpr uint8_t NODE_NO_BOXES = 0x08;   // neither box drawer draws the node
inline constexpr uint8_t NODE_NO_BOX_B = 0x40;   // draw_box_edges_b draws nothing

// --- NodeBox (280 bytes, back to back) --------------------------------------------
inline constexpr uint32_t BOX_CORNERS = 0x00;   // 8 x three f32, the node's own frame
inline constexpr uint32_t BOX_SCREEN_X = 0x60;  // 8 x i32
inline constexpr uint32_t BOX_SCREEN_Y = 0x80;  // 8 x i32
inline constexpr uint32_t BOX_PLACED = 0xA0;    // 8 x three f32, world
inline constexpr uint32_t BOX_MIN = 0x100;      // three f32
inline constexpr uint32_t BOX_MAX = 0x10C;      // three f32
inline constexpr uint32_t BOX_CORNER_COUNT = 8;
inline constexpr uint32_t NODE_BOX_SIZE = 280;

// --- FaceRecord words the face walks use besides the library's -------------------
inline constexpr uint32_t FACE_CORNER_SIZE = 12;   // the first word is the vertex
inline constexpr uint32_t FACE_NORMAL_ENTRY = 44;  // address of the 16-byte normal entry
inline constexpr uint8_t FACE_TEST_CORNERS = 0x08;
// The kind tables of the two walks, the image's data in front of each.
inline constexpr uint32_t MARK_FACES_KIND_TABLE = 0x45867C;
inline constexpr uint32_t FACE_PLANES_KIND_TABLE = 0x45881C;

// --- the frame driver's globals ------------------------------------------------------
inline constexpr GuestGlobal<uint8_t> collector_mode{0x4AC8C8};      // non-zero: 3D-card collector
inline constexpr GuestGlobal<uint32_t> draw_pointer_a{0x4AC8CC};     // per drawn node
inline constexpr GuestGlobal<uint32_t> draw_pointer_b{0x4AC8D0};     // per node on the way up, 0 = none
inline constexpr GuestGlobal<uint32_t> post_scene_hook{0x4AA704};    // 0 = none
inline constexpr GuestGlobal<uint32_t> end_of_frame_routine{0x4AA708};
inline constexpr GuestGlobal<int32_t> clamped_level{0x4AA700};       // 0..8, read by nobody
inline constexpr int32_t CLAMPED_LEVEL_MAX = 8;
// The routines the draw pointers and the end of the frame name.
inline constexpr uint32_t COLLECT_TRIANGLES_VA = 0x478800;
inline constexpr uint32_t DRAW_LIST_A_VA = 0x473014;
inline constexpr uint32_t DRAW_LIST_B_VA = 0x4731B8;
inline constexpr uint32_t RENDER_ROWS_DIRECT_VA = 0x4768CC;
inline constexpr uint32_t RENDER_ROWS_BUFFERED_VA = 0x476DEC;
inline constexpr uint32_t RENDER_FRAME_VA = 0x459320;
inline constexpr uint32_t RENDER_FRAME_FROM_VA = 0x4593A4;
inline constexpr uint32_t DRAW_LINE_VA = 0x465C80;

// --- frame settings the row renderers read ----------------------------------------
inline constexpr GuestGlobal<uint32_t> fill_colour_pair{0x4AC744};  // the colour in both halves
inline constexpr GuestGlobal<uint32_t> backdrop_picture{0x6726D8};

// --- constants of the image ---------------------------------------------------------
inline constexpr GuestGlobal<double> line_clip_bias{0x4C6168};
inline constexpr GuestGlobal<float> box_point_scale{0x4C6140};
inline constexpr uint32_t GLYPH_TABLE_8X16 = 0x4AB740;  // 256 glyphs of 16 row bytes
inline constexpr uint32_t GLYPH_BYTES = 16;

// --- the axes marker -------------------------------------------------------------------
inline constexpr int32_t AXIS_LENGTH = 100;
inline constexpr uint32_t AXIS_END_COLOUR = 0xFFFF;

// --- routines ----------------------------------------------------------------------------
// Frame settings: register call, plain ret.
GUEST_FUNCTION(sub_004583C0, set_fill_colour);       // ax colour
GUEST_FUNCTION(sub_004583D4, set_backdrop_picture);  // eax picture
GUEST_FUNCTION(sub_004583DC, reset_shade_buffers);
GUEST_FUNCTION(sub_0045842C, set_post_scene_hook);   // eax routine or 0
GUEST_FUNCTION(sub_00458434, draw_3d_axes);          // eax target, edx origin, ebx Mat3
GUEST_FUNCTION(sub_00458734, node_mark_faces);       // eax handle -> eax 0 / -1
GUEST_FUNCTION(sub_004588D4, node_recompute_face_planes);  // eax handle -> eax 0 / -1

// The frame driver.
GUEST_FUNCTION(sub_004592E0, select_end_of_frame);  // eax selector
GUEST_FUNCTION(sub_004592FC, set_clamped_level);    // eax level
void sub_00459320_body();  // render_frame: eax target
void sub_004593A4_body();  // render_frame_from: eax handle, edx target
inline constexpr LiftedFn render_frame = &replaceable_wrapper<RENDER_FRAME_VA, sub_00459320_body>;
inline constexpr LiftedFn render_frame_from = &replaceable_wrapper<RENDER_FRAME_FROM_VA, sub_004593A4_body>;

// The overlay pass: screen and placed corners of every NodeBox under the root.
GUEST_FUNCTION(sub_00460DE0, update_node_attachments);  // eax node, edx root -> eax 0
GUEST_FUNCTION(sub_004610E8, overlay_pass);             // -> eax 0

// 2D lines and pixels into a 16-bit surface of view_surface_width pixels a row.
GUEST_FUNCTION(sub_0046569C, draw_line_core);  // eax &x0, edx &y0, ebx &x1, ecx &y1 -> eax 0 / 1
void sub_00465C80_body();  // draw_line: eax target, edx x0, ebx y0, ecx x1, [esp+4] y1, [esp+8] colour; ret 8
inline constexpr LiftedFn draw_line = &replaceable_wrapper<DRAW_LINE_VA, sub_00465C80_body>;
GUEST_FUNCTION(sub_00465EA4, put_pixel);       // eax target, edx x, ebx y, cx colour
GUEST_FUNCTION(sub_004655B0, draw_text_8x16);  // eax target, edx w, ebx h, ecx x, 5 stack args; ret 20

// Node boxes.
GUEST_FUNCTION(sub_0046115C, draw_box_edges);    // eax target, edx node
GUEST_FUNCTION(sub_00461334, draw_box_edges_b);  // eax target, edx handle, ebx index, cx colour
GUEST_FUNCTION(sub_004614B0, draw_tree_boxes);   // eax target, edx start node -> eax 0
GUEST_FUNCTION(sub_0046151C, node_box_count);    // eax handle -> eax
GUEST_FUNCTION(sub_00461528, node_box_record);   // eax handle, edx index -> eax
GUEST_FUNCTION(sub_00461550, node_box_points);   // eax handle, edx index, ebx/ecx/2 stack outs; ret 8

// The scene pass (the end-of-frame row renderers are the 3D library's).
GUEST_FUNCTION(sub_0047E700, render_objects_pass);   // eax root -> eax 0

// The surface test of a clipped line's ends, which draw_line and the GPU
// path's line both make: every end on the view surface.
bool line_ends_on_surface(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Whether draw_line exchanges the ends before plotting (then the caller's y1
// slot ends up holding y0).
bool line_ends_exchanged(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// ============================================================================
// The scene pass and the per-object pipeline
// ============================================================================
// Render vertex (40 bytes): +0x00 flag word, +0x04 model x y z (i32), +0x10
// view x y z (f32), +0x1c screen x y (i32), +0x24 scaled reciprocal depth.
inline constexpr uint32_t RV_FLAGS = 0x00;
inline constexpr uint32_t RV_MODEL = 0x04;
inline constexpr uint32_t RV_VIEW_X = 0x10, RV_VIEW_Y = 0x14, RV_VIEW_Z = 0x18;
inline constexpr uint32_t RV_SCREEN_X = 0x1C, RV_SCREEN_Y = 0x20;
inline constexpr uint32_t RV_INV_DEPTH = 0x24;
inline constexpr uint8_t RV_RIGHT = 0x01, RV_LEFT = 0x02, RV_TOP = 0x04, RV_BOTTOM = 0x08;
inline constexpr uint8_t RV_NEAR = 0x10, RV_FAR = 0x20, RV_PROJECT = 0x40, RV_SHARED = 0x80;

// Face records: corners 12 bytes apart from +0x08; +0x2c the FaceNormal,
// +0x30 the plane offset; 68-byte faces: corner normals at +0x0c, +0x18,
// +0x24 and UvPair pointers at +0x34.
inline constexpr uint32_t FACE_CORNER_A = 0x08, FACE_CORNER_B = 0x14, FACE_CORNER_C = 0x20;
inline constexpr uint32_t FACE_NORMAL_PTR = 0x2C;
inline constexpr uint32_t FACE_PLANE_OFFSET = 0x30;
inline constexpr uint32_t FACE_UV_PTRS = 0x34;
inline constexpr uint32_t FACE_HIDDEN = 0x01;
inline constexpr uint32_t FACE_VIEW_TEST = 0x08;
inline constexpr uint32_t FACING_VALUE = 0x0C;  // FaceNormal +0x0c
inline constexpr uint32_t FACE_NORMAL_SIZE = 16;

// SceneNode fields of the pass.
inline constexpr uint32_t NODE_FACE_NORMAL_COUNT = 0x94;
inline constexpr uint32_t NODE_LIGHT_INDICES = 0xC8;
inline constexpr uint32_t NF_HIDDEN = 0x0001, NF_TRANSFORMED = 0x0002, NF_NO_DRAW = 0x0004;
inline constexpr uint32_t NF_OUTSIDE = 0x0008, NF_SHARED = 0x0010, NF_CROSSES_SIDE = 0x0020;
inline constexpr uint32_t NF_CROSSES_DEPTH = 0x0040, NF_NO_FAR = 0x0080;
inline constexpr uint32_t NF_ENVIRONMENT = 0x0800, NF_NO_DRAW_A = 0x1000;
inline constexpr uint32_t NF_PERSISTENT = 0x1891;

// The view volume (the view set-up keeps it; the window is the 3D
// library's: view_far, the frustum slopes, view_origin_y, view_origin_x, view_width,
// view_height).
// Side planes (a, b, c), Q15 normals pointing out, in the order tested.
inline constexpr uint32_t FRUSTUM_LEFT = 0x661E68, FRUSTUM_RIGHT = 0x661E54;
inline constexpr uint32_t FRUSTUM_TOP = 0x661E84, FRUSTUM_BOTTOM = 0x661E74;

// Constants of the image.
inline constexpr GuestGlobal<double> bound_centre_scale{0x4C6378};
inline constexpr GuestGlobal<double> vertex_matrix_scale{0x4C6380};
inline constexpr GuestGlobal<double> shared_vertex_scale{0x4C6388};
inline constexpr GuestGlobal<float> shared_inverse_depth_scale{0x4C6390};
inline constexpr GuestGlobal<double> eye_position_scale{0x4C6398};
inline constexpr GuestGlobal<float> facing_test_scale{0x4C63A4};
inline constexpr GuestGlobal<float> inverse_depth_scale{0x4C63A8};
inline constexpr uint32_t REPORT_LEFT_FORMAT = 0x4C63AC, REPORT_RIGHT_FORMAT = 0x4C63C0;
inline constexpr uint32_t REPORT_TOP_FORMAT = 0x4C63D4, REPORT_BOTTOM_FORMAT = 0x4C63E4;
inline constexpr GuestGlobal<double> light_local_scale{0x4C63F8};
inline constexpr GuestGlobal<double> environment_uv_scale{0x4C6410};
inline constexpr GuestGlobal<float> screen_uv_c1{0x4C6418};
inline constexpr GuestGlobal<float> screen_uv_c2{0x4C641C};
inline constexpr GuestGlobal<float> screen_uv_c3{0x4C6420};
inline constexpr GuestGlobal<float> screen_uv_c4{0x4C6424};
inline constexpr GuestGlobal<double> draw_position_scale{0x4C6428};
inline constexpr GuestGlobal<double> transform_position_scale{0x4C6430};
// The kind tables of the two UV walks: 46 code addresses, kind + 15.
inline constexpr uint32_t ENVIRONMENT_KIND_TABLE = 0x47DFDC;
inline constexpr uint32_t SCREEN_UV_KIND_TABLE = 0x47E2CC;

// The light table: 100 records of 148 bytes.
inline constexpr uint32_t LIGHT_TABLE = 0x672700;

// The triangle collector's buffers, back to back.
inline constexpr uint32_t COLLECTOR_VERTICES = 0x6760E4;        // 4096 x {i32 x, i32 y}
inline constexpr uint32_t COLLECTOR_INDICES = 0x67E0E4;         // 2048 x u16
inline constexpr uint32_t COLLECTOR_VERTEX_FLAGS = 0x67F0E4;    // 4096 bytes
inline constexpr uint32_t COLLECTOR_TRIANGLE_FLAGS = 0x6800E4;  // 2048 bytes
inline constexpr GuestGlobal<uint32_t> collector_vertex_count{0x6808E4};
inline constexpr GuestGlobal<uint32_t> collector_index_count{0x6808E8};
inline constexpr uint32_t COLLECTOR_INDEX_CAPACITY = 2048;

inline constexpr uint32_t DRAW_OBJECT_LIST_VA = 0x47E498;

// The pass and the walk.
GUEST_FUNCTION(sub_0047E7A0, scene_pass_exit);         // fragment: eax 0, pops the six saves
GUEST_FUNCTION(sub_0047E7AC, transform_objects_pass);  // eax handle -> eax 0
void sub_0047E498_body();  // draw_object_list: eax node
inline constexpr LiftedFn draw_object_list = &replaceable_wrapper<DRAW_OBJECT_LIST_VA, sub_0047E498_body>;
GUEST_FUNCTION(sub_0047E634, transform_object_list);  // eax node
// The per-node stages: eax node, everything else kept.
GUEST_FUNCTION(sub_00478980, classify_node_against_frustum);
GUEST_FUNCTION(sub_00478C2C, transform_node_vertices);    // -> eax past the vertices
GUEST_FUNCTION(sub_00478DAC, transform_shared_vertices);  // -> eax past the vertices
GUEST_FUNCTION(sub_00478F80, compute_facing_values);      // -> eax past the normals
GUEST_FUNCTION(sub_0047B0BC, select_visible_faces);
GUEST_FUNCTION(sub_0047B228, project_marked_vertices);
GUEST_FUNCTION(sub_0047B2FB, vertex_pass_epilogue);  // fragment: pops the six saves
GUEST_FUNCTION(sub_0047B304, check_screen_outcodes);
GUEST_FUNCTION(sub_0047B3D0, transform_lights);
GUEST_FUNCTION(sub_00478800, collect_triangles);       // -> eax 0
GUEST_FUNCTION(sub_0047E094, compute_environment_uv);
GUEST_FUNCTION(sub_0047E384, compute_screen_uv);
GUEST_FUNCTION(sub_0047E824, set_uv_from_screen_quad);  // eax handle A, edx handle B -> eax 0 / -1
// Their neighbours.
GUEST_FUNCTION(sub_00479320, clip_face_at_near_plane);    // eax block, edx node, ebx face

// Near-plane clipping: a face crossing the plane becomes one or two faces of
// the frame arena, their new corners clip vertices made on the cut edges.
GUEST_FUNCTION(sub_0047907C, clip_edge_at_near_plane);  // eax front, edx behind -> eax = edx = vertex
inline constexpr GuestGlobal<float> clip_inverse_depth_scale{0x4C63A0};
// The two kind tables of the face clipper: 46 code addresses, kind + 15.
inline constexpr uint32_t CLIP_TWO_BEHIND_TABLE = 0x479268;
inline constexpr uint32_t CLIP_ONE_BEHIND_TABLE = 0x4791B0;
inline constexpr uint32_t FACE_REPLACED = 0x02;
// A face's edges: corner 0 to 1, 1 to 2, 2 to 0.
inline constexpr uint32_t FACE_EDGE_01 = 0x10, FACE_EDGE_12 = 0x1C, FACE_EDGE_20 = 0x28;
inline constexpr uint32_t FACE_UV_0 = 0x34, FACE_UV_1 = 0x38, FACE_UV_2 = 0x3C;
// EdgeRecord: the new edge standing for a cut edge's front part this frame.
inline constexpr uint32_t EDGE_CACHE = 0x34;
