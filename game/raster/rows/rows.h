// The scanline renderer's row drawing: one row's span records drawn into a
// row of 16-bit pixels, each by its kind through the image's kind table.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// [esp+4] pixel 0 of the row, [esp+8] the first SpanRecord; the records run
// toward lower addresses up to the one whose kind names the end. Plain ret,
// the caller removes both; eax = that record's kind + 15. No stack check.
GUEST_FUNCTION(sub_00473360, draw_row_spans);

// The kind table: 46 entries, kind + 15, right in front of the function.
inline constexpr uint32_t ROW_SPAN_KIND_TABLE = 0x4732A8;
inline constexpr uint32_t ROW_SPAN_KIND_BIAS = 15;
inline constexpr uint32_t ROW_SPAN_KIND_LAST_INDEX = 45;
// The function's bytes: a table entry outside them leaves the function.
inline constexpr uint32_t ROW_SPANS_CODE_START = 0x473360;
inline constexpr uint32_t ROW_SPANS_CODE_END = 0x47602E;

// The labels a kind table entry may name: the case bodies, the end of the
// list, and next_span with the bodies' own copies of it.
namespace row_labels {
enum : uint32_t {
    span_textured_blend = 0x47338F,
    next_span = 0x473461,
    span_flat = 0x47346B,
    span_flat_depth = 0x4734AC,
    span_flat_index = 0x473565,
    span_fill = 0x4735AD,
    span_fill_copy = 0x4735ED,
    span_flat_blend = 0x47362D,
    span_textured = 0x47368F,
    span_textured_levels = 0x473757,
    span_textured_gouraud = 0x473849,
    span_textured_depth = 0x473929,
    span_textured_index = 0x473A8B,
    span_textured_keyed = 0x473B22,
    persp_span_shaded = 0x473C15,
    persp_span_direct = 0x47414E,
    persp_span_gouraud = 0x4746E5,
    persp_span_index = 0x474D44,
    persp_span_keyed = 0x475302,
    persp_span_blend = 0x475947,
    span_backdrop = 0x475FCA,
    row_spans_end = 0x476024,
};
}  // namespace row_labels

// Turns a per-pixel gradient into the step of one run of 8 pixels.
inline constexpr GuestGlobal<float> run_factor{0x4C62E8};

// The span kinds' readings of a SurfaceRecord beyond engine3d.h's EDGE_
// offsets: +60/+64 (EDGE_EXTRA_A/B) are u, v (affine, 16.16) or u/z, v/z
// (perspective, f32); +88 (EDGE_EXTRA_C) the affine Gouraud shade and +100
// (EDGE_EXTRA_D) the perspective one.
inline constexpr uint32_t SURFACE_TEXTURE_LEVEL = 0x2F;  // u8, level directory entry
inline constexpr uint32_t SURFACE_U_DX = 0x4C;           // du_dx (s32) or u_over_z_dx (f32)
inline constexpr uint32_t SURFACE_V_DX = 0x50;           // dv_dx (s32) or v_over_z_dx (f32)
inline constexpr uint32_t SURFACE_TEXTURE = 0x54;        // texel (0, 0), or the level directory
inline constexpr uint32_t SURFACE_SHADE_DX = 0x60;       // s32 16.16, affine Gouraud
inline constexpr uint32_t SURFACE_PERSP_SHADE_DX = 0x6C; // s32 16.16, perspective Gouraud

// DepthBuffer, read by the depth-tested kinds.
inline constexpr uint32_t DEPTH_BUFFER_ROW_LENGTH = 0;  // s32 entries a row
inline constexpr uint32_t DEPTH_BUFFER_SHIFT = 8;       // u8, taken mod 32
inline constexpr uint32_t DEPTH_BUFFER_ENTRIES = 44;    // u16, row-major

// Texture blocks: 32 shade tables of 256 four-byte entries right below the
// texels; the colour of texel t at level k is the u16 at +2 of entry t.
inline constexpr uint32_t SHADE_TABLES_BYTES = 32768;
inline constexpr uint32_t SHADE_TABLE_BYTES = 1024;
// The level directory: 8 bytes a level, +0 texel offset, +6 row pitch.
inline constexpr uint32_t LEVEL_ENTRY_BYTES = 8;
inline constexpr uint32_t LEVEL_ENTRY_OFFSET = 0;
inline constexpr uint32_t LEVEL_ENTRY_PITCH = 6;

// The 50% mix of two 5:6:5 pixels, without carries between the fields.
inline constexpr uint32_t HALF_BLEND_MASK = 0x7BEF;
inline uint16_t half_blend(uint32_t a, uint32_t b) {
    return static_cast<uint16_t>(((a & 0xFFFFu) >> 1 & HALF_BLEND_MASK) + ((b & 0xFFFFu) >> 1 & HALF_BLEND_MASK));
}
