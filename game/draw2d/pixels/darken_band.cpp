// The half-brightness band behind banded text lines.
#include "game/draw2d/pixels/pixel_support.h"

#include "runtime/startup/replacements.h"

// 0x4018E4 darken_band: [esp+4] = y, the band's first row. Rows y..y+15 (9
// on screens narrower than 640) are halved in every channel, two pixels per
// access. Only the band's rows inside the frame are touched, and a row ends
// when its count reaches 0 or below, so an odd width cannot run away.
// Replaceable: the GPU path darkens the band on its image instead.
void sub_004018E4_body() {
    LiftedFrame f = lifted_enter(0x4018E4);
    GuestContext& g = guest();
    draw2d_enter_frame();
    const int32_t y = static_cast<int32_t>(read_u32(g.ebp + 8));
    const int32_t width = static_cast<int32_t>(screen_width.get());
    const int32_t height = static_cast<int32_t>(screen_height.get());
    f.cmp(static_cast<uint32_t>(width), 640);
    const int32_t rows = width < 640 ? 9 : 16;
    const int32_t first = y < 0 ? 0 : y;
    const int32_t last = static_cast<int64_t>(y) + rows > height ? height : y + rows;  // one past
    g.edi = current_draw_target.get() + 2u * static_cast<uint32_t>(first) * static_cast<uint32_t>(width);
    g.edx = last > first ? static_cast<uint32_t>(last - first) : 0;
    const uint64_t end = draw_target_end();
    while (g.edx != 0 && width > 0) {
        g.ecx = static_cast<uint32_t>(width);
        do {
            if (uint64_t{g.edi} + 4 <= end) {
                write_u32(g.edi, (read_u32(g.edi) & 0xF7DEF7DEu) >> 1);
            } else if (uint64_t{g.edi} + 2 <= end) {
                write_u16(g.edi, static_cast<uint16_t>((read_u16(g.edi) & 0xF7DEu) >> 1));
            }
            g.edi += 4;
            g.ecx = f.sub(g.ecx, 2);
        } while (static_cast<int32_t>(g.ecx) > 0);
        g.edx = f.dec(g.edx);
    }
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x4018E4, sub_004018E4_body);
