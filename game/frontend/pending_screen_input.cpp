// The intro's input routines, ahead of the speech and events group.
#include "game/frontend/pending_screen_input.h"

// 0x433C4E open_screen_input: installs the intro's input handler over the
// current one. PLACEHOLDER: nothing is installed, so the handler current
// before stays current through the intro.
void sub_00433C4E() {
    LiftedFrame f = lifted_enter(0x433C4E);
    lifted_return(f);
}
LIFTED_FUNCTION(0x433C4E, sub_00433C4E);

// 0x433CB9 close_screen_input: reinstalls the handler that open kept.
// PLACEHOLDER: open installed nothing.
void sub_00433CB9() {
    LiftedFrame f = lifted_enter(0x433CB9);
    lifted_return(f);
}
LIFTED_FUNCTION(0x433CB9, sub_00433CB9);
