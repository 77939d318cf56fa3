// Span routines D: the perspective span blended 50% over the row, the affine
// textured span mixed with the row at a level through the shading tables,
// and the perspective span that stores its texel bytes unchanged.
#pragma once

#include <cstdint>

#include "game/raster/span_support/span_support.h"
#include "game/raster/span_walk/span_walk.h"
#include "game/raster/spans_perspective/spans_perspective.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// The blended span's short-run start u and v, rounded to f32 (scratch).
inline constexpr GuestGlobal<float> blend_start_u{0x4C2DA0};
inline constexpr GuestGlobal<float> blend_start_v{0x4C2DA4};
// The shaded span's level, read again at every pixel.
inline constexpr GuestGlobal<uint8_t> blend_level{0x4C2DC0};
// The 8-bit span's short-run start u and v (scratch), and the scale of its
// 1/4096-pixel start distance (guest image data).
inline constexpr GuestGlobal<float> span8_start_u{0x4C2E40};
inline constexpr GuestGlobal<float> span8_start_v{0x4C2E44};
inline constexpr GuestGlobal<float> span8_subpixel_scale{0x4C2E48};

// The shaded span's level: the high byte of the flat colour.
inline constexpr uint32_t SURFACE_BLEND_LEVEL = 45;

inline uint32_t shade_table_read(uint32_t table, uint32_t index) {
    return read_u32(RASTER_SHADING_TABLES + table * SHADING_TABLE_SIZE + 4 * index);
}

// Registers of the six-table mix.
struct ShadeRegs {
    uint32_t eax, ebx, ecx, edx;
};

// The six-table mix of the texel colour in ax over the pixel at edi, at the
// level byte at level_va (read again at each of its three uses), stored at
// edi: T3, T1, T0 of the colour, then T4, T5, T2 of the pixel, summed in
// that order. The indexes keep the registers' upper halves (earlier
// entries, all below 0x10000 as the builders fill them); shade_mix_from
// also keeps ecx's (a colour index base whose bytes 2 and 3 enter the red
// index), shade_mix starts from ecx = 0.
inline void shade_mix_from(ShadeRegs& r, uint32_t level_va, uint32_t edi) {
    auto split = [&](uint32_t level_va_) {
        r.ecx = (r.ecx & 0xFFFF00FFu) | (uint32_t{read_u8(level_va_)} << 8);
        r.ebx = (r.ebx & 0xFFFFFF00u) | (r.eax & 0xFFu);
        r.ecx = (r.ecx & 0xFFFFFF00u) | ((r.eax >> 8) & 0xFFu);
        r.eax >>= 5;
        r.ebx = (r.ebx & 0xFFFF00FFu) | (uint32_t{read_u8(level_va_)} << 8);
        r.eax = (r.eax & 0xFFFF00FFu) | (uint32_t{read_u8(level_va_)} << 8);
    };
    split(level_va);
    r.edx = shade_table_read(3, r.ecx);
    r.ebx = shade_table_read(1, r.ebx);
    r.eax = shade_table_read(0, r.eax);
    r.edx += r.ebx;
    r.edx += r.eax;
    r.eax = (r.eax & 0xFFFF0000u) | read_u16(edi);
    split(level_va);
    r.edx += shade_table_read(4, r.ecx);
    r.ebx = shade_table_read(5, r.ebx);
    r.eax = shade_table_read(2, r.eax);
    r.edx += r.ebx;
    r.edx += r.eax;
    write_u16(edi, static_cast<uint16_t>(r.edx));
}

inline void shade_mix(ShadeRegs& r, uint32_t level_va, uint32_t edi) {
    r.ecx = 0;
    shade_mix_from(r, level_va, edi);
}

// The walk's span protocol: ebx first column, ecx count, edi first pixel,
// ebp SurfaceRecord, the bias alone in ST0; no register kept.
// 256x256 texels through the colour table, averaged 50% into the row
// (raster_span_perspective_blend is the translucent span at 0x48E0E0).
GUEST_FUNCTION(sub_0048F7D0, raster_span_perspective_blend50);
// Affine 16.16 texels through the colour table, mixed at the level in +45.
GUEST_FUNCTION(sub_00490C40, raster_span_textured_shaded);
// A texel pointer walked over rows of 256 bytes; one byte per pixel.
GUEST_FUNCTION(sub_00493B60, raster_span_perspective_8bit);
