// The HUD: the UI layout scale, the control panel's state and its drawing
// each frame, the key help page, the debug values panel and the game UI's
// shutdown (register calls). Included by frontend.h.
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

// --- the UI layout scale ------------------------------------------------------------------
// layout_width, layout_height, ui_scale_x and ui_scale_y (0x4A2F11..) are
// declared in game/draw2d/draw2d.h; update_ui_scale is their only writer.
// One screen width that takes the 640-unit layout although it is no
// multiple of 320; image data.
inline constexpr GuestGlobal<uint32_t> ui_alt_640_width{0x49DA08};

// --- the control panel's sprite pairs: {i32 bank, i32 sprite}, bank -1 none -------------
inline constexpr uint32_t UI_PAIR_BANK = 0, UI_PAIR_SPRITE = 4, UI_PAIR_SIZE = 8;
inline constexpr uint32_t UI_PAIR_NONE = 0xFFFFFFFFu;
inline constexpr uint32_t PANEL_MARKER_SPRITE = 0x4A2E51;
inline constexpr uint32_t PANEL_MARKER_VISITED_SPRITE = 0x4A2E59;
inline constexpr uint32_t PANEL_PICKUP_MARKER_SPRITE = 0x4A2E61;
inline constexpr uint32_t PANEL_EXTRA_MARKER_SPRITE = 0x4A2E69;
inline constexpr uint32_t PANEL_PENDING_SPRITE = 0x4A2E71;
inline constexpr uint32_t PANEL_SHOWN_ITEM = 0x4A2E81;
inline constexpr uint32_t PANEL_BLOCKED_MARK_SPRITE = 0x4A2E89;
inline constexpr uint32_t EMPTY_SLOT_SPRITE = 0x4A2E91;
inline constexpr uint32_t PANEL_PLAYER_FLAG_SPRITE = 0x4A2E99;
inline constexpr uint32_t PANEL_PLAYBACK_SPRITE = 0x4A2EA1;
inline constexpr uint32_t PANEL_RECORDING_SPRITE = 0x4A2EA9;
inline constexpr uint32_t PANEL_BUTTON_SPRITES = 0x626E20;  // 11 pairs; pair 8 is the captions'
inline constexpr uint32_t PANEL_BUTTON_PAIRS = 11;

// --- the equipped slots: i32[3] each ---------------------------------------------------------
inline constexpr uint32_t EQUIPPED_SLOTS = 3;
inline constexpr uint32_t SLOT_PULSE_LEVEL = 0x626F08;     // slot_pulse_level; not saved
inline constexpr uint32_t EQUIPPED_SLOT_BANK = 0x626F14;    // equipped_slot_bank, -1 empty; saved
inline constexpr uint32_t EQUIPPED_SLOT_SPRITE = 0x626F20;  // equipped_slot_sprite; saved

// --- the panel's state (unaligned) -----------------------------------------------------------
inline constexpr GuestGlobal<uint8_t> panel_marker_on{0x4A2E35};
inline constexpr GuestGlobal<uint8_t> panel_pickup_active{0x4A2E36};
inline constexpr GuestGlobal<uint8_t> panel_item_added{0x4A2E37};  // set by the item event, read by no step
inline constexpr GuestGlobal<uint8_t> panel_record_blink{0x4A2E38};
inline constexpr GuestGlobal<uint32_t> panel_item_ticks{0x4A2E39};
inline constexpr GuestGlobal<uint32_t> panel_pickup_frame{0x4A2E3D};
inline constexpr GuestGlobal<uint32_t> panel_record_ticks{0x4A2E41};
inline constexpr GuestGlobal<uint32_t> panel_frame_cycle{0x4A2E45};
inline constexpr GuestGlobal<uint32_t> panel_record_period{0x4A2E49};
inline constexpr GuestGlobal<uint32_t> panel_item_period{0x4A2E4D};
inline constexpr GuestGlobal<uint32_t> panel_target_slot{0x4A2EB1};
inline constexpr GuestGlobal<uint32_t> panel_pickup_fade{0x4A2EB9};
inline constexpr GuestGlobal<uint32_t> panel_slot_fade{0x4A2EBD};
inline constexpr GuestGlobal<uint32_t> panel_pulse_slot{0x4A2EC1};
inline constexpr GuestGlobal<uint32_t> panel_pulse_step{0x4A2EC5};
inline constexpr GuestGlobal<uint32_t> panel_location_known{0x4A2EC9};
inline constexpr GuestGlobal<uint32_t> panel_extra_marker_on{0x4A2ECD};  // image data
inline constexpr GuestGlobal<uint32_t> panel_pulse_event_slot{0x4A2ED1};

// Slow ticks per blink: 0 from this record index of the control recording on.
inline constexpr uint32_t RECORD_BLINK_FAST_INDEX = 0x1500;
inline constexpr uint32_t PICKUP_FADE_FRAMES = 15;
inline constexpr uint32_t PANEL_FRAME_CYCLE = 16;

// Guest data the item step and the gauges read.
inline constexpr uint32_t SLOT_COUNT_FORMAT = 0x4C52E5;
inline constexpr GuestGlobal<double> player_energy_bound{0x4C52E8};
inline constexpr GuestGlobal<double> target_energy_bound{0x4C52F0};
inline constexpr uint32_t F32_100 = 0x42C80000;

// --- the routines of this group ---------------------------------------------------------------
GUEST_FUNCTION(sub_004344AE, update_ui_scale);  // -> eax the last quotient
GUEST_FUNCTION(sub_004356C4, panel_select_item);  // eax slot, edx bank, ebx sprite -> eax 0
GUEST_FUNCTION(sub_0043574C, panel_item_is);      // eax slot -> eax 1 or 0
GUEST_FUNCTION(sub_00434479, shutdown_game_ui);
GUEST_FUNCTION(sub_00434596, draw_control_panel);  // eax control_panel_mode
GUEST_FUNCTION(sub_00416096, draw_help_page);
GUEST_FUNCTION(sub_00416606, draw_debug_values);
