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
#include "runtime/replacements.h"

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
inline constexpr uint32_t VERTEX_POSITION = 4;     // three i32 in a 40-byte vertex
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
inline constexpr GuestGlobal<uint32_t> span_pool{0x6726CC};          // 32768 bytes, or 0
inline constexpr GuestGlobal<uint32_t> span_work_table{0x6726E8};    // 4096 bytes, or 0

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

// The scene pass and the two end-of-frame row renderers.
GUEST_FUNCTION(sub_0047E700, render_objects_pass);   // eax root -> eax 0
GUEST_FUNCTION(sub_004768CC, render_rows_direct);    // eax target
GUEST_FUNCTION(sub_00476DEC, render_rows_buffered);  // eax target

// The surface test of a clipped line's ends, which draw_line and the GPU
// path's line both make: every end on the view surface.
bool line_ends_on_surface(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Whether draw_line exchanges the ends before plotting (then the caller's y1
// slot ends up holding y0).
bool line_ends_exchanged(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
