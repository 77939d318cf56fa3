// The options page's drawing.
#include "game/frontend/pending_options_page.h"

// 0x430A45 draw_options_page: the four option lines, the highlighted one
// bright. PLACEHOLDER: draws nothing.
void sub_00430A45() {
    LiftedFrame f = lifted_enter(0x430A45);
    lifted_return(f);
}
LIFTED_FUNCTION(0x430A45, sub_00430A45);
