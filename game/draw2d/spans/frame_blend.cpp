// draw_frame_blended: a frame at its actual size averaged into a byte target
// of 256-byte rows.
#include "game/draw2d/spans/span_support.h"

// 0x40224E draw_frame_blended: [esp+4] sprite, [esp+8] frame set (the caller
// removes them); every register and fs come back unchanged.
void sub_0040224E() {
    LiftedFrame f = lifted_enter(0x40224E);
    GuestContext& g = guest();
    guest_push32(g.ebp);
    g.ebp = g.esp;
    guest_push32(g.eax);
    span_sprite.set(read_u32(g.ebp + 8));
    span_frame_set.set(read_u32(g.ebp + 12));
    g.eax = guest_pop32(&g.esp);
    g.ebp = guest_pop32(&g.esp);
    draw2d_push_all();
    guest_push32(g.segments[SEG_FS]);
    g.segments[SEG_FS] = span_target_selector.get();
    g.esi = span_sprite.get();
    g.edi = span_frame_set.get();
    const uint32_t k = read_u16(g.esi + RS_FRAME) >> 8;
    const uint32_t frame = g.edi + FS_FRAMES + read_u32(g.edi + FS_FRAME_OFFSETS + 4 * k);
    const uint32_t width = read_u32(frame + IF_WIDTH), height = read_u32(frame + IF_HEIGHT);
    // One axis: the start, the cells cut before the clip and the cells left;
    // false when the frame lies wholly outside.
    auto clip = [&](uint32_t pos, uint32_t size, uint32_t low, uint32_t high, const GuestGlobal<uint32_t>& start,
                    const GuestGlobal<uint32_t>& skipped, const GuestGlobal<uint32_t>& visible) {
        const uint32_t p0 = pos;
        f.cmp(p0, high);
        if (f.cond(COND_G)) return false;
        f.cmp(p0, low);
        const uint32_t skip = f.cond(COND_L) ? low - p0 : 0;
        start.set(p0);
        skipped.set(skip);
        const uint32_t p1 = p0 + size;
        f.cmp(p1, low);
        if (f.cond(COND_L)) return false;
        uint32_t n = size - skip;
        f.cmp(p1, high);
        if (f.cond(COND_G)) n -= p1 - high;
        visible.set(n);
        return true;
    };
    const uint32_t x0 = sign_extend16(read_u16(g.esi + RS_X)) - read_u32(frame + IF_ORIGIN_X);
    const uint32_t y0 = sign_extend16(read_u16(g.esi + RS_Y)) - read_u32(frame + IF_ORIGIN_Y);
    if (clip(x0, width, span_clip_left.get(), span_clip_right.get(), span_left, span_skipped_columns,
             span_visible_columns) &&
        clip(y0, height, span_clip_top.get(), span_clip_bottom.get(), span_top, span_skipped_rows,
             span_visible_rows) &&
        span_visible_columns.get() != 0 && span_visible_rows.get() != 0) {
        g.esi = frame + IF_PIXELS + span_skipped_rows.get() * width + span_skipped_columns.get();
        g.edi = span_target_base.get() + ((span_top.get() + span_skipped_rows.get()) << 8) + span_left.get() +
                span_skipped_columns.get();
        // The counters hold the low bytes of the counts: 0 counts 256.
        uint32_t rows = span_visible_rows.get() & 0xFFu;
        const uint32_t columns = span_visible_columns.get() & 0xFFu;
        do {
            uint32_t c = columns;
            uint32_t s = g.esi, t = g.edi;
            do {
                const uint32_t b = read_u8(s);
                if (b != 0) write_u8(t, static_cast<uint8_t>(((b + read_u8(t)) & 0xFFu) >> 1));
                ++s;
                ++t;
                c = (c - 1) & 0xFFu;
            } while (c != 0);
            g.esi += width;
            g.edi += 256;
            rows = (rows - 1) & 0xFFu;
        } while (rows != 0);
    }
    g.segments[SEG_FS] = static_cast<uint16_t>(guest_pop32(&g.esp));
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x40224E, sub_0040224E);
