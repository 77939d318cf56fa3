// The sliding-weight blit: the upper half of a 64 x 128 image, each pixel
// weighted by the pixel 64 - level rows below it.
#include "game/draw2d/pixels/pixel_support.h"

namespace {
// Draws the upper 64 rows of a palette image whose pixels are byte pairs, colour index then
// weight, into the 16-bit target. The level becomes one byte offset for the whole image, so each
// index is paired with a weight from lower in the same image, and a changed level shifts the
// weights against the colours. The clip fills the shared blit block, and the row walk reads its
// skips and counts from there.
constexpr uint32_t IMAGE_WIDTH = 64, IMAGE_HEIGHT = 128, IMAGE_ROW_BYTES = 128;
}  // namespace

// 0x403385 sliding_weight_blit: esi = SpriteDrawRequest, eax = level (0..64),
// bl/bh = half width/height. Every register is kept.
void sub_00403385() {
    LiftedFrame f = lifted_enter(0x403385);
    GuestContext& g = guest();
    draw2d_push_all();
    blit_half_width.set(static_cast<uint8_t>(g.ebx));
    blit_half_height.set(static_cast<uint8_t>(g.ebx >> 8));
    const uint32_t request = g.esi;
    const uint32_t record = read_u32(request + REQUEST_SPRITE);
    // These stores change the sprite record itself and outlive the call; the register restore does
    // not undo them.
    write_u32(record + SPRITE_WIDTH, IMAGE_WIDTH);
    write_u32(record + SPRITE_HEIGHT, IMAGE_HEIGHT);
    // A 16-bit multiply of the low half of 64 - level; the 1 added in 32 bits.
    const uint32_t rows_below = (IMAGE_HEIGHT / 2 - g.eax) & 0xFFFFu;
    // The 1 steps from an index byte to its weight byte. Level 64 gives offset 1, the pixel's own
    // weight; level 16 gives 48 * 128 + 1 = 6145.
    blit_weight_offset.set(((rows_below * IMAGE_ROW_BYTES) & 0xFFFFu) + 1);
    const uint32_t left = read_u32(request + REQUEST_X) - read_u32(record + SPRITE_HOT_X);
    const uint32_t top = read_u32(request + REQUEST_Y) - read_u32(record + SPRITE_HOT_Y);
    blit_src_step.set(2);
    blit_byte_step.set(1);
    if (blit_half_width.get() != 0) {
        blit_src_step.set(4);
        blit_byte_step.set(2);
    }
    // Clipping to 64 rows keeps the weight reads inside the image's 128: at level 0, row 63 takes
    // its weights from row 127.
    if (blit_clip(f, left, top, IMAGE_WIDTH, IMAGE_HEIGHT / 2, blit_half_width.get() != 0,
                  blit_half_height.get() != 0, screen_width.get(), screen_height.get()) != BlitClip::Drawn) {
        draw2d_pop_all();
        lifted_return(f);
        return;
    }
    g.ebp = read_u32(record + SPRITE_PALETTE);
    g.esi = read_u32(record + SPRITE_PIXELS) + blit_skip_rows.get() * IMAGE_ROW_BYTES;
    g.edi = current_draw_target.get() + blit_dest_row.get() * screen_width.get() * 2;
    blit_skip_left.set(blit_skip_left.get() * 2);
    blit_skip_right.set(blit_skip_right.get() * 2);
    const bool rgb555 = pixel_format_flag.get() != 0;
    const bool lost = walk_blit_rows(f, blit_src_step.get(), [&] {
        const uint32_t index = read_u8(g.esi);
        if (index == 0) return false;
        uint32_t c = read_u16(g.ebp + 2 * index);
        if (rgb555) c = rgb565_to_555(c);
        const uint8_t weight = read_u8(g.esi + blit_weight_offset.get());
        if (weight == 0) return false;
        if (static_cast<int8_t>(weight) >= 0x3F) {
            write_u16(g.edi, static_cast<uint16_t>(c));
            return false;
        }
        return blend_into_target(f, 0x40366D, c, weight);
    });
    if (lost) return;
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x403385, sub_00403385);
