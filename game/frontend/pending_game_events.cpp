// The game events that the control panel takes at its start.
#include "game/frontend/frontend.h"

// 0x435896 handle_game_events: handles every queued game event. Keeps ebx,
// ecx, edx, esi, edi, ebp. PLACEHOLDER: handles nothing, as with an empty
// queue.
void sub_00435896() {
    LiftedFrame f = lifted_enter(0x435896);
    lifted_return(f);
}
LIFTED_FUNCTION(0x435896, sub_00435896);
