// The perspective spans through one shading-table row per span: a texture
// picked from a table of entries with their own row lengths, or 256-texel
// rows below a fixed shading table.
#pragma once

#include <cstdint>

#include "game/raster/rows/rows.h"
#include "game/raster/spans_perspective/spans_perspective.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// SurfaceRecord fields only these spans read.
inline constexpr uint32_t SURFACE_TEXTURE_INDEX = 47;  // byte, read with the palette row as a word
// 16.16, bits 16..23 the shading row; its step is SURFACE_PERSP_SHADE_DX, copied only.
inline constexpr uint32_t SURFACE_PERSP_SHADE = 100;

// The texture-set span's globals. The index is written as a byte and read
// as a dword: its upper three bytes are whatever the image holds.
inline constexpr GuestGlobal<uint8_t> texset_texture_index{0x4C2E50};
inline constexpr GuestGlobal<uint32_t> texset_texel_offset{0x4C2E54};  // from the shading base
inline constexpr GuestGlobal<uint8_t> texset_row_shift{0x4C2E58};
inline constexpr GuestGlobal<uint32_t> texset_row_step{0x4C2E5C};
inline constexpr GuestGlobal<float> texset_u_first{0x4C2E60};
inline constexpr GuestGlobal<float> texset_v_first{0x4C2E64};
inline constexpr GuestGlobal<int32_t> texset_first_x{0x4C2E68};
inline constexpr GuestGlobal<int32_t> texset_shade{0x4C2E6C};
inline constexpr GuestGlobal<int32_t> texset_shade_step{0x4C2E70};
inline constexpr GuestGlobal<uint32_t> texset_shade_step_frac{0x4C2E74};
inline constexpr GuestGlobal<uint8_t> texset_shade_step_int{0x4C2E78};
// Guest image data at an odd address.
inline constexpr GuestGlobal<float> texset_x_scale{0x4C2E79};

// The shaded span's short start and prestep scale (image data).
inline constexpr GuestGlobal<float> shaded_u_first{0x4C2F60};
inline constexpr GuestGlobal<float> shaded_v_first{0x4C2F64};
inline constexpr GuestGlobal<float> shaded_x_scale{0x4C2F68};

// The walk's span protocol (ebx first column, ecx count, edi first pixel,
// ebp SurfaceRecord, the bias alone in ST0).
GUEST_FUNCTION(sub_00494260, raster_span_perspective_texset);
GUEST_FUNCTION(sub_00495EA0, raster_span_perspective_shaded);
