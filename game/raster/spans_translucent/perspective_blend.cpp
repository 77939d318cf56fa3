// The translucent perspective textured span: one x87 division per 16
// pixels, u and v stepped linearly in 16.16 between the divided points, each
// block's texels gathered first and blended two pixels per dword; a path for
// an even and one for an odd first pixel, and short paths for 1, 2 and
// 3..16 pixels.
#include <utility>

#include "game/raster/spans_perspective/perspective_frame.h"
#include "game/raster/spans_perspective/span_stores.h"
#include "game/raster/spans_translucent/spans_translucent.h"
#include "game/raster/spans_translucent/translucent_blend.h"

namespace {

using namespace perspective;

void fxch(int i) { std::swap(fpu_st(0), fpu_st(i)); }

uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }

// One step of the 8-bit walker: the fraction bytes' carries pick the step.
// add cl/ch, byte: the carry of an 8-bit addition from the bytes at the top.
uint32_t add_fraction(LiftedFrame& f, uint32_t& reg, int shift, uint32_t fraction_va) {
    const uint32_t a = (reg >> shift) & 0xFFu, b = read_u8(fraction_va);
    f.add(a << 24, b << 24);
    reg = (reg & ~(0xFFu << shift)) | (((a + b) & 0xFFu) << shift);
    return f.carry();
}

// sbb edx, edx after the v carry.
void carry_mask(LiftedFrame& f, GuestContext& g, uint32_t cv) {
    f.word(sbb_flags(g.edx, g.edx, cv), cv);
    g.edx = 0u - cv;
}

// --- set-up and first block --------------------------------------------

// Entry and loading, the same on both paths: W, U, V, dU, dV above B.
// Answers whether more than 16 pixels follow (the first block). The guest
// extrapolates from the reference column in 1/16 pixel and only to its
// right, with no prestep scale, so this span keeps its own set-up in place
// of the frame's; it leaves the frame's stack.
bool load_span(LiftedFrame& f, GuestContext& g) {
    const uint32_t r = g.ebp;
    g.eax = sar(read_u32(r + SURFACE_REFERENCE_COLUMN), 12);
    f.test(g.edi, 2);
    g.ebx = f.sub(g.ebx, g.eax);
    if (f.cond(COND_G)) {
        raster_prestep_distance.set(static_cast<int32_t>(g.ebx));
        g.edx = read_u32(r + SURFACE_DW16);
        fpu_load(read_f32(r + SURFACE_DW));
        fpu_load(read_f32(r + SURFACE_DV));
        fpu_load(read_f32(r + SURFACE_DU));
        fpu_load(static_cast<double>(raster_prestep_distance.get()));
        fpu_st(3) = fpu_st(3) * fpu_st(0);
        fpu_st(2) = fpu_st(2) * fpu_st(0);
        fpu_st(1) = fpu_st(1) * fpu_st(0);
        fpu_unload();
        fpu_load(read_f32(r + SURFACE_DV16));
        fxch(3);
        fpu_load(read_f32(r + SURFACE_DU16));
        fxch(3);
        fpu_st(0) = fpu_st(0) + read_f32(r + SURFACE_V);
        fxch(2);
        fpu_st(0) = fpu_st(0) + read_f32(r + SURFACE_U);
        fxch(1);
        fpu_st(0) = fpu_st(0) + read_f32(r + SURFACE_W);
        raster_w_step.as<uint32_t>().set(g.edx);
        g.ecx = f.sub(g.ecx, 16);
        g.eax = (g.eax & 0xFFFFFF00u) | read_u8(r + SURFACE_PALETTE_ROW);
        raster_span_count.set(static_cast<int32_t>(g.ecx));
        raster_colour_index.as<uint8_t>(1).set(static_cast<uint8_t>(g.eax));
    } else {  // on or left of the origin column: the record's values as they are
        fpu_load(read_f32(r + SURFACE_DV16));
        fpu_load(read_f32(r + SURFACE_DU16));
        fpu_load(read_f32(r + SURFACE_V));
        fpu_load(read_f32(r + SURFACE_U));
        fpu_load(read_f32(r + SURFACE_W));
        g.ecx = f.sub(g.ecx, 16);
        g.eax = (g.eax & 0xFFFFFF00u) | read_u8(r + SURFACE_PALETTE_ROW);
        g.edx = read_u32(r + SURFACE_DW16);
        raster_colour_index.as<uint8_t>(1).set(static_cast<uint8_t>(g.eax));
        raster_span_count.set(static_cast<int32_t>(g.ecx));
        raster_w_step.as<uint32_t>().set(g.edx);
    }
    return f.cond(COND_G);
}

