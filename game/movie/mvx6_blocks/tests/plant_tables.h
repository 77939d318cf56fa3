// The image data and built tables the inter block routines read, planted as
// a test would have them: the motion tables by their builder's rule, the
// part offsets of the image's block layout, and copy tables naming the
// 8x8 and 8x4 copy routines in orientation order.
#pragma once

#include <cstdint>

#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "runtime/arena.h"
#include "runtime/guest_memory.h"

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
    write_u32(MVX6_HALF8X4_OFFSETS, 0);
    write_u32(MVX6_HALF8X4_OFFSETS + 4, 0x1400);
    write_u32(MVX6_HALF4X8_OFFSETS, 0);
    write_u32(MVX6_HALF4X8_OFFSETS + 4, 8);
    const uint32_t sub[4] = {0, 8, 0x1400, 0x1408};
    for (uint32_t i = 0; i < 4; ++i) write_u32(MVX6_SUBBLOCK4_OFFSETS + 4 * i, sub[i]);
}

inline void plant_copy_tables() {
    for (uint32_t k = 0; k < 8; ++k) {
        write_u32(MVX6_COPY_TABLE_8X8 + 4 * k, COPIES_8X8[k]);
        write_u32(MVX6_COPY_TABLE_8X4 + 4 * k, COPIES_8X4[k]);
    }
}

inline void plant_codec_tables() {
    commit_codec_data();
    plant_spiral_table();
    plant_column_wrap_table();
    plant_part_offsets();
    plant_copy_tables();
}

}  // namespace mvx6_test
