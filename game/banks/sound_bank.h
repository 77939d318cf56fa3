// The sound bank (register calls).
#pragma once

#include "runtime/lifted.h"


GUEST_FUNCTION(sub_00426143, load_sound_bank);  // eax file name
GUEST_FUNCTION(sub_00426340, free_sound_bank);
