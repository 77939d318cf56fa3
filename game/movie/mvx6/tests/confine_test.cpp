#include "game/movie/mvx6/mvx6_data.h"

#include <gtest/gtest.h>

TEST(Mvx6ConfineTest, MovesOutsideAreasByWholeRows) {
    const uint32_t f = 0x01000000, end = f + 389120;
    struct Case {
        uint32_t source, rows, width, expected;
    } cases[] = {
        {f, 8, 16, f},                                   // inside, first byte
        {end - 7 * 1280 - 16, 8, 16, end - 7 * 1280 - 16},  // inside, last byte
        {f - 2, 8, 16, f - 2 + 1280},                    // one byte row above: one row down
        {f - 1280 * 63 - 6, 8, 16, f - 6 + 1280},        // 64 rows (rounded up) down
        {end - 7 * 1280 - 15, 8, 16, end - 8 * 1280 - 15},  // one byte past the end: a row up
        {end + 1280 * 64 + 600, 4, 16, end - 4 * 1280 + 600},
        {f + 633, 8, 16, f + 633},                        // a row's tail runs into the next row
    };
    for (const Case& c : cases)
        EXPECT_EQ(mvx6_confine_area(f, c.source, c.rows, c.width), c.expected) << std::hex << c.source;
}
