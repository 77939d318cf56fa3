// The game UI's end: the UI banks, the file catalogue and the game event
// queue that init_game_ui made.
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

// 0x434479 shutdown_game_ui: frees the UI banks, the file catalogue and the
// game event queue, in that order; game_event_queue keeps its value. A queue
// of 0 (never made) is not destroyed: that would free through address 0.
// Keeps ebx, ecx, edx, esi, edi, ebp; eax = the queue pointer.
void sub_00434479() {
    LiftedFrame f = lifted_enter(0x434479);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (call_direct(f, 0x43448B, ui_banks_free)) return;
    if (call_direct(f, 0x434490, free_file_catalog)) return;
    g.eax = game_event_queue.get();
    if (g.eax != 0) {
        if (call_direct(f, 0x43449E, destroy_event_queue)) return;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x434479, sub_00434479);