// The first block: u and v at the first pixel and 16 pixels on. Answers
// whether the full-block loop follows (more than 16 pixels after the block).
bool first_block(LiftedFrame& f, GuestContext& g) {
    first_boundaries();
    g.ebp = read_u32(g.ebp + SURFACE_TEXTURE_PAGE);
    g.esi = static_cast<uint32_t>(raster_span_count.get());
    g.ecx = low_of(raster_block_start_u);
    g.edx = low_of(raster_block_start_v);
    g.ebp = f.sub(g.ebp, COLOUR_TABLE_BELOW_PAGE);
    g.esi = f.sub(g.esi, 16);
    raster_span_count.set(static_cast<int32_t>(g.esi));
    return f.cond(COND_G);
}

// --- the block body ------------------------------------------------------

// The block's steps from its start (ecx, edx) to its end, and its 16 texels
// gathered into the buffer; on the odd path texel 15 is left in bl for the
// pixel phase to store.
void gather_block(GuestContext& g, bool odd) {
    const uint32_t du = sar(low_of(raster_block_end_u) - g.ecx, 4);
    const uint32_t dv = sar(low_of(raster_block_end_v) - g.edx, 4);
    Walker w = walker_start(g.ebp + COLOUR_TABLE_BELOW_PAGE, g.ecx, g.edx, du, dv);
    uint8_t texel = read_u8(w.q);
    write_u8(RASTER_BLOCK_TEXELS, texel);
    for (uint32_t i = 1; i < 16; ++i) {
        walker_advance(w);
        texel = read_u8(w.q);
        if (i < 15 || !odd) write_u8(RASTER_BLOCK_TEXELS + i, texel);
    }
    g.esi = w.q;
    if (odd) g.ebx = (g.ebx & 0xFFFFFF00u) | texel;
}

uint32_t block_texel(uint32_t i) { return read_u8(RASTER_BLOCK_TEXELS + i); }
uint32_t with_texel(uint32_t base, uint32_t t) { return (base & 0xFFFFFF00u) | t; }

// The pair blend at `at` of two colour entries (the lower pixel's first).
uint32_t pair_at(LiftedFrame& f, uint32_t at, uint32_t lower_entry, uint32_t upper_entry) {
    uint32_t c = f.logic((lower_entry >> 16) | upper_entry);
    const uint32_t d = f.logic(read_u32(at) & TRANSLUCENT_MASK);
    c = f.logic(c & TRANSLUCENT_MASK);
    return blend_pair(f, c, d);
}

// The reload at a block's end: u and v of the next block's start, the count.
void reload_block_end(GuestContext& g, bool u, bool rest) {
    if (u) g.ecx = low_of(raster_block_end_u);
    if (rest) {
        g.esi = static_cast<uint32_t>(raster_span_count.get());
        g.edx = low_of(raster_block_end_v);
    }
}

