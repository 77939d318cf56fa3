// The UI image copy behind the HUD's gauge panel: two-byte pixels, three
// fill bars marked by the weights 0xFF, 0xFE and 0xFD, and their overlays.
#include "game/draw2d/pixels/pixel_support.h"

namespace {
// These are marks in a pixel's weight byte, not blend weights: resolve_pixel replaces a marked
// pixel's weight before the copy loop compares it with 0x3F.
constexpr uint32_t BAR_A_WEIGHT = 0xFF, BAR_B_WEIGHT = 0xFE, BAR_C_WEIGHT = 0xFD;
// Both colours are RGB565 and pass through the same conversion as palette colours. Weight 0x40 is
// above the blend range, so solid pixels overwrite the target.
constexpr uint32_t SOLID_FILLED = 0x0BFD, SOLID_EMPTY = 0xE862, SOLID_WEIGHT = 0x40;
// 64 two-byte pixels, whatever the width of the base image.
constexpr uint32_t OVERLAY_ROW_BYTES = 128;

// Signed, because `over` wraps below zero in the rows under the zero line: the bottom row with
// base 20 gives 1 - 20 = -19, which level -19 still fills and level -20 does not.
bool above(uint32_t a, uint32_t b) { return static_cast<int32_t>(a) > static_cast<int32_t>(b); }

// The colour and weight of the pixel at esi, in RGB565; false when it is
// not drawn.
bool resolve_pixel(uint32_t& colour, uint32_t& weight) {
    // Relies on the copy loop keeping esi at the source pixel and ebp at the palette.
    GuestContext& g = guest();
    const uint32_t index = read_u8(g.esi);
    if (index == 0) return false;
    colour = read_u16(g.ebp + 2 * index);
    weight = read_u8(g.esi + 1);
    if (weight != BAR_A_WEIGHT && weight != BAR_B_WEIGHT && weight != BAR_C_WEIGHT) return true;
    // Counts rows from the bottom of the drawn area, the last row being 1. With base 20 and level
    // 30, rows 1 to 50 count as filled.
    const uint32_t r = blit_draw_height.get() - blit_row_index.get();
    const bool bar_c = weight == BAR_C_WEIGHT;
    const uint32_t level = weight == BAR_A_WEIGHT   ? blit_bar_level_a.get()
                           : weight == BAR_B_WEIGHT ? blit_bar_level_b.get()
                                                    : blit_bar_level_c.get();
    const uint32_t over = r - (bar_c ? blit_bar_base_c.get() : blit_bar_base_ab.get());
    if (bar_c && blit_bar_c_solid.get() != 0) {
        // Only the value 1 hides the bar; 2, for instance, draws it.
        if (blit_bar_c_blink.get() == 1) return false;
        colour = above(over, level) ? SOLID_EMPTY : SOLID_FILLED;
        weight = SOLID_WEIGHT;
        return true;
    }
    if (above(over, level)) return false;
    const uint32_t slot = weight == BAR_A_WEIGHT ? UI_OVERLAY_A : weight == BAR_B_WEIGHT ? UI_OVERLAY_B : UI_OVERLAY_C;
    const uint32_t overlay = read_u32(read_u32(blit_bar_request.get() + slot) + SPRITE_PIXELS);
    // Overlay rows follow the drawn row, not the source row, so clipping at the top does not shift
    // the overlay. Half height takes every second overlay row.
    const uint32_t row = blit_half_height.get() != 0 ? blit_row_index.get() * 2 : blit_row_index.get();
    const uint32_t at = overlay + row * OVERLAY_ROW_BYTES + blit_column_offset.get();
    const uint32_t overlay_index = read_u8(at);
    if (overlay_index == 0) return false;
    // The overlay's index is looked up in the base image's palette; the overlay record supplies
    // only pixels.
    colour = read_u16(g.ebp + 2 * overlay_index);
    weight = read_u8(at + 1);
    return true;
}
}  // namespace

