// The skip, the two fills and the affinely textured span: 16-bit pixels,
// one lone pixel to reach a 4-byte boundary, then pairs.
#include "game/raster/span_walk/span_walk.h"

namespace {

// The colour word of colour-table entry `index` (its upper half).
uint16_t colour_of(uint32_t table, uint32_t index) { return read_u16(table + 4 * index + 2); }

// One advance of the textured walker: the u fraction in cx with its 16-bit
// carry, the texel step chosen by last advance's v carry (edx = 0 or -1),
// the v fraction one pixel ahead in ecx's upper half; then the next texel.
void textured_advance(GuestContext& g) {
    const uint32_t cx = (g.ecx & 0xFFFFu) + raster_du_fraction.get();
    const uint32_t carry_u = cx >> 16;
    g.ecx = (g.ecx & 0xFFFF0000u) | (cx & 0xFFFFu);
    g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.edx) + carry_u;
    const uint32_t before = g.ecx;
    g.ecx += raster_dv_fraction.get();
    g.edx = 0u - (g.ecx < before ? 1u : 0u);
    g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
}

// A lone pixel of the textured span: the current texel's colour, then the advance.
void textured_pixel(GuestContext& g) {
    g.eax = (g.eax & 0xFFFF0000u) | colour_of(g.ebp, g.ebx);
    write_u16(g.edi, static_cast<uint16_t>(g.eax));
    textured_advance(g);
    g.edi += 2;
}

// A pair: the left pixel from its entry's upper half, the right pixel's
// whole entry ORed over it (a lower half that is not 0 reaches the left pixel).
void textured_pair(GuestContext& g) {
    g.eax = colour_of(g.ebp, g.ebx);
    textured_advance(g);
    g.eax |= read_u32(g.ebp + 4 * g.ebx);
    write_u32(g.edi, g.eax);
    textured_advance(g);
    g.edi += 4;
}

}  // namespace

// 0x48A640 raster_span_skip: draws nothing, through raster_skip_pixels.
void sub_0048A640() {
    LiftedFrame f = lifted_enter(0x48A640);
    tail_jump(f, 0x48A646);
}
LIFTED_FUNCTION(0x48A640, sub_0048A640);

// 0x48A646 raster_skip_pixels: edi past ecx pixels.
void sub_0048A646() {
    LiftedFrame f = lifted_enter(0x48A646);
    GuestContext& g = guest();
    g.edi += 2 * g.ecx;
    lifted_return(f);
}
LIFTED_FUNCTION(0x48A646, sub_0048A646);

