// Span routines of the alpha group: the affine half blend that skips
// texel 0 and averages the others into the row with the fixed 5-6-5 masks,
// and the affine shaded span through a texture directory entry.
#pragma once

#include <cstdint>

#include "game/raster/rows/rows.h"
#include "game/raster/span_walk/span_walk.h"
#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

// Span routines (the walk's entry protocol: ecx count, ebx start column,
// edi first pixel, ebp SurfaceRecord); reached only through the span table.
GUEST_FUNCTION(sub_00496EB0, raster_span_affine_half_blend);
GUEST_FUNCTION(sub_00495D40, raster_span_affine_shaded);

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
