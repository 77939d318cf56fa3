// Span routines E: the perspective mixed span, the affine spans that share
// one inline start (per-texel levels, 8-bit rows, texture levels, depth
// tests, Gouraud banks), and the row fills and copies.
#pragma once

#include <cstdint>

#include "game/raster/span_support/span_support.h"
#include "game/raster/span_walk/span_walk.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// Span routines (the walk's entry protocol: ecx count, ebx start column,
// edi first pixel, ebp SurfaceRecord); reached only through the span table.
GUEST_FUNCTION(sub_00493A00, raster_span_fill);
GUEST_FUNCTION(sub_00493A33, raster_span_copy);
GUEST_FUNCTION(sub_00493A80, raster_span_flat_bytes);
GUEST_FUNCTION(sub_00494250, raster_span_fill_bytes);
GUEST_FUNCTION(sub_00495720, raster_span_depth_flat);
GUEST_FUNCTION(sub_004957E0, raster_span_depth_textured);
GUEST_FUNCTION(sub_00495A60, raster_span_depth_textured_transparent);
GUEST_FUNCTION(sub_00495940, raster_span_textured_gouraud);

// The colour bank of the current span (byte 1 of raster_colour_index).
inline constexpr GuestGlobal<uint8_t> raster_colour_bank{0x4C2B11};

// The depth-tested spans' state blocks, one for each member: Z (u16) +0,
// DZ (u16) +2, start column +4, DZ and Z converted +8, +12, the sample
// pointer +16.
inline constexpr uint32_t RASTER_DEPTH_FLAT_BLOCK = 0x4C2E90;
inline constexpr uint32_t RASTER_DEPTH_TEXTURED_BLOCK = 0x4C2EB0;
inline constexpr uint32_t RASTER_DEPTH_TRANSPARENT_BLOCK = 0x4C2F00;
inline constexpr uint32_t DEPTH_BLOCK_Z = 0;
inline constexpr uint32_t DEPTH_BLOCK_DZ = 2;
inline constexpr uint32_t DEPTH_BLOCK_X = 4;
inline constexpr uint32_t DEPTH_BLOCK_DZ_INTEGER = 8;
inline constexpr uint32_t DEPTH_BLOCK_Z_INTEGER = 12;
inline constexpr uint32_t DEPTH_BLOCK_SAMPLE = 16;

// DepthImage fields the depth-tested spans read.
inline constexpr uint32_t DEPTH_IMAGE_PITCH = 0;
inline constexpr uint32_t DEPTH_IMAGE_SHIFT = 8;
inline constexpr uint32_t DEPTH_IMAGE_SAMPLES = 44;

// The Gouraud span's state: start column, shade at the first pixel, shade
// step, the step's fraction (<< 16) and its integer byte.
inline constexpr GuestGlobal<uint32_t> raster_gouraud_column{0x4C2ED4};
inline constexpr GuestGlobal<uint32_t> raster_gouraud_shade{0x4C2EE4};
inline constexpr GuestGlobal<uint32_t> raster_gouraud_shade_step{0x4C2EE8};
inline constexpr GuestGlobal<uint32_t> raster_gouraud_fraction_step{0x4C2EEC};
inline constexpr GuestGlobal<uint8_t> raster_gouraud_bank_step{0x4C2EF0};

// SurfaceRecord fields of the affine members beyond the walk's.
inline constexpr uint32_t SURFACE_DEPTH = 16;       // f32, the first pixel's depth
inline constexpr uint32_t SURFACE_DEPTH_STEP = 24;  // f32, per pixel
inline constexpr uint32_t SURFACE_SHADE = 88;       // 16.16 at the x origin
inline constexpr uint32_t SURFACE_SHADE_STEP = 96;  // 16.16 per pixel

GUEST_FUNCTION(sub_00493AA0, raster_span_textured_8bit);
// The 8-bit span's fraction steps: the upper halves of raster_du_fraction's
// and raster_dv_fraction's dwords (it adds the whole dwords).
inline constexpr GuestGlobal<uint16_t> raster_du_fraction_high{0x4C2B1A};
inline constexpr GuestGlobal<uint16_t> raster_dv_fraction_high{0x4C2B1E};

GUEST_FUNCTION(sub_00495430, raster_span_textured_level);
// The level span's entry: the level index (only its low byte is written;
// the upper three must stay zero), the level's texel offset, row shift
// (byte written, low 5 bits used) and row step.
inline constexpr GuestGlobal<uint32_t> raster_level_index{0x4C2E80};
inline constexpr GuestGlobal<uint32_t> raster_level_offset{0x4C2E84};
inline constexpr GuestGlobal<uint32_t> raster_level_shift{0x4C2E88};
inline constexpr GuestGlobal<uint32_t> raster_level_row_step{0x4C2E8C};
// TextureLevelEntry: texel offset u32 +0, row shift byte +4, row step u16 +6.
inline constexpr uint32_t TEXTURE_LEVEL_ENTRY_SIZE = 8;

// The perspective mixed span: a division per 16 pixels, each segment's
// texels gathered and mixed with the row at the record's level (+47).
GUEST_FUNCTION(sub_00490D80, raster_span_perspective_mixed);
// The short path's start u and v rounded to f32 (scratch), the mix level,
// and the scale of the 1/4096-pixel start distance (guest image data).
inline constexpr GuestGlobal<float> raster_mixed_short_u{0x4C2DD0};
inline constexpr GuestGlobal<float> raster_mixed_short_v{0x4C2DD4};
inline constexpr GuestGlobal<uint8_t> raster_mixed_level{0x4C2DD8};
inline constexpr GuestGlobal<float> raster_mixed_prestep_scale{0x4C2DDC};
// The record's mix level, beside the colour bank.
inline constexpr uint32_t SURFACE_MIX_LEVEL = 47;

// 16-bit texels (colour index, own level) mixed with the row at each
// texel's level.
GUEST_FUNCTION(sub_004922B0, raster_span_textured_mixed);
// The current texel's level: the whole register stored, its low byte read.
inline constexpr GuestGlobal<uint32_t> raster_texel_level{0x4C2DE0};
