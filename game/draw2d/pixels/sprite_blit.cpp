// The sprite blit behind the game's sprites and most text glyphs: five
// modes chosen by the request's flags, and a window path.
#include "game/draw2d/pixels/pixel_support.h"

namespace {
// Draws a palette-indexed sprite into the 16-bit draw target. A request with the window flag takes
// its own path and row spacing; any other has its flags and register options stored in the shared
// blit block, is clipped against the screen and then walked row by row with one per-pixel routine.
// During the walk ebp holds the palette, esi the source and edi the target, which is why the
// caller's registers are pushed first.
constexpr uint32_t WINDOW_WIDTH = 500, WINDOW_HEIGHT = 450;
// The neighbour colour the transparent mode leaves right of each run.
constexpr uint32_t RUN_NEIGHBOUR = 0x19E7;

// Halving comes before repacking because its mask fits RGB565 fields. White at half brightness
// goes from 0xFFFF through 0xF7DE to 0x7BEF, and for an RGB555 target on to 0x3DEF.
struct SpriteColour {
    bool half_bright, rgb555;
    // Palette colour, half brightness, target format.
    uint32_t operator()(uint32_t palette, uint32_t index) const {
        uint32_t c = read_u16(palette + 2 * index);
        if (half_bright) c = (c & 0xF7DEu) >> 1;
        if (rgb555) c = rgb565_to_555(c);
        return c;
    }
};

// Flag 4: one-byte pixels against a fixed 500 x 450 window, 16-bit stores.
// Its rows lie screen_width + 1000 pixels apart; only the stores that fall
// inside the draw target are made.
void window_path(LiftedFrame& f, uint32_t request, uint32_t record) {
    GuestContext& g = guest();
    const uint32_t width = read_u32(record + SPRITE_WIDTH);
    const uint32_t left = read_u32(request + REQUEST_X) - read_u32(record + SPRITE_HOT_X);
    const uint32_t top = read_u32(request + REQUEST_Y) - read_u32(record + SPRITE_HOT_Y);
    if (blit_clip(f, left, top, width, read_u32(record + SPRITE_HEIGHT), false, false, WINDOW_WIDTH,
                  WINDOW_HEIGHT) != BlitClip::Drawn)
        return;
    g.ebp = read_u32(record + SPRITE_PALETTE);
    g.esi = read_u32(record + SPRITE_PIXELS) + blit_skip_rows.get() * width;
    g.edi = current_draw_target.get() + blit_dest_row.get() * screen_width.get() * 2;
    g.edx = blit_draw_height.get();
    // Both loops test at the bottom, so they rely on a drawn clip leaving at least one row and one
    // column; a zero count would wrap.
    do {
        g.esi += blit_skip_left.get();
        g.edi += blit_dest_left.get();
        g.ecx = blit_draw_width.get();
        do {
            const uint32_t index = read_u8(g.esi);
            // The palette colour goes out as it stands, without halving or RGB555 repacking.
            if (index != 0 && inside_draw_target(g.edi, 2)) write_u16(g.edi, read_u16(g.ebp + 2 * index));
            g.esi += 1;
            g.edi += 2;
            g.ecx = f.dec(g.ecx);
        } while (g.ecx != 0);
        g.esi += blit_skip_right.get();
        // On a 640-pixel-wide screen this adds 2 * 1140 = 2280 bytes to the gap, which with the
        // window's own 500 pixels puts row starts 1640 pixels apart.
        g.edi += 2 * (screen_width.get() + WINDOW_WIDTH) + blit_dest_gap.get();
        g.edx = f.dec(g.edx);
    } while (g.edx != 0);
}
}  // namespace

