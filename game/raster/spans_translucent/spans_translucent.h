// The translucent textured spans: every pixel the 50% average of its texel's
// colour and the pixel already in the row, with the fixed 5-6-5 masks.
#pragma once

#include <cstdint>

#include "game/raster/spans_translucent/pending_walk.h"
#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

// The perspective spans' working state in RasterState (scratch of one call).
// 0x4C2B28: the start offset, stored to be loaded as an x87 integer.
inline constexpr GuestGlobal<int32_t> start_skip{0x4C2B28};
// The change of 1/z over 16 pixels, a bit copy of the record's.
inline constexpr GuestGlobal<float> raster_w_step{0x4C2B2C};
// u and v plus the bias as doubles: the low dword is the 16.16 value.
inline constexpr GuestGlobal<double> raster_block_start_u{0x4C2B30};
inline constexpr GuestGlobal<double> raster_block_start_v{0x4C2B38};
inline constexpr GuestGlobal<double> raster_block_end_u{0x4C2B40};
inline constexpr GuestGlobal<double> raster_block_end_v{0x4C2B48};
// The per-pixel steps of the last 1..16 pixels, plus the bias.
inline constexpr GuestGlobal<double> raster_run_du{0x4C2B50};
inline constexpr GuestGlobal<double> raster_run_dv{0x4C2B58};
// The dividend of every perspective division (guest image data).
inline constexpr GuestGlobal<float> raster_reciprocal_numerator{0x4C2B64};
// Entry k (1..16) at base + 4k (guest image data): the share k/16 of a
// block step, and the factor 1/k that spreads a difference over k pixels.
inline constexpr uint32_t RASTER_RUN_FRACTION = 0x4C2B84;
inline constexpr uint32_t RASTER_RUN_RECIPROCAL = 0x4C2BCC;
// A short translucent span's first u and v rounded to single precision.
inline constexpr GuestGlobal<float> u_start_f32{0x4C2D90};
inline constexpr GuestGlobal<float> v_start_f32{0x4C2D94};

// SurfaceRecord fields of the perspective spans (f32; +60, +64, +76 and +80
// hold u/z, v/z and their steps per pixel there).
inline constexpr uint32_t SURFACE_INV_Z = 16;
inline constexpr uint32_t SURFACE_INV_Z_STEP = 24;
inline constexpr uint32_t SURFACE_INV_Z_BLOCK_STEP = 88;
inline constexpr uint32_t SURFACE_U_BLOCK_STEP = 92;
inline constexpr uint32_t SURFACE_V_BLOCK_STEP = 96;

// The 50% masks, fixed whatever raster_blend_mask holds (the output is 5-6-5).
inline constexpr uint32_t TRANSLUCENT_MASK = 0xF7DEF7DFu;

// Span routines (the walk's entry protocol: ecx count, ebx start column,
// edi first pixel, ebp SurfaceRecord, ST0 the bias); reached only through
// the span table.
GUEST_FUNCTION(sub_0048DDA0, raster_span_textured_blend);
GUEST_FUNCTION(sub_0048E0E0, raster_span_perspective_blend);
