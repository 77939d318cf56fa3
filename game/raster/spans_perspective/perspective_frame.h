// The x87 side of the perspective spans: set-up, the 16-pixel boundaries,
// the last run's end point and the short spans. The working values live on
// the guest's x87 stack above the walk's bias, in this order from ST0:
// 1/z, u/z, v/z, the 16-pixel u/z and v/z changes, the bias.
#pragma once

#include <cstdint>

#include "game/raster/spans_perspective/spans_perspective.h"
#include "runtime/cpu/lifted.h"

namespace perspective {

inline double f32_at(uint32_t va) { return static_cast<double>(read_f32(va)); }
inline double dividend() { return static_cast<double>(raster_reciprocal_numerator.get()); }
// The low dword of a biased double: the value in 16.16.
inline uint32_t low_of(GuestGlobal<double> d) { return read_u32(d.va); }

// ecx count, ebx first column, ebp the record; leaves ecx = count - 16 (its
// flags in f), ebx the prestep distance and five values above the bias.
inline void setup(LiftedFrame& f, GuestContext& g, GuestGlobal<float> prestep_scale) {
    const uint32_t rec = g.ebp;
    fpu_load(f32_at(rec + SURFACE_DW));
    fpu_load(f32_at(rec + SURFACE_DV));
    fpu_load(f32_at(rec + SURFACE_DU));
    g.ebx = ((g.ebx + 1) << 12) - read_u32(rec + SURFACE_REFERENCE_COLUMN);
    raster_prestep_distance.set(static_cast<int32_t>(g.ebx));
    fpu_load(static_cast<double>(raster_prestep_distance.get()));
    write_u32(raster_w_step.va, read_u32(rec + SURFACE_DW16));
    fpu_st(0) = fpu_st(0) * static_cast<double>(prestep_scale.get());
    write_u8(raster_colour_index.va + 1, read_u8(rec + SURFACE_PALETTE_ROW));
    const double d = fpu_st(0);
    fpu_st(3) = fpu_st(3) * d;  // 1/z change to the first pixel
    fpu_st(2) = fpu_st(2) * d;  // v/z
    g.ecx = f.sub(g.ecx, 16);
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    fpu_st(1) = fpu_st(1) * d;  // u/z
    fpu_unload();
    // ST0 du, ST1 dv, ST2 dw: add the bases, then stack the 16-pixel changes below them.
    const double v0 = fpu_st(1) + f32_at(rec + SURFACE_V);
    const double u0 = fpu_st(0) + f32_at(rec + SURFACE_U);
    const double w0 = fpu_st(2) + f32_at(rec + SURFACE_W);
    fpu_unload();
    fpu_unload();
    fpu_unload();
    fpu_load(f32_at(rec + SURFACE_DV16));
    fpu_load(f32_at(rec + SURFACE_DU16));
    fpu_load(v0);
    fpu_load(u0);
    fpu_load(w0);
}

// The 16-pixel advance, v/z first.
inline void advance() {
    fpu_st(2) = fpu_st(2) + fpu_st(4);
    fpu_st(0) = fpu_st(0) + static_cast<double>(raster_w_step.get());
    fpu_st(1) = fpu_st(1) + fpu_st(3);
}

// With z in ST0 above the five values: u and v there as biased doubles,
// u first; z leaves the stack.
inline void store_boundary(GuestGlobal<double> u, GuestGlobal<double> v) {
    fpu_load(fpu_st(2) * fpu_st(0));
    u.set(fpu_st(0) + fpu_st(7));
    fpu_unload();
    fpu_load(fpu_st(3) * fpu_st(0));
    v.set(fpu_st(0) + fpu_st(7));
    fpu_unload();
    fpu_unload();
}

// z = K / (1/z), pushed.
inline void push_divide() { fpu_load(dividend() / fpu_st(0)); }

// After the set-up of a long span: the biased u and v at the first pixel
// and 16 pixels on, the five values moved to the second.
inline void first_boundaries() {
    push_divide();
    store_boundary(raster_block_start_u, raster_block_start_v);
    advance();
    push_divide();
    store_boundary(raster_block_end_u, raster_block_end_v);
}

// A block's close with z pushed: ecx, edx the block end's 16.16 (the next
// block's start), the next end stored in its place.
inline void next_boundary(GuestContext& g) {
    g.ecx = low_of(raster_block_end_u);
    g.edx = low_of(raster_block_end_v);
    store_boundary(raster_block_end_u, raster_block_end_v);
}

// The end point k pixels on (a the k-pixel share): the 16-pixel changes
// leave the stack, which then holds v/z', z', u/z' above the bias.
inline void end_point(double a) {
    const double w = fpu_st(0) + static_cast<double>(raster_w_step.get()) * a;
    const double u = fpu_st(1) + fpu_st(3) * a;
    const double v = fpu_st(2) + fpu_st(4) * a;
    for (int i = 0; i < 5; ++i) fpu_unload();
    fpu_load(u);
    fpu_load(dividend() / w);
    fpu_load(v);
}

// From v/z', z', u/z': the per-pixel steps (the end minus `from_u`,
// `from_v`, times b) as biased doubles; only the bias stays.
inline void end_steps(double from_u, double from_v, double b) {
    const double v = fpu_st(0) * fpu_st(1);
    const double u = fpu_st(1) * fpu_st(2);
    fpu_unload();
    fpu_unload();
    fpu_unload();
    const double du = u - from_u;
    const double dv = v - from_v;
    const double su = du * b;
    const double sv = dv * b;
    raster_run_du.set(su + fpu_st(0));
    raster_run_dv.set(sv + fpu_st(0));
}

// The last run's x87 half: k = esi + 16 pixels after the final full run,
// both tables read through esi = k - 16.
inline void last_run_end_point(uint32_t esi) { end_point(f32_at(RASTER_RUN_FRACTION + 64 + 4 * esi)); }
inline void last_run_steps(uint32_t esi) {
    end_steps(static_cast<double>(static_cast<int32_t>(low_of(raster_block_end_u))),
              static_cast<double>(static_cast<int32_t>(low_of(raster_block_end_v))),
              f32_at(RASTER_RUN_RECIPROCAL + 64 + 4 * esi));
}

// Short span of c = 3..16 pixels with z0 pushed: the start as f32 scratch
// and biased doubles, then the end point and the steps measured from the
// f32 copies.
inline void short_span(uint32_t c, GuestGlobal<float> scratch_u, GuestGlobal<float> scratch_v) {
    fpu_load(fpu_st(2) * fpu_st(0));  // u0 above z0: the bias is ST7
    fpu_st(1) = fpu_st(1) * fpu_st(4);  // v0 in z0's place
    scratch_u.set(static_cast<float>(fpu_st(0)));
    const double ub = fpu_st(0) + fpu_st(7);
    scratch_v.set(static_cast<float>(fpu_st(1)));
    const double vb = fpu_st(1) + fpu_st(7);
    raster_block_start_u.set(ub);
    raster_block_start_v.set(vb);
    fpu_unload();
    fpu_unload();
    end_point(f32_at(RASTER_RUN_FRACTION + 4 * c));
    end_steps(static_cast<double>(scratch_u.get()), static_cast<double>(scratch_v.get()),
              f32_at(RASTER_RUN_RECIPROCAL + 4 * c));
}

// Two pixels, z0 pushed: the first pixel's biased u and v, then the
// record's one-pixel advance and its division, z1 pushed in place of z0.
inline void two_pixel_start(uint32_t rec) {
    fpu_load(fpu_st(2) * fpu_st(0));  // u0 above z0: the bias is ST7
    fpu_st(1) = fpu_st(1) * fpu_st(4);  // v0 in z0's place
    raster_block_start_u.set(fpu_st(0) + fpu_st(7));
    raster_block_start_v.set(fpu_st(1) + fpu_st(7));
    fpu_unload();
    fpu_unload();
    fpu_st(2) = fpu_st(2) + f32_at(rec + SURFACE_DV);
    fpu_st(0) = fpu_st(0) + f32_at(rec + SURFACE_DW);
    fpu_st(1) = fpu_st(1) + f32_at(rec + SURFACE_DU);
    push_divide();
}

// The second pixel's biased u and v; only the bias stays.
inline void two_pixel_end() {
    const double u1 = fpu_st(2) * fpu_st(0);
    const double v1 = fpu_st(3) * fpu_st(0);
    raster_block_end_u.set(u1 + fpu_st(6));
    raster_block_end_v.set(v1 + fpu_st(6));
    for (int i = 0; i < 6; ++i) fpu_unload();
}

// One pixel, z0 pushed: its biased u and v; only the bias stays.
inline void one_pixel() {
    const double u0 = fpu_st(2) * fpu_st(0);
    const double v0 = fpu_st(3) * fpu_st(0);
    raster_block_start_u.set(u0 + fpu_st(6));
    raster_block_start_v.set(v0 + fpu_st(6));
    for (int i = 0; i < 6; ++i) fpu_unload();
}

// The two-byte spans' walk after the set-up, ecx = count - 16 and its
// flags: 1..16 pixels through the short paths, longer spans block by block.
// ebp becomes the texture page less `below`; run16(offset) draws a block
// from ecx, edx to the block end, tail(offset) the last 1..16 pixels from
// ecx, edx by the run steps, lone(u, v) one pixel (ebp the page).
template <class Run16, class Tail, class Lone>
inline void two_byte_walk(LiftedFrame& f, GuestContext& g, uint32_t below, GuestGlobal<float> scratch_u,
                          GuestGlobal<float> scratch_v, Run16 run16, Tail tail, Lone lone) {
    const uint32_t rec = g.ebp;
    const bool offset = (g.edi & 2u) != 0;
    if (static_cast<int32_t>(g.ecx) <= 0) {
        push_divide();
        g.ecx = f.add(g.ecx, 14);
        if (g.ecx == 0) {
            two_pixel_start(rec);
            g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE);
            lone(raster_block_start_u, raster_block_start_v);
            two_pixel_end();
            lone(raster_block_end_u, raster_block_end_v);
            return;
        }
        g.ecx = f.add(g.ecx, 1);
        if (g.ecx == 0) {
            g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE);
            one_pixel();
            lone(raster_block_start_u, raster_block_start_v);
            return;
        }
        g.ecx = f.add(g.ecx, 1);
        raster_span_count.set(static_cast<int32_t>(g.ecx));
        short_span(g.ecx, scratch_u, scratch_v);
        g.edx = low_of(raster_block_start_v);
        g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE) - below;
        g.ecx = low_of(raster_block_start_u);
        tail(offset);
        return;
    }
    const int32_t first = static_cast<int32_t>(g.ecx);
    first_boundaries();
    g.ebp = read_u32(rec + SURFACE_TEXTURE_PAGE) - below;
    g.esi = f.sub(static_cast<uint32_t>(raster_span_count.get()), 16);
    raster_span_count.set(static_cast<int32_t>(g.esi));
    g.ecx = low_of(raster_block_start_u);
    g.edx = low_of(raster_block_start_v);
    if (first > 16) {
        for (;;) {
            const int32_t before = raster_span_count.get();
            advance();
            push_divide();
            run16(offset);
            next_boundary(g);
            g.edi += 32;
            g.esi = f.sub(static_cast<uint32_t>(before), 16);
            raster_span_count.set(static_cast<int32_t>(g.esi));
            if (before <= 16) break;
        }
    }
    const uint32_t k16 = g.esi;
    last_run_end_point(k16);
    run16(offset);
    last_run_steps(k16);
    g.ecx = low_of(raster_block_end_u);
    g.edx = low_of(raster_block_end_v);
    g.edi += 32;
    raster_span_count.set(static_cast<int32_t>(k16 + 16));
    tail(offset);
}

}  // namespace perspective