// 0x401935 sprite_blit: esi = SpriteDrawRequest, al = weight divisor, bl/bh =
// half width/height, cl = half brightness. Draws the request's sprite into
// the draw target; every register is kept. Replaceable.
void sub_00401935_body() {
    LiftedFrame f = lifted_enter(0x401935);
    GuestContext& g = guest();
    draw2d_push_all();
    const uint32_t request = g.esi;
    const uint32_t record = read_u32(request + REQUEST_SPRITE);
    const uint32_t flags = read_u32(request + REQUEST_FLAGS);
    f.test(flags, SPRITE_FLAG_WINDOW);
    // The window flag wins over the mode flags, and this way out leaves the mode fields as they
    // were before the call.
    if (flags & SPRITE_FLAG_WINDOW) {
        window_path(f, request, record);
        draw2d_pop_all();
        lifted_return(f);
        return;
    }
    // Clears the lowest bit of red and green so that averaging cannot spill into the field below;
    // blue's may stay, since the shift drops it off the end.
    blit_average_mask.set(0xF7DF);
    blit_mode_average.set(0);
    blit_mode_opaque.set(0);
    blit_mode_weighted.set(0);
    blit_mode_divided_weight.set(0);
    blit_weight_divisor.set(static_cast<uint8_t>(g.eax));
    blit_half_width.set(static_cast<uint8_t>(g.ebx));
    blit_half_height.set(static_cast<uint8_t>(g.ebx >> 8));
    blit_half_bright.set(static_cast<uint8_t>(g.ecx));
    // Several modes can be set at once; the branches below settle it in the order weighted,
    // divided weight, average, opaque, with plain transparency when none is set.
    if (flags & SPRITE_FLAG_AVERAGE) blit_mode_average.set(1);
    if (flags & SPRITE_FLAG_OPAQUE) blit_mode_opaque.set(1);
    if (flags & SPRITE_FLAG_WEIGHTED) blit_mode_weighted.set(1);
    if (flags & SPRITE_FLAG_DIVIDED_WEIGHT) blit_mode_divided_weight.set(1);
    const uint32_t left = read_u32(request + REQUEST_X) - read_u32(record + SPRITE_HOT_X);
    const uint32_t top = read_u32(request + REQUEST_Y) - read_u32(record + SPRITE_HOT_Y);
    // Source bytes per target pixel: 2 for index and weight pairs, 1 for bare indices. Half width
    // doubles both, which passes over every second source pixel.
    blit_src_step.set(2);
    blit_byte_step.set(1);
    if (blit_half_width.get() != 0) {
        blit_src_step.set(4);
        blit_byte_step.set(2);
    }
    const uint32_t width = read_u32(record + SPRITE_WIDTH);
    if (blit_clip(f, left, top, width, read_u32(record + SPRITE_HEIGHT), blit_half_width.get() != 0,
                  blit_half_height.get() != 0, screen_width.get(), screen_height.get()) != BlitClip::Drawn) {
        draw2d_pop_all();
        lifted_return(f);
        return;
    }
    const bool two_byte = blit_mode_weighted.get() == 1 || blit_mode_divided_weight.get() == 1;
    g.ebp = read_u32(record + SPRITE_PALETTE);
    g.esi = read_u32(record + SPRITE_PIXELS) + blit_skip_rows.get() * width * (two_byte ? 2 : 1);
    g.edi = current_draw_target.get() + blit_dest_row.get() * screen_width.get() * 2;
    const SpriteColour colour{blit_half_bright.get() != 0, pixel_format_flag.get() != 0};

    bool lost = false;
    if (two_byte) {
        // The walk adds the skips to esi as bytes and rereads them for each row, so they are
        // doubled in the block itself, after the clip has stored them.
        blit_skip_left.set(blit_skip_left.get() * 2);
        blit_skip_right.set(blit_skip_right.get() * 2);
        if (blit_mode_weighted.get() == 1) {
            lost = walk_blit_rows(f, blit_src_step.get(), [&] {
                const uint32_t index = read_u8(g.esi);
                const uint8_t weight = read_u8(g.esi + 1);
                if (index == 0 || weight == 0) return false;
                const uint32_t c = colour(g.ebp, index);
                // The comparison is signed: 0x3F to 0x7F count as full weight and store the colour
                // without a blend.
                if (static_cast<int8_t>(weight) >= 0x3F) {
                    write_u16(g.edi, static_cast<uint16_t>(c));
                    return false;
                }
                return blend_into_target(f, 0x401D5B, c, weight);
            });
        } else {
            lost = walk_blit_rows(f, blit_src_step.get(), [&] {
                const uint32_t index = read_u8(g.esi);
                if (index == 0) return false;
                // div byte [blit_weight_divisor]: a divisor of 0 leaves the weight undivided.
                g.eax = (g.eax & 0xFFFF0000u) | read_u8(g.esi + 1);
                // The quotient lands in al and the remainder in ah: weight 50 with divisor 4 gives
                // 12 and 2, so ax becomes 0x020C. A weight below the divisor comes out as 0 and
                // its pixel is skipped.
                const Division d = divide_u16_by_u8(static_cast<uint16_t>(g.eax), blit_weight_divisor.get());
                if (d.outcome == DIVIDE_OK) g.eax = (g.eax & 0xFFFF0000u) | d.remainder << 8 | d.quotient;
                const uint8_t weight = static_cast<uint8_t>(g.eax);
                if (weight == 0) return false;
                const uint32_t c = colour(g.ebp, index);
                if (static_cast<int8_t>(weight) >= 0x3F) {
                    write_u16(g.edi, static_cast<uint16_t>(c));
                    return false;
                }
                return blend_into_target(f, 0x401E8C, c, weight);
            });
        }
    } else if (blit_mode_average.get() == 1) {
        const bool rgb555 = pixel_format_flag.get() != 0;
        lost = walk_blit_rows(f, blit_byte_step.get(), [&] {
            const uint32_t index = read_u8(g.esi);
            if (index == 0) return false;
            const uint32_t mask = blit_average_mask.get();
            uint32_t d = read_u16(g.edi);
            // An RGB555 target pixel is averaged in RGB565 and repacked after.
            if (rgb555) d = ((d & 0x7FE0u) << 1) | (d & 0x1Fu);
            uint32_t c = ((read_u16(g.ebp + 2 * index) & mask) + (d & mask)) >> 1;
            // Half brightness acts on the finished mix, so it darkens the target's share as well
            // as the sprite's.
            if (colour.half_bright) c = (c & 0xF7DEu) >> 1;
            if (rgb555) c = rgb565_to_555(c);
            write_u16(g.edi, static_cast<uint16_t>(c));
            return false;
        });
    } else if (blit_mode_opaque.get() == 1) {
        lost = walk_blit_rows(f, blit_byte_step.get(), [&] {
            // Index 0 is not skipped here; it draws palette entry 0 like any other.
            write_u16(g.edi, static_cast<uint16_t>(colour(g.ebp, read_u8(g.esi))));
            return false;
        });
    } else {
        // Each pixel is a 32-bit store whose high half lands on the pixel to
        // its right; the target's very last pixel gets no neighbour.
        const uint32_t neighbour = colour.half_bright || colour.rgb555 ? 0 : RUN_NEIGHBOUR;
        const uint64_t end = draw_target_end();
        lost = walk_blit_rows(f, blit_byte_step.get(), [&] {
            const uint32_t index = read_u8(g.esi);
            if (index == 0) return false;
            const uint32_t c = colour(g.ebp, index);
            if (uint64_t{g.edi} + 4 <= end)
                write_u32(g.edi, c | neighbour << 16);
            else
                write_u16(g.edi, static_cast<uint16_t>(c));
            return false;
        });
    }
    // Only the two weight modes can end here, since the other pixel routines always answer false.
    if (lost) return;
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x401935, sub_00401935_body);
