// The game's UI set-up.
#include "game/frontend/frontend.h"

// 0x4341EB init_game_ui: the game event queue, the file catalogue, the UI
// banks and the save index. PLACEHOLDER: nothing is set up.
void sub_004341EB() {
    LiftedFrame f = lifted_enter(0x4341EB);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4341EB, sub_004341EB);
