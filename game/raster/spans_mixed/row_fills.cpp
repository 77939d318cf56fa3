// The row fills and copies: the two 16-bit members reach a 4-byte boundary
// with one lone pixel, move pairs as one block and end with a lone pixel;
// the two byte members are one byte block each. Every block is offered to
// the GPU path first; the lone pixels always go to guest memory.
#include "game/engine3d/engine3d.h"
#include "game/raster/spans_mixed/spans_mixed.h"
#include "game/render/render.h"

namespace {

// The four block sites of one 16-bit member: aligned start with n even and
// odd, misaligned start with n even and odd.
struct BlockSites {
    uint32_t aligned_even, aligned_odd, misaligned_even, misaligned_odd;
};

// The shared scheme. `lone` writes one pixel at edi (and moves edi, and esi
// for the copy); `block` is the member's block step at a site.
template <typename Lone, typename Block>
void pairs_with_lone_ends(const BlockSites& sites, Lone lone, Block block) {
    GuestContext& g = guest();
    const uint32_t n = g.ecx;
    const bool odd = (n & 1u) != 0;
    g.ecx = n >> 1;
    if ((g.edi & 2u) == 0) {
        block(odd ? sites.aligned_odd : sites.aligned_even);
        if (odd) lone();
        return;
    }
    if (g.ecx == 0) {
        lone();
        return;
    }
    if (odd) {
        lone();
        block(sites.misaligned_odd);
        return;
    }
    g.ecx -= 1;
    lone();
    block(sites.misaligned_even);
    lone();
}

}  // namespace

// 0x493A00 raster_span_fill: n pixels of fill_colour_pair; the lone pixels
// take its low half. Mended: a count below 1 returns at once (at a
// misaligned start 0 wrote a pixel outside the span and a negative count
// 2^31 words).
void sub_00493A00() {
    LiftedFrame f = lifted_enter(0x493A00);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    g.eax = fill_colour_pair.get();
    pairs_with_lone_ends(
        {0x493A11, 0x493A14, 0x493A27, 0x493A2E},
        [&g] {
            write_u16(g.edi, static_cast<uint16_t>(g.eax));
            g.edi += 2;
        },
        [&f](uint32_t site) { rep_stos(f, site, 4); });
    lifted_return(f);
}
LIFTED_FUNCTION(0x493A00, sub_00493A00);

// 0x493A33 raster_span_copy: n pixels from the backdrop picture's same row
// and column. Only the destination's alignment is looked at, so the block
// may read the source across pixel pairs. Mended: a count below 1 returns
// at once.
void sub_00493A33() {
    LiftedFrame f = lifted_enter(0x493A33);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    const uint32_t offset = static_cast<uint32_t>(current_row.get()) * static_cast<uint32_t>(view_surface_width.get());
    g.esi = backdrop_picture.get() + 2 * (offset + g.ebx);
    pairs_with_lone_ends(
        {0x493A56, 0x493A59, 0x493A67, 0x493A6E},
        [&g] {
            write_u16(g.edi, read_u16(g.esi));
            g.esi += 2;
            g.edi += 2;
        },
        [&f](uint32_t site) { rep_movs(f, site, 4); });
    lifted_return(f);
}
LIFTED_FUNCTION(0x493A33, sub_00493A33);

// 0x493A80 raster_span_flat_bytes: n bytes of the flat colour's low byte;
// the whole c * 0x01010101 is offered. Mended: a count below 1 returns at
// once (it filled 2^32 - |n| bytes).
void sub_00493A80() {
    LiftedFrame f = lifted_enter(0x493A80);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    const uint32_t c = read_u8(g.ebp + SURFACE_FLAT_COLOUR);
    g.eax = c * 0x0101u;
    g.edx = g.eax;
    g.eax = (g.eax << 16) | g.edx;
    rep_stos(f, 0x493A92, 1);
    lifted_return(f);
}
LIFTED_FUNCTION(0x493A80, sub_00493A80);

// 0x494250 raster_span_fill_bytes: n bytes of fill_colour_pair's low byte.
// Mended: a count below 1 returns at once.
void sub_00494250() {
    LiftedFrame f = lifted_enter(0x494250);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    g.eax = fill_colour_pair.get();
    rep_stos(f, 0x494255, 1);
    lifted_return(f);
}
LIFTED_FUNCTION(0x494250, sub_00494250);
