// The menu engine's state that the pages read and write, until its group's
// header brings it; the merge that brings the engine drops this file.
#pragma once

#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

inline constexpr GuestGlobal<uint32_t> menu_tab{0x4A1537};
inline constexpr GuestGlobal<uint32_t> menu_page_active{0x4A153B};
inline constexpr GuestGlobal<uint32_t> menu_text_fade{0x4A1543};
inline constexpr GuestGlobal<uint32_t> menu_close_request{0x4A1533};
inline constexpr GuestGlobal<uint32_t> menu_tick_clock{0x4A1547};
inline constexpr GuestGlobal<uint32_t> menu_tab_flash{0x4A156B};
inline constexpr GuestGlobal<uint32_t> display_mode_changed{0x4A1577};
inline constexpr GuestGlobal<uint32_t> layout_variant{0x4A2F01};
// The menu's layout tables that setup_menu_pages fills.
inline constexpr uint32_t MENU_BACKDROP_SPRITE_INDEX = 0x626730;  // u32[4]
inline constexpr uint32_t MENU_BACKDROP_SPRITE_BANK = 0x626740;   // u32[4], -1 missing
inline constexpr uint32_t MENU_BACKDROP_POS = 0x6267D0;           // {x, y}[4]
inline constexpr uint32_t MENU_CAPTION_SPRITE_BANK = 0x626790;    // u32[2], the plates
inline constexpr uint32_t MENU_CAPTION_SPRITE_INDEX = 0x626798;
inline constexpr uint32_t MENU_CAPTION_POS = 0x6267A0;            // {x, y}[2]

GUEST_FUNCTION(sub_00430E46, setup_menu_pages);
GUEST_FUNCTION(sub_004318D0, menu_input);
GUEST_FUNCTION(sub_0043123A, finish_menu);
GUEST_FUNCTION(sub_004308F2, prepare_equip_page);
GUEST_FUNCTION(sub_0043126A, draw_menu_texts);  // eax text set, negative for none

inline constexpr GuestGlobal<uint32_t> menu_saved_cursor{0x4A153F};
inline constexpr uint32_t MENU_TAB_TEXTS = 0x4A154B;  // u32[4], the titles' arguments
inline constexpr GuestGlobal<uint32_t> save_tab_item{0x4A155B};
inline constexpr GuestGlobal<uint32_t> save_tab_subscreen{0x4A155F};
inline constexpr GuestGlobal<uint32_t> save_tab_slot_result{0x4A1563};
inline constexpr uint32_t MENU_TAB_POS = 0x626750;           // {x, y}[4]
inline constexpr uint32_t MENU_TAB_SELECTED_POS = 0x626770;  // {x, y}[4]
inline constexpr uint32_t MENU_TAB_SPRITE_BANK = 0x6267B0;   // u32[8]: normal 0..3, selected 4..7
inline constexpr uint32_t MENU_TAB_SPRITE_INDEX = 0x6267F0;  // u32[8]
