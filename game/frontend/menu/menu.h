// The in-game menu's state, its text table and layout tables, and the
// fragments of its input routines.
#pragma once

#include "game/frontend/frontend.h"
#include "runtime/cpu/lifted.h"
#include "runtime/cpu/x86_routines.h"

// MenuState: plain guest globals that keep their values between openings.
inline constexpr GuestGlobal<uint32_t> menu_close_request{0x4A1533};
inline constexpr GuestGlobal<uint32_t> menu_tab{0x4A1537};          // 0..3, dispatches test it unsigned
inline constexpr GuestGlobal<uint32_t> menu_page_active{0x4A153B};  // 0 tab row, 1 the page
inline constexpr GuestGlobal<uint32_t> menu_saved_cursor{0x4A153F};
inline constexpr GuestGlobal<uint32_t> menu_text_fade{0x4A1543};  // blend divisor, 1..20
inline constexpr GuestGlobal<uint32_t> menu_tick_clock{0x4A1547};
inline constexpr uint32_t MENU_TAB_TEXTS = 0x4A154B;  // four print arguments, image data
inline constexpr GuestGlobal<uint32_t> save_tab_item{0x4A155B};  // 0 load, 1 save, 2 options, 3 quit
inline constexpr GuestGlobal<uint32_t> save_tab_subscreen{0x4A155F};
inline constexpr GuestGlobal<uint32_t> save_tab_slot_result{0x4A1563};
inline constexpr GuestGlobal<uint32_t> menu_tab_flash{0x4A156B};
inline constexpr GuestGlobal<uint32_t> save_tab_slots_primed{0x4A156F};
inline constexpr GuestGlobal<uint32_t> menu_space_word{0x4A1573};  // control word from Space key events
inline constexpr GuestGlobal<uint32_t> display_mode_changed{0x4A1577};
inline constexpr GuestGlobal<uint32_t> options_item{0x4A157B};
inline constexpr GuestGlobal<uint32_t> volume_option{0x4A157F};

// The Tab key's control word, kept from key events.
inline constexpr GuestGlobal<uint32_t> tab_key_word{0x4A2F59};

// The text table: 13 groups of three 33-byte lines.
inline constexpr uint32_t MENU_TEXTS = 0x4A102C;
inline constexpr uint32_t MENU_TEXT_GROUP = 99;
inline constexpr uint32_t MENU_TEXT_LINE = 33;

// Layout tables (sprite entries are bank and index; positions {x, y}).
inline constexpr uint32_t MENU_BACKDROP_SPRITE_INDEX = 0x626730;  // 4
inline constexpr uint32_t MENU_BACKDROP_SPRITE_BANK = 0x626740;   // 4
inline constexpr uint32_t MENU_TAB_POS = 0x626750;                // 4 pairs
inline constexpr uint32_t MENU_TAB_SELECTED_POS = 0x626770;       // 4 pairs
inline constexpr uint32_t MENU_CAPTION_SPRITE_BANK = 0x626790;    // 2
inline constexpr uint32_t MENU_CAPTION_SPRITE_INDEX = 0x626798;   // 2
inline constexpr uint32_t MENU_CAPTION_POS = 0x6267A0;            // 2 pairs
inline constexpr uint32_t MENU_TAB_SPRITE_BANK = 0x6267B0;        // 8: normal 0..3, selected 4..7
inline constexpr uint32_t MENU_BACKDROP_POS = 0x6267D0;           // 4 pairs
inline constexpr uint32_t MENU_TAB_SPRITE_INDEX = 0x6267F0;       // 8

// Sprite names (image data), in lookup order: tabs, selected tabs, backdrop,
// captions.
inline constexpr uint32_t MENU_SPRITE_NAMES[14] = {0x4C5117, 0x4C511E, 0x4C5125, 0x4C512C, 0x4C5133,
                                                   0x4C5138, 0x4C513D, 0x4C5142, 0x4C5147, 0x4C514D,
                                                   0x4C5153, 0x4C5159, 0x4C515F, 0x4C5165};

// The variant list's six texts, eight bytes apart.
inline constexpr uint32_t LAYOUT_VARIANT_TEXTS = 0x4C516B;

// Jump tables in the routines' code (image data, read at each dispatch).
inline constexpr uint32_t MENU_LEFT_TABLE = 0x431A49;
inline constexpr uint32_t MENU_RIGHT_TABLE = 0x431AD1;
inline constexpr uint32_t MENU_ENTER_PAGE_TABLE = 0x431CBD;
inline constexpr uint32_t SAVE_TAB_CONFIRM_TABLE = 0x4316E1;
inline constexpr uint32_t LAYOUT_VARIANT_TABLE = 0x431D9D;

// Interface sounds.
inline constexpr uint32_t MENU_SOUND_MOVE = 9;
inline constexpr uint32_t MENU_SOUND_CHOOSE = 10;

// Fragments, entered by tail jumps on their function's frame.
GUEST_FUNCTION(sub_00431AE1, menu_right_step);
GUEST_FUNCTION(sub_00431CCD, menu_enter_page);
GUEST_FUNCTION(sub_004316F1, save_tab_confirm);

// A key is just pressed when its control word is held (0x01) and changed in
// this pass (0x04).
inline bool menu_key_pressed(uint32_t word) { return (word & 5u) == 5u; }

// The guarded signed division of the layout terms: 0 for a zero divisor.
inline uint32_t menu_div(uint32_t a, uint32_t divisor) {
    return divide_i64_by_i32(static_cast<int32_t>(a) < 0 ? 0xFFFFFFFFu : 0u, a, divisor).quotient;
}

// An interface sound from the bank on the last mixer channel, its
// descriptor built in the caller's frame at ebp - local.
[[nodiscard]] bool menu_sound(LiftedFrame& f, GuestContext& g, uint32_t local, uint32_t number, ReturnVa site);

// The common exit of a routine that saved all six registers under ebp.
inline void menu_epilogue(LiftedFrame& f, GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// A table entry that is none of the routine's labels: the frame comes off
// and the target returns to our caller.
inline void menu_foreign_jump(LiftedFrame& f, GuestContext& g, uint32_t target) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    tail_jump(f, target);
}
