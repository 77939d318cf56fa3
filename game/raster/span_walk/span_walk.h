// The span library's row walk and its affine spans: the walk over one row's
// span list, the fills, the textured span, the colour-keyed span with its
// group family, the 50% flat blend and the library's small set-up routines.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// 50% blend mask of the frame's pixel format: 0x3DEF for 5-5-5, 0x7BEF for 5-6-5.
inline constexpr GuestGlobal<uint16_t> raster_blend_mask{0x4C2960};
// Pixel 0 of the row being drawn.
inline constexpr GuestGlobal<uint32_t> raster_row_base{0x4C2970};
// The span routine of kind k at RASTER_SPAN_TABLE + 4k (32-bit wrap; guest image data).
inline constexpr uint32_t RASTER_SPAN_TABLE = 0x4C29B0;
// The colour-table index: byte 1 the palette row, the low byte replaced by each texel.
inline constexpr GuestGlobal<uint32_t> raster_colour_index{0x4C2B10};
inline constexpr GuestGlobal<int32_t> raster_span_count{0x4C2B14};
// The affine span's du fraction; the keyed span uses the whole dword, its own
// fraction in the upper word.
inline constexpr GuestGlobal<uint16_t> raster_du_fraction{0x4C2B18};
inline constexpr GuestGlobal<uint32_t> raster_dv_fraction{0x4C2B1C};
// Two entries indexed by 0 or -1 (the v carry's mask): entry 0 here, -1 below.
inline constexpr uint32_t RASTER_TEXEL_STEPS = 0x4C2B24;
// The fraction bias the walk keeps in ST0 (guest image data).
inline constexpr GuestGlobal<float> raster_x87_constant{0x4C2B60};
// The texels of the current 16-pixel block; the members address them from
// 0x4C2B70 with esi = 4 x (group + 1).
inline constexpr uint32_t RASTER_BLOCK_TEXELS = 0x4C2B74;
inline constexpr uint32_t RASTER_MEMBER_TEXELS = 0x4C2B70;
// Family A's group masks (four dwords), its exit index after them, and its jump table.
inline constexpr uint32_t RASTER_GROUP_INDEX = 0x4C2C80;
inline constexpr uint32_t RASTER_GROUP_EXIT_INDEX = 0x4C2C90;
inline constexpr uint32_t RASTER_PATTERN_A_TABLE = 0x4C2C98;
inline constexpr GuestGlobal<uint32_t> current_depth_image{0x6808F4};

// SurfaceRecord fields the span routines read (ebp).
inline constexpr uint32_t SURFACE_REFERENCE_COLUMN = 8;  // 20.12
inline constexpr uint32_t SURFACE_FLAT_COLOUR = 44;      // u16, read as a dword
inline constexpr uint32_t SURFACE_PALETTE_ROW = 46;      // byte
inline constexpr uint32_t SURFACE_U = 60;                // 16.16
inline constexpr uint32_t SURFACE_V = 64;
inline constexpr uint32_t SURFACE_DU = 76;
inline constexpr uint32_t SURFACE_DV = 80;
inline constexpr uint32_t SURFACE_TEXTURE_PAGE = 84;
// The colour table lies this far below the texture page.
inline constexpr uint32_t COLOUR_TABLE_BELOW_PAGE = 0x8000;

// The address every span routine returns to in the walk.
inline constexpr uint32_t RASTER_SPAN_RETURN = 0x486A06;

// [esp+4] row, [esp+8] the last node appended; the caller removes both.
GUEST_FUNCTION(sub_004869C0, raster_draw_row);
// Kind -1: unwinds the walk's frame and returns to the row pass.
GUEST_FUNCTION(sub_00486A09, raster_draw_row_exit);
// eax = bits per pixel.
GUEST_FUNCTION(sub_00486630, raster_select_blend_mask);
// eax = the DepthImage record.
GUEST_FUNCTION(sub_0048664C, set_current_depth_image);

// Span routines (the walk's entry protocol: ecx count, ebx start column,
// edi first pixel, ebp SurfaceRecord).
GUEST_FUNCTION(sub_0048A640, raster_span_skip);
GUEST_FUNCTION(sub_0048A646, raster_skip_pixels);
GUEST_FUNCTION(sub_0048A64A, raster_clear_buffer);
GUEST_FUNCTION(sub_0048A681, raster_span_fixed_colour);
GUEST_FUNCTION(sub_0048A690, raster_span_textured);
GUEST_FUNCTION(sub_0048C810, raster_span_keyed);
GUEST_FUNCTION(sub_0048C8EE, raster_span_keyed_block);
GUEST_FUNCTION(sub_0048CE0B, raster_span_keyed_next);
GUEST_FUNCTION(sub_0048CE1B, raster_span_keyed_tail);
GUEST_FUNCTION(sub_0048CE73, raster_span_keyed_ret);
GUEST_FUNCTION(sub_0048DD20, raster_span_flat_blend);

// raster_pattern_family_a, reached only through RASTER_PATTERN_A_TABLE by group mask.
GUEST_FUNCTION(sub_0048CB16, raster_pattern_a_put_0123);
GUEST_FUNCTION(sub_0048CB51, raster_pattern_a_skip);
GUEST_FUNCTION(sub_0048CB64, raster_pattern_a_put_3);
GUEST_FUNCTION(sub_0048CB86, raster_pattern_a_put_2);
GUEST_FUNCTION(sub_0048CBA8, raster_pattern_a_put_23);
GUEST_FUNCTION(sub_0048CBD9, raster_pattern_a_put_1);
GUEST_FUNCTION(sub_0048CBFB, raster_pattern_a_put_13);
GUEST_FUNCTION(sub_0048CC2C, raster_pattern_a_put_12);
GUEST_FUNCTION(sub_0048CC5D, raster_pattern_a_put_123);
GUEST_FUNCTION(sub_0048CC9D, raster_pattern_a_put_0);
GUEST_FUNCTION(sub_0048CCBE, raster_pattern_a_put_03);
GUEST_FUNCTION(sub_0048CCEE, raster_pattern_a_put_02);
GUEST_FUNCTION(sub_0048CD1E, raster_pattern_a_put_023);
GUEST_FUNCTION(sub_0048CD5D, raster_pattern_a_put_01);
GUEST_FUNCTION(sub_0048CD8D, raster_pattern_a_put_013);
GUEST_FUNCTION(sub_0048CDCC, raster_pattern_a_put_012);

