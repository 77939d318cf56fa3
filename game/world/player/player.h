// The player's side of the world: scene memory, the controls and their
// recording, and the world frame with its timed message (register calls).
#pragma once

#include "runtime/lifted.h"

// Non-zero while the player's action 24 is to open the in-game menu; the node
// network is shown while it is 1.
inline constexpr GuestGlobal<uint32_t> menu_open_pending{0x4A0138};

GUEST_FUNCTION(sub_00421345, init_scene_memory);  // -> eax 1
GUEST_FUNCTION(sub_0040EC46, set_control_mode);  // al mode
GUEST_FUNCTION(sub_0040DCE4, read_controls);
GUEST_FUNCTION(sub_0040D833, record_control_frame);
GUEST_FUNCTION(sub_0040E4ED, update_control_playback);
GUEST_FUNCTION(sub_004240BA, world_frame);  // eax stored, never read
GUEST_FUNCTION(sub_0042407F, show_timed_message);  // eax text, [esp+4] f32 time; ret 4

#include "game/world/player/pending_choice_ring.h"
