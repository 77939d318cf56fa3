// The HUD's layout routine and the control panel's item, as the front end
// uses them. The merge that brings the HUD's header drops this file.
#pragma once

#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

// panel_shown_item: the control panel's item, bank then sprite; -1 none.
inline constexpr uint32_t PANEL_SHOWN_ITEM = 0x4A2E81;
inline constexpr GuestGlobal<uint32_t> layout_width_word_match{0x49DA08};  // a width that also lays out 640 wide

GUEST_FUNCTION(sub_004344AE, update_ui_scale);
