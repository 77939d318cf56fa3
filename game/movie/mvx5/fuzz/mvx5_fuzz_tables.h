// The MVX5 decoder's image tables as the fuzz targets plant them: every
// mode and op names one of the decoder's labels (one op none), with small
// count and displacement tables.
#pragma once

#include "game/movie/mvx5/mvx5.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

inline constexpr uint32_t MVX5_FUZZ_OP_TABLES[6] = {MVX5_OP_TABLE_F1, MVX5_OP_TABLE_F2, MVX5_OP_TABLE_F3,
                                   MVX5_OP_TABLE_F4, MVX5_OP_TABLE_F5, MVX5_OP_TABLE_F6};

inline void mvx5_plant_fuzz_tables() {
    arena_commit(0x4A4000, 0x7000);
    arena_commit(0x60C000, 0x1000);
    using namespace mvx5_labels;
    const uint32_t entries[] = {frame_exit, f1_target, f1_reference, f2_target, f2_reference, f3_entry};
    for (uint32_t m = 0; m < MVX5_MODE_COUNT; ++m) {
        // Modes 6 to 21 take the F4 headers, 22 to 37 the F5 ones; F6 has only nine, so mode 47
        // wraps to header 0.
        uint32_t t = m < 6 ? entries[m] : m < 22 ? f4_header[m - 6] : m < 38 ? f5_header[m - 22] : f6_header[(m - 38) % 9];
        write_u32(MVX5_MODE_TABLE + 4 * m, t);
    }
    for (uint32_t fam = 0; fam < 6; ++fam) {
        const uint32_t basics[] = {ref_run[fam], literal_column[fam], literal_run[fam], group_end[fam]};
        for (uint32_t op = 0; op < 256; ++op) {
            uint32_t t = basics[op & 3];
            // The first case steps through a fixed-width sequence, four columns less per entry: op
            // 0x82 gives 0x44EB12, 48 columns wide.
            if (op >= 0x80) t = fam % 3 == 0 ? 0x44EAF2 + 16 * (op & 7) : fam % 3 == 1 ? 0x44FD4D : 0x4511E6;
            if (op >= 0x80 && fam >= 3) t += fam == 3 ? F4_TWIN : fam == 4 ? F5_TWIN : F6_TWIN;
            // The address lies inside the decoder's range, so run_codes reports it and exits
            // instead of tail-jumping.
            if (op == 0xFF) t = 0x44FFF6;  // no label
            write_u32(MVX5_FUZZ_OP_TABLES[fam] + 4 * op, t);
        }
    }
    // Entry 0 stays 0, which block_copy takes as 2^32 steps and so rejects as out of bounds.
    for (uint32_t i = 0; i < 32; ++i)
        for (uint32_t t : {MVX5_COUNT_TABLE_2ROW, MVX5_COUNT_TABLE_3ROW, MVX5_COUNT_TABLE_4ROW})
            write_u32(t + 4 * i, i * 3);
    // Each step moves one row and one column; entry 127 wraps to -641, up and left by one.
    for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t i = 0; i < 256; ++i) write_u32(mvx5_disp_table_at(k) + 4 * i, (i - 128) * 641);
}
