// The UI layout: a 640- or 800-unit wide, 400-, 480- or 600-unit high
// virtual screen and the divisor (1 or 2) of each axis onto the real one.
#include "game/draw2d/draw2d.h"
#include "game/frontend/hud/hud.h"
#include "game/platform/platform.h"

namespace {
inline constexpr uint32_t WIDTH_UNIT = 320, HEIGHT_UNIT = 300;

// cdq; idiv: the quotient in eax and the remainder in edx.
void signed_divide(GuestContext& g, uint32_t divisor) {
    const uint32_t high = static_cast<int32_t>(g.eax) < 0 ? 0xFFFFFFFFu : 0;
    const auto d = divide_i64_by_i32(high, g.eax, divisor);
    g.eax = d.quotient;
    g.edx = d.remainder;
}
}  // namespace

// 0x4344AE update_ui_scale: the four layout values from the screen size.
// Keeps ebx, ecx, edx, esi, edi, ebp; eax is the quotient of the last
// division, which the fire step after it takes as its generator's seed.
void sub_004344AE() {
    LiftedFrame f = lifted_enter(0x4344AE);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    const int32_t width = static_cast<int32_t>(screen_width.get());
    const int32_t height = static_cast<int32_t>(screen_height.get());
    ui_scale_x.set(width > 400 ? 1 : 2);
    ui_scale_y.set(height < 400 ? 2 : 1);

    g.eax = screen_width.get();
    g.ebx = WIDTH_UNIT;
    signed_divide(g, g.ebx);
    if (g.edx == 0 || screen_width.get() == ui_alt_640_width.get()) {
        layout_width.set(640);
    } else {
        layout_width.set(800);
    }

    if (height == 480) {
        layout_height.set(480);
    } else {
        g.eax = screen_height.get();
        g.ebx = HEIGHT_UNIT;
        signed_divide(g, g.ebx);
        layout_height.set(g.edx == 0 ? 600 : 400);
    }
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4344AE, sub_004344AE);
