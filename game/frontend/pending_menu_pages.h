// What the menu uses of its item and equipment pages, not built yet. Their
// placeholders are in pending_menu_pages.cpp.
#pragma once

#include "runtime/lifted.h"

inline constexpr GuestGlobal<uint32_t> items_cursor{0x4A1004};  // -1 until the page first has an entry
inline constexpr GuestGlobal<uint32_t> items_count{0x4A1008};
inline constexpr GuestGlobal<uint32_t> equip_cursor{0x4A1020};  // -1 until the page first has an entry
inline constexpr GuestGlobal<uint32_t> equip_count{0x4A1024};
inline constexpr GuestGlobal<uint32_t> equip_fill_count{0x4A1028};
inline constexpr GuestGlobal<uint32_t> equip_blink_slot{0x626728};
inline constexpr GuestGlobal<uint32_t> equip_blink_counter{0x62672C};

GUEST_FUNCTION(sub_0042FB74, prepare_items_page);  // -> eax
GUEST_FUNCTION(sub_0042F38B, items_page_input);
GUEST_FUNCTION(sub_0042FE75, equip_page_input);
GUEST_FUNCTION(sub_004308F2, prepare_equip_page);
