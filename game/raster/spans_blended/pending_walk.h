// Until the walk lands: declarations of the row walk, the perspective spans
// and the span tables that these spans use, copied from their headers with
// the same names. Drop this file when they merge.
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"

// The row walk's (span_walk.h).
inline constexpr GuestGlobal<uint32_t> raster_colour_index{0x4C2B10};
inline constexpr GuestGlobal<int32_t> raster_span_count{0x4C2B14};
inline constexpr GuestGlobal<uint16_t> raster_du_fraction{0x4C2B18};
inline constexpr GuestGlobal<uint32_t> raster_dv_fraction{0x4C2B1C};
inline constexpr uint32_t RASTER_TEXEL_STEPS = 0x4C2B24;
inline constexpr GuestGlobal<float> raster_x87_constant{0x4C2B60};
inline constexpr uint32_t SURFACE_REFERENCE_COLUMN = 8;  // 20.12
inline constexpr uint32_t SURFACE_FLAT_COLOUR = 44;      // u16, read as a dword
inline constexpr uint32_t SURFACE_PALETTE_ROW = 46;      // byte
inline constexpr uint32_t SURFACE_U = 60;                // 16.16
inline constexpr uint32_t SURFACE_V = 64;
inline constexpr uint32_t SURFACE_DU = 76;
inline constexpr uint32_t SURFACE_DV = 80;
inline constexpr uint32_t SURFACE_TEXTURE_PAGE = 84;
inline constexpr uint32_t COLOUR_TABLE_BELOW_PAGE = 0x8000;
inline constexpr uint32_t RASTER_SPAN_RETURN = 0x486A06;

// The perspective spans' (spans_perspective.h).
inline constexpr uint32_t SURFACE_W = 16;
inline constexpr uint32_t SURFACE_DW = 24;
inline constexpr uint32_t SURFACE_DW16 = 88;
inline constexpr uint32_t SURFACE_DU16 = 92;
inline constexpr uint32_t SURFACE_DV16 = 96;
inline constexpr GuestGlobal<int32_t> raster_prestep_distance{0x4C2B28};
inline constexpr GuestGlobal<float> raster_w_step{0x4C2B2C};
inline constexpr GuestGlobal<double> raster_block_start_u{0x4C2B30};
inline constexpr GuestGlobal<double> raster_block_start_v{0x4C2B38};
inline constexpr GuestGlobal<double> raster_block_end_u{0x4C2B40};
inline constexpr GuestGlobal<double> raster_block_end_v{0x4C2B48};
inline constexpr GuestGlobal<double> raster_run_du{0x4C2B50};
inline constexpr GuestGlobal<double> raster_run_dv{0x4C2B58};
inline constexpr GuestGlobal<float> raster_reciprocal_numerator{0x4C2B64};
inline constexpr uint32_t RASTER_RUN_FRACTION = 0x4C2B84;
inline constexpr uint32_t RASTER_RUN_RECIPROCAL = 0x4C2BCC;

// The span tables' (span_support.h).
inline constexpr uint32_t RASTER_SHADING_TABLES = 0x681204;
inline constexpr uint32_t SHADING_TABLE_SIZE = 0x8000;
