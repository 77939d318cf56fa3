// What the span rasterizer's units share: its exit sequence, its 8.8
// products and the row steps of plain and row-table frames.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/draw2d/draw2d.h"
#include "game/draw2d/pixels/pixel_support.h"

// The segment slots of GuestContext::segments (no address uses them).
inline constexpr uint32_t SEG_DS = 0, SEG_ES = 1, SEG_FS = 2;

// pop fs; popad; ret: undoes the frame draw_frame_scaled built and returns to
// its caller.
inline void span_exit_sequence(LiftedFrame& f, GuestContext& g) {
    g.segments[SEG_FS] = static_cast<uint16_t>(guest_pop32(&g.esp));
    draw2d_pop_all();
    lifted_return(f);
}

// imul by the step, shrd 8: bits 8..39 of the signed product.
inline uint32_t span_mulstep(uint32_t v) {
    const int64_t p = int64_t{static_cast<int32_t>(v)} * static_cast<int32_t>(span_step.get());
    return static_cast<uint32_t>(static_cast<uint64_t>(p) >> 8);
}

inline uint32_t sign_extend16(uint16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }
inline uint32_t sign_extend8(uint8_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }
inline void set_low_byte(uint32_t& r, uint32_t v) { r = (r & 0xFFFFFF00u) | (v & 0xFFu); }

// The row step at a row's end, through the routine's patched row fraction
// and integer sites: AL = the next source row. plain: ESI = its first
// texel, EBP = the next target row's first pixel, DL = 0, EBX = the first
// column; table_row: a row-table frame's row is set up next; frame_end: the
// 8-bit row position wrapped.
enum class SpanNextRow { plain, table_row, frame_end };
inline SpanNextRow span_next_row(LiftedFrame& f, GuestContext& g, uint32_t fraction_site, uint32_t integer_site) {
    const uint32_t fraction = uint32_t{span_row_fraction.get()} + read_u8(fraction_site);
    span_row_fraction.set(static_cast<uint8_t>(fraction));
    const uint32_t row = uint32_t{span_source_row.get()} + read_u8(integer_site) + (fraction >> 8);
    set_low_byte(g.eax, row);
    if (row >> 8) return SpanNextRow::frame_end;
    span_source_row.set(static_cast<uint8_t>(row));
    f.cmp(span_frame_format.get(), 1);
    if (f.cond(COND_E)) return SpanNextRow::table_row;
    g.esi = span_source_pixels.get() + (g.eax & 0xFFu) * span_source_pitch.get();
    g.ebp = span_target_row.get() + SPAN_ROW_BYTES;
    span_target_row.set(g.ebp);
    g.edx &= 0xFFFFFF00u;
    g.ebx = span_source_first_column.get();
    return SpanNextRow::plain;
}

// The row-table frame's next row, EAX = the source row: ready, EBP = the
// row's first target pixel, ESI its first texel, EBX the column and ECX's
// low byte the run's length, written into each patched column limit in
// `limits` (EAX and ECX as they were); next_row, a row with no pixels or
// starting past the end column skipped and the target row moved on;
// frame_end, no rows left.
enum class SpanTableRow { ready, next_row, frame_end };
inline SpanTableRow span_table_row(LiftedFrame& f, GuestContext& g, std::initializer_list<uint32_t> limits) {
    f.cmp8(g.eax, span_source_end_row.get());
    if (f.cond(COND_AE)) return SpanTableRow::frame_end;
    guest_push32(g.eax);
    guest_push32(g.ecx);
    const uint32_t p = span_source_pixels.get() + 4 * (g.eax & 0xFFu);
    const uint32_t n = read_u32(p + 4) - read_u32(p) - 2;
    bool skipped = static_cast<int32_t>(n) <= 0;
    if (!skipped) {
        g.esi = span_source_pixels.get() + read_u32(p);
        g.eax = read_u8(g.esi);
        g.ebp = span_source_end_column.get() - g.eax;
        skipped = static_cast<int32_t>(g.ebp) <= 0;
    }
    if (skipped) {
        g.ecx = guest_pop32(&g.esp);
        g.eax = guest_pop32(&g.esp);
        f.cmp8(g.eax, span_source_end_row.get());
        if (f.cond(COND_AE)) return SpanTableRow::frame_end;
        span_target_row.set(span_target_row.get() + SPAN_ROW_BYTES);
        return SpanTableRow::next_row;
    }
    g.ecx = (static_cast<int32_t>(n) < static_cast<int32_t>(g.ebp) ? n : g.ebp) & 0xFFu;
    for (uint32_t site : limits) {
        g.ebx = site;
        write_u32(g.ebx, g.ecx);
    }
    g.eax -= span_source_first_column.get();
    g.edx &= 0xFFFFFF00u;
    g.ebp = 0;
    if (static_cast<int32_t>(g.eax) <= 0) {
        g.ebx = 0u - g.eax;
    } else {
        g.ecx = span_step.get() >> 8;
        g.ebx = 0;
        do {
            const uint32_t dl = (g.edx & 0xFFu) + (span_step.get() & 0xFFu);
            set_low_byte(g.edx, dl);
            g.ebx = g.ebx + g.ecx + (dl >> 8);
            g.ebp += 2;
        } while (static_cast<int32_t>(g.ebx) <= static_cast<int32_t>(g.eax));
        g.ebx -= g.eax;
    }
    g.esi += 1;
    g.eax = span_target_row.get() + SPAN_ROW_BYTES;
    span_target_row.set(g.eax);
    if (span_mirrored.get() != 0) g.ebp = 0u - g.ebp;
    g.ebp += g.eax;
    g.ecx = guest_pop32(&g.esp);
    g.eax = guest_pop32(&g.esp);
    return SpanTableRow::ready;
}
