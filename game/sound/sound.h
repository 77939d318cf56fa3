// The game's sound driver and its CD-audio wrappers (register calls).
#pragma once

#include "runtime/lifted.h"


// The MCI CD-audio wrappers. Each does nothing (cd_status answers 1) while
// no device has been opened; each shows a failing MCI command in a box.
GUEST_FUNCTION(sub_00404278, cd_error_box);  // eax MCI error -> eax the box's answer
GUEST_FUNCTION(sub_004042F1, cd_open);  // -> eax 1 opened, 0 not
GUEST_FUNCTION(sub_00404472, cd_prepare);  // -> eax 4 prepared, 1 not
GUEST_FUNCTION(sub_00404368, cd_close);
GUEST_FUNCTION(sub_00404786, cd_get_track_count);  // -> eax
GUEST_FUNCTION(sub_004043C2, cd_door_open);
GUEST_FUNCTION(sub_0040441A, cd_door_close);
GUEST_FUNCTION(sub_004044FA, cd_play);  // eax track
GUEST_FUNCTION(sub_004045A5, cd_stop);
GUEST_FUNCTION(sub_004045FA, cd_pause);
GUEST_FUNCTION(sub_0040464F, cd_resume);
GUEST_FUNCTION(sub_004046A4, cd_status);  // -> eax 0 failed, 1..4 (4: stopped)
GUEST_FUNCTION(sub_0040472C, cd_status_mode);  // cd_status's continuation, a fragment
GUEST_FUNCTION(sub_004463E9, sound_init);  // eax channels -> al
GUEST_FUNCTION(sub_004464D4, sound_shutdown);
GUEST_FUNCTION(sub_00446C07, sound_update);