// The block's 16 pixels: eight pairs from an even first pixel; from an odd
// one a lone pixel, seven pairs and a lone pixel. Leaves ecx, edx and esi
// reloaded for the next block.
void blend_block(LiftedFrame& f, GuestContext& g, bool odd) {
    const uint32_t base = raster_colour_index.get();
    g.ecx = base;
    g.edx = raster_colour_index.get();
    const uint32_t table = g.ebp;
    if (!odd) {
        uint32_t upper = colour_entry(table, with_texel(base, block_texel(1)));
        for (uint32_t k = 0; k < 8; ++k) {
            const uint32_t lower = colour_entry(table, with_texel(base, block_texel(2 * k)));
            const uint32_t value = pair_at(f, g.edi + 4 * k, lower, upper);
            g.ebx = upper;
            if (k < 7)
                upper = colour_entry(table, with_texel(base, block_texel(2 * k + 3)));
            else
                reload_block_end(g, true, true);
            write_u32(g.edi + 4 * k, value);
            g.eax = value;
        }
        return;
    }
    const uint32_t texel15 = g.ebx & 0xFFu;
    uint32_t d = f.logic(read_u16(g.edi) & 0xF7DFu);
    write_u8(RASTER_BLOCK_TEXELS + 15, static_cast<uint8_t>(texel15));
    uint32_t c = f.logic(colour_word(table, with_texel(base, block_texel(0))) & 0xF7DFu);
    write_u16(g.edi, static_cast<uint16_t>(blend_single(f, c, d)));
    uint32_t d15 = 0;
    for (uint32_t j = 1; j < 8; ++j) {
        const uint32_t at = g.edi + 4 * j - 2;
        const uint32_t lower = colour_entry(table, with_texel(base, block_texel(2 * j - 1)));
        const uint32_t upper = colour_entry(table, with_texel(base, block_texel(2 * j)));
        const uint32_t value = pair_at(f, at, lower, upper);
        g.ebx = upper;
        if (j == 7) d15 = read_u16(g.edi + 30);
        write_u32(at, value);
        g.eax = value;
    }
    reload_block_end(g, true, false);
    g.ebx = (g.ebx & 0xFFFF0000u) | colour_word(table, with_texel(base, texel15));
    g.ebx = f.logic(g.ebx & TRANSLUCENT_MASK);
    d = f.logic(d15 & TRANSLUCENT_MASK);
    reload_block_end(g, false, true);
    g.ebx = blend_single(f, g.ebx, d);
    write_u16(g.edi + 30, static_cast<uint16_t>(g.ebx));
}

// One pass of the full-block loop: divides for the end of the block after
// this one, draws this one. Answers whether the loop goes on.
bool full_block(LiftedFrame& f, GuestContext& g, bool odd) {
    advance();
    push_divide();
    gather_block(g, odd);
    blend_block(f, g, odd);
    store_boundary(raster_block_end_u, raster_block_end_v);
    write_u32(raster_block_start_u.va, g.ecx);
    g.edi = f.add(g.edi, 32);
    write_u32(raster_block_start_v.va, g.edx);
    g.esi = f.sub(g.esi, 16);
    raster_span_count.set(static_cast<int32_t>(g.esi));
    return f.cond(COND_G);
}

// The last full block, and the steps of the R = 1..16 pixels after it.
void last_block(LiftedFrame& f, GuestContext& g, bool odd) {
    const uint32_t count = g.esi;  // R - 16
    last_run_end_point(count);
    gather_block(g, odd);
    blend_block(f, g, odd);
    last_run_steps(count);
    g.edi = f.add(g.edi, 32);
    g.esi = f.add(g.esi, 16);
    raster_span_count.set(static_cast<int32_t>(g.esi));
}

// --- the remainder writer and the exits ---------------------------------

// The last lone pixel of a run, from the texel in bl.
void last_pixel(LiftedFrame& f, GuestContext& g) {
    g.eax = (g.eax & 0xFFFF0000u) | colour_word(g.ebp, g.ebx);
    g.edx = (g.edx & 0xFFFF0000u) | read_u16(g.edi);
    g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
    g.edx = f.logic(g.edx & TRANSLUCENT_MASK);
    g.eax = blend_single(f, g.eax, g.edx);
    write_u16(g.edi, static_cast<uint16_t>(g.eax));
    g.edi = f.add(g.edi, 2);
}

// The pair loop over span_count pairs, texel of the pair's lower pixel in bl.
void pair_loop(LiftedFrame& f, GuestContext& g) {
    do {
        uint32_t cu = add_fraction(f, g.ecx, 8, raster_du_fraction.va);
        g.eax = 0;  // mov: the carry stays for the adc
        step_texel_address(f, g, cu);
        carry_mask(f, g, add_fraction(f, g.ecx, 0, raster_dv_fraction.va));
        cu = add_fraction(f, g.ecx, 8, raster_du_fraction.va);
        g.eax = (g.eax & 0xFFFF0000u) | colour_word(g.ebp, g.ebx);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
        step_texel_address(f, g, cu);
        g.edx = read_u32(g.edi);
        g.eax = f.logic(g.eax | colour_entry(g.ebp, g.ebx));
        g.edx = f.logic(g.edx & TRANSLUCENT_MASK);
        g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
        g.edi = f.add(g.edi, 4);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
        g.eax = blend_pair(f, g.eax, g.edx);
        const uint32_t cv = add_fraction(f, g.ecx, 0, raster_dv_fraction.va);
        write_u32(g.edi - 4, g.eax);
        carry_mask(f, g, cv);
        raster_span_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(raster_span_count.get()))));
    } while (!f.cond(COND_E));
}

