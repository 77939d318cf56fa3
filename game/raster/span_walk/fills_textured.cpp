// The skip, the two fills and the affinely textured span: 16-bit pixels,
// one lone pixel to reach a 4-byte boundary, then pairs.
#include "game/raster/span_walk/span_walk.h"

namespace {

// The colour word of colour-table entry `index` (its upper half).
uint16_t colour_of(uint32_t table, uint32_t index) { return read_u16(table + 4 * index + 2); }

// The textured walker's registers in locals (guest stores never reach the
// context). With Kept, the du and dv fractions and both texel steps are
// read once: the span's own stores can only change them when its row
// overlaps them, which the caller rules out first.
template <bool Kept>
struct TexturedWalk {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint32_t du = 0, dv = 0, step_ahead = 0, step_back = 0;

    explicit TexturedWalk(const GuestContext& g)
        : eax(g.eax), ebx(g.ebx), ecx(g.ecx), edx(g.edx), esi(g.esi), edi(g.edi), ebp(g.ebp) {
        if (Kept) {
            du = raster_du_fraction.get();
            dv = raster_dv_fraction.get();
            step_ahead = read_u32(RASTER_TEXEL_STEPS);
            step_back = read_u32(RASTER_TEXEL_STEPS - 4);
        }
    }
    void store(GuestContext& g) const {
        g.eax = eax, g.ebx = ebx, g.ecx = ecx, g.edx = edx, g.esi = esi, g.edi = edi;
    }

    // One advance: the u fraction in cx with its 16-bit carry, the texel
    // step chosen by last advance's v carry (edx = 0 or -1), the v fraction
    // one pixel ahead in ecx's upper half; then the next texel.
    void advance() {
        const uint32_t cx = (ecx & 0xFFFFu) + (Kept ? du : raster_du_fraction.get());
        ecx = (ecx & 0xFFFF0000u) | (cx & 0xFFFFu);
        const uint32_t step = Kept ? (edx != 0 ? step_back : step_ahead) : read_u32(RASTER_TEXEL_STEPS + 4 * edx);
        esi += step + (cx >> 16);
        const uint32_t before = ecx;
        ecx += Kept ? dv : raster_dv_fraction.get();
        edx = 0u - (ecx < before ? 1u : 0u);
        ebx = (ebx & 0xFFFFFF00u) | read_u8(esi);
    }
    // A lone pixel: the current texel's colour, then the advance.
    void pixel() {
        eax = (eax & 0xFFFF0000u) | colour_of(ebp, ebx);
        write_u16(edi, static_cast<uint16_t>(eax));
        advance();
        edi += 2;
    }
    // A pair: the left pixel from its entry's upper half, the right pixel's
    // whole entry ORed over it (a lower half that is not 0 reaches the left pixel).
    void pair() {
        eax = colour_of(ebp, ebx);
        advance();
        eax |= read_u32(ebp + 4 * ebx);
        write_u32(edi, eax);
        advance();
        edi += 4;
    }
};

// The span's pixels from the first texel on, raster_span_count pixels.
template <bool Kept>
void textured_pixels(GuestContext& g) {
    TexturedWalk<Kept> w(g);
    if (w.edi & 2u) {
        w.pixel();
        raster_span_count.set(raster_span_count.get() - 1);
        if (raster_span_count.get() == 0) return w.store(g);
    }
    for (;;) {
        const int32_t before_group = raster_span_count.get();
        raster_span_count.set(static_cast<int32_t>(static_cast<uint32_t>(before_group) - 8));
        if (before_group < 8) break;
        for (int pair = 0; pair < 4; ++pair) w.pair();
    }
    raster_span_count.set(static_cast<int32_t>(static_cast<uint32_t>(raster_span_count.get()) + 8));
    const uint32_t rest = static_cast<uint32_t>(raster_span_count.get());
    if (rest == 0) return w.store(g);
    const bool odd = (rest & 1u) != 0;
    raster_span_count.set(static_cast<int32_t>(rest >> 1));
    if (raster_span_count.get() != 0) {
        do {
            w.pair();
            raster_span_count.set(raster_span_count.get() - 1);
        } while (raster_span_count.get() != 0);
        if (!odd) return w.store(g);
    }
    w.eax = (w.eax & 0xFFFF0000u) | colour_of(w.ebp, w.ebx);
    write_u16(w.edi, static_cast<uint16_t>(w.eax));
    w.edi += 2;
    w.store(g);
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

    // The row's stores (2 bytes a pixel from edi) can reach the fractions
    // and steps only when they overlap them.
    const uint64_t row_end = uint64_t{g.edi} + 2 * uint64_t{static_cast<uint32_t>(raster_span_count.get())};
    const bool kept = row_end <= 0x100000000u && (row_end <= raster_du_fraction.va || g.edi >= RASTER_TEXEL_STEPS + 4);
    if (kept)
        textured_pixels<true>(g);
    else
        textured_pixels<false>(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x48A690, sub_0048A690);
