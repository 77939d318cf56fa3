// The scene node routines and the span pixel that this group's debug drawing,
// snapshot restore and surround tint need, until their own headers declare
// them.
#pragma once

#include "game/sound/pending_scene_node.h"
#include "runtime/lifted.h"

GUEST_FUNCTION(sub_0045741C, node_hide);                   // eax handle -> eax 0 / -1
GUEST_FUNCTION(sub_004579D0, node_get_orientation);        // eax handle, edx Mat3 -> eax 0 / -1
GUEST_FUNCTION(sub_00457A04, node_get_position);           // eax handle, edx 3 x i32 -> eax 0 / -1
GUEST_FUNCTION(sub_00457AA0, node_set_position);           // eax handle, edx 3 x i32 -> eax 0 / -1
GUEST_FUNCTION(sub_00457AFC, node_get_world_orientation);  // eax handle, edx Mat3 -> eax 0 / -1
GUEST_FUNCTION(sub_00404091, plot_white_pixel);            // [esp+4] x, y, -, target (caller removes)
