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
    two_byte_walk(
        f, g, COLOUR_TABLE_BELOW_PAGE, raster_stepped_short_u, raster_stepped_short_v, [&](bool offset) { run16(g, offset); }, [&](bool offset) { tail(g, offset); },
        [&](GuestGlobal<double> u, GuestGlobal<double> v) { lone_pixel(g, u, v); });
    lifted_return(f);
}
LIFTED_FUNCTION(0x48A940, sub_0048A940);
