// Disc and install paths (register calls).
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00427D0E, locate_game_paths);
GUEST_FUNCTION(sub_004285BE, get_install_path);  // -> eax 0x4A0030
GUEST_FUNCTION(sub_00428873, restore_install_drive);
