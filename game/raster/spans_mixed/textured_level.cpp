// The affine span from one level of a multi-level texture: the level's row
// shift and row step folded into the address steps once; an alignment pixel,
// passes of four aligned pairs, a tail of pairs and a last lone pixel.
#include "game/raster/spans_mixed/affine_start.h"

namespace {

uint16_t colour(const GuestContext& g) { return read_u16(g.ebp + 4 * g.ebx + 2); }

// The step with the v add one ahead, then the next texel.
void step_fetch(GuestContext& g) {
    const uint32_t cx = (g.ecx & 0xFFFFu) + raster_du_fraction.get();
    g.ecx = (g.ecx & 0xFFFF0000u) | (cx & 0xFFFFu);
    g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.edx) + (cx >> 16);
    const uint32_t before = g.ecx;
    g.ecx += raster_dv_fraction.get();
    g.edx = 0u - (g.ecx < before ? 1u : 0u);
    g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
}

// A pair: the left colour, the right pixel's whole entry ORed over it.
void pair(GuestContext& g) {
    g.eax = colour(g);
    step_fetch(g);
    g.eax |= read_u32(g.ebp + 4 * g.ebx);
    step_fetch(g);
    write_u32(g.edi, g.eax);
}

void final_pixel(GuestContext& g) {
    g.eax = (g.eax & 0xFFFF0000u) | colour(g);
    write_u16(g.edi, static_cast<uint16_t>(g.eax));
    g.edi += 2;
}

}  // namespace

// 0x495430 raster_span_textured_level. Mended: a count below 1 returns at
// once (at a misaligned start 0 drew the alignment pixel and then, as any
// negative count, about 2^31 pairs).
void sub_00495430() {
    LiftedFrame f = lifted_enter(0x495430);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    affine_span_start(g, AffineVariant::Level);
    if ((g.edi & 2u) != 0) {
        g.eax = (g.eax & 0xFFFF0000u) | colour(g);
        write_u16(g.edi, static_cast<uint16_t>(g.eax));
        step_fetch(g);
        g.edi += 2;
        const int32_t left = raster_span_count.get() - 1;
        raster_span_count.set(left);
        if (left == 0) {
            lifted_return(f);
            return;
        }
    }
    while (raster_span_count.get() >= 8) {
        for (int p = 0; p < 4; ++p) {
            pair(g);
            g.edi += 4;
        }
        raster_span_count.set(raster_span_count.get() - 8);
    }
    const uint32_t r = static_cast<uint32_t>(raster_span_count.get());
    if (r != 0) {
        raster_span_count.set(static_cast<int32_t>(r >> 1));
        for (uint32_t k = r >> 1; k != 0; --k) {
            pair(g);
            g.edi += 4;
            raster_span_count.set(static_cast<int32_t>(k - 1));
        }
        if ((r & 1u) != 0) final_pixel(g);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x495430, sub_00495430);
