// The options page's input and the layout variant, not built yet.
#include "game/frontend/pending_options.h"
#include "game/world/player/player.h"

// 0x430CD3 options_page_input. PLACEHOLDER: Escape just pressed writes 0 at
// eax (the caller's sub-screen flag); no option moves or toggles.
void sub_00430CD3() {
    LiftedFrame f = lifted_enter(0x430CD3);
    if ((read_u32(CONTROL_ESCAPE) & 5u) == 5u) write_u32(guest().eax, 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x430CD3, sub_00430CD3);

// 0x4314EC select_layout_variant. PLACEHOLDER: does nothing.
void sub_004314EC() {
    LiftedFrame f = lifted_enter(0x4314EC);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4314EC, sub_004314EC);
