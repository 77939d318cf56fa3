// Span routines of the alpha group: the perspective alpha span (texels of
// colour index and level mixed with the row) and the perspective direct
// span (16-bit texels copied), the depth-tested half blends, the affine half
// blend that skips texel 0 and averages the others into the row with the
// fixed 5-6-5 masks, and the affine shaded span through a texture directory
// entry.
#pragma once

#include <cstdint>

#include "game/engine3d/engine3d.h"
#include "game/raster/rows/rows.h"
#include "game/raster/span_support/span_support.h"
#include "game/raster/spans_perspective/spans_perspective.h"
#include "game/raster/span_walk/span_walk.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/cpu/lifted.h"

// Span routines (the walk's entry protocol: ecx count, ebx start column,
// edi first pixel, ebp SurfaceRecord); reached only through the span table.
GUEST_FUNCTION(sub_00496EB0, raster_span_affine_half_blend);
GUEST_FUNCTION(sub_00495D40, raster_span_affine_shaded);
GUEST_FUNCTION(sub_00495BC0, raster_span_depth_half_blend);
GUEST_FUNCTION(sub_00497620, raster_span_ztest_blend);
// Perspective spans of two-byte texels (colour index, level) mixed with the
// row through the shading tables, and of 16-bit texels copied.
GUEST_FUNCTION(sub_00492410, raster_span_perspective_alpha);
GUEST_FUNCTION(sub_00496FA0, raster_span_perspective_direct);

// The alpha span's short-span start u and v rounded to f32 (scratch), the
// level of the texel a lone pixel mixes at, one full segment's texels (slot
// k the dword read at texel k: colour index, level, then the next texel),
// and the scale of its 1/4096-pixel start distance (guest image data).
inline constexpr GuestGlobal<float> short_u_start{0x4C2DF0};
inline constexpr GuestGlobal<float> short_v_start{0x4C2DF4};
inline constexpr GuestGlobal<uint8_t> texel_level{0x4C2DF8};
inline constexpr uint32_t TEXEL_BUFFER = 0x4C2DFC;
inline constexpr GuestGlobal<float> x_fixed_scale{0x4C2E3C};
// The direct span's: its short-span start, a copy of the record's
// texture_select byte that nothing reads, and its start distance's scale.
inline constexpr GuestGlobal<float> short_u_start_direct{0x4C2F70};
inline constexpr GuestGlobal<float> short_v_start_direct{0x4C2F74};
inline constexpr GuestGlobal<uint8_t> direct_texture_select{0x4C2F78};
inline constexpr GuestGlobal<float> x_fixed_scale_direct{0x4C2F7C};

// The depth half blend's block: the span's inverse depth and its step at the
// image's sample scale, the screen column, the rounded record values, the
// sample under the current pixel and the halved colour of the last blend.
inline constexpr GuestGlobal<uint16_t> half_span_depth{0x4C2F20};
inline constexpr GuestGlobal<uint16_t> half_span_depth_step{0x4C2F22};
inline constexpr GuestGlobal<int32_t> half_span_x{0x4C2F24};
inline constexpr GuestGlobal<int32_t> half_depth_step_int{0x4C2F28};
inline constexpr GuestGlobal<int32_t> half_depth_start_int{0x4C2F2C};
inline constexpr GuestGlobal<uint32_t> half_depth_sample_ptr{0x4C2F30};
inline constexpr GuestGlobal<uint16_t> half_source{0x4C2F34};
// The z-test blend's block, laid out as the half blend's.
inline constexpr GuestGlobal<uint16_t> ztest_depth{0x4C2F80};
inline constexpr GuestGlobal<uint16_t> ztest_depth_step{0x4C2F82};
inline constexpr GuestGlobal<int32_t> ztest_x{0x4C2F84};
inline constexpr GuestGlobal<int32_t> ztest_w_dx_int{0x4C2F88};
inline constexpr GuestGlobal<int32_t> ztest_w_origin_int{0x4C2F8C};
inline constexpr GuestGlobal<uint32_t> ztest_depth_ptr{0x4C2F90};
inline constexpr GuestGlobal<uint16_t> ztest_half_texel{0x4C2F94};

// The record's inverse depth and its step are spans_perspective.h's
// SURFACE_W and SURFACE_DW.

// The affine shaded span's texture directory entry and shade stepping. Only
// byte 0 of the index is written; the whole dword selects the entry.
inline constexpr GuestGlobal<uint32_t> raster_directory_index{0x4C2F40};
inline constexpr GuestGlobal<uint32_t> raster_texel_offset{0x4C2F44};
// Byte 4 of the entry, read back as a dword; bits 0..4 shift v's rows.
inline constexpr GuestGlobal<uint32_t> raster_row_shift{0x4C2F48};
inline constexpr GuestGlobal<uint32_t> raster_row_step{0x4C2F4C};
inline constexpr GuestGlobal<int32_t> raster_shade_level{0x4C2F50};
inline constexpr GuestGlobal<int32_t> raster_shade_level_step{0x4C2F54};
inline constexpr GuestGlobal<uint32_t> raster_shade_frac_step{0x4C2F58};
inline constexpr GuestGlobal<uint8_t> raster_shade_int_step{0x4C2F5C};

// TextureDirectoryEntry, 8 bytes at texture + 8 x index.
inline constexpr uint32_t DIRECTORY_TEXEL_OFFSET = 0;
inline constexpr uint32_t DIRECTORY_ROW_SHIFT = 4;  // byte
inline constexpr uint32_t DIRECTORY_ROW_STEP = 6;   // u16

// SurfaceRecord fields only the shaded span reads (its texture_select is
// rows.h's SURFACE_TEXTURE_LEVEL, its shade_dx SURFACE_SHADE_DX).
inline constexpr uint32_t SURFACE_ORIGIN_COLUMN = 0x0A;     // i16: the upper half of the 20.12 column
inline constexpr uint32_t SURFACE_SHADE_START = 0x58;       // 16.16
