// The world simulation: scene memory, particles, camera commands, controls,
// the world frame and the inventory (register calls).
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00421345, init_scene_memory);  // -> eax 1
GUEST_FUNCTION(sub_0043BC2B, init_particles);  // eax count, edx, ebx parameters -> eax 1 or 0
GUEST_FUNCTION(sub_00409906, create_camera_command_queue);  // -> eax 1 or 0
GUEST_FUNCTION(sub_0040996D, destroy_camera_command_queue);
GUEST_FUNCTION(sub_0040B729, apply_camera_preset);
GUEST_FUNCTION(sub_0040EC46, set_control_mode);  // al mode
GUEST_FUNCTION(sub_0040DCE4, read_controls);
GUEST_FUNCTION(sub_0040D833, record_control_frame);
GUEST_FUNCTION(sub_0040E4ED, update_control_playback);
GUEST_FUNCTION(sub_004240BA, world_frame);  // eax stored, never read
GUEST_FUNCTION(sub_0042407F, show_timed_message);  // eax text, [esp+4] f32 time; ret 4
GUEST_FUNCTION(sub_0042A182, inventory_add_item);  // eax owner, edx name -> eax 1 or 0
GUEST_FUNCTION(sub_00409998, post_camera_command);  // al code, edx, ebx arguments
GUEST_FUNCTION(sub_004099D2, run_camera_commands);  // eax object

// --- stream archives ------------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> stream_archive_open_flag{0x5DF49C};  // 1 while an archive is open
GUEST_FUNCTION(sub_00417590, stream_archive_is_open);  // -> eax the open flag
