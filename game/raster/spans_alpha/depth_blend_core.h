// The depth-tested blends' shared body: an affine 8-bit texel span whose
// 16-bit inverse depth, rounded from the record's f32 values and shifted to
// the sample scale, is tested against the current depth image; where it is
// nearer the texel colour and the pixel are halved through raster_blend_mask
// and added. The keyed form also leaves out texel 0, after the depth test.
#pragma once

#include <algorithm>

#include "game/raster/spans_alpha/spans_alpha.h"

// One routine's block of working globals and its two fistp sites.
struct DepthBlendBlock {
    GuestGlobal<uint16_t> depth, depth_step;
    GuestGlobal<int32_t> x, step_int, start_int;
    GuestGlobal<uint32_t> sample_ptr;
    GuestGlobal<uint16_t> half;
    uint32_t step_site, start_site;
    bool keyed;
};

// The pixel loop from the set-up's registers. With Kept it runs on host
// copies of the registers and of the loop's words, every word the guest
// stores per pixel stored per pixel: the steps, the texel steps and the mask
// are the set-up's, read once, which holds where the row's pixels (the only
// other stores) miss them, as the caller shows first. Otherwise every word
// is read where the guest reads it. The half source is read back right
// after its store in both (no store lies between). Only the last pixel's
// add to edi and count decrement hand their flags on (to the ret); every
// other flag the loop's steps set is written over before anything reads
// it, so the steps are plain arithmetic and the last pixel's two are
// recorded after the loop.
template <bool Kept>
inline void depth_blend_pixels(LiftedFrame& f, GuestContext& g, const DepthBlendBlock& b) {
    const uint32_t dv_step = raster_dv_fraction.get(), du_frac = raster_du_fraction.get();
    const uint32_t step_no_carry = read_u32(RASTER_TEXEL_STEPS), step_carry = read_u32(RASTER_TEXEL_STEPS - 4);
    const uint16_t depth_step = b.depth_step.get(), m = raster_blend_mask.get();
    const auto mask = [&] { return Kept ? m : raster_blend_mask.get(); };
    uint32_t eax = g.eax, ebx = g.ebx, ecx = g.ecx, edx = g.edx, esi = g.esi, edi = g.edi;
    const uint32_t ebp = g.ebp;
    uint32_t sample = b.sample_ptr.get(), x = static_cast<uint32_t>(b.x.get());
    uint32_t count = static_cast<uint32_t>(raster_span_count.get());
    uint16_t depth = b.depth.get();
    do {
        const uint32_t v_before = ecx;
        ecx += Kept ? dv_step : raster_dv_fraction.get();
        const bool cv = ecx < v_before;  // add ecx; sbb edx, edx
        edx = 0u - (cv ? 1u : 0u);
        ebx = (ebx & 0xFFFFFF00u) | read_u8(esi);
        const uint32_t du = Kept ? du_frac : raster_du_fraction.get();
        const uint32_t cu = (ecx & 0xFFFFu) + du > 0xFFFFu ? 1u : 0u;  // add cx: its carry
        ecx = (ecx & 0xFFFF0000u) | ((ecx + du) & 0xFFFFu);
        esi += (Kept ? (cv ? step_carry : step_no_carry) : read_u32(RASTER_TEXEL_STEPS + 4 * edx)) + cu;  // adc esi
        if (!Kept) sample = b.sample_ptr.get();
        eax = (sample & 0xFFFF0000u) | read_u16(sample);
        sample += 2;
        b.sample_ptr.set(sample);
        if (!Kept) depth = b.depth.get();
        // cmp ax, depth; jl: the signed 16-bit compare.
        if (static_cast<int16_t>(eax) < static_cast<int16_t>(depth) && (!b.keyed || (ebx & 0xFFu) != 0)) {
            const uint16_t h = static_cast<uint16_t>((read_u16(ebp + 4 * ebx + 2) >> 1) & mask());
            b.half.set(h);
            const uint16_t p = static_cast<uint16_t>((read_u16(edi) >> 1) & mask());
            eax = (eax & 0xFFFF0000u) | ((uint32_t{p} + h) & 0xFFFFu);
            write_u16(edi, static_cast<uint16_t>(eax));
        }
        const uint16_t step = Kept ? depth_step : b.depth_step.get();
        eax = (eax & 0xFFFF0000u) | step;
        if (!Kept) depth = b.depth.get(), x = static_cast<uint32_t>(b.x.get()), count = static_cast<uint32_t>(raster_span_count.get());
        depth = static_cast<uint16_t>(depth + step);
        b.depth.set(depth);
        b.x.set(static_cast<int32_t>(++x));
        edi += 2;
        raster_span_count.set(static_cast<int32_t>(--count));
    } while (count != 0);
    g.eax = eax;
    g.ebx = ebx;
    g.ecx = ecx;
    g.edx = edx;
    g.esi = esi;
    g.edi = f.add(edi - 2, 2);
    (void)f.dec(1);  // the last decrement: 1 to 0
}

