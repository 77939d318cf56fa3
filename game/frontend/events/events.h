// The game events of a frame of play, the equipped item slots, the intro's
// input state and the game UI's start-up. All of their state lives in guest
// globals at fixed addresses.
#pragma once

#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// --- the game events ----------------------------------------------------------------
// game_event_queue (0x626F2C) is the hits group's.
inline constexpr uint32_t GAME_EVENT_CAPACITY = 50;
inline constexpr uint8_t GAME_EVENT_SPEECH = 0x40, GAME_EVENT_ITEM_PICKED = 0x41, GAME_EVENT_OBJECT_NEAR = 0x42,
                         GAME_EVENT_NOTHING_NEAR = 0x43, GAME_EVENT_USE_SLOT = 0x44, GAME_EVENT_END_SLOT_USE = 0x45;
inline constexpr uint32_t GAME_EVENT_TABLE = 0x4358C7;       // 6 x u32, by code - 0x40
inline constexpr uint32_t GAME_EVENT_ERROR_TEXT = 0x4C52F8;  // game_event_error_text
inline constexpr uint32_t ITEM_ATTACK_TYPE_TABLE = 0x49FBFA;  // item_attack_type_table: u32 per UI sprite name

// The three equipped slots (the HUD's arrays, slot n at + 4n).
inline constexpr uint32_t EQUIPPED_SLOT_COUNT = 3;
// The item event's scratch: the picture and name index found for its item.
inline constexpr uint32_t EVENT_ITEM_PICTURE = 0x4A2E79;             // pair: bank, sprite
inline constexpr GuestGlobal<uint32_t> event_item_index{0x4A2EB5};  // i32, -1 not found

// --- the intro's input state --------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> intro_event_queue{0x626EF8};
inline constexpr GuestGlobal<uint32_t> intro_saved_queue{0x626EFC};
inline constexpr GuestGlobal<uint32_t> intro_saved_handler{0x4A2F69};  // not aligned
inline constexpr GuestGlobal<uint32_t> screen_done{0x626F00};
inline constexpr GuestGlobal<double> screen_rate_constant{0x4C51E0};
inline constexpr GuestGlobal<double> screen_step_constant{0x4C51E8};
inline constexpr uint32_t INTRO_QUEUE_CAPACITY = 50;
inline constexpr uint32_t SCREEN_INPUT_HANDLER = 0x4339CF;

// --- the start-up -------------------------------------------------------------------
inline constexpr uint32_t FILE_CATALOG_NAME = 0x4C5243;  // file_catalog_name
inline constexpr uint32_t UI_NO_QUEUE_TEXT = 0x4C3CE6;   // the set-up's no-pool text
// The twenty named UI sprites init_game_ui looks up, in its order.
struct UiSpriteLookup {
    uint32_t name, pair;  // the pair's bank; its sprite 4 bytes on
};
inline constexpr UiSpriteLookup UI_SPRITE_LOOKUPS[20] = {
    {0x4C5258, 0x4A2E91}, {0x4C5260, 0x4A2E51}, {0x4C5268, 0x4A2E59}, {0x4C5270, 0x4A2E61}, {0x4C5260, 0x4A2E69},
    {0x4C5278, 0x4A2E89}, {0x4C527E, 0x4A2E99}, {0x4C5286, 0x4A2EA1}, {0x4C528D, 0x4A2EA9}, {0x4C5294, 0x626E20},
    {0x4C529B, 0x626E28}, {0x4C52A2, 0x626E30}, {0x4C52A9, 0x626E38}, {0x4C52B0, 0x626E40}, {0x4C52B7, 0x626E48},
    {0x4C52BE, 0x626E50}, {0x4C52C5, 0x626E58}, {0x4C52CD, 0x626E60}, {0x4C52D5, 0x626E68}, {0x4C52DD, 0x626E70},
};

GUEST_FUNCTION(sub_00435896, handle_game_events);
GUEST_FUNCTION(sub_004358B5, game_event_loop_test);
GUEST_FUNCTION(sub_004358DF, handle_game_event);
GUEST_FUNCTION(sub_00435798, refresh_equipped_slot);  // eax equipped slot 0..2
GUEST_FUNCTION(sub_004339CF, screen_input_handler);   // -> eax 1
GUEST_FUNCTION(sub_00433C4E, open_screen_input);
GUEST_FUNCTION(sub_00433CB9, close_screen_input);
GUEST_FUNCTION(sub_00433CFA, read_text_tables);
GUEST_FUNCTION(sub_00433DD9, read_text_tables_line);
GUEST_FUNCTION(sub_00433EAF, read_text_tables_record);
GUEST_FUNCTION(sub_00433FA7, read_text_tables_next);
GUEST_FUNCTION(sub_004341EB, init_game_ui);
GUEST_FUNCTION(sub_00434413, reset_equipped_slots);
