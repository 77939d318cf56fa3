// The HUD group's routine and control-panel state that speech and the game
// events use, until the HUD lands. The merge that brings the HUD drops this
// file.
#pragma once

#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

GUEST_FUNCTION(sub_004344AE, update_ui_scale);

// Control-panel state, in the guest's packed data (not aligned).
inline constexpr GuestGlobal<uint8_t> panel_marker_on{0x4A2E35};       // the near indicator
inline constexpr GuestGlobal<uint8_t> panel_pickup_active{0x4A2E36};
inline constexpr GuestGlobal<uint8_t> panel_blink_phase{0x4A2E37};
inline constexpr GuestGlobal<uint32_t> panel_item_period{0x4A2E4D};    // i32 slow ticks
inline constexpr uint32_t PANEL_PENDING_SPRITE = 0x4A2E71;           // pair: bank, sprite
inline constexpr uint32_t EVENT_ITEM_PICTURE = 0x4A2E79;             // pair, scratch of the event handler
inline constexpr uint32_t PANEL_SHOWN_ITEM = 0x4A2E81;               // pair
inline constexpr GuestGlobal<uint32_t> panel_target_slot{0x4A2EB1};    // i32, -1 none
inline constexpr GuestGlobal<uint32_t> event_item_index{0x4A2EB5};     // i32 scratch, -1 not found
inline constexpr GuestGlobal<uint32_t> panel_pickup_fade{0x4A2EB9};
inline constexpr GuestGlobal<uint32_t> panel_slot_fade{0x4A2EBD};
inline constexpr GuestGlobal<uint32_t> panel_pulse_slot{0x4A2EC1};     // i32, -1 none
inline constexpr GuestGlobal<uint32_t> panel_pulse_step{0x4A2EC5};
inline constexpr GuestGlobal<uint32_t> panel_location_known{0x4A2EC9};
inline constexpr GuestGlobal<uint32_t> panel_pulse_event_slot{0x4A2ED1};  // i32, -1 none
