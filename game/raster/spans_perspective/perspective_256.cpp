// The perspective span over a 256x256 texture: u and v accumulators with 8
// fraction bits whose second bytes index the texture, each wrapping alone.
#include "game/raster/spans_perspective/perspective_frame.h"
#include "game/raster/spans_perspective/span_stores.h"

namespace {

using namespace perspective;

constexpr GuestGlobal<uint32_t> u_step = raster_du_fraction.as<uint32_t>();
constexpr GuestGlobal<uint32_t> v_step = raster_dv_fraction;

uint32_t sar(uint32_t x, int n) { return static_cast<uint32_t>(static_cast<int32_t>(x) >> n); }

// The texel index (v byte << 8 | u byte) of the accumulators ecx, edx into eax.
void texel_index(GuestContext& g) { g.eax = (g.edx & 0xFF00u) | ((g.ecx >> 8) & 0xFFu); }

void step(GuestContext& g) {
    g.ecx += u_step.get();
    g.edx += v_step.get();
}

// Entries of n pixels from the accumulators, one step between two pixels;
// ebx ends with the last texel.
void entries(GuestContext& g, uint32_t n, uint32_t* e) {
    const uint32_t table = g.ebp - COLOUR_TABLE_BELOW_PAGE;
    g.ebx = raster_colour_index.get();
    for (uint32_t i = 0; i < n; ++i) {
        if (i) step(g);
        texel_index(g);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.ebp + g.eax);
        e[i] = read_u32(table + 4 * g.ebx);
    }
}

// A 16-pixel run from ecx, edx (16.16) to the low dwords of the block end.
void run16(GuestContext& g, bool offset) {
    u_step.set(sar(low_of(raster_block_end_u) - g.ecx, 12));
    v_step.set(sar(low_of(raster_block_end_v) - g.edx, 12));
    g.ecx = sar(g.ecx, 8);
    g.edx = sar(g.edx, 8);
    uint32_t e[16];
    entries(g, 16, e);
    store_run16(g.edi, e, offset);
}

// The tail of raster_span_count = 1..16 pixels from ecx, edx with the biased steps.
void tail(GuestContext& g, bool offset) {
    const uint32_t n = static_cast<uint32_t>(raster_span_count.get());
    u_step.set(sar(low_of(raster_run_du), 8));
    v_step.set(sar(low_of(raster_run_dv), 8));
    g.eax = 0;
    g.ecx = sar(g.ecx, 8);
    g.edx = sar(g.edx, 8);
    uint32_t e[16];
    entries(g, n, e);
    uint32_t i = 0;
    if (offset) {
        store_single(g.edi, e[i++]);
        raster_span_count.set(static_cast<int32_t>(n - 1));
        if (n == 1) return;
        raster_span_count.set(static_cast<int32_t>((n - 1) >> 1));
    } else {
        raster_span_count.set(static_cast<int32_t>(n >> 1));
    }
    for (; i + 1 < n; i += 2) {
        store_pair(g.edi, e[i], e[i + 1]);
        g.esi = (e[i] >> 16) | e[i + 1];
        raster_span_count.set(raster_span_count.get() - 1);
    }
    if (i < n) {
        store_single(g.edi, e[i]);
        g.esi = e[i] >> 16;
    }
}

// A lone pixel at the biased u and v `u`, `v` (ebp the texture).
void lone_pixel(GuestContext& g, GuestGlobal<double> u, GuestGlobal<double> v) {
    g.ecx = sar(low_of(u), 8);
    g.eax = 0;
    g.edx = sar(low_of(v), 8);
    g.ebx = raster_colour_index.get();
    texel_index(g);
    g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.ebp + g.eax);
    g.esi = read_u32(g.ebp - COLOUR_TABLE_BELOW_PAGE + 4 * g.ebx) >> 16;
    store_single(g.edi, g.esi << 16);
}

}  // namespace

// 0x48B950 raster_span_perspective_256. Mended: a count below 1 draws
// nothing (the short path's tails would count their pairs down from 0).
void sub_0048B950() {
    LiftedFrame f = lifted_enter(0x48B950);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    setup(f, g, raster_prestep_scale);
    two_byte_walk(
        f, g, 0, raster_short_u, raster_short_v, [&](bool offset) { run16(g, offset); }, [&](bool offset) { tail(g, offset); },
        [&](GuestGlobal<double> u, GuestGlobal<double> v) { lone_pixel(g, u, v); });
    lifted_return(f);
}
LIFTED_FUNCTION(0x48B950, sub_0048B950);
