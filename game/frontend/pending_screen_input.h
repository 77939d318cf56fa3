// The intro's input routines, ahead of the speech and events group. The
// merge that brings that group's header drops this file.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00433C4E, open_screen_input);
GUEST_FUNCTION(sub_00433CB9, close_screen_input);
