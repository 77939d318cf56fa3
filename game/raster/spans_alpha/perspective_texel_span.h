// The frame the alpha and direct perspective spans share: the x87 set-up,
// one division per 16 pixels, the 8-bit carry walk between boundaries and a
// trailing run of 1..16 pixels one at a time. The alpha span gathers a
// segment's two-byte texels into the texel buffer, then mixes each with its
// pixel through the shading tables at the texel's own level; the direct
// span copies each 16-bit texel as it reads it.
#pragma once

#include <cstdint>

#include "game/raster/spans_alpha/spans_alpha.h"
#include "game/raster/spans_blended/spans_blended.h"
#include "game/raster/spans_perspective/perspective_frame.h"

namespace texel_span {

struct Kind {
    GuestGlobal<float> prestep_scale;
    GuestGlobal<float> short_u, short_v;
    // Two-byte texels indexed from texture >> 1 and mixed, with a one-pixel
    // path; else 16-bit texels indexed from 0x4000 below texture - 0x8000.
    bool alpha;
};

inline uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }
inline uint32_t low_of(GuestGlobal<double> d) { return read_u32(d.va); }
inline uint8_t u_step_byte() { return raster_du_fraction.as<uint8_t>().get(); }
inline uint8_t v_step_byte() { return raster_dv_fraction.as<uint8_t>().get(); }

// ch += b, answering the carry.
inline uint32_t add_ch(GuestContext& g, uint32_t b) {
    const uint32_t s = ((g.ecx >> 8) & 0xFFu) + b;
    g.ecx = (g.ecx & 0xFFFF00FFu) | ((s & 0xFFu) << 8);
    return s >> 8;
}
// cl += b; sbb edx, edx: edx = minus the carry.
inline void add_cl(GuestContext& g, uint32_t b) {
    const uint32_t s = (g.ecx & 0xFFu) + b;
    g.ecx = (g.ecx & 0xFFFFFF00u) | (s & 0xFFu);
    g.edx = 0u - (s >> 8);
}
// adc esi, [0x4C2B24 + 4 * edx].
inline void step_index(GuestContext& g, uint32_t cu) { g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.edx) + cu; }
// bl = v step byte, bh = u step byte.
inline void load_step_bytes(GuestContext& g) {
    g.ebx = (g.ebx & 0xFFFF0000u) | (uint32_t{u_step_byte()} << 8) | v_step_byte();
}

// From the start ecx, edx (16.16) and the per-pixel steps du, dv: the step
// bytes, both step_table entries and esi at the first texel; cl becomes v's
// fraction byte, ch keeps u's. Leaves eax = u's integer part, ebx = s + 256,
// edx = 256 x v's integer part.
inline void stepping_setup(GuestContext& g, const Kind& k, uint32_t du, uint32_t dv) {
    raster_du_fraction.as<uint8_t>().set(static_cast<uint8_t>(du >> 8));
    g.eax = sar(du, 16);
    raster_dv_fraction.as<uint8_t>().set(static_cast<uint8_t>(dv >> 8));
    g.ebx = sar(dv & 0xFFFF0000u, 8);
    g.ecx = (g.ecx & 0xFFFFFF00u) | ((g.edx >> 8) & 0xFFu);
    g.esi = k.alpha ? sar(g.ebp + COLOUR_TABLE_BELOW_PAGE, 1) : 0x4000u;
    g.ebx += g.eax;
    g.edx = sar(g.edx & 0xFFFF0000u, 8);
    write_u32(RASTER_TEXEL_STEPS, g.ebx);
    g.esi += g.edx;
    g.eax = sar(g.ecx, 16);
    g.ebx += 0x100;
    g.esi += g.eax;
    write_u32(RASTER_TEXEL_STEPS - 4, g.ebx);
}

// Sixteen texels from esi into the texel buffer: 16 reads, 15 steps.
inline void gather16(GuestContext& g) {
    load_step_bytes(g);
    const uint32_t bl = g.ebx & 0xFFu, bh = (g.ebx >> 8) & 0xFFu;
    add_cl(g, bl);
    uint32_t cu = add_ch(g, bh);
    g.eax = read_u32(2 * g.esi);
    step_index(g, cu);
    for (uint32_t k = 1; k <= 14; ++k) {
        add_cl(g, bl);
        write_u32(TEXEL_BUFFER + 4 * (k - 1), g.eax);
        cu = add_ch(g, bh);
        g.eax = read_u32(2 * g.esi);
        step_index(g, cu);
    }
    write_u32(TEXEL_BUFFER + 56, g.eax);
    g.eax = read_u32(2 * g.esi);
    write_u32(TEXEL_BUFFER + 60, g.eax);
}