// The last R pixels (span_count) from (ecx, edx) with the steps in the
// run doubles; on the odd path the first of them alone, then pairs.
void remainder(LiftedFrame& f, GuestContext& g, bool odd) {
    walker_steps(low_of(raster_run_du), low_of(raster_run_dv));
    g.eax = sar(g.ecx, 16);
    g.esi = g.ebp + COLOUR_TABLE_BELOW_PAGE + g.eax + sar(g.edx & 0xFFFF0000u, 8);
    g.ecx = (g.ecx & 0xFFFFFF00u) | ((g.edx >> 8) & 0xFFu);
    g.ebx = raster_colour_index.get();
    carry_mask(f, g, add_fraction(f, g.ecx, 0, raster_dv_fraction.va));
    if (!odd) {
        g.eax = f.logic(0);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
    } else {
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
        const uint32_t cu = add_fraction(f, g.ecx, 8, raster_du_fraction.va);
        step_texel_address(f, g, cu);
        g.edx = (g.edx & 0xFFFF0000u) | read_u16(g.edi);
        g.edx = f.logic(g.edx & TRANSLUCENT_MASK);
        g.eax = (g.eax & 0xFFFF0000u) | colour_word(g.ebp, g.ebx);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
        g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
        g.edi = f.add(g.edi, 2);
        g.eax = blend_single(f, g.eax, g.edx);
        carry_mask(f, g, add_fraction(f, g.ecx, 0, raster_dv_fraction.va));
        write_u16(g.edi - 2, static_cast<uint16_t>(g.eax));
        raster_span_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(raster_span_count.get()))));
        if (f.cond(COND_E)) {
            lifted_return(f);
            return;
        }
    }
    const uint32_t r = static_cast<uint32_t>(raster_span_count.get());
    raster_span_count.set(static_cast<int32_t>(r >> 1));
    f.word(make_eflags(r >> 1, r & 1u, 0, 0), r & 1u);
    if (f.cond(COND_E)) {
        last_pixel(f, g);
        lifted_return(f);
        return;
    }
    const bool odd_run = f.cond(COND_B);
    pair_loop(f, g);
    if (odd_run) last_pixel(f, g);
    lifted_return(f);
}

// --- the short paths ------------------------------------------------------

// ecx, edx of a one- or two-pixel span from a double pair, ebp the page.
void texel_registers(GuestContext& g, GuestGlobal<double> u, GuestGlobal<double> v) {
    g.ecx = g.ebp + sar(low_of(u), 16);
    g.edx = sar(low_of(v) & 0xFFFF0000u, 8);
}

// The colour of texel index i with ebp the page itself.
uint32_t page_entry(GuestContext& g) { return colour_entry(g.ebp - COLOUR_TABLE_BELOW_PAGE, g.ebx); }
uint16_t page_word(GuestContext& g) { return colour_word(g.ebp - COLOUR_TABLE_BELOW_PAGE, g.ebx); }

// One pixel, divided at its own position (both paths).
void one_pixel(LiftedFrame& f, GuestContext& g) {
    g.ebp = read_u32(g.ebp + SURFACE_TEXTURE_PAGE);
    perspective::one_pixel();
    texel_registers(g, raster_block_start_u, raster_block_start_v);
    g.ebx = raster_colour_index.get();
    g.esi = (g.esi & 0xFFFF0000u) | read_u16(g.edi);
    g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.ecx + g.edx);
    g.esi = f.logic(g.esi & TRANSLUCENT_MASK);
    g.eax = (g.eax & 0xFFFF0000u) | page_word(g);
    g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
    g.eax = blend_single(f, g.eax, g.esi);
    write_u16(g.edi, static_cast<uint16_t>(g.eax));
    g.edi = f.add(g.edi, 2);
    lifted_return(f);
}

