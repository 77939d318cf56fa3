// The polygon set-ups of the first draw list: each walks one face block's
// frame faces, culls the faces that do not face the view, and sets up and
// marks their shared edge records for the second list's edge set-ups and
// the row pass.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

// eax = the FaceBlock, edx = the node (draw_list_a keeps it in ebx, the block
// in ecx); both kept, with esi, edi, ebp and the x87 stack. No stack check.
GUEST_FUNCTION(sub_00466C08, polygon_setup_a1);  // flat 5:6:5 colour -> edx the last colour
GUEST_FUNCTION(sub_00471838, polygon_setup_a7);  // colour from the texel map's rows -> edx 0
GUEST_FUNCTION(sub_00468CE8, polygon_setup_a2);  // textured, shaded, integer texture steps -> edx 0
GUEST_FUNCTION(sub_0046AAFC, polygon_setup_a3);  // textured, shaded, u*w and v*w in f32 -> edx 0
// Textured kinds, each with a texture level for one kind: u and v in 16.16
// on the left edges (A4; A5 adds the node's colour bits), or u*q and v*q in
// f32 with the 16-pixel gradients (A6). Each leaves edx 0.
GUEST_FUNCTION(sub_0046C8EC, polygon_setup_a4);
GUEST_FUNCTION(sub_0046E334, polygon_setup_a5);
GUEST_FUNCTION(sub_0046FE20, polygon_setup_a6);

// The edge set-ups' scales, read at every use: x change per row into the
// units of EDGE_X, and the rows above the top corner where an edge starts.
inline constexpr GuestGlobal<float> setup_a1_slope_scale{0x4C6178};
inline constexpr GuestGlobal<double> setup_a1_start_row_offset{0x4C6180};
inline constexpr GuestGlobal<float> setup_a7_slope_scale{0x4C62D8};
inline constexpr GuestGlobal<double> setup_a7_start_row_offset{0x4C62E0};
inline constexpr GuestGlobal<float> setup_a2_slope_scale{0x4C6188};
inline constexpr GuestGlobal<double> setup_a2_start_offset{0x4C6190};
inline constexpr GuestGlobal<float> setup_a3_x_step_scale{0x4C61C8};
inline constexpr GuestGlobal<double> setup_a3_prestep_factor{0x4C61D0};
// A3's x gradients times this go to +88..+96: their change over 16 pixels.
inline constexpr GuestGlobal<float> setup_a3_span_gradient_scale{0x4C61D8};
// The six f64 thresholds of each texture level tree (kinds 25 and 26).
inline constexpr uint32_t SETUP_A2_LEVEL_THRESHOLDS = 0x4C6198;
inline constexpr uint32_t SETUP_A3_LEVEL_THRESHOLDS = 0x4C61E0;
inline constexpr int32_t SETUP_A2_LEVEL_KIND = 25;
inline constexpr int32_t SETUP_A3_LEVEL_KIND = 26;

// Marks that the set-ups OR into the low byte of EDGE_SETUP_FLAGS, above the
// corners' clip-code pair in bits 2 to 5.
inline constexpr uint8_t EDGE_MARK_RIGHT = 0x01;
inline constexpr uint8_t EDGE_MARK_LEFT = 0x02;
inline constexpr uint8_t EDGE_MARK_LOWER_RIGHT = 0x41;
// Only the above and below bits of a corner's flag word reach an edge.
inline constexpr uint32_t SETUP_CLIP_BITS = 0x0C;

// The textured set-ups' constants, read at every use: the x step's scale,
// the rows an edge's starts are moved back by, the six level thresholds
// (f64, 8 apart from the first) and A6's gradient scale.
inline constexpr GuestGlobal<float> setup_a4_slope_scale{0x4C6210};
inline constexpr GuestGlobal<double> setup_a4_start_row_offset{0x4C6218};
inline constexpr uint32_t SETUP_A4_LEVEL_THRESHOLDS = 0x4C6220;
inline constexpr GuestGlobal<float> setup_a5_x_step_scale{0x4C6250};  // x_step_scale
inline constexpr GuestGlobal<double> setup_a5_edge_prestep{0x4C6258};  // edge_prestep
inline constexpr uint32_t SETUP_A5_LEVEL_THRESHOLDS = 0x4C6260;
inline constexpr GuestGlobal<float> setup_a6_edge_x_scale{0x4C6290};  // edge_x_scale
inline constexpr GuestGlobal<double> setup_a6_edge_prestep{0x4C6298};  // edge_prestep
inline constexpr GuestGlobal<float> edge_gradient_scale{0x4C62A0};
inline constexpr uint32_t SETUP_A6_LEVEL_THRESHOLDS = 0x4C62A8;

// The polygon kind that picks a texture level: A4 and A5, then A6.
inline constexpr int32_t LEVELLED_KIND_AFFINE = 21;
inline constexpr int32_t LEVELLED_KIND_PERSPECTIVE = 20;