// 0x40368B ui_image_copy: eax/ebx/ecx = fill levels of bars A/B/C, edx = bar C
// style (non-zero: solid), esi = UiImageRequest, edi = half width (bits
// 0..7), half height (8..15) and bar C blink (16..23). Every register is
// kept. Replaceable.
void sub_0040368B_body() {
    LiftedFrame f = lifted_enter(0x40368B);
    GuestContext& g = guest();
    draw2d_push_all();
    // The arguments are stored before the clip, since the loop reuses esi, edi and edx; they stay
    // stored even when nothing is drawn.
    blit_half_width.set(static_cast<uint8_t>(g.edi));
    blit_half_height.set(static_cast<uint8_t>(g.edi >> 8));
    blit_bar_c_blink.set(static_cast<uint8_t>(g.edi >> 16));
    blit_bar_request.set(g.esi);
    blit_bar_level_a.set(g.eax);
    blit_bar_level_b.set(g.ebx);
    blit_bar_level_c.set(g.ecx);
    blit_bar_c_solid.set(g.edx);
    blit_bar_base_ab.set(20);
    blit_bar_base_c.set(5);
    // Bases and levels shrink with the drawn rows: 20 + 30 becomes 10 + 15. The shift is unsigned,
    // so level -40 turns into a large positive one and fills the bar.
    if (blit_half_height.get() != 0) {
        blit_bar_base_ab.set(blit_bar_base_ab.get() >> 1);
        blit_bar_base_c.set(blit_bar_base_c.get() >> 1);
        blit_bar_level_a.set(blit_bar_level_a.get() >> 1);
        blit_bar_level_b.set(blit_bar_level_b.get() >> 1);
        blit_bar_level_c.set(blit_bar_level_c.get() >> 1);
    }
    // In bytes: one two-byte pixel, or two at half width.
    blit_src_step.set(blit_half_width.get() != 0 ? 4 : 2);

    const uint32_t request = g.esi;
    const uint32_t record = read_u32(request + UI_BASE);
    const uint32_t width = read_u32(record + SPRITE_WIDTH);
    // Both loops test at the end, so an empty area must leave here.
    if (blit_clip(f, read_u32(request + UI_X), read_u32(request + UI_Y), width, read_u32(record + SPRITE_HEIGHT),
                  blit_half_width.get() != 0, blit_half_height.get() != 0, screen_width.get(),
                  screen_height.get()) != BlitClip::Drawn) {
        draw2d_pop_all();
        lifted_return(f);
        return;
    }
    g.esi = read_u32(record + SPRITE_PIXELS) + 2 * blit_skip_rows.get() * width;
    g.edi = current_draw_target.get() + 2 * blit_dest_row.get() * screen_width.get();
    g.ebp = read_u32(record + SPRITE_PALETTE);
    // The clip counts skips in pixels, while esi moves in bytes.
    blit_skip_left.set(blit_skip_left.get() * 2);
    blit_skip_right.set(blit_skip_right.get() * 2);
    blit_row_index.set(0);
    const bool rgb555 = pixel_format_flag.get() != 0;
    const uint32_t step = blit_src_step.get();
    g.edx = blit_draw_height.get();
    do {
        g.esi += blit_skip_left.get();
        g.edi += blit_dest_left.get();
        blit_column_offset.set(0);
        do {
            uint32_t colour = 0, weight = 0;
            if (resolve_pixel(colour, weight) && weight != 0) {
                // Converted only after resolving, so that overlay and solid colours are repacked
                // too.
                if (rgb555) colour = rgb565_to_555(colour);
                f.cmp(weight, 0x3F);
                // The comparison is unsigned: 1 to 0x3E blend, and everything from 0x3F up, 0x80
                // included, overwrites.
                if (weight < 0x3F) {
                    if (blend_into_target(f, 0x4039C1, colour, static_cast<uint8_t>(weight))) return;
                } else {
                    write_u16(g.edi, static_cast<uint16_t>(colour));
                }
            }
            g.esi += step;
            g.edi += 2;
            // Advances by source bytes, so at half width the overlay is also read at every second
            // pixel. Three drawn columns then end at offset 12.
            blit_column_offset.set(blit_column_offset.get() + step);
            f.cmp(blit_column_offset.get(), blit_draw_width.get() * step);
        } while (blit_column_offset.get() != blit_draw_width.get() * step);
        g.esi += blit_skip_right.get();
        g.edi += blit_dest_gap.get();
        blit_row_index.set(blit_row_index.get() + 1);
        g.edx = f.dec(g.edx);
    } while (g.edx != 0);
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x40368B, sub_0040368B_body);
