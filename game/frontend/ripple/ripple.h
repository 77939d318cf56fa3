// The water ripple test module: a picture shown through a damped wave over
// two 320 x 200 height buffers, its console keys and its drops. Nothing in
// the game calls it; its routines are reached through the lifted table.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

inline constexpr GuestGlobal<uint32_t> ripple_page{0x4A2F70};  // bit 0 selects the current buffer
inline constexpr GuestGlobal<uint32_t> ripple_damping{0x4A2F74};
inline constexpr GuestGlobal<uint32_t> ripple_drop_height{0x4A2F78};
inline constexpr GuestGlobal<uint32_t> ripple_drop_radius{0x4A2F7C};
inline constexpr GuestGlobal<double> ripple_pen_phase{0x4A2F80};
inline constexpr uint32_t RIPPLE_HEIGHTS = 0x626F48;  // two u32 buffer pointers
inline constexpr GuestGlobal<uint32_t> ripple_picture{0x626F50};
inline constexpr GuestGlobal<uint32_t> ripple_out{0x626F54};

// The grid: 320 columns of 200 i32 cells, column by column.
inline constexpr uint32_t RIPPLE_COLUMNS = 320, RIPPLE_ROWS = 200, RIPPLE_CELLS = 64000;
inline constexpr uint32_t RIPPLE_HEIGHTS_BYTES = 256000;
// 640 x 480 pixels, the file's picture whole; the drawing uses the top 400 rows.
inline constexpr uint32_t RIPPLE_PICTURE_BYTES = 614400;
inline constexpr uint32_t RIPPLE_FILE_PIXELS = 307200;
// Texts and constants of the image.
inline constexpr uint32_t RIPPLE_NO_MEMORY_TEXT = 0x4C5410;
inline constexpr uint32_t RIPPLE_PICTURE_NAME = 0x4C5450;
inline constexpr uint32_t RIPPLE_BYTES_MODE = 0x4C541A, RIPPLE_BYTES_NAME = 0x4C541D;
inline constexpr uint32_t RIPPLE_K1 = 0x4C5428, RIPPLE_K2 = 0x4C5430, RIPPLE_K3 = 0x4C5438, RIPPLE_K4 = 0x4C5440,
                          RIPPLE_K5 = 0x4C5448;
inline constexpr uint32_t RIPPLE_END = 0xFFFFFFFF;  // the mode that ends the module

// The current height buffer (bit 0 of ripple_page) and the other one.
inline uint32_t ripple_buffer(uint32_t index) { return read_u32(RIPPLE_HEIGHTS + 4 * (index & 1)); }

GUEST_FUNCTION(sub_0043A0D8, ripple_test_main);     // -> eax 1
GUEST_FUNCTION(sub_004395BE, ripple_setup);
GUEST_FUNCTION(sub_00439679, ripple_teardown);
GUEST_FUNCTION(sub_0043A01F, ripple_load_picture);  // eax name, edx buffer -> eax 1 opened
GUEST_FUNCTION(sub_00439FE1, ripple_step);          // eax mode -> eax mode
GUEST_FUNCTION(sub_004396B8, ripple_draw);
GUEST_FUNCTION(sub_004397D2, ripple_update);
GUEST_FUNCTION(sub_004398BE, ripple_handle_key);    // eax mode -> eax mode
GUEST_FUNCTION(sub_00439DC7, ripple_drop);          // eax mode, edx x, ebx y
