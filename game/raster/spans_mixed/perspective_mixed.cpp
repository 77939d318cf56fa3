// The perspective mixed span: the x87 frame of the other perspective spans
// (a division per 16 pixels), each 16-pixel segment's texels gathered into
// the block buffer before any pixel, then mixed with the row through the six
// shading tables at the record's level; the last 1..16 pixels, and spans of
// 2..16, one at a time; a lone pixel directly.
#include "game/raster/spans_blended/spans_blended.h"
#include "game/raster/spans_mixed/spans_mixed.h"
#include "game/raster/spans_perspective/perspective_frame.h"
#include "game/raster/spans_perspective/span_stores.h"

namespace {

using namespace perspective;

uint32_t low8(uint32_t r, uint32_t v) { return (r & 0xFFFFFF00u) | (v & 0xFFu); }
uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }

// The walker's fraction bytes back in ch (u) and cl (v), ecx's upper half kept.
void walker_to_registers(GuestContext& g, const Walker& w) {
    g.esi = w.q;
    g.ecx = (g.ecx & 0xFFFF0000u) | (w.fu << 8) | w.fv;
}

// The colour of the texel byte in bl (ebx the colour index word) mixed over
// the pixel at edi at the record's level.
void mix(GuestContext& g, uint16_t colour, uint32_t edi) {
    ShadeRegs r{colour, g.ebx, g.ecx, g.edx};
    shade_mix(r, raster_mixed_level.va, edi);
    g.eax = r.eax;
    g.ebx = r.ebx;
    g.ecx = r.ecx;
    g.edx = r.edx;
}

// A segment from ecx, edx (16.16) to the block end: sixteen texels into the
// buffer with fifteen steps, then sixteen mixes at edi + 2i; edi not moved.
void segment(GuestContext& g) {
    const uint32_t du = sar(low_of(raster_block_end_u) - g.ecx, 4);
    const uint32_t dv = sar(low_of(raster_block_end_v) - g.edx, 4);
    Walker w = walker_start(g.ebp + COLOUR_TABLE_BELOW_PAGE, g.ecx, g.edx, du, dv);
    for (uint32_t i = 0; i < 16; ++i) {
        write_u8(RASTER_BLOCK_TEXELS + i, read_u8(w.q));
        if (i < 15) walker_advance(w);
    }
    walker_to_registers(g, w);
    for (uint32_t i = 0; i < 16; ++i) {
        g.ebx = low8(raster_colour_index.get(), read_u8(RASTER_BLOCK_TEXELS + i));
        mix(g, read_u16(g.ebp + 4 * g.ebx + 2), g.edi + 2 * i);
    }
}

// The v half of a step: cl plus the v fraction byte, edx = -carry.
void v_add(GuestContext& g) {
    const uint32_t cl = (g.ecx & 0xFFu) + raster_dv_fraction.as<uint8_t>().get();
    g.ecx = low8(g.ecx, cl);
    g.edx = 0u - (cl >> 8);
}

// The per-pixel loop from ecx, edx (16.16) with the biased run steps:
// raster_span_count pixels, the v add one step ahead, ecx and edx on the
// guest stack over each mix.
void pixel_loop(LiftedFrame& f, GuestContext& g) {
    const Walker w =
        walker_start(g.ebp + COLOUR_TABLE_BELOW_PAGE, g.ecx, g.edx, low_of(raster_run_du), low_of(raster_run_dv));
    walker_to_registers(g, w);
    v_add(g);
    g.ebx = low8(raster_colour_index.get(), read_u8(g.esi));
    for (;;) {
        const uint32_t ch = ((g.ecx >> 8) & 0xFFu) + raster_du_fraction.as<uint8_t>().get();
        g.ecx = (g.ecx & 0xFFFF00FFu) | ((ch & 0xFFu) << 8);
        g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.edx) + (ch >> 8);
        v_add(g);
        guest_push32(g.ecx);
        guest_push32(g.edx);
        mix(g, read_u16(g.ebp + 4 * g.ebx + 2), g.edi);
        g.edx = guest_pop32(&g.esp);
        g.ecx = guest_pop32(&g.esp);
        g.edi += 2;
        g.ebx = low8(raster_colour_index.get(), read_u8(g.esi));
        const uint32_t left = static_cast<uint32_t>(raster_span_count.get());
        raster_span_count.set(static_cast<int32_t>(f.dec(left)));
        if (f.cond(COND_E)) break;
    }
}

}  // namespace

// 0x490D80 raster_span_perspective_mixed: ebx first column, ecx count, edi
// first pixel, ebp SurfaceRecord, the bias K alone in ST0. The values are
// taken one pixel right of the first column. Peaks: seven values above K on
// the segmented and short paths, six on the lone pixel's. Mended: a count
// below 1 returns at once (the loop counted down through 2^32 pixels).
void sub_00490D80() {
    LiftedFrame f = lifted_enter(0x490D80);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    const uint32_t record = g.ebp;
    const uint32_t texture = read_u32(record + SURFACE_TEXTURE_PAGE);
    setup(f, g, raster_mixed_prestep_scale);  // ecx = n - 16
    raster_mixed_level.set(read_u8(record + SURFACE_MIX_LEVEL));
    if (f.cond(COND_G)) {
        // Segments: P(0) and P(1), then one pass per segment while more
        // than 16 pixels follow it.
        first_boundaries();
        g.ebp = texture - COLOUR_TABLE_BELOW_PAGE;
        g.esi = f.sub(static_cast<uint32_t>(raster_span_count.get()), 16);
        raster_span_count.set(static_cast<int32_t>(g.esi));
        g.ecx = low_of(raster_block_start_u);
        g.edx = low_of(raster_block_start_v);
        while (f.cond(COND_G)) {
            advance();
            push_divide();  // taken after the segment's pixels
            segment(g);
            next_boundary(g);
            write_u32(raster_block_start_u.va, g.ecx);
            write_u32(raster_block_start_v.va, g.edx);
            g.edi += 32;
            g.esi = f.sub(static_cast<uint32_t>(raster_span_count.get()), 16);
            raster_span_count.set(static_cast<int32_t>(g.esi));
        }
        // The last segment, its end E r pixels on, the run's steps to E.
        last_run_end_point(g.esi);
        segment(g);
        g.ecx = low_of(raster_block_end_u);
        g.edx = low_of(raster_block_end_v);
        last_run_steps(static_cast<uint32_t>(raster_span_count.get()));
        g.edi += 32;
        raster_span_count.set(static_cast<int32_t>(f.add(static_cast<uint32_t>(raster_span_count.get()), 16)));
        pixel_loop(f, g);
        lifted_return(f);
        return;
    }
    push_divide();  // w0, shared by the lone pixel
    const uint32_t n = g.ecx + 16;
    if (n == 1) {
        g.ebp = texture;
        one_pixel();
        g.ecx = sar(low_of(raster_block_start_u), 16) + texture;
        g.edx = sar(low_of(raster_block_start_v) & 0xFFFF0000u, 8);
        g.ebx = low8(raster_colour_index.get(), read_u8(g.ecx + g.edx));
        mix(g, read_u16(g.ebp + 4 * g.ebx - 0x7FFE), g.edi);
        g.edi += 2;
        lifted_return(f);
        return;
    }
    raster_span_count.set(static_cast<int32_t>(n));
    short_span(n, raster_mixed_short_u, raster_mixed_short_v);
    g.edx = low_of(raster_block_start_v);
    g.ebp = texture - COLOUR_TABLE_BELOW_PAGE;
    g.ecx = low_of(raster_block_start_u);
    pixel_loop(f, g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x490D80, sub_00490D80);
