// The half-brightness band behind banded text lines.
#include "game/draw2d/pixels/pixel_support.h"

#include <cstring>

#include "runtime/startup/replacements.h"

namespace {
// Each dword of n at p halved in every channel; a dword reads only itself,
// so the order of the steps shows nowhere. Four dwords a step in lanes (the
// build's -O2 leaves such a loop scalar), the rest one by one.
void halve_dwords(uint8_t* p, size_t n) {
    typedef uint32_t Lanes __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes v;
        std::memcpy(&v, p + 4 * i, 16);
        v = (v & 0xF7DEF7DEu) >> 1;
        std::memcpy(p + 4 * i, &v, 16);
    }
    for (; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        v = (v & 0xF7DEF7DEu) >> 1;
        std::memcpy(p + 4 * i, &v, 4);
    }
}
}  // namespace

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
    // A row is (width + 1) / 2 dwords from edi on (an odd width runs a pixel
    // into the next row, where that row starts).
    const uint32_t dwords = (static_cast<uint32_t>(width) + 1) / 2;
    while (g.edx != 0 && width > 0) {
        const uint64_t row_end = uint64_t{g.edi} + 4 * uint64_t{dwords};
        if (row_end <= end && row_end <= 0x100000000u) {
            // The whole row inside the target: one check for the row, and
            // only the last subtraction's flags reach the decrement.
            halve_dwords(guest_ptr(g.edi), dwords);
            g.edi += 4 * dwords;
            const uint32_t last = static_cast<uint32_t>(width) - 2 * (dwords - 1);
            g.ecx = f.sub(last, 2);
            g.edx = f.dec(g.edx);
            continue;
        }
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
