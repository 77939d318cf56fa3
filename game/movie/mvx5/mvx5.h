// The MVX5 frame decoder: a byte-code interpreter over row groups of 2, 3
// and 4 rows, its handlers named by guest tables that come with the image.
#pragma once

#include <cstdint>

#include "game/movie/frontends/frontends.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

GUEST_FUNCTION(sub_0044E9B0, mvx5_decode_frame);  // [esp+4] payload; keeps ebx..ebp

inline constexpr uint32_t MVX5_FRAME_BYTES = 0x2F800;  // 640 x 304
inline constexpr uint32_t MVX5_PITCH = 640;
inline constexpr uint32_t MVX5_MODE_COUNT = 48;

// The frame pair (game/movie/frontends/frontends.h): movie_frame_current is
// the reference a frame decodes from, movie_frame_previous its target.

// State words, rewritten at each frame start or family entry.
inline constexpr GuestGlobal<uint32_t> mvx5_ref_base_biased{0x4A4C40};
inline constexpr GuestGlobal<uint32_t> mvx5_target_base_biased{0x4A4C44};
inline constexpr GuestGlobal<uint32_t> mvx5_ref_offset{0x4A4C48};
inline constexpr GuestGlobal<uint32_t> mvx5_target_offset{0x4A4C4C};
inline constexpr GuestGlobal<uint32_t> mvx5_code3_base{0x4A4C50};
inline constexpr GuestGlobal<uint32_t> mvx5_code2_base{0x4A4C54};
inline constexpr GuestGlobal<uint32_t> mvx5_disp_table{0x4A4C58};

// Guest tables (image data, read at every use).
inline constexpr uint32_t MVX5_MODE_TABLE = 0x4A4B80;
inline constexpr uint32_t MVX5_OP_TABLE_F1 = 0x4A4C5C;
inline constexpr uint32_t MVX5_COUNT_TABLE_2ROW = 0x4A505C;
inline constexpr uint32_t MVX5_OP_TABLE_F4 = 0x4A50DC;
inline constexpr uint32_t MVX5_OP_TABLE_F2 = 0x4A54DC;
inline constexpr uint32_t MVX5_COUNT_TABLE_3ROW = 0x4A58DC;
inline constexpr uint32_t MVX5_OP_TABLE_F5 = 0x4A595C;
inline constexpr uint32_t MVX5_OP_TABLE_F3 = 0x4A5D5C;
inline constexpr uint32_t MVX5_COUNT_TABLE_4ROW = 0x4A615C;
inline constexpr uint32_t MVX5_OP_TABLE_F6 = 0x4A61DC;
inline constexpr uint32_t MVX5_DISP_TABLES = 0x4A65DC;  // 16 tables of 256, 0x400 apart
inline constexpr uint32_t mvx5_disp_table_at(uint32_t k) { return MVX5_DISP_TABLES + 0x400 * k; }

// Guest code addresses the tables may name.
namespace mvx5_labels {
inline constexpr uint32_t frame_exit = 0x454DDC;
inline constexpr uint32_t f1_target = 0x44EA06, f1_reference = 0x44EA12;
inline constexpr uint32_t f2_target = 0x44FBFD, f2_reference = 0x44FC09;
inline constexpr uint32_t f3_entry = 0x450A89;
inline constexpr uint32_t loop_head[6] = {0x44EA1C, 0x44FC13, 0x450A89, 0x451BE0, 0x452F50, 0x453E21};
// Headers for displacement table k (F6: k <= 8 only).
inline constexpr uint32_t f4_header[16] = {0x451BCA, 0x451BB2, 0x451B9A, 0x451B82, 0x451B6A, 0x451B52,
                                           0x451B37, 0x451B1C, 0x451B01, 0x451AE6, 0x451ACB, 0x451AB0,
                                           0x451A95, 0x451A7A, 0x451A5F, 0x451A44};
inline constexpr uint32_t f5_header[16] = {0x452F3A, 0x452F22, 0x452F0A, 0x452EF2, 0x452EDA, 0x452EC2,
                                           0x452EA7, 0x452E8C, 0x452E71, 0x452E56, 0x452E3B, 0x452E20,
                                           0x452E05, 0x452DEA, 0x452DCF, 0x452DB4};
inline constexpr uint32_t f6_header[9] = {0x453E17, 0x453E0B, 0x453DFF, 0x453DF3, 0x453DE7,
                                          0x453DDB, 0x453DCF, 0x453DC3, 0x453DB7};
// Basic handlers per family F1..F6.
inline constexpr uint32_t ref_run[6] = {0x44EA40, 0x44FC37, 0x450AAD, 0x451C04, 0x452F74, 0x453E45};
inline constexpr uint32_t literal_column[6] = {0x44EA97, 0x44FCCD, 0x450B45, 0x451C55, 0x453004, 0x453EDD};
inline constexpr uint32_t literal_run[6] = {0x44EAA5, 0x44FCE7, 0x450B61, 0x451C66, 0x45301F, 0x453EF9};
inline constexpr uint32_t group_end[6] = {0x44EAC3, 0x44FD10, 0x450B8A, 0x451C7E, 0x453042, 0x453F22};
// Twin distances of the 2-byte families' block copies.
inline constexpr uint32_t F4_TWIN = 0x31B7, F5_TWIN = 0x332E, F6_TWIN = 0x3398;
}  // namespace mvx5_labels
