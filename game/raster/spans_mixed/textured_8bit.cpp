// The affine textured span into a row of bytes: texels copied unchanged.
#include "game/raster/spans_mixed/affine_start.h"

// 0x493AA0 raster_span_textured_8bit. The u and v steps are the whole step
// dwords, so the lower halves the previous span of the row left there act
// as 16 more fraction bits. Mended: a count below 1 returns at once (0 ran
// 2^32 pixels).
void sub_00493AA0() {
    LiftedFrame f = lifted_enter(0x493AA0);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    affine_span_start(g, AffineVariant::Bytes8);
    for (;;) {
        const uint32_t before_u = g.ebx;
        g.ebx += g.ebp;
        const uint32_t carry_u = g.ebx < before_u ? 1u : 0u;
        g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.esi);
        g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.edx) + carry_u;
        const uint32_t before_v = g.ecx;
        g.ecx += raster_dv_fraction.get();
        g.edx = 0u - (g.ecx < before_v ? 1u : 0u);
        write_u8(g.edi, static_cast<uint8_t>(g.eax));
        g.edi += 1;
        const uint32_t left = static_cast<uint32_t>(raster_span_count.get());
        raster_span_count.set(static_cast<int32_t>(left - 1));
        f.dec(left);
        if (left - 1 == 0) break;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x493AA0, sub_00493AA0);
