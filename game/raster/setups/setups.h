// The polygon set-ups of the first draw list: each walks one face block's
// frame faces, culls the faces that do not face the view, and sets up and
// marks their shared edge records for the second list's edge set-ups and
// the row pass.
#pragma once

#include <cstdint>

#include "runtime/lifted.h"

// eax = the FaceBlock, edx = the node (draw_list_a keeps it in ebx, the block
// in ecx); both kept, with esi, edi, ebp and the x87 stack. No stack check.
GUEST_FUNCTION(sub_00466C08, polygon_setup_a1);  // flat 5:6:5 colour -> edx the last colour
GUEST_FUNCTION(sub_00471838, polygon_setup_a7);  // colour from the texel map's rows -> edx 0

// The edge set-ups' scales, read at every use: x change per row into the
// units of EDGE_X, and the rows above the top corner where an edge starts.
inline constexpr GuestGlobal<float> setup_a1_slope_scale{0x4C6178};
inline constexpr GuestGlobal<double> setup_a1_start_row_offset{0x4C6180};
inline constexpr GuestGlobal<float> setup_a7_slope_scale{0x4C62D8};
inline constexpr GuestGlobal<double> setup_a7_start_row_offset{0x4C62E0};

// Marks that the set-ups OR into the low byte of EDGE_SETUP_FLAGS, above the
// corners' clip-code pair in bits 2 to 5.
inline constexpr uint8_t EDGE_MARK_RIGHT = 0x01;
inline constexpr uint8_t EDGE_MARK_LEFT = 0x02;
inline constexpr uint8_t EDGE_MARK_LOWER_RIGHT = 0x41;
// Only the above and below bits of a corner's flag word reach an edge.
inline constexpr uint32_t SETUP_CLIP_BITS = 0x0C;
