// Until the walk lands: the row walk's declarations that the perspective
// spans use, copied from the walk's header. Drop this file when it merges.
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"

inline constexpr GuestGlobal<uint32_t> raster_colour_index{0x4C2B10};
inline constexpr GuestGlobal<int32_t> raster_span_count{0x4C2B14};
inline constexpr GuestGlobal<uint16_t> raster_du_fraction{0x4C2B18};
inline constexpr GuestGlobal<uint32_t> raster_dv_fraction{0x4C2B1C};
inline constexpr uint32_t RASTER_TEXEL_STEPS = 0x4C2B24;
inline constexpr GuestGlobal<float> raster_x87_constant{0x4C2B60};

inline constexpr uint32_t SURFACE_REFERENCE_COLUMN = 8;  // 20.12
inline constexpr uint32_t SURFACE_PALETTE_ROW = 46;      // byte
inline constexpr uint32_t SURFACE_U = 60;
inline constexpr uint32_t SURFACE_V = 64;
inline constexpr uint32_t SURFACE_DU = 76;
inline constexpr uint32_t SURFACE_DV = 80;
inline constexpr uint32_t SURFACE_TEXTURE_PAGE = 84;
inline constexpr uint32_t COLOUR_TABLE_BELOW_PAGE = 0x8000;
// The block texels (pixel k at +k) and the members' base for esi = 4 x (group + 1).
inline constexpr uint32_t RASTER_BLOCK_TEXELS = 0x4C2B74;
inline constexpr uint32_t RASTER_MEMBER_TEXELS = 0x4C2B70;
