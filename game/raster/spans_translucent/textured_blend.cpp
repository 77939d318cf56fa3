// The translucent affine textured span: u and v in 16.16 from the record's
// column, a lone pixel to reach a 4-byte boundary, groups of eight, pairs,
// and a last lone pixel; each pixel averaged 50% with the row.
#include "game/raster/spans_translucent/spans_translucent.h"
#include "game/raster/spans_translucent/translucent_blend.h"

namespace {

void fetch_texel(GuestContext& g) { g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi); }

// Where a pair fetches the texel two pixels on: inside a group at the next
// pair's start, after the group's fourth pair, before a remainder pair's write.
enum PairFetch { FETCH_NEXT_PAIR, FETCH_AFTER_WRITE, FETCH_BEFORE_WRITE };

// Pixels k and k + 1 as one dword at edi + o; `pending` says whether texel k
// is still to be fetched (the previous pair left it to this one).
void blend_pixel_pair(LiftedFrame& f, GuestContext& g, uint32_t o, bool pending, PairFetch fetch) {
    uint32_t cu = step_u_fraction(f, g);
    if (pending) fetch_texel(g);
    g.eax = 0;  // mov: the carry stays for the adc
    step_texel_address(f, g, cu);
    step_v_fraction(f, g);
    cu = step_u_fraction(f, g);
    g.eax = (g.eax & 0xFFFF0000u) | colour_word(g.ebp, g.ebx);
    fetch_texel(g);
    step_texel_address(f, g, cu);
    g.edx = read_u32(g.edi + o);
    g.eax = f.logic(g.eax | colour_entry(g.ebp, g.ebx));
    g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
    g.edx = f.logic(g.edx & TRANSLUCENT_MASK);
    g.eax = blend_pair(f, g.eax, g.edx);
    step_v_fraction(f, g);
    if (fetch == FETCH_BEFORE_WRITE) fetch_texel(g);
    write_u32(g.edi + o, g.eax);
    if (fetch == FETCH_AFTER_WRITE) fetch_texel(g);
}


// The span's pixels on host copies of the walker's registers (guest stores
// never reach the context). The fractions, both texel steps and the count
// are kept in locals: the caller has shown that the row's stores miss them.
// Every pixel and count store stays, in the guest's order with the texel and
// colour reads; only the flags a later step reads are worked out (the u
// carry for the adc, the v carry for sbb and the decrements), and the frame
// records what each return hands back.
struct BlendWalk {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    const uint32_t ebp;
    const uint32_t du, dv, step_ahead, step_back;
    uint32_t cv = 0;  // the last v carry (sbb edx, edx)

    explicit BlendWalk(const GuestContext& g)
        : eax(g.eax), ebx(g.ebx), ecx(g.ecx), edx(g.edx), esi(g.esi), edi(g.edi), ebp(g.ebp),
          du(raster_du_fraction.get()), dv(raster_dv_fraction.get()), step_ahead(read_u32(RASTER_TEXEL_STEPS)),
          step_back(read_u32(RASTER_TEXEL_STEPS - 4)) {}
    void store(GuestContext& g) const { g.eax = eax, g.ebx = ebx, g.ecx = ecx, g.edx = edx, g.esi = esi, g.edi = edi; }

    void fetch() { ebx = (ebx & 0xFFFFFF00u) | read_u8(esi); }
    uint32_t step_u() {
        const uint32_t cx = (ecx & 0xFFFFu) + du;
        ecx = (ecx & 0xFFFF0000u) | (cx & 0xFFFFu);
        return cx >> 16;
    }
    void step_texel(uint32_t cu) { esi += (edx != 0 ? step_back : step_ahead) + cu; }
    void step_v() {
        const uint32_t before = ecx;
        ecx += dv;
        cv = ecx < before ? 1u : 0u;
        edx = 0u - cv;
    }
    void pair(uint32_t o, bool pending, PairFetch where) {
        uint32_t cu = step_u();
        if (pending) fetch();
        eax = 0;
        step_texel(cu);
        step_v();
        cu = step_u();
        eax = colour_word(ebp, ebx);
        fetch();
        step_texel(cu);
        edx = read_u32(edi + o) & TRANSLUCENT_MASK;
        eax = (eax | colour_entry(ebp, ebx)) & TRANSLUCENT_MASK;
        eax = static_cast<uint32_t>((uint64_t{eax} + edx) >> 1);
        step_v();
        if (where == FETCH_BEFORE_WRITE) fetch();
        write_u32(edi + o, eax);
        if (where == FETCH_AFTER_WRITE) fetch();
    }
    // A lone pixel's 16-bit blend (add ax, dx; rcr ax, 1): answers the carry.
    uint32_t single() {
        const uint32_t c = eax & 0xFFFFu, d = edx & 0xFFFFu, sum = c + d;
        eax = (eax & 0xFFFF0000u) | ((sum >> 1) & 0xFFFFu);
        return sum & 1u;
    }
};

