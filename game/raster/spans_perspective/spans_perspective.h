// The perspective textured spans: one x87 division per 16 pixels, the
// pixels between two boundaries stepped in integers through the colour
// table below the texture.
#pragma once

#include <cstdint>

#include "game/raster/span_walk/span_walk.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// SurfaceRecord fields only the perspective spans read (f32 each).
inline constexpr uint32_t SURFACE_W = 16;       // 1/z at the reference column
inline constexpr uint32_t SURFACE_DW = 24;      // per pixel
inline constexpr uint32_t SURFACE_DW16 = 88;    // over 16 pixels
inline constexpr uint32_t SURFACE_DU16 = 92;
inline constexpr uint32_t SURFACE_DV16 = 96;

// ((first x + 1) << 12) - reference column, stored to be loaded as an integer.
inline constexpr GuestGlobal<int32_t> raster_prestep_distance{0x4C2B28};
// A bit copy of the record's 16-pixel 1/z change.
inline constexpr GuestGlobal<float> raster_w_step{0x4C2B2C};
// Biased doubles: value + the bias, whose low dword is the value in 16.16.
inline constexpr GuestGlobal<double> raster_block_start_u{0x4C2B30};
inline constexpr GuestGlobal<double> raster_block_start_v{0x4C2B38};
inline constexpr GuestGlobal<double> raster_block_end_u{0x4C2B40};
inline constexpr GuestGlobal<double> raster_block_end_v{0x4C2B48};
inline constexpr GuestGlobal<double> raster_run_du{0x4C2B50};
inline constexpr GuestGlobal<double> raster_run_dv{0x4C2B58};
// The dividend of every division (guest image data).
inline constexpr GuestGlobal<float> raster_reciprocal_numerator{0x4C2B64};
// f32 tables by pixels left k: the 16-pixel changes' share for k pixels
// (entry k at +4k), and 1/k-like step scales (guest image data).
inline constexpr uint32_t RASTER_RUN_FRACTION = 0x4C2B84;
inline constexpr uint32_t RASTER_RUN_RECIPROCAL = 0x4C2BCC;
// Short spans' start u and v rounded to f32 (scratch), and the prestep
// scales (guest image data).
inline constexpr GuestGlobal<float> raster_stepped_short_u{0x4C2C60};
inline constexpr GuestGlobal<float> raster_stepped_short_v{0x4C2C64};
inline constexpr GuestGlobal<float> raster_stepped_prestep_scale{0x4C2C68};
inline constexpr GuestGlobal<float> raster_short_u{0x4C2C70};
inline constexpr GuestGlobal<float> raster_short_v{0x4C2C74};
inline constexpr GuestGlobal<float> raster_prestep_scale{0x4C2C78};

// The walk's span protocol: ebx first column, ecx count, edi first pixel,
// ebp SurfaceRecord, the bias alone in ST0; no register kept.
// A texel pointer walked over rows of 256 bytes.
GUEST_FUNCTION(sub_0048A940, raster_span_perspective_stepped);
// A 256x256 texture, u and v wrapping apart.
GUEST_FUNCTION(sub_0048B950, raster_span_perspective_256);

// The keyed perspective span (texel 0 transparent): blocks of 16 texels
// gathered with four group masks, written by the member of each mask.
inline constexpr GuestGlobal<float> raster_keyed_short_u{0x4C2CE0};
inline constexpr GuestGlobal<float> raster_keyed_short_v{0x4C2CE4};
// The group masks of pixels 0..3, 4..7, 8..11, 12..15; the exit index after them.
inline constexpr uint32_t RASTER_GROUP_INDEX_BC = 0x4C2CE8;
inline constexpr uint32_t RASTER_PATTERN_B_TABLE = 0x4C2D00;
inline constexpr uint32_t RASTER_PATTERN_C_TABLE = 0x4C2D44;
inline constexpr GuestGlobal<float> raster_keyed_prestep_scale{0x4C2D84};

GUEST_FUNCTION(sub_0048CE80, raster_span_perspective);
// The same routine entered at its block head (the block loop's back edge).
GUEST_FUNCTION(sub_0048CF69, raster_span_perspective_block);
GUEST_FUNCTION(sub_0048D4AC, raster_span_keyed_persp_next);
GUEST_FUNCTION(sub_0048DA4B, raster_span_perspective_tail);

// raster_pattern_family_b: the full blocks' writers, reached through
// RASTER_PATTERN_B_TABLE by group mask.
GUEST_FUNCTION(sub_0048D1B7, raster_pattern_b_put_0123);
GUEST_FUNCTION(sub_0048D1F2, raster_pattern_b_skip);
GUEST_FUNCTION(sub_0048D205, raster_pattern_b_put_3);
GUEST_FUNCTION(sub_0048D227, raster_pattern_b_put_2);
GUEST_FUNCTION(sub_0048D249, raster_pattern_b_put_23);
GUEST_FUNCTION(sub_0048D27A, raster_pattern_b_put_1);
GUEST_FUNCTION(sub_0048D29C, raster_pattern_b_put_13);
GUEST_FUNCTION(sub_0048D2CD, raster_pattern_b_put_12);
GUEST_FUNCTION(sub_0048D2FE, raster_pattern_b_put_123);
GUEST_FUNCTION(sub_0048D33E, raster_pattern_b_put_0);
GUEST_FUNCTION(sub_0048D35F, raster_pattern_b_put_03);
GUEST_FUNCTION(sub_0048D38F, raster_pattern_b_put_02);
GUEST_FUNCTION(sub_0048D3BF, raster_pattern_b_put_023);
GUEST_FUNCTION(sub_0048D3FE, raster_pattern_b_put_01);
GUEST_FUNCTION(sub_0048D42E, raster_pattern_b_put_013);
GUEST_FUNCTION(sub_0048D46D, raster_pattern_b_put_012);
// raster_pattern_family_c: the last full block's writers (RASTER_PATTERN_C_TABLE).
GUEST_FUNCTION(sub_0048D756, raster_pattern_c_put_0123);
GUEST_FUNCTION(sub_0048D791, raster_pattern_c_skip);
GUEST_FUNCTION(sub_0048D7A4, raster_pattern_c_put_3);
GUEST_FUNCTION(sub_0048D7C6, raster_pattern_c_put_2);
GUEST_FUNCTION(sub_0048D7E8, raster_pattern_c_put_23);
GUEST_FUNCTION(sub_0048D819, raster_pattern_c_put_1);
GUEST_FUNCTION(sub_0048D83B, raster_pattern_c_put_13);
GUEST_FUNCTION(sub_0048D86C, raster_pattern_c_put_12);
GUEST_FUNCTION(sub_0048D89D, raster_pattern_c_put_123);
GUEST_FUNCTION(sub_0048D8DD, raster_pattern_c_put_0);
GUEST_FUNCTION(sub_0048D8FE, raster_pattern_c_put_03);
GUEST_FUNCTION(sub_0048D92E, raster_pattern_c_put_02);
GUEST_FUNCTION(sub_0048D95E, raster_pattern_c_put_023);
GUEST_FUNCTION(sub_0048D99D, raster_pattern_c_put_01);
GUEST_FUNCTION(sub_0048D9CD, raster_pattern_c_put_013);
GUEST_FUNCTION(sub_0048DA0C, raster_pattern_c_put_012);
