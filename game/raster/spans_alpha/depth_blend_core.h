// The depth-tested blends' shared body: an affine 8-bit texel span whose
// 16-bit inverse depth, rounded from the record's f32 values and shifted to
// the sample scale, is tested against the current depth image; where it is
// nearer the texel colour and the pixel are halved through raster_blend_mask
// and added. The keyed form also leaves out texel 0, after the depth test.
#pragma once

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

    // Only the last pixel's add to edi and count decrement hand their flags
    // on (to the ret); every other flag the loop's steps set is written
    // over before anything reads it, so they are plain arithmetic here.
    do {
        const uint32_t v_before = g.ecx;
        g.ecx += raster_dv_fraction.get();
        const uint32_t cv = g.ecx < v_before ? 1u : 0u;  // add ecx; sbb edx, edx
        g.edx = 0u - cv;
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
        const uint32_t du_frac = raster_du_fraction.get();
        const uint32_t cu = (g.ecx & 0xFFFFu) + (du_frac & 0xFFFFu) > 0xFFFFu ? 1u : 0u;  // add cx: its carry
        g.ecx = (g.ecx & 0xFFFF0000u) | ((g.ecx + du_frac) & 0xFFFFu);
        g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.edx) + cu;  // adc esi
        g.eax = b.sample_ptr.get();
        g.eax = (g.eax & 0xFFFF0000u) | read_u16(g.eax);
        b.sample_ptr.set(b.sample_ptr.get() + 2);
        // cmp ax, depth; jl: the signed 16-bit compare.
        if (static_cast<int16_t>(g.eax) < static_cast<int16_t>(b.depth.get()) && (!b.keyed || (g.ebx & 0xFFu) != 0)) {
            const uint16_t m = raster_blend_mask.get();
            const uint16_t h = static_cast<uint16_t>((read_u16(g.ebp + 4 * g.ebx + 2) >> 1) & m);
            b.half.set(h);
            const uint16_t p = static_cast<uint16_t>((read_u16(g.edi) >> 1) & m);
            g.eax = (g.eax & 0xFFFF0000u) | ((uint32_t{p} + h) & 0xFFFFu);
            write_u16(g.edi, static_cast<uint16_t>(g.eax));
        }
        g.eax = (g.eax & 0xFFFF0000u) | b.depth_step.get();
        b.depth.set(static_cast<uint16_t>(b.depth.get() + g.eax));
        b.x.set(static_cast<int32_t>(static_cast<uint32_t>(b.x.get()) + 1u));
        g.edi = f.add(g.edi, 2);
        raster_span_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(raster_span_count.get()))));
    } while (!f.cond(COND_E));
}
