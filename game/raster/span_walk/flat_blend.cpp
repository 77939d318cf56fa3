// The 50% flat blend: every pixel the average of itself and the span's flat
// colour, with the fixed 5-6-5 masks whatever raster_blend_mask says.
#include "game/raster/span_walk/span_walk.h"

namespace {

constexpr uint32_t BLEND_MASK = 0xF7DEF7DFu;

// ax = pixel; eax &= mask; ax += bx; rcr ax, 1: the 16-bit carry becomes bit 15.
void blend_pixel(LiftedFrame& f, GuestContext& g, uint32_t at) {
    g.eax = (g.eax & 0xFFFF0000u) | read_u16(at);
    g.eax &= BLEND_MASK;
    const uint32_t sum = (g.eax & 0xFFFFu) + (g.ebx & 0xFFFFu);
    const uint32_t out = sum & 1u;
    g.eax = (g.eax & 0xFFFF0000u) | ((sum >> 1) & 0xFFFFu);
    f.word(flags_with_carry(FLAGS_ADD, (g.eax & 0xFFFFu) << 16, (g.ebx & 0xFFFFu) << 16, out, f.direction), out);
}

// eax = pair; eax &= mask; eax += ebx; rcr eax, 1: the 32-bit carry becomes bit 31.
void blend_pair(LiftedFrame& f, GuestContext& g, uint32_t at) {
    const uint32_t a = read_u32(at) & BLEND_MASK;
    const uint64_t sum = static_cast<uint64_t>(a) + g.ebx;
    const uint32_t out = static_cast<uint32_t>(sum & 1u);
    g.eax = static_cast<uint32_t>(sum >> 1);
    f.word(flags_with_carry(FLAGS_ADD, a, g.ebx, out, f.direction), out);
}

}  // namespace

// 0x48DD20 raster_span_flat_blend. Mended: a count below 1 draws nothing (at
// 2 mod 4 the guest would run on for 2^31 pairs).
void sub_0048DD20() {
    LiftedFrame f = lifted_enter(0x48DD20);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    g.eax = read_u32(g.ebp + SURFACE_FLAT_COLOUR);
    g.ebx = g.eax;
    g.eax <<= 16;
    g.ebx &= 0xFFFFu;
    g.ebx |= g.eax;
    g.ebx &= BLEND_MASK;
    if (g.edi & 2u) {
        g.edi += 2;
        blend_pixel(f, g, g.edi - 2);
        write_u16(g.edi - 2, static_cast<uint16_t>(g.eax));
        g.ecx -= 1;
        if (g.ecx == 0) {
            lifted_return(f);
            return;
        }
    }
    const bool left_over = (g.ecx & 1u) != 0;
    g.ecx >>= 1;
    while (g.ecx != 0) {
        g.edi += 4;
        blend_pair(f, g, g.edi - 4);
        g.ecx -= 1;
        write_u32(g.edi - 4, g.eax);
    }
    if (left_over) {
        blend_pixel(f, g, g.edi);
        write_u16(g.edi, static_cast<uint16_t>(g.eax));
        g.edi += 2;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x48DD20, sub_0048DD20);