// sbb edx, edx's flags (the v carry), then the decrement of the count.
void record_decrement(LiftedFrame& f, uint32_t cv, uint32_t count) {
    f.word(sbb_flags(0u - cv, 0u - cv, cv), cv);
    f.dec(count);
}

// The pixels from the alignment test on, raster_span_count of them (at least 1).
void blend_pixels_kept(LiftedFrame& f, GuestContext& g) {
    BlendWalk w(g);
    int32_t count = raster_span_count.get();
    if (w.edi & 2u) {
        const uint32_t cu = w.step_u();
        w.eax = (w.eax & 0xFFFF0000u) | colour_word(w.ebp, w.ebx);
        w.step_texel(cu);
        w.edx = (w.edx & 0xFFFF0000u) | read_u16(w.edi);
        w.eax &= TRANSLUCENT_MASK;
        w.edx &= TRANSLUCENT_MASK;
        w.single();
        w.step_v();
        w.fetch();
        write_u16(w.edi, static_cast<uint16_t>(w.eax));
        w.edi += 2;
        const uint32_t before = static_cast<uint32_t>(count);
        raster_span_count.set(count = static_cast<int32_t>(before - 1));
        if (count == 0) {
            record_decrement(f, w.cv, before);
            return w.store(g);  // return 1
        }
    }
    for (;;) {
        const int32_t before = count;
        raster_span_count.set(count = static_cast<int32_t>(static_cast<uint32_t>(before) - 8));
        if (before < 8) {
            f.sub(static_cast<uint32_t>(before), 8);
            f.flags_carry = f.carry();
            break;
        }
        w.pair(0, false, FETCH_NEXT_PAIR);
        w.pair(4, true, FETCH_NEXT_PAIR);
        w.pair(8, true, FETCH_NEXT_PAIR);
        w.pair(12, true, FETCH_AFTER_WRITE);
        w.edi += 16;
    }
    const uint32_t rest = f.add(static_cast<uint32_t>(count), 8);
    raster_span_count.set(static_cast<int32_t>(rest));
    if (rest == 0) return w.store(g);  // return 2
    const uint32_t pairs = rest >> 1;
    raster_span_count.set(static_cast<int32_t>(pairs));
    const bool odd = (rest & 1u) != 0;
    if (pairs != 0) {
        uint32_t left = pairs;
        do {
            w.pair(0, false, FETCH_BEFORE_WRITE);
            w.edi += 4;
            raster_span_count.set(static_cast<int32_t>(left - 1));
        } while (--left != 0);
        record_decrement(f, w.cv, 1);
        if (!odd) return w.store(g);  // return 3
    }
    // The span's last pixel: no step, no further texel.
    w.edx = ((w.edx & 0xFFFF0000u) | read_u16(w.edi)) & TRANSLUCENT_MASK;
    w.eax = ((w.eax & 0xFFFF0000u) | colour_word(w.ebp, w.ebx)) & TRANSLUCENT_MASK;
    f.flags_carry = w.single();
    write_u16(w.edi, static_cast<uint16_t>(w.eax));
    w.edi = f.add(w.edi, 2);
    w.store(g);  // return 4
}

}  // namespace

