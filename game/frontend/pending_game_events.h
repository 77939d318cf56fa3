// Declarations of a group not built yet that the control panel calls: the
// game events. The merge that brings their own declarations drops this file.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00435896, handle_game_events);
