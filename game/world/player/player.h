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

#include "game/world/player/pending_controls.h"

// =====================================================================
// The choice ring: the one record that a character opens to its target,
// the menu loaded from the character's data file, the entries' models
// flown along cubic paths and then kept on loops beside the target, the
// choice step and the drawing of the ring's lines.
// =====================================================================
inline constexpr uint32_t CHOICE_RING = 0x62C1EC;  // choice_rings
inline constexpr uint32_t CHOICE_RING_SIZE = 0x7D8;
inline constexpr uint32_t CHOICE_RING_COUNT = 1;
inline constexpr uint32_t RING_OBJECT_A = 0x000;  // 0: record free
inline constexpr uint32_t RING_OBJECT_B = 0x004;
inline constexpr uint32_t RING_PHASE = 0x008;  // 0 approach, 1 ring
inline constexpr uint32_t RING_MENU_RECORD = 0x00C;
inline constexpr uint32_t RING_MENU_STACK = 0x014;  // 16 x u32
inline constexpr uint32_t RING_MENU_DEPTH = 0x054;
inline constexpr uint32_t RING_CURVE_POINT = 0x058;  // 3 x f64
inline constexpr uint32_t RING_ENTRY_PATHS = 0x070;  // 16 x {P0, P1, P2, P3} of 3 x f64
inline constexpr uint32_t RING_CURVE_T = 0x670;      // f32
inline constexpr uint32_t RING_CURVE_SPEED = 0x674;  // f32, per unit of frame_delta
inline constexpr uint32_t RING_TITLE = 0x678;        // char[256]
inline constexpr uint32_t RING_TITLE_X = 0x778;
inline constexpr uint32_t RING_TEXT_Y = 0x77C;
inline constexpr uint32_t RING_ENTRY_NODES = 0x780;  // 16 x NodeHandle
inline constexpr uint32_t RING_CURRENT_ENTRY = 0x7C0;
inline constexpr uint32_t RING_ENTRY_CODES = 0x7C4;  // 16 bytes, 255 after the last
inline constexpr uint32_t RING_ENTRY_COUNT = 0x7D4;  // byte
inline constexpr uint32_t RING_PATH_SIZE = 96;
inline constexpr uint32_t RING_MENU_DEPTH_LIMIT = 16;
inline constexpr uint32_t RING_ENTRY_LIMIT = 15;  // the 255 needs the sixteenth code byte
inline constexpr uint32_t RING_CODES_END = 255;
inline constexpr uint32_t RING_ENTRY_MODELS = 0x62C1AC;  // ring_entry_models, 16 x NodeHandle
inline constexpr uint32_t RING_ENTRY_NAMES = 0x4A3198;   // 100-byte records by code, the name at +4
inline constexpr uint32_t RING_ENTRY_NAME_SIZE = 100;
inline constexpr uint32_t RING_BACK_LABEL = 0x4C5750;
inline constexpr uint32_t RING_LEAVE_LABEL = 0x4C5755;
// GameObject fields of the ring beside groups.h's ring_index and flag.
inline constexpr uint32_t OBJ_OBJECT_DATA = 0xF8;  // the loaded data file
// The per-object data area behind the ring table, up to its top (the data
// file loader's).
inline constexpr uint32_t OBJECT_DATA_AREA = 0x62C9C4;
inline constexpr GuestGlobal<uint32_t> object_data_top{0x630844};
// RingMenu, one record of a data file.
inline constexpr uint32_t MENU_SIZE = 0, MENU_LINK_FLAG = 1, MENU_CODE_COUNT = 2, MENU_CODES = 3;

GUEST_FUNCTION(sub_0043F0A4, object_in_ring);       // eax object -> eax 1 when +0xfc is not -1
GUEST_FUNCTION(sub_0043F0E7, object_ring_enabled);  // eax object -> eax 1 when +0xa9 bit 0x10
GUEST_FUNCTION(sub_0043F12A, disable_object_ring);  // eax object; eax kept
GUEST_FUNCTION(sub_0043F158, open_ring);            // eax object_a, edx object_b -> eax 1 or 0; edx changed
GUEST_FUNCTION(sub_0043F254, close_ring);           // eax object in a ring; eax changed
GUEST_FUNCTION(sub_0043F33F, place_ring_entries);   // eax record; eax changed
GUEST_FUNCTION(sub_0043F56E, set_approach_paths);   // eax object_a, edx object_b, ebx record
GUEST_FUNCTION(sub_0043F78E, load_ring_entries);    // eax object, edx list length byte -> eax title length byte
GUEST_FUNCTION(sub_0043F8C0, load_ring_menu);       // eax object_a
GUEST_FUNCTION(sub_0043F9AA, step_ring_approach);   // eax object_a
GUEST_FUNCTION(sub_0043FABB, draw_ring_approach);   // eax object_a
GUEST_FUNCTION(sub_0043FB15, set_ring_paths);       // eax object, edx record -> eax entry_count
GUEST_FUNCTION(sub_0043FD80, refresh_ring_paths);   // eax object in the ring
GUEST_FUNCTION(sub_0043FDD5, draw_ring_entries);    // eax object_b
GUEST_FUNCTION(sub_00440175, draw_ring_choosing);   // eax object_b
GUEST_FUNCTION(sub_004401CF, draw_ring);            // -> eax 1
GUEST_FUNCTION(sub_00440263, follow_ring_entry);    // eax record -> eax 1 page changed, 0
GUEST_FUNCTION(sub_004403BB, step_ring_choice);     // eax object -> eax 1 in a ring, 0
