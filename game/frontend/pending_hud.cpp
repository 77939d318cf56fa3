// The HUD's layout routine, ahead of the HUD.
#include "game/draw2d/draw2d.h"
#include "game/frontend/pending_hud.h"
#include "game/platform/platform.h"

// 0x4344AE update_ui_scale: the layout size and the scale divisors for the
// screen size. Preserves every register but eax. PLACEHOLDER: the layout
// values only, from screen_width and screen_height.
void sub_004344AE() {
    LiftedFrame f = lifted_enter(0x4344AE);
    const int32_t w = static_cast<int32_t>(screen_width.get()), h = static_cast<int32_t>(screen_height.get());
    ui_scale_x.set(w > 400 ? 1 : 2);
    ui_scale_y.set(h < 400 ? 2 : 1);
    layout_width.set(w % 320 == 0 || static_cast<uint32_t>(w) == layout_width_word_match.get() ? 640 : 800);
    layout_height.set(h == 480 ? 480 : h % 300 == 0 ? 600 : 400);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4344AE, sub_004344AE);