// 0x48DDA0 raster_span_textured_blend. Mended: a count below 1 draws nothing
// (at 2 mod 4 the guest wrote a pixel of no span, then ran 2^31 pairs).
void sub_0048DDA0() {
    LiftedFrame f = lifted_enter(0x48DDA0);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.ebp + SURFACE_PALETTE_ROW);
    raster_colour_index.as<uint8_t>(1).set(static_cast<uint8_t>(g.eax));
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(read_u32(g.ebp + SURFACE_REFERENCE_COLUMN)) >> 12);
    const uint32_t s = f.sub(g.ebx, g.eax);
    g.ebx = s;
    const uint32_t du = read_u32(g.ebp + SURFACE_DU), dv = read_u32(g.ebp + SURFACE_DV);
    uint32_t u0 = read_u32(g.ebp + SURFACE_U), v0 = read_u32(g.ebp + SURFACE_V);
    if (f.cond(COND_G)) {  // only a start right of the record's column moves
        u0 += s * du;
        v0 += s * dv;
    }
    raster_du_fraction.set(static_cast<uint16_t>(du));
    raster_dv_fraction.set(dv << 16);
    const uint32_t step =
        static_cast<uint32_t>(static_cast<int32_t>(dv & 0xFFFF0000u) >> 8) + static_cast<uint32_t>(static_cast<int32_t>(du) >> 16);
    write_u32(RASTER_TEXEL_STEPS, step);
    write_u32(RASTER_TEXEL_STEPS - 4, step + 256);
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(du) >> 16);
    const uint32_t page = read_u32(g.ebp + SURFACE_TEXTURE_PAGE);
    g.esi = static_cast<uint32_t>(static_cast<int32_t>(v0 & 0xFFFF0000u) >> 8) + page +
            static_cast<uint32_t>(static_cast<int32_t>(u0) >> 16);
    g.ecx = (v0 << 16) | (u0 & 0xFFFFu);
    g.ebp = page - COLOUR_TABLE_BELOW_PAGE;
    g.ebx = raster_colour_index.get();
    step_v_fraction(f, g);
    fetch_texel(g);

    // The row's stores (2 bytes a pixel from edi) reach the count, the
    // fractions and the steps only where they overlap them.
    const uint64_t row_end = uint64_t{g.edi} + 2 * uint64_t{static_cast<uint32_t>(raster_span_count.get())};
    if (row_end <= 0x100000000u && (row_end <= raster_span_count.va || g.edi >= RASTER_TEXEL_STEPS + 4)) {
        blend_pixels_kept(f, g);
        lifted_return(f);
        return;
    }
    if (g.edi & 2u) {  // the lone pixel that makes every pair aligned
        const uint32_t cu = step_u_fraction(f, g);
        g.eax = (g.eax & 0xFFFF0000u) | colour_word(g.ebp, g.ebx);
        step_texel_address(f, g, cu);
        g.edx = (g.edx & 0xFFFF0000u) | read_u16(g.edi);
        g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
        g.edx = f.logic(g.edx & TRANSLUCENT_MASK);
        g.eax = blend_single(f, g.eax, g.edx);
        step_v_fraction(f, g);
        fetch_texel(g);
        write_u16(g.edi, static_cast<uint16_t>(g.eax));
        g.edi += 2;  // keeps the v carry for the decrement
        raster_span_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(raster_span_count.get()))));
        if (f.cond(COND_E)) {
            lifted_return(f);  // return 1
            return;
        }
    }
    for (;;) {
        const uint32_t before = static_cast<uint32_t>(raster_span_count.get());
        raster_span_count.set(static_cast<int32_t>(f.sub(before, 8)));
        f.flags_carry = f.carry();  // the add below hands it back
        if (f.cond(COND_L)) break;
        blend_pixel_pair(f, g, 0, false, FETCH_NEXT_PAIR);
        blend_pixel_pair(f, g, 4, true, FETCH_NEXT_PAIR);
        blend_pixel_pair(f, g, 8, true, FETCH_NEXT_PAIR);
        blend_pixel_pair(f, g, 12, true, FETCH_AFTER_WRITE);
        g.edi = f.add(g.edi, 16);
    }
    const uint32_t rest = f.add(static_cast<uint32_t>(raster_span_count.get()), 8);
    raster_span_count.set(static_cast<int32_t>(rest));
    if (f.cond(COND_E)) {
        lifted_return(f);  // return 2
        return;
    }
    const uint32_t pairs = rest >> 1;
    raster_span_count.set(static_cast<int32_t>(pairs));
    f.word(make_eflags(pairs, rest & 1u, 0, 0), rest & 1u);
    const bool odd = f.cond(COND_B);
    if (!f.cond(COND_E)) {
        do {
            blend_pixel_pair(f, g, 0, false, FETCH_BEFORE_WRITE);
            g.edi += 4;  // keeps the v carry for the decrement
            raster_span_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(raster_span_count.get()))));
        } while (!f.cond(COND_E));
        if (!odd) {
            lifted_return(f);  // return 3
            return;
        }
    }
    // The span's last pixel: no step, no further texel.
    g.edx = (g.edx & 0xFFFF0000u) | read_u16(g.edi);
    g.eax = (g.eax & 0xFFFF0000u) | colour_word(g.ebp, g.ebx);
    g.edx = f.logic(g.edx & TRANSLUCENT_MASK);
    g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
    g.eax = blend_single(f, g.eax, g.edx);
    write_u16(g.edi, static_cast<uint16_t>(g.eax));
    g.edi = f.add(g.edi, 2);
    lifted_return(f);  // return 4
}
LIFTED_FUNCTION(0x48DDA0, sub_0048DDA0);
