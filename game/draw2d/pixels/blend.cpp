// The weighted colour blend of the translucent blits: two 16-bit colours
// split into 5-bit channels, each mixed through a table of products.
#include "game/draw2d/pixels/pixel_support.h"

namespace {
// shr r, n: the carry is the last bit shifted out.
[[gnu::always_inline]] inline uint32_t shift_right(LiftedFrame& f, uint32_t v, uint32_t n) {
    const uint32_t r = v >> n;
    const uint32_t cf = (v >> (n - 1)) & 1u;
    f.word(make_eflags(r, cf, 0, 0), cf);
    return r;
}

// edx = (table[(top - f) * row + a] + table[f * row + b]) >> shift, with no
// range check on the indices: weights above the domain read outside the table.
// eax, ebx, ecx and esi are pushed and popped around the work; only reads lie
// between, so the pops give back the registers as they were.
[[gnu::always_inline]] inline void blend_channel(LiftedFrame& f, uint32_t table, uint32_t weight, uint32_t row, uint32_t shift) {
    GuestContext& g = guest();
    const uint32_t esp = g.esp, eax = g.eax, ebx = g.ebx, ecx = g.ecx, esi = g.esi;
    write_u32(esp - 4, eax);
    write_u32(esp - 8, ebx);
    write_u32(esp - 12, ecx);
    write_u32(esp - 16, esi);
    const uint32_t first = (row - 1 - weight) * row + ebx;
    const uint32_t second = weight * row + ecx;
    uint32_t edx = read_u32(table + 4 * first);
    edx = f.add(edx, read_u32(table + 4 * second));
    g.edx = shift_right(f, edx, shift);
}
}  // namespace

// 0x4014D0 blend_channel_5bit: eax = weight (halved here), ebx = channel a,
// ecx = channel b (0..31) -> edx = the mixed channel.
void sub_004014D0() {
    LiftedFrame f = lifted_enter(0x4014D0);
    blend_channel(f, PRODUCT_TABLE_32, guest().eax >> 1, 32, 5);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4014D0, sub_004014D0);

// 0x4014FB blend_channel_6bit: the same for 6-bit channels, eax used as it is.
void sub_004014FB() {
    LiftedFrame f = lifted_enter(0x4014FB);
    blend_channel(f, PRODUCT_TABLE_64, guest().eax, 64, 6);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4014FB, sub_004014FB);

// 0x401524 blend_pixel: ax = target colour, bx = drawn colour, blend_weight =
// the drawn colour's share -> ebx = the mix in the frame's pixel format.
// Every other register is kept.
void sub_00401524() {
    LiftedFrame f = lifted_enter(0x401524);
    GuestContext& g = guest();
    const bool rgb555 = pixel_format_flag.get() == 1;
    const uint32_t target = g.eax, drawn = g.ebx;
    draw2d_push_all();
    const uint32_t red_mask = rgb555 ? 0x7C00u : 0xF800u, red_shift = rgb555 ? 10 : 11;
    const uint32_t green_mask = rgb555 ? 0x3E0u : 0x7E0u, green_shift = rgb555 ? 5 : 6;
    blend_a_red.set((target & red_mask) >> red_shift);
    blend_a_green.set((target & green_mask) >> green_shift);
    blend_a_blue.set(target & 0x1Fu);
    blend_b_red.set((drawn & red_mask) >> red_shift);
    blend_b_green.set((drawn & green_mask) >> green_shift);
    blend_b_blue.set(drawn & 0x1Fu);

    g.ebx = blend_a_red.get();
    g.eax = blend_weight.get();
    g.ecx = blend_b_red.get();
    if (rgb555) {
        if (call_direct(f, 0x40167D, blend_channel_5bit)) return;
    } else {
        if (call_direct(f, 0x4015A4, blend_channel_5bit)) return;
    }
    blend_red.set(g.edx);
    g.ebx = blend_a_green.get();
    g.eax = blend_weight.get();
    g.ecx = blend_b_green.get();
    if (rgb555) {
        if (call_direct(f, 0x40169B, blend_channel_5bit)) return;
    } else {
        if (call_direct(f, 0x4015C2, blend_channel_5bit)) return;
    }
    blend_green.set(g.edx);
    g.ebx = blend_a_blue.get();
    g.eax = blend_weight.get();
    g.ecx = blend_b_blue.get();
    if (rgb555) {
        if (call_direct(f, 0x4016B9, blend_channel_5bit)) return;
    } else {
        if (call_direct(f, 0x4015E0, blend_channel_5bit)) return;
    }

    g.ebx = g.edx;
    blend_red.set(blend_red.get() << red_shift);
    blend_green.set(blend_green.get() << green_shift);
    g.ebx = f.add(g.ebx, blend_red.get());
    g.ebx = f.add(g.ebx, blend_green.get());
    blend_result.set(g.ebx);
    draw2d_pop_all();
    g.ebx = blend_result.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x401524, sub_00401524);