// The buffered texels mixed into the 16 pixels at edi, each at its own
// level; ecx carries the colour index base between them.
inline void mix16(GuestContext& g) {
    const uint32_t base = raster_colour_index.get() & 0xFFFFFF00u;
    ShadeRegs r{0, 0, base | read_u8(TEXEL_BUFFER), g.edx};
    for (uint32_t k = 0; k < 16; ++k) {
        r.eax = (r.eax & 0xFFFF0000u) | read_u16(g.ebp + 4 * r.ecx + 2);
        shade_mix_from(r, TEXEL_BUFFER + 4 * k + 1, g.edi + 2 * k);
        if (k < 15) r.ecx = (raster_colour_index.get() & 0xFFFFFF00u) | read_u8(TEXEL_BUFFER + 4 * (k + 1));
    }
    g.eax = r.eax;
    g.ebx = r.ebx;
    g.ecx = r.ecx;
    g.edx = r.edx;
}

// Sixteen texels copied to the pixels at edi as they are read.
inline void copy16(GuestContext& g) {
    load_step_bytes(g);
    const uint32_t bl = g.ebx & 0xFFu, bh = (g.ebx >> 8) & 0xFFu;
    add_cl(g, bl);
    for (uint32_t k = 0; k < 15; ++k) {
        const uint32_t cu = add_ch(g, bh);
        g.eax = (g.eax & 0xFFFF0000u) | read_u16(g.ebp + 2 * g.esi);
        step_index(g, cu);
        if (k < 14) add_cl(g, bl);
        write_u16(g.edi + 2 * k, static_cast<uint16_t>(g.eax));
    }
    g.eax = (g.eax & 0xFFFF0000u) | read_u16(g.ebp + 2 * g.esi);
    write_u16(g.edi + 30, static_cast<uint16_t>(g.eax));
}

// A full segment from ecx, edx to the low dwords of the segment end.
inline void segment(GuestContext& g, const Kind& k) {
    const uint32_t du = sar(low_of(raster_block_end_u) - g.ecx, 4);
    const uint32_t dv = sar(low_of(raster_block_end_v) - g.edx, 4);
    stepping_setup(g, k, du, dv);
    if (k.alpha) {
        gather16(g);
        mix16(g);
    } else {
        copy16(g);
    }
}

// The trailing run of span_count pixels from ecx, edx by the run steps. The
// alpha run keeps ecx and edx on the guest stack over each pixel's mix and
// reads the next texel's colour index after every pixel, the last too.
inline void trailing_run(LiftedFrame& f, GuestContext& g, const Kind& k) {
    stepping_setup(g, k, low_of(raster_run_du), low_of(raster_run_dv));
    if (k.alpha) {
        g.ebx = raster_colour_index.get();
        add_cl(g, v_step_byte());
        g.eax = 0;
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(2 * g.esi);
        do {
            g.eax = (g.eax & 0xFFFFFF00u) | read_u8(2 * g.esi + 1);
            const uint32_t cu = add_ch(g, u_step_byte());
            texel_level.set(static_cast<uint8_t>(g.eax));
            step_index(g, cu);
            add_cl(g, v_step_byte());
            guest_push32(g.ecx);
            guest_push32(g.edx);
            ShadeRegs r{read_u16(g.ebp + 4 * g.ebx + 2), g.ebx, 0, g.edx};
            shade_mix(r, texel_level.va, g.edi);
            g.eax = r.eax;
            g.ebx = r.ebx;
            g.edi = f.add(g.edi, 2);
            g.edx = guest_pop32(&g.esp);
            g.ecx = guest_pop32(&g.esp);
            g.ebx = (raster_colour_index.get() & 0xFFFFFF00u) | read_u8(2 * g.esi);
            raster_span_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(raster_span_count.get()))));
        } while (!f.cond(COND_E));
        return;
    }
    load_step_bytes(g);
    const uint32_t bl = g.ebx & 0xFFu, bh = (g.ebx >> 8) & 0xFFu;
    add_cl(g, bl);
    do {
        const uint32_t cu = add_ch(g, bh);
        g.eax = (g.eax & 0xFFFF0000u) | read_u16(g.ebp + 2 * g.esi);
        step_index(g, cu);
        add_cl(g, bl);
        write_u16(g.edi, static_cast<uint16_t>(g.eax));
        g.edi = f.add(g.edi, 2);
        raster_span_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(raster_span_count.get()))));
    } while (!f.cond(COND_E));
}

