// The HUD's routine that speech calls before the HUD lands.
#include "game/draw2d/draw2d.h"
#include "game/frontend/pending_hud.h"
#include "game/platform/platform.h"

// 0x4344AE update_ui_scale: the divisors and the layout size from the
// screen size. PLACEHOLDER: the divisors and the layout as the HUD sets them
// (x 1 above 400 wide, y 2 below 400 high; 640 or 800 wide; 480, 400 or 600
// high); eax = 0.
void sub_004344AE() {
    LiftedFrame f = lifted_enter(0x4344AE);
    const int32_t w = static_cast<int32_t>(screen_width.get()), h = static_cast<int32_t>(screen_height.get());
    ui_scale_x.set(w > 400 ? 1 : 2);
    ui_scale_y.set(h < 400 ? 2 : 1);
    const bool layout_640 = w % 320 == 0 || w == static_cast<int32_t>(read_u32(0x49DA08));
    layout_width.set(layout_640 ? 640 : 800);
    layout_height.set(h == 480 ? 480 : (h % 300 != 0 ? 400 : 600));
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4344AE, sub_004344AE);
