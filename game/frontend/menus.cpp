// The in-game menu's openers.
#include "game/frontend/frontend.h"

// 0x43141C open_equip_menu: runs the in-game menu on its equipment page.
// PLACEHOLDER: no menu yet; returns at once.
void sub_0043141C() {
    LiftedFrame f = lifted_enter(0x43141C);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43141C, sub_0043141C);

// 0x431351 open_save_menu: runs the in-game menu on its save and load page.
// PLACEHOLDER: no menu yet; returns at once.
void sub_00431351() {
    LiftedFrame f = lifted_enter(0x431351);
    lifted_return(f);
}
LIFTED_FUNCTION(0x431351, sub_00431351);

// 0x431484 open_items_menu: runs the in-game menu on its items page.
// PLACEHOLDER: no menu yet; returns at once.
void sub_00431484() {
    LiftedFrame f = lifted_enter(0x431484);
    lifted_return(f);
}
LIFTED_FUNCTION(0x431484, sub_00431484);
