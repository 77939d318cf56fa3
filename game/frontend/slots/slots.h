// The save and load slot screen: its state at its guest addresses, the row
// texts of its lists and its three routines (register calls, each keeping
// every register but eax). Included by frontend.h.
//
// In save mode the selected slot's name is edited in place in the slot
// index (save_slot_names); the drawing's blinking cursor, an underscore, is
// part of the name while it shows.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

inline constexpr GuestGlobal<uint32_t> slot_screen_done{0x4A2F35};
inline constexpr GuestGlobal<uint32_t> slot_cursor_phase{0x4A2F39};  // 1: the next save drawing shows the cursor
inline constexpr GuestGlobal<uint32_t> current_save_slot{0x4A2F3D};
inline constexpr GuestGlobal<uint32_t> slot_screen_mode{0x4A2F41};   // 0 load, else save
inline constexpr GuestGlobal<uint32_t> slot_name_edited{0x4A2F45};
// Also read and cleared by the play handler, which then skips one flip.
inline constexpr GuestGlobal<uint32_t> skip_next_flip{0x4A2F49};
inline constexpr GuestGlobal<uint32_t> slot_flash_frames{0x4A2F4D};
inline constexpr GuestGlobal<uint32_t> slot_screen_cancelled{0x4A2F55};
inline constexpr uint32_t CURRENT_SLOT_NAME = 0x626F30;  // current_slot_name, char[22]: the name before editing
inline constexpr uint32_t SLOT_CURSOR_TEXT = 0x4C53C0;   // "_", image data
inline constexpr uint8_t SLOT_CURSOR_CHAR = 0x5F;
// Typed names keep within 20 characters, so the cursor and the terminator fit the 22-byte cell.
inline constexpr uint32_t SLOT_NAME_TYPED_MAX = 20;
inline constexpr uint32_t SLOT_KEEP_MAX = 5;

// Row formats of the image: one value (the slot number), or two (and the name).
inline constexpr uint32_t LOAD_ROW_FORMAT = 0x4C538B, LOAD_ROW10_FORMAT = 0x4C5393;
inline constexpr uint32_t LOAD_KEPT_ROW_FORMAT = 0x4C539A, LOAD_KEPT_ROW10_FORMAT = 0x4C53A3;
inline constexpr uint32_t EMPTY_ROW_FORMAT = 0x4C53AB, EMPTY_ROW10_FORMAT = 0x4C53B6;
inline constexpr uint32_t SAVE_ROW_FORMAT = 0x4C53C2, SAVE_ROW10_FORMAT = 0x4C53CB;
inline constexpr uint32_t SAVE_KEPT_ROW_FORMAT = 0x4C53D3, SAVE_KEPT_ROW10_FORMAT = 0x4C53DD;
inline constexpr uint32_t SAVE_EMPTY_SELECTED_FORMAT = 0x4C53E6, SAVE_EMPTY_KEPT_SELECTED_FORMAT = 0x4C53F0;

GUEST_FUNCTION(sub_00437AA2, select_latest_save_slot);  // eax mode -> eax 2 not kept, 1 kept
GUEST_FUNCTION(sub_00437C01, draw_slot_screen);         // eax mode -> eax current_save_slot
GUEST_FUNCTION(sub_004373A7, run_slot_screen);          // -> eax status code

// Host helpers of the three routines. A name cell without a terminator in
// its 22 bytes (a damaged index file) reads as its first 21 characters.
uint32_t slot_name_extent(uint32_t cell);  // the length, measured by the host
// eax = the name's length: strlen when the cell holds its terminator.
[[nodiscard]] bool slot_name_length(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t cell);
// strcpy between 22-byte cells; an unterminated source gives 21 characters and the zero.
[[nodiscard]] bool slot_name_copy(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t to, uint32_t from);
