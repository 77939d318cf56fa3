// The perspective textured spans: one x87 division per 16 pixels, the
// pixels between two boundaries stepped in integers through the colour
// table below the texture.
#pragma once

#include <cstdint>

#include "game/raster/spans_perspective/pending_walk.h"
#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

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
