// The player's controls and their recording.
#include "game/world/world.h"

// 0x40EC46 set_control_mode: al = the control mode (0 keyboard, 3 joystick),
// kept in control_mode. PLACEHOLDER: the mode byte is stored, nothing else.
void sub_0040EC46() {
    LiftedFrame f = lifted_enter(0x40EC46);
    constexpr GuestGlobal<uint8_t> control_mode{0x49D2F8};
    control_mode.set(static_cast<uint8_t>(guest().eax));
    lifted_return(f);
}
LIFTED_FUNCTION(0x40EC46, sub_0040EC46);

// 0x40DCE4 read_controls: turns the key table into the control words.
// Preserves ebx, ecx, edx, esi, edi, ebp. PLACEHOLDER: no control words yet.
void sub_0040DCE4() {
    LiftedFrame f = lifted_enter(0x40DCE4);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40DCE4, sub_0040DCE4);

// 0x40D833 record_control_frame: records one frame of controls while
// recording. Preserves ebx, ecx, edx, esi, edi, ebp. PLACEHOLDER: nothing is
// recorded.
void sub_0040D833() {
    LiftedFrame f = lifted_enter(0x40D833);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40D833, sub_0040D833);

// 0x40E4ED update_control_playback: plays one recorded frame back while
// playing back. Preserves ebx, ecx, edx, esi, edi, ebp. PLACEHOLDER: nothing
// plays back.
void sub_0040E4ED() {
    LiftedFrame f = lifted_enter(0x40E4ED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40E4ED, sub_0040E4ED);
