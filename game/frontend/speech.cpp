// Speech tracks.
#include "game/frontend/frontend.h"

// 0x41072C open_speech_track: eax = file name under the install path; returns
// eax = 1 when the track is open, else 0. PLACEHOLDER: eax = 1, no file is
// opened.
void sub_0041072C() {
    LiftedFrame f = lifted_enter(0x41072C);
    guest().eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0x41072C, sub_0041072C);

// 0x4108C7 close_speech_track: closes the speech track and frees its entry
// buffer. PLACEHOLDER: nothing is open.
void sub_004108C7() {
    LiftedFrame f = lifted_enter(0x4108C7);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4108C7, sub_004108C7);
