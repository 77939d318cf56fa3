// The row walk's globals and record offsets that the translucent spans read,
// until the walk lands: the same names and addresses as its header, which
// replaces this file whole at the merge.
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"

// Pixel 0 of the row being drawn.
inline constexpr GuestGlobal<uint32_t> raster_row_base{0x4C2970};
// The span routine of kind k at RASTER_SPAN_TABLE + 4k (32-bit wrap; guest image data).
inline constexpr uint32_t RASTER_SPAN_TABLE = 0x4C29B0;
// The colour-table index: byte 1 the palette row, the low byte replaced by each texel.
inline constexpr GuestGlobal<uint32_t> raster_colour_index{0x4C2B10};
inline constexpr GuestGlobal<int32_t> raster_span_count{0x4C2B14};
// The affine span's du fraction; the perspective spans use its first byte.
inline constexpr GuestGlobal<uint16_t> raster_du_fraction{0x4C2B18};
inline constexpr GuestGlobal<uint32_t> raster_dv_fraction{0x4C2B1C};
// Two entries indexed by 0 or -1 (the v carry's mask): entry 0 here, -1 below.
inline constexpr uint32_t RASTER_TEXEL_STEPS = 0x4C2B24;
// The fraction bias the walk keeps in ST0 (guest image data).
inline constexpr GuestGlobal<float> raster_x87_constant{0x4C2B60};
// The texels of the current 16-pixel block.
inline constexpr uint32_t RASTER_BLOCK_TEXELS = 0x4C2B74;

// SurfaceRecord fields the span routines read (ebp).
inline constexpr uint32_t SURFACE_REFERENCE_COLUMN = 8;  // 20.12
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