// Whether a row of `count` pixels from edi misses every word the pixel loop
// reads: the count, the fractions and texel steps, the block's depth, step,
// x and sample pointer, and the mask.
inline bool depth_blend_row_clear(const DepthBlendBlock& b, uint32_t edi, uint32_t count) {
    const uint64_t row_end = uint64_t{edi} + 2 * uint64_t{count};
    const auto misses = [&](uint32_t lo, uint32_t hi) { return row_end <= lo || edi >= hi; };
    const uint32_t block_lo = std::min({b.depth.va, b.depth_step.va, b.x.va, b.sample_ptr.va});
    const uint32_t block_hi = std::max({b.depth.va + 2, b.depth_step.va + 2, b.x.va + 4, b.sample_ptr.va + 4});
    return row_end <= 0x100000000u && misses(raster_span_count.va, RASTER_TEXEL_STEPS + 4) &&
           misses(block_lo, block_hi) && misses(raster_blend_mask.va, raster_blend_mask.va + 2);
}

// Runs between the routine's entry and its ret. Leaves the colour index and
// the start column at entry esp - 4 and - 8. A count below 1 or a missing
// depth image returns after the count's compare, drawing nothing.
inline void depth_blend_span(LiftedFrame& f, UnitState& unit, const DepthBlendBlock& b) {
    GuestContext& g = guest();
    f.cmp(g.ecx, 0);
    if (static_cast<int32_t>(g.ecx) <= 0 || current_depth_image.get() == 0) return;
    guest_push32(g.ecx);
    guest_push32(g.ebx);
    b.x.set(static_cast<int32_t>(g.ebx));
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    fpu_load(read_f32(g.ebp + SURFACE_W));
    g.ebx = current_depth_image.get();
    g.ecx = read_u32(g.ebx + DEPTH_RAMP_SHIFT);
    fpu_load(read_f32(g.ebp + SURFACE_DW));
    b.step_int.set(fistp32(unit, b.step_site));
    b.start_int.set(fistp32(unit, b.start_site));
    const uint32_t c = g.ecx & 31u;
    g.eax = static_cast<uint32_t>(b.step_int.get() >> c);
    b.depth_step.set(static_cast<uint16_t>(g.eax));
    g.ebx = static_cast<uint32_t>(b.start_int.get() >> c);
    b.depth.set(static_cast<uint16_t>(g.ebx));
    g.ebx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);

    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.ebp + SURFACE_PALETTE_ROW);
    raster_colour_index.as<uint8_t>(1).set(static_cast<uint8_t>(g.eax));
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(read_u32(g.ebp + SURFACE_REFERENCE_COLUMN)) >> 12);
    const uint32_t d = f.sub(g.ebx, g.eax);
    const uint32_t du = read_u32(g.ebp + SURFACE_DU), dv = read_u32(g.ebp + SURFACE_DV);
    uint32_t u = read_u32(g.ebp + SURFACE_U), v = read_u32(g.ebp + SURFACE_V);
    if (f.cond(COND_G)) {  // inv_z is not stepped to the start
        u += d * du;
        v += d * dv;
    }
    raster_du_fraction.set(static_cast<uint16_t>(du));
    raster_dv_fraction.set(dv << 16);
    const uint32_t texture = read_u32(g.ebp + SURFACE_TEXTURE_PAGE);
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(du) >> 16);
    const uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(dv & 0xFFFF0000u) >> 8) + g.eax;
    write_u32(RASTER_TEXEL_STEPS, step);
    write_u32(RASTER_TEXEL_STEPS - 4, step + 256);
    g.ebx = step + 256;
    g.esi = texture + static_cast<uint32_t>(static_cast<int32_t>(v & 0xFFFF0000u) >> 8) +
            static_cast<uint32_t>(static_cast<int32_t>(u) >> 16);
    g.ecx = (v << 16) | (u & 0xFFFFu);
    g.edx = static_cast<uint32_t>(static_cast<int32_t>(u) >> 16);
    g.ebp = texture - COLOUR_TABLE_BELOW_PAGE;

    g.ebx = raster_colour_index.get();
    guest_push32(g.ebx);
    const uint32_t image = current_depth_image.get();
    b.sample_ptr.set(image + DEPTH_SAMPLES +
                              2 * (read_u32(image + DEPTH_WIDTH) * static_cast<uint32_t>(current_row.get()) +
                                   static_cast<uint32_t>(b.x.get())));
    g.ebx = guest_pop32(&g.esp);

    if (depth_blend_row_clear(b, g.edi, static_cast<uint32_t>(raster_span_count.get())))
        depth_blend_pixels<true>(f, g, b);
    else
        depth_blend_pixels<false>(f, g, b);
}
