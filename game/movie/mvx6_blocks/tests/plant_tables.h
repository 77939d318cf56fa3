// The image data and built tables the inter block routines read, planted as
// a test would have them: the motion tables by their builder's rule, the
// part offsets of the image's block layout, and copy tables naming the
// 8x8 and 8x4 copy routines in orientation order.
#pragma once

#include <cstdint>

#include "game/movie/mvx6/mvx6.h"
#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace mvx6_test {

inline constexpr uint32_t COPIES_8X8[8] = {0x4824A3, 0x48260A, 0x4827D1, 0x482938,
                                           0x482AFF, 0x482DF6, 0x4830ED, 0x4833E4};
inline constexpr uint32_t COPIES_8X4[8] = {0x483FDB, 0x484082, 0x484159, 0x484200,
                                           0x4842D7, 0x48444C, 0x4845C1, 0x484736};

inline void commit_codec_data() {
    arena_commit(0x4AA000, 0x19000);  // the codec's data, 0x4AA000..0x4C3000
}

// From the last entry down: runs of 63, 61, ..., 1 entries, four runs per
// length stepping -1, -640, +1, +640, then -641.
inline void plant_spiral_table() {
    int32_t v = 0x5020;
    uint32_t n = 4096;
    for (int32_t len = 63; len >= 1; len -= 2) {
        for (int32_t step : {-1, -640, 1, 640})
            for (int32_t i = 0; i < len; ++i) {
                write_u32(MVX6_SPIRAL_TABLE + 4 * --n, static_cast<uint32_t>(v));
                v += step;
            }
        v -= 641;
    }
}

// Entry i = 2i + 0x100, wrapped once into a row.
inline void plant_column_wrap_table() {
    for (int32_t i = -1024; i < 1024; ++i) {
        int32_t v = 2 * i + 0x100;
        if (v < 0) v += 0x500;
        else if (v >= 0x500) v -= 0x500;
        write_u32(MVX6_COLUMN_WRAP_ORIGIN + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(v));
    }
}

inline void plant_part_offsets() {
    write_u32(MVX6_SUBBLOCK_OFFSETS_8X4, 0);
    write_u32(MVX6_SUBBLOCK_OFFSETS_8X4 + 4, 0x1400);
    write_u32(MVX6_SUBBLOCK_OFFSETS_4X8, 0);
    write_u32(MVX6_SUBBLOCK_OFFSETS_4X8 + 4, 8);
    const uint32_t sub[4] = {0, 8, 0x1400, 0x1408};
    for (uint32_t i = 0; i < 4; ++i) write_u32(MVX6_SUBBLOCK_OFFSETS_4X4 + 4 * i, sub[i]);
}

inline constexpr uint32_t COPIES_4X8[8] = {0x4836DB, 0x48378E, 0x483871, 0x483924,
                                           0x483A07, 0x483B7C, 0x483CF1, 0x483E66};
inline constexpr uint32_t COPIES_4X4[8] = {0x4848AB, 0x4848FE, 0x484969, 0x4849BC,
                                           0x484A27, 0x484ADE, 0x484B95, 0x484C4C};
inline constexpr uint32_t COPIES_2X4[8] = {0x484D03, 0x484D2C, 0x484D61, 0x484D8A,
                                           0x484DBF, 0x484E17, 0x484E6F, 0x484EC7};
inline constexpr uint32_t COPIES_4X2[8] = {0x484F1F, 0x484F42, 0x484F71, 0x484F94,
                                           0x484FC3, 0x48501B, 0x485073, 0x4850CB};
inline constexpr uint32_t COPIES_2X2[8] = {0x485123, 0x485134, 0x48514B, 0x48515C,
                                           0x485173, 0x48519D, 0x4851C7, 0x4851F1};

inline void plant_copy_tables() {
    for (uint32_t k = 0; k < 8; ++k) {
        write_u32(MVX6_ORIENTED_COPY_TABLE_8X8 + 4 * k, COPIES_8X8[k]);
        write_u32(MVX6_ORIENTED_COPY_TABLE_8X4 + 4 * k, COPIES_8X4[k]);
        write_u32(MVX6_ORIENTED_COPY_TABLE_4X8 + 4 * k, COPIES_4X8[k]);
        write_u32(MVX6_ORIENTED_COPY_TABLE_4X4 + 4 * k, COPIES_4X4[k]);
        write_u32(MVX6_ORIENTED_COPY_TABLE_2X4 + 4 * k, COPIES_2X4[k]);
        write_u32(MVX6_ORIENTED_COPY_TABLE_4X2 + 4 * k, COPIES_4X2[k]);
        write_u32(MVX6_ORIENTED_COPY_TABLE_2X2 + 4 * k, COPIES_2X2[k]);
    }
}

