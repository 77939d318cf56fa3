// The Gouraud-shaded textured span: the colour bank of each texel follows a
// 16.16 shade stepped along the span (bh its integer byte, eax's upper half
// its fraction); no mixing with the row.
#include "game/raster/spans_mixed/affine_start.h"

// 0x495940 raster_span_textured_gouraud. The bank is taken modulo 256 and
// not clamped. Mended: a count below 1 returns at once (0 ran 2^32 pixels).
void sub_00495940() {
    LiftedFrame f = lifted_enter(0x495940);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    affine_span_start(g, AffineVariant::Gouraud);
    for (;;) {
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
        affine_step(g);
        g.eax = (g.eax & 0xFFFF0000u) | read_u16(g.ebp + 4 * g.ebx + 2);
        write_u16(g.edi, static_cast<uint16_t>(g.eax));
        g.edi += 2;
        const uint32_t before = g.eax;
        g.eax += raster_gouraud_fraction_step.get();
        const uint32_t carry = g.eax < before ? 1u : 0u;
        const uint32_t bh = ((g.ebx >> 8) + raster_gouraud_bank_step.get() + carry) & 0xFFu;
        g.ebx = (g.ebx & 0xFFFF00FFu) | (bh << 8);
        const uint32_t left = static_cast<uint32_t>(raster_span_count.get());
        raster_span_count.set(static_cast<int32_t>(left - 1));
        f.dec(left);
        if (left - 1 == 0) break;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x495940, sub_00495940);
