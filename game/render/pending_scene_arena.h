// The scene arena's handle look-up and root, until the arena's own header
// declares them.
#pragma once

#include "runtime/lifted.h"

inline constexpr GuestGlobal<uint32_t> scene_root{0x661EE8};  // the root camera node
GUEST_FUNCTION(sub_00455358, node_from_handle);  // eax handle -> eax SceneNode or 0
