// The affine start the affine members perform inline: texel address,
// fractions and stepping words from the start column and the record. Each
// variant leaves exactly the registers and words its member uses.
#pragma once

#include "game/raster/spans_mixed/spans_mixed.h"

enum class AffineVariant {
    Texels16, // 16-bit texels: an index in 2-byte units, both texel bytes read in the pre-step
    Depth,    // no count store, no pre-step (the depth set-up stores the count)
    Gouraud,  // the shade advanced with U and V, the bank from it in bh; no pre-step
    Level,    // a texture level's offset, row shift and row step; with the pre-step
    Bytes8,   // the fractions in the step words' upper halves, u in ebx, v pre-stepped
};

// Entry registers as the walk passes them (ebx x, ecx n, ebp record).
void affine_span_start(GuestContext& g, AffineVariant variant);

// One step of the textured walk: v add (edx the carry mask), u add on cx,
// address step.
inline void affine_step(GuestContext& g) {
    const uint32_t before = g.ecx;
    g.ecx += raster_dv_fraction.get();
    g.edx = 0u - (g.ecx < before ? 1u : 0u);
    const uint32_t cx = (g.ecx & 0xFFFFu) + raster_du_fraction.get();
    g.ecx = (g.ecx & 0xFFFF0000u) | (cx & 0xFFFFu);
    g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.edx) + (cx >> 16);
}
