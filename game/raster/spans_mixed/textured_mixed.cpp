// The affine span over 16-bit texels (colour index, own level): each
// texel's colour mixed with its pixel through the six shading tables at the
// texel's own level.
#include "game/raster/spans_blended/spans_blended.h"
#include "game/raster/spans_mixed/affine_start.h"

// 0x4922B0 raster_span_textured_mixed. The level is parked in
// raster_texel_level (the whole register, so its second byte holds what the
// last mix left there) and the fractions on the guest stack over each mix:
// the dword below the return address keeps the last pass's. Mended: a count
// below 1 returns at once (0 ran 2^32 pixels).
void sub_004922B0() {
    LiftedFrame f = lifted_enter(0x4922B0);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    affine_span_start(g, AffineVariant::Texels16);
    ShadeRegs r{g.eax, g.ebx, 0, g.edx};
    for (;;) {
        const uint32_t cx = (g.ecx & 0xFFFFu) + raster_du_fraction.get();
        g.ecx = (g.ecx & 0xFFFF0000u) | (cx & 0xFFFFu);
        raster_texel_level.set(r.eax);
        r.eax = (r.eax & 0xFFFF0000u) | read_u16(g.ebp + 4 * r.ebx + 2);
        guest_push32(g.ecx);
        g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * r.edx) + (cx >> 16);
        r.ecx = g.ecx;
        shade_mix(r, raster_texel_level.va, g.edi);
        g.ecx = guest_pop32(&g.esp);
        r.ebx = raster_colour_index.get();
        const uint32_t before = g.ecx;
        g.ecx += raster_dv_fraction.get();
        r.edx = 0u - (g.ecx < before ? 1u : 0u);
        r.ebx = (r.ebx & 0xFFFFFF00u) | read_u8(2 * g.esi);
        r.eax = (r.eax & 0xFFFFFF00u) | read_u8(2 * g.esi + 1);
        g.edi += 2;
        const uint32_t left = static_cast<uint32_t>(raster_span_count.get());
        raster_span_count.set(static_cast<int32_t>(f.dec(left)));
        if (f.cond(COND_E)) break;
    }
    g.eax = r.eax;
    g.ebx = r.ebx;
    g.edx = r.edx;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4922B0, sub_004922B0);
