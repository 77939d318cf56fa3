// The control panel's item routines that the equipment page calls, until
// the HUD's group brings them; the merge that brings the HUD drops this file.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_0043574C, panel_item_is);      // eax slot -> eax non-zero while the pick-up fills it
GUEST_FUNCTION(sub_004356C4, panel_select_item);  // eax slot, edx bank, ebx sprite
