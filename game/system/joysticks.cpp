// The game's joystick records over winmm.
#include "game/system/system_globals.h"

// 0x44091D joystick_open, 0x440BC2 joystick_open_2: the two set-up passes;
// their results are not used. PLACEHOLDER: no joystick records yet.
void sub_0044091D() {
    LiftedFrame f = lifted_enter(0x44091D);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44091D, sub_0044091D);
void sub_00440BC2() {
    LiftedFrame f = lifted_enter(0x440BC2);
    lifted_return(f);
}
LIFTED_FUNCTION(0x440BC2, sub_00440BC2);

// 0x440AD3 joystick_poll_1: eax = index, edx/ebx/ecx = X, Y, POV, [esp+4] =
// buttons (removed here); returns eax = 1 with the values written, 0 for a
// bad index. PLACEHOLDER: no records; eax = 0, nothing written, ret 4.
void sub_00440AD3() {
    LiftedFrame f = lifted_enter(0x440AD3);
    guest().eax = 0;
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x440AD3, sub_00440AD3);

// 0x440D3D joystick_poll_2: eax = index, edx/ebx = X, Y, ecx = buttons;
// returns eax as joystick_poll_1. PLACEHOLDER: eax = 0, nothing written.
void sub_00440D3D() {
    LiftedFrame f = lifted_enter(0x440D3D);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x440D3D, sub_00440D3D);

namespace {
// eax = index, edx = where the button count goes; eax = 1 for index 0 or
// 1, else 0 with 0 written. PLACEHOLDER: no record was set up, so the count
// written is 0.
void joystick_buttons(uint32_t va) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    write_u32(g.edx, 0);
    g.eax = g.eax < 2 ? 1 : 0;
    lifted_return(f);
}
}  // namespace

// 0x440E39 joystick_info and 0x440E97 joystick_info_2.
void sub_00440E39() { joystick_buttons(0x440E39); }
LIFTED_FUNCTION(0x440E39, sub_00440E39);
void sub_00440E97() { joystick_buttons(0x440E97); }
LIFTED_FUNCTION(0x440E97, sub_00440E97);
