// The game's sound driver and its CD-audio wrappers (register calls).
#pragma once

#include "runtime/lifted.h"


GUEST_FUNCTION(sub_004042F1, cd_open);  // -> eax 1 opened, 0 not
GUEST_FUNCTION(sub_00404368, cd_close);
GUEST_FUNCTION(sub_004043C2, cd_door_open);
GUEST_FUNCTION(sub_0040441A, cd_door_close);
GUEST_FUNCTION(sub_004045FA, cd_pause);
GUEST_FUNCTION(sub_0040464F, cd_resume);
GUEST_FUNCTION(sub_004463E9, sound_init);  // eax channels -> al
GUEST_FUNCTION(sub_004464D4, sound_shutdown);
GUEST_FUNCTION(sub_00446C07, sound_update);