// The natural offsets of the smaller parts: quarter q's 4x2 parts are its
// two row pairs, its 2x4 parts its two column pairs, its 2x2 parts row by
// row.
inline void plant_small_part_offsets() {
    const uint32_t quarter[4] = {0, 8, 0x1400, 0x1408};
    for (uint32_t q = 0; q < 4; ++q)
        for (uint32_t i = 0; i < 2; ++i) {
            write_u32(MVX6_SUBBLOCK_OFFSETS_4X2 + 4 * (2 * q + i), quarter[q] + i * 0xA00);
            write_u32(MVX6_SUBBLOCK_OFFSETS_2X4 + 4 * (2 * q + i), quarter[q] + i * 4);
            for (uint32_t j = 0; j < 2; ++j)
                write_u32(MVX6_SUBBLOCK_OFFSETS_2X2 + 4 * (4 * q + 2 * i + j), quarter[q] + i * 0xA00 + j * 4);
        }
}

// The displacement-code windows: reference entry (31 - dy) 64 + (31 - dx),
// decoded-frame entry (6 - dy) 128 + (63 - dx), each dy 1280 + 2 dx.
inline void plant_displacement_tables() {
    for (int32_t i = 0; i < 4096; ++i) {
        const int32_t rdy = 31 - (i >> 6), rdx = 31 - (i & 63);
        const int32_t ddy = 6 - (i >> 7), ddx = 63 - (i & 127);
        write_u32(MVX6_REF_OFFSET_TABLE + 4 * i, static_cast<uint32_t>(rdy * 1280 + 2 * rdx));
        write_u32(MVX6_DEST_OFFSET_TABLE + 4 * i, static_cast<uint32_t>(ddy * 1280 + 2 * ddx));
    }
}

// The transform's code tables of the image, naming its own handlers, and
// quantiser data, so that fuzzed transform blocks run their whole path.
inline void plant_coefficient_tables() {
    for (uint32_t k = 0; k < 64; ++k) {
        write_u32(MVX6_SCAN_ORDER + 4 * k, (9 * k) & 63);
        write_u32(MVX6_QUANT_WEIGHT_TABLE + 4 * k, 6000 + 300 * k);
        write_u32(MVX6_LUMA_QUANT_BASE + 4 * k, 10 + 3 * k);
        write_u32(MVX6_CHROMA_QUANT_BASE + 4 * k, 17 + 2 * k);
    }
    using namespace mvx6_coef_labels;
    const uint32_t codes[16] = {skip1,     skip5,      run1_plus, run1_minus, run2_plus, run2_minus,
                                run3_plus, run3_minus, escape_a,  level_pair, escape_b,  level1,
                                level2,    level3,     end_give_back, end_code};
    for (uint32_t c = 0; c < 16; ++c) write_u32(MVX6_COEF_CODE_TABLE + 4 * c, codes[(c * 7 + 3) & 15]);
    for (uint32_t m = 0; m < 4; ++m) {
        write_u32(MVX6_ESCAPE_A_TABLE + 4 * m, escape_a_members[m]);
        write_u32(MVX6_ESCAPE_B_TABLE + 4 * m, escape_b_members[3 - m]);
    }
    for (uint32_t n = 0; n < 16; ++n) {
        write_u32(MVX6_PAIR_FIRST_LEVEL_TABLE + 4 * n, n * 5 - 40);
        write_u32(MVX6_PAIR_SECOND_LEVEL_TABLE + 4 * n, 7 - n);
        write_u32(MVX6_SINGLE_LEVEL_TABLE + 4 * n, n * n * 9 - 1000);
    }
}

inline void plant_codec_tables() {
    commit_codec_data();
    plant_spiral_table();
    plant_column_wrap_table();
    plant_part_offsets();
    plant_small_part_offsets();
    plant_displacement_tables();
    plant_copy_tables();
}

}  // namespace mvx6_test
