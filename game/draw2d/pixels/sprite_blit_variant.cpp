// The translucent sprite blit that fades text in: every drawn pixel at the
// weight 64 / divisor.
#include "game/draw2d/pixels/pixel_support.h"

// 0x403BCD sprite_blit_variant1: esi = SpriteDrawRequest, al = divisor, bl/bh
// = half width/height. One-byte pixels, index 0 transparent; every register
// is kept. Replaceable.
void sub_00403BCD_body() {
    LiftedFrame f = lifted_enter(0x403BCD);
    GuestContext& g = guest();
    draw2d_push_all();
    blit_average_mask.set(0xF7DF);
    blit_weight_divisor.set(static_cast<uint8_t>(g.eax));
    blit_half_width.set(static_cast<uint8_t>(g.ebx));
    blit_half_height.set(static_cast<uint8_t>(g.ebx >> 8));
    blit_src_step.set(blit_half_width.get() != 0 ? 2 : 1);
    const uint32_t request = g.esi;
    const uint32_t record = read_u32(request + REQUEST_SPRITE);
    // The unsigned subtraction wraps: a request at x 3 with a hot spot of 5 hands blit_clip
    // 0xFFFFFFFE, the bit pattern of -2.
    const uint32_t left = read_u32(request + REQUEST_X) - read_u32(record + SPRITE_HOT_X);
    const uint32_t top = read_u32(request + REQUEST_Y) - read_u32(record + SPRITE_HOT_Y);
    const uint32_t width = read_u32(record + SPRITE_WIDTH);
    if (blit_clip(f, left, top, width, read_u32(record + SPRITE_HEIGHT), blit_half_width.get() != 0,
                  blit_half_height.get() != 0, screen_width.get(), screen_height.get()) != BlitClip::Drawn) {
        draw2d_pop_all();
        lifted_return(f);
        return;
    }
    g.ebp = read_u32(record + SPRITE_PALETTE);
    g.esi = read_u32(record + SPRITE_PIXELS) + blit_skip_rows.get() * width;
    g.edi = current_draw_target.get() + 2 * screen_width.get() * blit_dest_row.get();
    const bool rgb555 = pixel_format_flag.get() != 0;
    // Skipped and plainly stored pixels return false; only the result of blend_into_target can
    // make the callback return true.
    const bool lost = walk_blit_rows(f, blit_src_step.get(), [&] {
        const uint32_t index = read_u8(g.esi);
        if (index == 0) return false;
        uint32_t c = read_u16(g.ebp + 2 * index);
        if (rgb555) c = rgb565_to_555(c);
        // mov ax, 64; div byte [blit_weight_divisor]: a divisor of 0 divides nothing.
        g.eax = (g.eax & 0xFFFF0000u) | 64;
        // The quotient goes to al and the remainder to ah, so divisor 3 leaves 0x0115: weight 21,
        // remainder 1. With divisor 0, al keeps 64 and the pixel is drawn solid below.
        const Division d = divide_u16_by_u8(static_cast<uint16_t>(g.eax), blit_weight_divisor.get());
        if (d.outcome == DIVIDE_OK) g.eax = (g.eax & 0xFFFF0000u) | d.remainder << 8 | d.quotient;
        const uint8_t weight = static_cast<uint8_t>(g.eax);
        // Divisors above 64 give quotient 0, which leaves the target as it was.
        if (weight == 0) return false;
        // Divisors 0 and 1 get here, both with 64; divisor 2 gives 32 and blends. Blending at full
        // weight would darken the colour, as the two shares add up to 31/32.
        if (weight >= 63) {
            write_u16(g.edi, static_cast<uint16_t>(c));
            return false;
        }
        return blend_into_target(f, 0x403D6E, c, weight);
    });
    // A lost walk leaves at once: the saved registers are not popped here and the frame is not
    // returned.
    if (lost) return;
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x403BCD, sub_00403BCD_body);
