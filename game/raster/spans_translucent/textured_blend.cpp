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
