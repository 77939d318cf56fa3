// The perspective span over a stepped texture: a texel pointer walked over
// rows of 256 bytes, its step chosen by the v fraction's carry.
#include "game/raster/spans_perspective/perspective_frame.h"
#include "game/raster/spans_perspective/span_stores.h"

namespace {

using namespace perspective;

// Entries of n pixels from the walk, one advance between two pixels.
void walk_entries(Walker& w, uint32_t table, uint32_t n, uint32_t* e) {
    const uint32_t base = raster_colour_index.get() & 0xFFFFFF00u;
    for (uint32_t i = 0; i < n; ++i) {
        if (i) walker_advance(w);
        e[i] = read_u32(table + 4 * (base | read_u8(w.q)));
    }
}

// A 16-pixel run from ecx, edx to the low dwords of the block end.
void run16(GuestContext& g, bool offset) {
    const uint32_t du = static_cast<uint32_t>(static_cast<int32_t>(low_of(raster_block_end_u) - g.ecx) >> 4);
    const uint32_t dv = static_cast<uint32_t>(static_cast<int32_t>(low_of(raster_block_end_v) - g.edx) >> 4);
    Walker w = walker_start(g.ebp + COLOUR_TABLE_BELOW_PAGE, g.ecx, g.edx, du, dv);
    uint32_t e[16];
    walk_entries(w, g.ebp, 16, e);
    store_run16(g.edi, e, offset);
    g.esi = w.q;
}

// The tail of n = raster_span_count pixels from ecx, edx with the biased steps.
void tail(GuestContext& g, bool offset) {
    const uint32_t n = static_cast<uint32_t>(raster_span_count.get());
    Walker w = walker_start(g.ebp + COLOUR_TABLE_BELOW_PAGE, g.ecx, g.edx, low_of(raster_run_du),
                            low_of(raster_run_dv));
    raster_span_count.set(static_cast<int32_t>(n >> 1));
    uint32_t e[16];
    walk_entries(w, g.ebp, n, e);
    g.esi = w.q;
    uint32_t i = 0;
    if (offset && (n & 1u)) store_single(g.edi, e[i++]);
    if (offset && !(n & 1u)) {
        for (; i < n; i += 2) {
            g.edi += 4;
            write_u16(g.edi - 4, static_cast<uint16_t>(e[i] >> 16));
            write_u16(g.edi - 2, static_cast<uint16_t>(e[i + 1] >> 16));
            raster_span_count.set(raster_span_count.get() - 1);
        }
        return;
    }
    for (; i + 1 < n; i += 2) {
        store_pair(g.edi, e[i], e[i + 1]);
        raster_span_count.set(raster_span_count.get() - 1);
    }
    if (i < n) store_single(g.edi, e[i]);
}

// A lone pixel at the biased u and v `u`, `v` (ebp the texture).
void lone_pixel(GuestContext& g, GuestGlobal<double> u, GuestGlobal<double> v) {
    g.ebx = raster_colour_index.get();
    const uint32_t texel = read_u8(texel_address(g.ebp, low_of(u), low_of(v)));
    g.ebx = (g.ebx & 0xFFFFFF00u) | texel;
    store_single(g.edi, read_u32(g.ebp - COLOUR_TABLE_BELOW_PAGE + 4 * g.ebx));
}

void short_path(LiftedFrame& f, GuestContext& g) {
    const uint32_t rec = g.ebp;
    push_divide();
    g.ecx = f.add(g.ecx, 14);
    if (g.ecx == 0) {
        two_pixel_start(rec);
        g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE);
        lone_pixel(g, raster_block_start_u, raster_block_start_v);
        two_pixel_end();
        lone_pixel(g, raster_block_end_u, raster_block_end_v);
        return;
    }
    g.ecx = f.add(g.ecx, 1);
    if (g.ecx == 0) {
        g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE);
        one_pixel();
        lone_pixel(g, raster_block_start_u, raster_block_start_v);
        return;
    }
    g.ecx = f.add(g.ecx, 1);
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    short_span(g.ecx, raster_stepped_short_u, raster_stepped_short_v);
    g.edx = low_of(raster_block_start_v);
    g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE) - COLOUR_TABLE_BELOW_PAGE;
    g.ecx = low_of(raster_block_start_u);
    tail(g, (g.edi & 2u) != 0);
}

}  // namespace

// 0x48A940 raster_span_perspective_stepped. Mended: a count below 1 draws
// nothing (the short path's tails would write outside the span).
void sub_0048A940() {
    LiftedFrame f = lifted_enter(0x48A940);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    setup(f, g, raster_stepped_prestep_scale);
    if (static_cast<int32_t>(g.ecx) <= 0) {
        short_path(f, g);
        lifted_return(f);
        return;
    }
    const int32_t first = static_cast<int32_t>(g.ecx);
    push_divide();
    store_boundary(raster_block_start_u, raster_block_start_v);
    advance();
    push_divide();
    store_boundary(raster_block_end_u, raster_block_end_v);
    g.ebp = read_u32(g.ebp + SURFACE_TEXTURE_PAGE) - COLOUR_TABLE_BELOW_PAGE;
    g.esi = f.sub(static_cast<uint32_t>(raster_span_count.get()), 16);
    raster_span_count.set(static_cast<int32_t>(g.esi));
    g.ecx = low_of(raster_block_start_u);
    g.edx = low_of(raster_block_start_v);
    const bool offset = (g.edi & 2u) != 0;
    if (first > 16) {
        for (;;) {
            const int32_t before = raster_span_count.get();
            advance();
            push_divide();
            run16(g, offset);
            g.ecx = low_of(raster_block_end_u);
            g.edx = low_of(raster_block_end_v);
            store_boundary(raster_block_end_u, raster_block_end_v);
            g.edi += 32;
            g.esi = f.sub(static_cast<uint32_t>(before), 16);
            raster_span_count.set(static_cast<int32_t>(g.esi));
            if (before <= 16) break;
        }
    }
    const uint32_t k16 = g.esi;
    last_run_end_point(k16);
    const uint32_t ecx = g.ecx, edx = g.edx;
    run16(g, offset);
    g.ecx = ecx;
    g.edx = edx;
    last_run_steps(k16);
    g.ecx = low_of(raster_block_end_u);
    g.edx = low_of(raster_block_end_v);
    g.edi += 32;
    raster_span_count.set(static_cast<int32_t>(k16 + 16));
    tail(g, offset);
    lifted_return(f);
}
LIFTED_FUNCTION(0x48A940, sub_0048A940);
