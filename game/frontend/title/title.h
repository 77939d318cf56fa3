// The front end: its state, the title panel and the options page.
#pragma once

#include "game/app/app_globals.h"
#include "game/frontend/frontend.h"
#include "runtime/memory/guest_memory.h"
#include "game/sound/sound.h"
#include "runtime/cpu/x86_routines.h"

// --- front-end state --------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> slow_tick_count{0x626F04};
inline constexpr GuestGlobal<uint32_t> game_loaded{0x4A2EE9};
inline constexpr GuestGlobal<uint32_t> title_subscreen{0x4A2EED};  // 0 item list, 1 sub-screen
inline constexpr GuestGlobal<uint32_t> title_slots_primed{0x4A2EF1};
inline constexpr GuestGlobal<uint32_t> title_slot_result{0x4A2EF5};
inline constexpr GuestGlobal<uint32_t> title_item{0x4A2EF9};  // 0 new game, 1 load, 2 options, 3 quit
inline constexpr GuestGlobal<uint32_t> return_key_word{0x4A2F5D};
inline constexpr uint32_t TITLE_ITEM_NEW_GAME = 0, TITLE_ITEM_LOAD = 1, TITLE_ITEM_OPTIONS = 2, TITLE_ITEM_QUIT = 3;
// Slow ticks are due when the clock moved on by more than this.
inline constexpr int32_t FRONT_END_TICK_TICKS = 40;

// --- movies -----------------------------------------------------------------------
inline constexpr uint32_t TITLE_MOVIE_PREFIX = 0x4C536B;
inline constexpr uint32_t INTRO_MOVIE_NAME = 0x4C5375;
inline constexpr uint32_t TITLE_MOVIE_NAME = 0x4C537F;
inline constexpr uint32_t NEW_GAME_MOVIE_NAME = 0x4C5211;
inline constexpr uint32_t SESSION_PATH_SIZE = 36;       // run_session's path buffer
inline constexpr float NEW_GAME_FADE = 15.0f;

// --- the front-end panel ----------------------------------------------------------
inline constexpr uint32_t FRONT_PANEL_TEXT_POS = 0x626E10;      // 2 x {x, y}
inline constexpr uint32_t FRONT_PANEL_SPRITE_INDEX = 0x626E78;  // 8 x u32
inline constexpr uint32_t FRONT_PANEL_ITEM_POS = 0x626E98;      // 4 x {x, y}
inline constexpr uint32_t FRONT_PANEL_SELECTED_POS = 0x626EB8;  // 4 x {x, y}
inline constexpr uint32_t FRONT_PANEL_SPRITE_BANK = 0x626ED8;   // 8 x u32, -1 not found
inline constexpr uint32_t FRONT_PANEL_NAMES_NORMAL = 0x4C5338;  // 7 bytes apart
inline constexpr uint32_t FRONT_PANEL_NAMES_SELECTED = 0x4C5354;  // 5 bytes apart
inline constexpr uint32_t TITLE_ITEM_TEXTS = 0x4A2ED5;            // 4 x u32
inline constexpr uint32_t TITLE_ITEM_FORMAT = 0x4C5368;
inline constexpr uint32_t NO_SPRITE = 0xFFFFFFFFu;

// --- title loop jump tables -------------------------------------------------------
inline constexpr uint32_t TITLE_CHOOSE_TABLE = 0x4360F3;
inline constexpr uint32_t TITLE_LEFT_TABLE = 0x4361CF;
inline constexpr uint32_t TITLE_RIGHT_TABLE = 0x43625F;

// --- the options page -------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> layout_variant{0x4A2F01};
inline constexpr uint32_t OPTIONS_HIGHLIGHT_TABLE = 0x430A35;
inline constexpr uint32_t OPTIONS_TOGGLE_TABLE = 0x430DA1;
// Per line: the text for an option of 1, the text for any other value.
inline constexpr uint32_t OPTIONS_LINE_TEXTS[4][2] = {
    {0x4C50B4, 0x4C50C0}, {0x4C50CA, 0x4C50D8}, {0x4C50E9, 0x4C50F4}, {0x4C50FF, 0x4C510B}};
inline constexpr float OPTIONS_TOGGLE_FADE = 10.0f;
inline constexpr uint32_t VOLUME_ON = 100, VOLUME_OFF = 40;

// --- interface sounds -------------------------------------------------------------
inline constexpr uint32_t SOUND_MOVE = 9, SOUND_CHOOSE = 10;


// cdq; idiv: a signed design value over a scale divisor (0 gives 0).
inline uint32_t scaled(uint32_t value, uint32_t divisor) {
    return divide_i64_by_i32(static_cast<int32_t>(value) < 0 ? 0xFFFFFFFFu : 0u, value, divisor).quotient;
}
