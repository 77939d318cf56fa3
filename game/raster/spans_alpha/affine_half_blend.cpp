// The affine half-blend span: 8-bit texels walked in 16.16 from the record's
// column, texel 0 left out, every other texel's colour averaged with the row
// through the fixed 5-6-5 masks.
#include "game/raster/spans_alpha/spans_alpha.h"
#include "game/raster/spans_translucent/spans_translucent.h"
#include "game/raster/spans_translucent/translucent_blend.h"

// 0x496EB0 raster_span_affine_half_blend. Mended: a count below 1 draws
// nothing (the guest has no test and would run 2^32 pixels).
void sub_00496EB0() {
    LiftedFrame f = lifted_enter(0x496EB0);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.ebp + SURFACE_PALETTE_ROW);
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    raster_colour_index.as<uint8_t>(1).set(static_cast<uint8_t>(g.eax));
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(read_u32(g.ebp + SURFACE_REFERENCE_COLUMN)) >> 12);
    const uint32_t k = f.sub(g.ebx, g.eax);
    g.ebx = k;
    const uint32_t du = read_u32(g.ebp + SURFACE_DU), dv = read_u32(g.ebp + SURFACE_DV);
    uint32_t u0 = read_u32(g.ebp + SURFACE_U), v0 = read_u32(g.ebp + SURFACE_V);
    if (f.cond(COND_G)) {  // a start left of the column is not stepped back
        u0 += k * du;
        v0 += k * dv;
    }
    raster_du_fraction.set(static_cast<uint16_t>(du));
    const uint32_t page = read_u32(g.ebp + SURFACE_TEXTURE_PAGE);
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(du) >> 16);
    raster_dv_fraction.set(dv << 16);
    const uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(dv & 0xFFFF0000u) >> 8) + g.eax;
    write_u32(RASTER_TEXEL_STEPS, step);
    write_u32(RASTER_TEXEL_STEPS - 4, step + 256);
    g.esi = static_cast<uint32_t>(static_cast<int32_t>(v0 & 0xFFFF0000u) >> 8) + page +
            static_cast<uint32_t>(static_cast<int32_t>(u0) >> 16);
    g.ecx = (v0 << 16) | (u0 & 0xFFFFu);
    g.edx = static_cast<uint32_t>(static_cast<int32_t>(u0) >> 16);
    g.ebp = page - COLOUR_TABLE_BELOW_PAGE;
    g.ebx = raster_colour_index.get();
    step_v_fraction(f, g);
    g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);

    do {
        const uint32_t cu = step_u_fraction(f, g);
        step_texel_address(f, g, cu);
        f.test8(g.ebx, g.ebx);
        if ((g.ebx & 0xFFu) != 0) {
            g.eax = (g.eax & 0xFFFF0000u) | colour_word(g.ebp, g.ebx);
            g.edx = (g.edx & 0xFFFF0000u) | read_u16(g.edi);
            g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
            g.edx = f.logic(g.edx & TRANSLUCENT_MASK);
            g.eax = blend_single(f, g.eax, g.edx);
            write_u16(g.edi, static_cast<uint16_t>(g.eax));
        }
        step_v_fraction(f, g);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);  // one step past the span after the last pixel
        g.edi = f.add(g.edi, 2);
        raster_span_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(raster_span_count.get()))));
    } while (!f.cond(COND_E));
    lifted_return(f);
}
LIFTED_FUNCTION(0x496EB0, sub_00496EB0);
