// The caption band: a full-width band of the draw target halved in
// brightness and closed by one black row.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/platform/platform.h"

namespace {
inline constexpr uint16_t RGB565_MASKS[3] = {0xF800, 0x07E0, 0x001F};
inline constexpr uint16_t RGB555_MASKS[3] = {0x7C00, 0x03E0, 0x001F};
inline constexpr int32_t BAND_TOP = 64, BAND_ROWS = 132;
}  // namespace

// 0x4368A1 darken_caption_band: rows 64 / d on, 132 / d - 1 of them, halved
// channel by channel in the target's layout (none for a layout other than
// 565 or 555), the row after them black; rows below screen_height are never
// touched. Takes the draw-target lock itself. Preserves ebx, ecx, edx, esi,
// edi, ebp.
void sub_004368A1_body() {
    LiftedFrame f = lifted_enter(0x4368A1);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (call_direct(f, 0x4368B5, lock_draw_target)) return;
    const int32_t dy = static_cast<int32_t>(ui_scale_y.get());
    const int32_t width = static_cast<int32_t>(screen_width.get());
    const int32_t height = static_cast<int32_t>(screen_height.get());
    const int32_t first = idiv32(BAND_TOP, dy);
    g.esi = current_draw_target.get() + static_cast<uint32_t>(first) * static_cast<uint32_t>(width) * 2;  // p
    const uint32_t layout = pixel_format_flag.get();
    if (layout == 0 || layout == 1) {
        const uint16_t* m = layout == 0 ? RGB565_MASKS : RGB555_MASKS;
        int32_t row = 0;
        for (; row < idiv32(BAND_ROWS, dy) - 1 &&
               first + row < height;
             ++row) {
            for (int32_t column = 0; column < width; ++column) {
                const uint16_t pixel = read_u16(g.esi);
                const uint16_t r = ((pixel & m[0]) >> 1) & m[0], gr = ((pixel & m[1]) >> 1) & m[1],
                               b = ((pixel & m[2]) >> 1) & m[2];
                write_u16(g.esi, static_cast<uint16_t>(r | gr | b));
                g.esi += 2;
            }
        }
        if (first + row < height)
            crt_call(f, ReturnVa::at(0x436A86), crt_memset, g.esi, 0, static_cast<uint32_t>(width) * 2);
    }
    if (call_direct(f, 0x436A8E, unlock_draw_target)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x4368A1, sub_004368A1_body);
