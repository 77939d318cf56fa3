// MVX6 codec state: every datum at its fixed guest address. The stream and
// frame words of the frame entry are the player's (player/player.h).
#pragma once

#include "game/movie/player/player.h"

// Frame-walk position, written before every block.
inline constexpr GuestGlobal<uint32_t> mvx6_block_column{0x4B4610};  // 0, 16, ..., 1264
inline constexpr GuestGlobal<uint32_t> mvx6_block_line{0x4B4614};    // 0, 8, ..., 296

// Coefficient decoder and inverse transform working words.
inline constexpr GuestGlobal<uint32_t> mvx6_nibble_base{0x4AC950};
inline constexpr GuestGlobal<uint32_t> mvx6_nibble_read{0x4AC958};
inline constexpr GuestGlobal<uint32_t> mvx6_nibble_refill_limit{0x4AC95C};
inline constexpr GuestGlobal<uint32_t> mvx6_nibble_source{0x4AC960};
inline constexpr GuestGlobal<uint32_t> mvx6_loop_counter{0x4AC964};
inline constexpr GuestGlobal<uint32_t> mvx6_block_slot_base{0x4AC968};
inline constexpr uint32_t MVX6_IDCT_EVEN = 0x4AC970;   // 4 x s32
inline constexpr uint32_t MVX6_COEF_BLOCKS = 0x4AC980;  // 3 x 64 s32: Y, U, V
inline constexpr uint32_t MVX6_COEF_MASKS = 0x4ACC98;   // 3 x u32

// Tables by coefficient slot 64 * block + k.
inline constexpr uint32_t MVX6_COEF_OFFSET_TABLE = 0x4ACCA8;
inline constexpr uint32_t MVX6_DEQUANT_TABLE = 0x4ACFA8;
inline constexpr uint32_t MVX6_DEQUANT_NEG_TABLE = 0x4AD2A8;
inline constexpr uint32_t MVX6_COEF_MASK_TABLE = 0x4AD5A8;

// Quantiser tables by position 8 * row + column; the last four come with
// the executable's image and are read at each use.
inline constexpr uint32_t MVX6_LUMA_QUANT_TABLE = 0x4AD8A8;
inline constexpr uint32_t MVX6_CHROMA_QUANT_TABLE = 0x4ADBA8;
inline constexpr uint32_t MVX6_SCAN_ORDER = 0x4ADEA8;
inline constexpr uint32_t MVX6_QUANT_WEIGHT_TABLE = 0x4AE0A8;
inline constexpr uint32_t MVX6_LUMA_QUANT_BASE = 0x4AE1A8;
inline constexpr uint32_t MVX6_CHROMA_QUANT_BASE = 0x4AE2A8;

// Coefficient code tables of the image.
inline constexpr uint32_t MVX6_COEF_CODE_TABLE = 0x4AE3A8;  // 16 handler addresses
inline constexpr uint32_t MVX6_ESCAPE_A_TABLE = 0x4AE3E8;   // 4 member addresses
inline constexpr uint32_t MVX6_ESCAPE_B_TABLE = 0x4AE3F8;   // 4 member addresses
inline constexpr uint32_t MVX6_PAIR_FIRST_LEVEL_TABLE = 0x4AE408;
inline constexpr uint32_t MVX6_PAIR_SECOND_LEVEL_TABLE = 0x4AE448;
inline constexpr uint32_t MVX6_SINGLE_LEVEL_TABLE = 0x4AE488;

// Colour conversion tables, each addressed from an origin inside it.
inline constexpr uint32_t MVX6_V_SCALE_TABLE = 0x4AE4C8, MVX6_V_SCALE_ORIGIN = 0x4AE8C8;  // -256..511
inline constexpr uint32_t MVX6_U_THIRD_TABLE = 0x4AF0C8, MVX6_U_THIRD_ORIGIN = 0x4AF4C8;  // -256..511
inline constexpr uint32_t MVX6_RED_FIELD_TABLE = 0x4AFCC8, MVX6_RED_FIELD_ORIGIN = 0x4AFDC8;  // -64..127
inline constexpr uint32_t MVX6_GREEN_FIELD_TABLE = 0x4AFFC8, MVX6_GREEN_FIELD_ORIGIN = 0x4B00C8;
inline constexpr uint32_t MVX6_BLUE_FIELD_TABLE = 0x4B02C8, MVX6_BLUE_FIELD_ORIGIN = 0x4B03C8;

// One 4-bit value per byte; the area starts at 0x4B05C8, rounded up to 16.
inline constexpr uint32_t MVX6_NIBBLE_BUFFER = 0x4B05D0, MVX6_NIBBLE_BUFFER_SIZE = 16384;

// Motion tables, 4096 entries each; the wrap table has its origin inside.
inline constexpr uint32_t MVX6_REF_OFFSET_TABLE = 0x4B46B8;
inline constexpr uint32_t MVX6_DEST_OFFSET_TABLE = 0x4B86B8;
inline constexpr uint32_t MVX6_SPIRAL_TABLE = 0x4BC6B8;
inline constexpr uint32_t MVX6_COLUMN_WRAP_TABLE = 0x4C0798, MVX6_COLUMN_WRAP_ORIGIN = 0x4C1798;  // -1024..1023

// Frames: 640 x 304 pixels of 16 bits.
inline constexpr uint32_t MVX6_ROW_BYTES = 1280, MVX6_FRAME_ROWS = 304;
inline constexpr uint32_t MVX6_FRAME_BYTES = MVX6_ROW_BYTES * MVX6_FRAME_ROWS;  // 389,120

// Where an area of `rows` rows of `width` bytes starting at `source` is read
// from: inside the frame at `frame` it stays; one that would reach outside
// moves by the fewest whole rows that put it inside. Motion codes of outside
// input can point anywhere, and a frame's neighbours are not its pixels.
uint32_t mvx6_confine_area(uint32_t frame, uint32_t source, uint32_t rows, uint32_t width);