// The alpha span's one pixel at u and v of the span's start (ebp the
// texture itself); the x87 stack back to the bias.
inline void one_pixel(LiftedFrame& f, GuestContext& g) {
    perspective::one_pixel();
    g.ecx = sar(low_of(raster_block_start_u), 16);
    g.edx = sar(low_of(raster_block_start_v) & 0xFFFF0000u, 8);
    g.esi = sar(g.ebp, 1) + g.ecx + g.edx;
    g.ebx = raster_colour_index.get();
    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(2 * g.esi + 1);
    g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(2 * g.esi);
    texel_level.set(static_cast<uint8_t>(g.eax));
    g.eax = read_u16(g.ebp + 4 * g.ebx - (COLOUR_TABLE_BELOW_PAGE - 2));
    ShadeRegs r{g.eax, 0, 0, g.edx};
    shade_mix(r, texel_level.va, g.edi);
    g.eax = r.eax;
    g.ebx = r.ebx;
    g.ecx = r.ecx;
    g.edx = r.edx;
    g.edi = f.add(g.edi, 2);
}

// Runs between the routine's entry and its ret, for a count of 1 or more.
inline void perspective_texel_span(LiftedFrame& f, GuestContext& g, const Kind& k) {
    using namespace perspective;
    const uint32_t rec = g.ebp;
    setup(f, g, k.prestep_scale);
    // eax: the origin with its low byte (alpha) or word (direct) the record's +0x2E.
    g.eax = read_u32(rec + SURFACE_REFERENCE_COLUMN);
    if (k.alpha) {
        g.eax = (g.eax & 0xFFFFFF00u) | read_u8(rec + SURFACE_PALETTE_ROW);
    } else {
        g.eax = (g.eax & 0xFFFF0000u) | read_u16(rec + SURFACE_PALETTE_ROW);
        direct_texture_select.set(static_cast<uint8_t>(g.eax >> 8));
    }
    g.edx = read_u32(rec + SURFACE_DW16);

    if (!f.cond(COND_G)) {
        // n <= 16: one division at the start, one at the run's end point.
        push_divide();
        g.ecx = f.add(g.ecx, 15);
        if (k.alpha && f.cond(COND_E)) {
            g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE);
            one_pixel(f, g);
            return;
        }
        g.ecx = f.inc(g.ecx);
        raster_span_count.set(static_cast<int32_t>(g.ecx));
        short_span(g.ecx, k.short_u, k.short_v);
        g.edx = low_of(raster_block_start_v);
        g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE) - COLOUR_TABLE_BELOW_PAGE;
        g.ecx = low_of(raster_block_start_u);
        trailing_run(f, g, k);
        return;
    }

    first_boundaries();
    g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE) - COLOUR_TABLE_BELOW_PAGE;
    g.esi = f.sub(static_cast<uint32_t>(raster_span_count.get()), 16);
    raster_span_count.set(static_cast<int32_t>(g.esi));
    g.ecx = low_of(raster_block_start_u);
    g.edx = low_of(raster_block_start_v);
    // Segments 0..F-2, while more than 16 pixels were left before the subtraction.
    while (f.cond(COND_G)) {
        advance();
        push_divide();
        segment(g, k);
        next_boundary(g);
        g.esi = static_cast<uint32_t>(raster_span_count.get());
        write_u32(raster_block_start_u.va, g.ecx);
        g.edi += 32;
        write_u32(raster_block_start_v.va, g.edx);
        g.esi = f.sub(g.esi, 16);
        raster_span_count.set(static_cast<int32_t>(g.esi));
    }
    // Segment F-1 with the division for the run's end point in flight;
    // esi = r - 16 indexes both tables from their last entry.
    last_run_end_point(g.esi);
    segment(g, k);
    g.ecx = low_of(raster_block_end_u);
    g.edx = low_of(raster_block_end_v);
    g.esi = static_cast<uint32_t>(raster_span_count.get());
    last_run_steps(g.esi);
    g.edi += 32;
    g.esi = f.add(g.esi, 16);
    raster_span_count.set(static_cast<int32_t>(g.esi));
    trailing_run(f, g, k);
}

}  // namespace texel_span
