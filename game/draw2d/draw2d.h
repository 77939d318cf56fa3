// The game's 2D drawing group: the routines that other groups call.
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "runtime/lifted.h"

// --- the file loader ---------------------------------------------------------
// Register calls: arguments eax, edx, ebx, ecx; result eax.
GUEST_FUNCTION(sub_0041C666, load_resource_data);  // eax name, edx destination, ebx limit -> eax
