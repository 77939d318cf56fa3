// The game's sound driver and its CD-audio wrappers (register calls).
#pragma once

void sub_004042F1();  // cd_open -> eax 1 opened, 0 not
void sub_00404368();  // cd_close
void sub_004043C2();  // cd_door_open
void sub_0040441A();  // cd_door_close
void sub_004045FA();  // cd_pause
void sub_0040464F();  // cd_resume
void sub_004463E9();  // sound_init: eax channels -> al
void sub_004464D4();  // sound_shutdown
void sub_00446C07();  // sound_update