// 0x48A64A raster_clear_buffer: the span in the surface's flat colour, the
// runs as rep stosd (both halves of eax equal, as the GPU path's fill wants).
// Mended: a count below 1 draws nothing (at 2 mod 4 the halved count would
// wrap to 2^32 - 1 dwords).
void sub_0048A64A() {
    LiftedFrame f = lifted_enter(0x48A64A);
    GuestContext& g = guest();
    g.eax = read_u32(g.ebp + SURFACE_FLAT_COLOUR);
    g.ebx = g.eax & 0xFFFFu;
    g.eax = (g.eax << 16) | g.ebx;
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    const bool unaligned = (g.edi & 2u) != 0;
    const bool odd = (g.ecx & 1u) != 0;
    g.ecx >>= 1;
    if (!unaligned) {
        rep_stos(f, odd ? 0x48A669 : 0x48A666, 4);
        if (odd) {
            write_u16(g.edi, static_cast<uint16_t>(g.eax));
            g.edi += 2;
        }
    } else {
        write_u16(g.edi, static_cast<uint16_t>(g.eax));
        g.edi += 2;
        if (odd) {
            if (g.ecx != 0) rep_stos(f, 0x48A67E, 4);
        } else {
            g.ecx -= 1;
            rep_stos(f, 0x48A677, 4);
            write_u16(g.edi, static_cast<uint16_t>(g.eax));
            g.edi += 2;
        }
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x48A64A, sub_0048A64A);

// 0x48A681 raster_span_fixed_colour: the span as 0x0101 (rep stosw) when ecx > 0.
void sub_0048A681() {
    LiftedFrame f = lifted_enter(0x48A681);
    GuestContext& g = guest();
    g.eax = 0x101;
    if (static_cast<int32_t>(g.ecx) > 0) rep_stos(f, 0x48A68B, 2);
    lifted_return(f);
}
LIFTED_FUNCTION(0x48A681, sub_0048A681);

// 0x48A690 raster_span_textured: 8-bit texels through one palette row of the
// colour table below the page, u and v in 16.16 from the reference column.
// Leaves the stepping state of the last pixel in the registers. Mended: a
// count below 1 draws nothing (at 2 mod 4 the count would run on for 2^31
// pairs).
void sub_0048A690() {
    LiftedFrame f = lifted_enter(0x48A690);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.ebp + SURFACE_PALETTE_ROW);
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    raster_colour_index.as<uint8_t>(1).set(static_cast<uint8_t>(g.eax));
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(read_u32(g.ebp + SURFACE_REFERENCE_COLUMN)) >> 12);
    g.ebx = f.sub(g.ebx, g.eax);
    if (f.cond(COND_G)) {
        g.eax = read_u32(g.ebp + SURFACE_DU);
        g.edx = g.ebx;
        g.ebx = read_u32(g.ebp + SURFACE_DV);
        g.ecx = g.edx;
        g.edx *= g.eax;
        g.ecx *= g.ebx;
        g.edx += read_u32(g.ebp + SURFACE_U);
        g.ecx += read_u32(g.ebp + SURFACE_V);
    } else {
        g.eax = read_u32(g.ebp + SURFACE_DU);
        g.ebx = read_u32(g.ebp + SURFACE_DV);
        g.edx = read_u32(g.ebp + SURFACE_U);
        g.ecx = read_u32(g.ebp + SURFACE_V);
    }
    raster_du_fraction.set(static_cast<uint16_t>(g.eax));
    g.esi = g.ebx << 16;
    g.ebp = read_u32(g.ebp + SURFACE_TEXTURE_PAGE);
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(g.eax) >> 16);
    g.ebx = static_cast<uint32_t>(static_cast<int32_t>(g.ebx & 0xFFFF0000u) >> 8);
    raster_dv_fraction.set(g.esi);
    g.ebx += g.eax;
    write_u32(RASTER_TEXEL_STEPS, g.ebx);
    g.ebx += 256;
    write_u32(RASTER_TEXEL_STEPS - 4, g.ebx);
    g.esi = static_cast<uint32_t>(static_cast<int32_t>(g.ecx & 0xFFFF0000u) >> 8);
    g.ecx = (g.ecx << 16) | (g.edx & 0xFFFFu);
    g.edx = static_cast<uint32_t>(static_cast<int32_t>(g.edx) >> 16);
    g.esi += g.ebp + g.edx;
    g.ebp -= COLOUR_TABLE_BELOW_PAGE;
    g.ebx = raster_colour_index.get();
    const uint32_t before = g.ecx;
    g.ecx += raster_dv_fraction.get();
    g.edx = 0u - (g.ecx < before ? 1u : 0u);
    g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);

    if (g.edi & 2u) {
        textured_pixel(g);
        raster_span_count.set(raster_span_count.get() - 1);
        if (raster_span_count.get() == 0) {
            lifted_return(f);
            return;
        }
    }
    for (;;) {
        const int32_t before_group = raster_span_count.get();
        raster_span_count.set(static_cast<int32_t>(static_cast<uint32_t>(before_group) - 8));
        if (before_group < 8) break;
        for (int pair = 0; pair < 4; ++pair) textured_pair(g);
    }
    raster_span_count.set(static_cast<int32_t>(static_cast<uint32_t>(raster_span_count.get()) + 8));
    const uint32_t rest = static_cast<uint32_t>(raster_span_count.get());
    if (rest == 0) {
        lifted_return(f);
        return;
    }
    const bool odd = (rest & 1u) != 0;
    raster_span_count.set(static_cast<int32_t>(rest >> 1));
    if (raster_span_count.get() != 0) {
        do {
            textured_pair(g);
            raster_span_count.set(raster_span_count.get() - 1);
        } while (raster_span_count.get() != 0);
        if (!odd) {
            lifted_return(f);
            return;
        }
    }
    g.eax = (g.eax & 0xFFFF0000u) | colour_of(g.ebp, g.ebx);
    write_u16(g.edi, static_cast<uint16_t>(g.eax));
    g.edi += 2;
    lifted_return(f);
}
LIFTED_FUNCTION(0x48A690, sub_0048A690);
