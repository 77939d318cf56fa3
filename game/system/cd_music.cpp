// The CD-music list and the video-mode request of the system layer.
#include "game/system/system_globals.h"

// 0x43A9B9 video_mode_request: eax = width, edx = height; returns eax = 1
// when the mode was set. PLACEHOLDER: the video mode is not built yet;
// eax = 0, no mode set.
void sub_0043A9B9() {
    LiftedFrame f = lifted_enter(0x43A9B9);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A9B9, sub_0043A9B9);

// 0x43A9EF cd_music_play: eax = up to three track numbers, one a byte.
// PLACEHOLDER: no CD audio yet; the list is not kept.
void sub_0043A9EF() {
    LiftedFrame f = lifted_enter(0x43A9EF);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A9EF, sub_0043A9EF);

// 0x43AA71 cd_music_stop. PLACEHOLDER: nothing plays.
void sub_0043AA71() {
    LiftedFrame f = lifted_enter(0x43AA71);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AA71, sub_0043AA71);

// 0x43AA97 cd_music_loop: one step of the music list per pump pass.
// PLACEHOLDER: nothing plays.
void sub_0043AA97() {
    LiftedFrame f = lifted_enter(0x43AA97);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AA97, sub_0043AA97);
