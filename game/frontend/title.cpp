// The screen flow from the intro to the start of play.
#include "game/app/app_globals.h"
#include "game/frontend/frontend.h"

// 0x436481 run_session: the screen flow from the intro movie to the start of
// play; clears leave_play_request and back_to_title at its start. Preserves
// ebx, ecx, edx, esi, edi, ebp. PLACEHOLDER: clears both requests and returns
// at once, so play starts.
void sub_00436481() {
    LiftedFrame f = lifted_enter(0x436481);
    leave_play_request.set(0);
    back_to_title.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x436481, sub_00436481);
