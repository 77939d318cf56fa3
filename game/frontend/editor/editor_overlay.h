// The developer editor's overlay: the frame the host hook enters, the window
// dispatcher and its flags, the hot keys, the menu tree and its value items,
// the path points and box outlines, and the cycle timing requests.
//
// Everything runs on the guest main thread inside the play frame.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// --- the overlay ---------------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> screenshot_once{0x4A475C};  // 1 asks for one screenshot
inline constexpr uint32_t PLAYER_SECOND_GAUGE = 0x40;              // f32 of object 1 beside health and energy
inline constexpr uint32_t GAUGE_FULL = 0x42C80000;                 // f32 100.0
inline constexpr uint32_t EDITOR_MOUSE_Y_SHIFT = 6;  // hit tests are made this far below the pointer
inline constexpr uint32_t CURSOR_BANK = 10, CURSOR_SPRITE = 1;

// The editor's drawing-request record; only the empty drawing hook gets it.
inline constexpr uint32_t EDITOR_DRAW_PARAMS = 0x661DA8;
inline constexpr uint32_t DP_X = 0x2C, DP_Y = 0x2E, DP_WORD = 0x30, DP_FLAGS = 0x34, DP_SELECTOR = 0x3E;

// --- the menu tree (EditorMenuNode records of the image) ------------------------------
inline constexpr uint32_t EDITOR_MENU_ROOT = 0x4A47C4;
inline constexpr uint32_t MN_CHILDREN = 0x18, MN_VARIABLE = 0x2C, MN_RANGE_MIN = 0x30, MN_RANGE_MAX = 0x34,
                          MN_BIT_MASK = 0x38, MN_FLAGS = 0x3C;
inline constexpr uint32_t MN_SLOTS = 5;
inline constexpr uint32_t MN_ITEM_OPEN = 0x01, MN_TOGGLE_ITEM = 0x02, MN_PANEL_ITEM = 0x04, MN_CAPTURE_X = 0x08,
                          MN_CAPTURE_Y = 0x10, MN_CAPTURE_Z = 0x20, MN_MASK_ITEM = 0x40, MN_CAPTURE_HEADING = 0x80;
// Bits of the flag word's second byte (+0x3D).
inline constexpr uint32_t MN_CAPTURE_X_FIXED = 0x01, MN_CAPTURE_Y_FIXED = 0x02, MN_CAPTURE_Z_FIXED = 0x04;
inline constexpr uint32_t TRACK_SCALE = 0x4C5F78;  // f64 of the image
inline constexpr uint32_t DRAG_SCALE = 0x4C5F80;   // f64 of the image
inline constexpr uint16_t KEY_ZERO = 0x30;

// --- the window flags (i32, 1 = requested or open) that no window routine owns; the
// others are declared with their windows (editor_entries.h, editor_project.h) ---------
inline constexpr GuestGlobal<uint32_t> editor_win_pick_project_file_8c{0x4A4710};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_entry64_file{0x4A4730};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_rule_actor_a{0x4A4720};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_rule_actor_b{0x4A4724};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_rule_region_a{0x4A4728};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_rule_region_b{0x4A472C};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_entry128_file{0x4A46E8};
inline constexpr GuestGlobal<uint32_t> editor_win_add_path_point{0x4A4734};
inline constexpr GuestGlobal<uint32_t> editor_win_remove_path_point{0x4A4738};
inline constexpr GuestGlobal<uint32_t> editor_win_reload_location{0x4A46B4};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_project_palette_7c{0x4A4740};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_project_palette_6c{0x4A4744};
inline constexpr GuestGlobal<uint32_t> editor_win_pick_project_palette_4c{0x4A4748};

// --- the records the windows work on (the buffers are the entry windows')
// The region entry's path (the entry fields are the entry windows').
inline constexpr int32_t REGION_PATH_POINTS = 16;
// The project's zone entries (their fields are the entry windows' ENTRY128_*).
inline constexpr uint32_t PROJECT_ZONES = 0x200, PROJECT_ZONE_SIZE = 128, PROJECT_ZONE_COUNT = 8;
// The nine project fields the idle frames copy into the palette settings.
inline constexpr uint32_t PROJECT_PALETTE_FIELDS = 0x18;

// --- the hot keys (data of the image) -----------------------------------------------------
inline constexpr uint32_t EDITOR_HOT_KEY_VALUES = 0x44C1F7;   // 29 key codes - 0x21
inline constexpr uint32_t EDITOR_HOT_KEY_TARGETS = 0x44C214;  // 30 u32 case bodies, entry 0 the default

// --- the cycle timings ------------------------------------------------------------------
inline constexpr uint32_t CYCLE_TIMINGS = 0x49D1A0;  // four i32; element 2 is benchmark_cycles
inline constexpr GuestGlobal<uint32_t> background_block_data{0x4A4650};

// --- the routines of this group ---------------------------------------------------------------
GUEST_FUNCTION(sub_0044D46D, editor_overlay);
GUEST_FUNCTION(sub_0044C625, editor_window_dispatch);  // -> eax 1 a window ran
GUEST_FUNCTION(sub_0044C28C, editor_hot_keys);
GUEST_FUNCTION(sub_0044D346, editor_draw_menu_tree);   // eax node, edx x, ebx y
GUEST_FUNCTION(sub_0044D1A6, editor_draw_menu_items);  // eax node, edx x, ebx y -> eax highest slot
GUEST_FUNCTION(sub_0044CD00, editor_close_menu_node);  // eax node
GUEST_FUNCTION(sub_0044CD62, editor_activate_item);    // eax item, edx x0, ebx y0
GUEST_FUNCTION(sub_0044C11B, editor_add_path_point);
GUEST_FUNCTION(sub_0044C1A9, editor_remove_path_point);
GUEST_FUNCTION(sub_0044C440, editor_draw_region_boxes);
GUEST_FUNCTION(sub_0044C51F, editor_draw_zone_boxes);
GUEST_FUNCTION(sub_0044D632, show_cycle_timings);
GUEST_FUNCTION(sub_0044D658, draw_cycle_timings);
