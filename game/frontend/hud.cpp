// The HUD, the help page and the debug panel.
#include "game/frontend/frontend.h"

// 0x434479 shutdown_game_ui: releases the UI banks, the file catalogue and the
// game event queue. PLACEHOLDER: nothing was set up.
void sub_00434479() {
    LiftedFrame f = lifted_enter(0x434479);
    lifted_return(f);
}
LIFTED_FUNCTION(0x434479, sub_00434479);

// 0x434596 draw_control_panel: eax = draw flag; handles the game events and
// draws the HUD when eax is not 0. Preserves ebx, ecx, edx, esi, edi, ebp.
// PLACEHOLDER: draws nothing.
void sub_00434596() {
    LiftedFrame f = lifted_enter(0x434596);
    lifted_return(f);
}
LIFTED_FUNCTION(0x434596, sub_00434596);

// 0x416096 draw_help_page: prints the key help page while help_overlay is 1
// and clears it. Preserves ebx, ecx, edx, esi, edi, ebp. PLACEHOLDER: prints
// nothing.
void sub_00416096() {
    LiftedFrame f = lifted_enter(0x416096);
    lifted_return(f);
}
LIFTED_FUNCTION(0x416096, sub_00416096);

// 0x416606 draw_debug_values: prints the debug panel while debug_panel is set.
// Preserves ebx, ecx, edx, esi, edi, ebp. PLACEHOLDER: prints nothing.
void sub_00416606() {
    LiftedFrame f = lifted_enter(0x416606);
    lifted_return(f);
}
LIFTED_FUNCTION(0x416606, sub_00416606);