// Two pixels, each divided at its own position: the even path's pair, the
// odd path's two lone pixels.
void two_pixels(LiftedFrame& f, GuestContext& g, bool odd) {
    const uint32_t r = g.ebp;
    two_pixel_start(r);
    g.ebp = read_u32(r + SURFACE_TEXTURE_PAGE);
    texel_registers(g, raster_block_start_u, raster_block_start_v);
    g.ebx = raster_colour_index.get();
    const uint32_t e0 = g.edi;
    if (!odd) {
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.ecx + g.edx);
        g.eax = f.logic(0);
        g.eax = (g.eax & 0xFFFF0000u) | page_word(g);
        two_pixel_end();
        texel_registers(g, raster_block_end_u, raster_block_end_v);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.ecx + g.edx);
        g.esi = read_u32(e0);
        g.eax = f.logic(g.eax | page_entry(g));
        g.esi = f.logic(g.esi & TRANSLUCENT_MASK);
        g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
        g.eax = blend_pair(f, g.eax, g.esi);
        write_u32(e0, g.eax);
    } else {
        g.esi = (g.esi & 0xFFFF0000u) | read_u16(e0);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.ecx + g.edx);
        g.eax = (g.eax & 0xFFFF0000u) | page_word(g);
        g.esi = f.logic(g.esi & TRANSLUCENT_MASK);
        g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
        g.eax = blend_single(f, g.eax, g.esi);
        write_u16(e0, static_cast<uint16_t>(g.eax));
        g.esi = (g.esi & 0xFFFF0000u) | read_u16(e0 + 2);
        two_pixel_end();
        texel_registers(g, raster_block_end_u, raster_block_end_v);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.ecx + g.edx);
        g.esi = f.logic(g.esi & TRANSLUCENT_MASK);
        g.eax = (g.eax & 0xFFFF0000u) | page_word(g);
        g.eax = f.logic(g.eax & TRANSLUCENT_MASK);
        g.eax = blend_single(f, g.eax, g.esi);
        write_u16(e0 + 2, static_cast<uint16_t>(g.eax));
    }
    g.edi = f.add(g.edi, 4);
    lifted_return(f);
}

// 3..16 pixels: the first pixel and the point n pixels on divided, the steps
// from the first pixel's single-precision copies; then the remainder writer.
void short_run(LiftedFrame& f, GuestContext& g, bool odd) {
    perspective::short_span(g.ecx, u_start_f32, v_start_f32);
    g.edx = low_of(raster_block_start_v);
    g.ebp = f.sub(read_u32(g.ebp + SURFACE_TEXTURE_PAGE), COLOUR_TABLE_BELOW_PAGE);
    g.ecx = low_of(raster_block_start_u);
    remainder(f, g, odd);
}

// Spans of 16 pixels or fewer: the first division, then by count.
void short_span(LiftedFrame& f, GuestContext& g, bool odd) {
    push_divide();
    g.ecx = f.add(g.ecx, 14);
    if (f.cond(COND_E)) {
        two_pixels(f, g, odd);
        return;
    }
    g.ecx = f.inc(g.ecx);
    if (f.cond(COND_E)) {
        one_pixel(f, g);
        return;
    }
    g.ecx = f.inc(g.ecx);
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    short_run(f, g, odd);
}

}  // namespace

// 0x48E0E0 raster_span_perspective_blend. All eight x87 slots are in use at
// its deepest: what a caller holds below the bias is pushed out (kept in ST1
// only by a one-pixel span). Mended: a count below 1 draws nothing (the
// remainder writer wrote a pixel of no span for 0 and ran 2^31 pairs below).
void sub_0048E0E0() {
    LiftedFrame f = lifted_enter(0x48E0E0);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    const bool odd = (g.edi & 2u) != 0;
    if (!load_span(f, g)) {
        short_span(f, g, odd);
        return;
    }
    if (first_block(f, g))
        while (full_block(f, g, odd)) {
        }
    last_block(f, g, odd);
    remainder(f, g, odd);
}
LIFTED_FUNCTION(0x48E0E0, sub_0048E0E0);
