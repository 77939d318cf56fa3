// The in-game menu's items and equipment pages: their grids, inputs and
// drawing, and the page state at its guest addresses.
#pragma once

#include "runtime/memory/guest_memory.h"
#include "runtime/cpu/lifted.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/hud/hud.h"
#include "game/world/location/location.h"
#include "game/world/player/player.h"

GUEST_FUNCTION(sub_0042FB74, prepare_items_page);  // -> eax items_count
GUEST_FUNCTION(sub_0042FD05, clear_items_page_word);
GUEST_FUNCTION(sub_0042F72E, items_page_draw);
GUEST_FUNCTION(sub_0042F246, items_page_detail);  // eax item name index, negative for none
GUEST_FUNCTION(sub_00430494, equip_page_draw);
GUEST_FUNCTION(sub_0042FD30, equip_page_detail);  // eax item name index, negative for none
GUEST_FUNCTION(sub_004308F2, prepare_equip_page);  // -> eax equip_count

// Items page.
inline constexpr GuestGlobal<uint32_t> items_lookup_bank{0x4A0FE0};
inline constexpr GuestGlobal<uint32_t> items_lookup_sprite{0x4A0FE4};
inline constexpr GuestGlobal<uint32_t> items_anim_frame{0x4A0FE8};
inline constexpr GuestGlobal<uint32_t> items_cursor{0x4A1004};  // -1 no cursor
inline constexpr GuestGlobal<uint32_t> items_count{0x4A1008};
inline constexpr GuestGlobal<uint32_t> items_fill_count{0x4A100C};
inline constexpr GuestGlobal<uint32_t> items_page_word{0x4A1010};
inline constexpr uint32_t ITEMS_GRID_ENTRY = 0x62631C;   // u32[32] inventory entry address, 0 unfilled
inline constexpr uint32_t ITEMS_GRID_BANK = 0x62639C;    // i32[32]
inline constexpr uint32_t ITEMS_GRID_NAME = 0x62641C;    // i32[32] item index
inline constexpr uint32_t ITEMS_GRID_SPRITE = 0x62649C;  // i32[32]
inline constexpr GuestGlobal<uint32_t> items_current_sprite{0x62651C};
inline constexpr GuestGlobal<uint32_t> items_current_bank{0x626520};
inline constexpr GuestGlobal<uint32_t> items_blink_counter{0x626524};

// Equipment page (its grid is built by prepare_equip_page).
inline constexpr GuestGlobal<uint32_t> equip_lookup_bank{0x4A1014};
inline constexpr GuestGlobal<uint32_t> equip_lookup_sprite{0x4A1018};
inline constexpr GuestGlobal<uint32_t> equip_empty_frame{0x4A101C};
inline constexpr GuestGlobal<uint32_t> equip_cursor{0x4A1020};
inline constexpr GuestGlobal<uint32_t> equip_count{0x4A1024};
inline constexpr GuestGlobal<uint32_t> equip_fill_count{0x4A1028};
inline constexpr uint32_t EQUIP_GRID_ENTRY = 0x626528;   // i32[32] inventory entry index
inline constexpr uint32_t EQUIP_GRID_BANK = 0x6265A8;
inline constexpr uint32_t EQUIP_GRID_NAME = 0x626628;
inline constexpr uint32_t EQUIP_GRID_SPRITE = 0x6266A8;
inline constexpr GuestGlobal<uint32_t> equip_blink_slot{0x626728};  // -1 none
inline constexpr GuestGlobal<uint32_t> equip_blink_counter{0x62672C};

// The empty cell's picture (EMPTY_SLOT_SPRITE) and the equipped slots'
// pictures (EQUIPPED_SLOT_BANK, EQUIPPED_SLOT_SPRITE) are the HUD's.

// The inventory (INVENTORY_BLOCKS, location.h) and the item tables of the
// image (UI_SPRITE_NAMES, ITEM_KIND_TABLE): 72 items, a text of three
// 33-byte lines each.
inline constexpr uint32_t INVENTORY_ENTRY_VA = INVENTORY_BLOCKS + INV_ENTRIES;
inline constexpr uint32_t INVENTORY_CURRENT_VA = INVENTORY_BLOCKS + INV_CURRENT;
inline constexpr uint32_t INVENTORY_EQUIPPED_VA = INVENTORY_BLOCKS + INV_EQUIPPED;
inline constexpr uint32_t ITEM_TEXT_TABLE = 0x49E022, ITEM_TEXT_SIZE = 99, ITEM_TEXT_LINE = 33;
inline constexpr uint8_t ITEM_KIND_ITEMS = 2, ITEM_KIND_EQUIP = 1;

GUEST_FUNCTION(sub_00433251, draw_save_tab_view);      // fragments of draw_menu_page
GUEST_FUNCTION(sub_00433591, draw_save_tab_messages);
GUEST_FUNCTION(sub_0042F38B, items_page_input);
GUEST_FUNCTION(sub_0042F4BB, items_page_input_left_wrap);   // fragment: the Left wrap on
GUEST_FUNCTION(sub_0042F5BF, items_page_input_right_wrap);  // fragment: the Right wrap on
GUEST_FUNCTION(sub_0042FE75, equip_page_input);
GUEST_FUNCTION(sub_004300B1, equip_page_input_right_wrap);  // fragment: the Right wrap on

// The pages' keys are the player's control words (CONTROL_UP .. CONTROL_SPACE,
// CONTROL_KEY1..3, 4 bytes apart).
inline constexpr uint32_t ITEM_EFFECT_TABLE = 0x49FBFA;  // u32 per item
// The owner's attack slots that equipped slots 0, 1, 2 fill: {parameter, effect type}.
inline constexpr uint32_t OWNER_ATTACK_SLOT[3] = {0xE0, 0xD8, 0xE8};
