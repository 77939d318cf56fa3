// The oriented block copies against a frame pair whose pixel (x, y) holds
// (y & 0xFF) << 8 | (x & 0xFF), in poisoned guard bands, with the decoder's
// frame words set. Expected pixels come from each variant's formula and from
// the worked placements of overlapping blocks.
#include <string>
#include <vector>

#include "game/movie/mvx6_copies/tests/copies_fixture.h"

namespace {
using namespace mvx6_copies_test;

struct Routine {
    uint32_t va;
    const char* name;
    int w, h;
    Orientation o;
    Kind kind;
    int last_eax_x, last_eax_y, last_edx_x, last_edx_y;  // the pair copies' two last stores
};

// clang-format off
const Routine ROUTINES[24] = {
    {0x4824A3, "copy8_straight", 8, 8, COPY, PLAIN, 0, 0, 0, 0},
    {0x48260A, "copy8_mirror", 8, 8, MIRROR, SWAP, 0, 0, 0, 0},
    {0x4827D1, "copy8_flip", 8, 8, FLIP, PLAIN, 0, 0, 0, 0},
    {0x482938, "copy8_mirror_flip", 8, 8, ROTATE_180, SWAP, 0, 0, 0, 0},
    {0x482AFF, "copy8_anti_transpose", 8, 8, ANTI_TRANSPOSE, PAIR, 6, 1, 6, 0},
    {0x482DF6, "copy8_rotate_cw", 8, 8, ROTATE_CW, PAIR, 6, 6, 6, 7},
    {0x4830ED, "copy_8x8_turn_ccw", 8, 8, ROTATE_CCW, PAIR, 6, 1, 6, 0},
    {0x4833E4, "copy_8x8_transpose", 8, 8, TRANSPOSE, PAIR, 6, 6, 6, 7},
    {0x4836DB, "copy_4x8_plain", 4, 8, COPY, PLAIN, 0, 0, 0, 0},
    {0x48378E, "copy_4x8_mirror", 4, 8, MIRROR, SWAP, 0, 0, 0, 0},
    {0x483871, "copy_4x8_flip", 4, 8, FLIP, PLAIN, 0, 0, 0, 0},
    {0x483924, "copy_4x8_half_turn", 4, 8, ROTATE_180, SWAP, 0, 0, 0, 0},
    {0x483A07, "copy_4x8_antitranspose", 4, 8, ANTI_TRANSPOSE, PAIR, 2, 1, 2, 0},
    {0x483B7C, "copy_4x8_turn_cw", 4, 8, ROTATE_CW, PAIR, 2, 6, 2, 7},
    {0x483CF1, "copy_4x8_turn_ccw", 4, 8, ROTATE_CCW, PAIR, 2, 1, 2, 0},
    {0x483E66, "copy_4x8_transpose", 4, 8, TRANSPOSE, PAIR, 2, 6, 2, 7},
    {0x483FDB, "copy_8x4_plain", 8, 4, COPY, PLAIN, 0, 0, 0, 0},
    {0x484082, "copy_8x4_mirror", 8, 4, MIRROR, SWAP, 0, 0, 0, 0},
    {0x484159, "copy_8x4_flip", 8, 4, FLIP, PLAIN, 0, 0, 0, 0},
    {0x484200, "copy_8x4_half_turn", 8, 4, ROTATE_180, SWAP, 0, 0, 0, 0},
    {0x4842D7, "copy_8x4_antitranspose", 8, 4, ANTI_TRANSPOSE, PAIR, 6, 1, 6, 0},
    {0x48444C, "copy_8x4_turn_cw", 8, 4, ROTATE_CW, PAIR, 6, 2, 6, 3},
    {0x4845C1, "copy_8x4_turn_ccw", 8, 4, ROTATE_CCW, PAIR, 6, 1, 6, 0},
    {0x484736, "copy_8x4_transpose", 8, 4, TRANSPOSE, PAIR, 6, 2, 6, 3},
};
// clang-format on

const Routine& routine(uint32_t va) {
    for (const Routine& r : ROUTINES)
        if (r.va == va) return r;
    throw std::logic_error("no such routine");
}

// Row k of the frame counted from a base, in w columns, as "x,y" cells.
std::string R(int k, bool reversed = false, int w = 4) {
    std::string s;
    for (int x = 0; x < w; ++x) s += std::to_string(reversed ? w - 1 - x : x) + "," + std::to_string(k) + " ";
    return s;
}
std::string R8(int k, bool reversed = false) { return R(k, reversed, 8); }

class Mvx6CopiesTest : public CopiesTest<Routine, 16, 24> {
  protected:
    // The listed destination pixels hold the given source pixels (relative
    // to esi, before the call); every other one follows the mapping.
    struct Departure {
        int x, y, u, v;
    };
    void expect_departures(const Routine& rt, const Outcome& o, uint32_t esi, uint32_t edi,
                           const std::vector<Departure>& list) {
        for (int y = 0; y < rt.h; ++y)
            for (int x = 0; x < rt.w; ++x) {
                Cell s = source_of(rt, x, y);
                for (const Departure& d : list)
                    if (d.x == x && d.y == y) s = {d.u, d.v};
                EXPECT_EQ(read_u16(at(edi, x, y)), o.old(at(esi, s.x, s.y)))
                    << rt.name << " dest(" << x << ", " << y << ")";
            }
        EXPECT_EQ(departures(rt, o, esi, edi), int(list.size())) << rt.name;
    }
    // Destination rows as whole rows before the call, counted from the row
    // of `base` in its columns, reversed or not.
    struct RowOf {
        int k;
        bool reversed = false;
    };
    void expect_rows(const Routine& rt, const Outcome& o, uint32_t base, const std::vector<RowOf>& rows) {
        ASSERT_EQ(rows.size(), size_t(rt.h));
        for (int y = 0; y < rt.h; ++y)
            for (int x = 0; x < rt.w; ++x) {
                const int u = rows[y].reversed ? rt.w - 1 - x : x;
                EXPECT_EQ(read_u16(at(o.r.edi, x, y)), o.old(at(base, u, rows[y].k)))
                    << rt.name << " dest(" << x << ", " << y << ") should be row " << rows[y].k;
            }
    }
    template <class Check>
    void placed(uint32_t va, int32_t delta, Check check) {
        placed_at(routine(va), delta, check, false);
    }
};

// Table A: every routine from the other frame, at both source alignments.
TEST_F(Mvx6CopiesTest, EveryRoutineCopiesItsMappingFromTheOtherFrame) {
    table_a(ROUTINES, [&](const Routine& rt, const Outcome& o, uint32_t esi, const GuestCall& c) {
        const GuestCall& r = o.r;
        GuestContext& g = guest();
        uint32_t decided = 0;
        const Cell area = source_area(rt);
        const int last = area.y - 1;
        switch (rt.kind) {
            case PLAIN:
                // the last group's two words as loaded
                EXPECT_EQ(r.eax, o.old32(at(esi, area.x - 4, last)));
                EXPECT_EQ(r.ecx, o.old32(at(esi, area.x - 2, last)));
                EXPECT_EQ(r.ebx, c.ebx);
                EXPECT_EQ(r.edx, c.edx);
                EXPECT_EQ(g.flags_kind, uint32_t(FLAGS_NONE));
                EXPECT_EQ(g.flags_a, 0u);
                EXPECT_EQ(g.flags_b, 0u);
                EXPECT_EQ(g.flags_carry, 0u);
                break;
            case SWAP: {
                // the last unit: one row of four words, or two rows of two
                // (the 8x8 half turn reads its source upwards)
                const int uy = rt.w == 8 ? (rt.h == 8 && rt.o == ROTATE_180 ? 0 : last) : last - 1;
                const uint32_t w0 = at(esi, 0, uy), w1 = at(esi, 2, uy);
                const uint32_t w2 = rt.w == 8 ? at(esi, 4, uy) : at(esi, 0, uy + 1);
                const uint32_t w3 = rt.w == 8 ? at(esi, 6, uy) : at(esi, 2, uy + 1);
                EXPECT_EQ(r.eax, rol16(o.old32(w0)));
                EXPECT_EQ(r.ebx, rol16(o.old32(w1)));
                EXPECT_EQ(r.ecx, rol16(o.old32(w2)));
                EXPECT_EQ(r.edx, rol16(o.old32(w3)));
                // the deciding pixel: (7, 7) or (7, 0) of 8x8, (3, 7) of 4x8, (7, 3) of 8x4
                const Cell d = rt.w == 8 && rt.h == 8 && rt.o == ROTATE_180 ? Cell{7, 0} : Cell{rt.w - 1, rt.h - 1};
                const uint32_t carry = o.old(at(esi, d.x, d.y)) & 1u;
                decided = carry;
                EXPECT_EQ(r.edx & 1u, carry);
                EXPECT_EQ(g.flags_kind, uint32_t(FLAGS_WORD));
                EXPECT_EQ(g.flags_a, 0x202u | carry);
                EXPECT_EQ(g.flags_b, 0u);
                EXPECT_EQ(g.flags_carry, carry);
                break;
            }
            case PAIR:
                EXPECT_EQ(r.eax, read_u32(at(DST, rt.last_eax_x, rt.last_eax_y)));
                EXPECT_EQ(r.edx, read_u32(at(DST, rt.last_edx_x, rt.last_edx_y)));
                EXPECT_EQ(r.ebx, r.edx & 0xFFFFu);
                EXPECT_EQ(r.ecx, r.eax & 0xFFFF0000u);
                EXPECT_EQ(g.flags_kind, uint32_t(FLAGS_LOGIC));
                EXPECT_EQ(g.flags_a, r.edx);
                EXPECT_EQ(g.flags_b, r.edx);
                EXPECT_EQ(g.flags_carry, 0u);
                break;
        }
        return decided;
    });
}

TEST_F(Mvx6CopiesTest, PairCopiesReturnTheLastGroupsWords) {
    // without overlap, the source pixels the Parts name
    const uint32_t esi = FRAME0 + 40 * ROW + 64;
    auto p = [&](int x, int y) { return uint32_t(pattern(at(esi, x, y))); };
    struct Case {
        uint32_t va;
        uint32_t eax, edx;
    } cases[] = {
        {0x482AFF, p(6, 1) | p(6, 0) << 16, p(7, 1) | p(7, 0) << 16},
        {0x482DF6, p(6, 1) | p(6, 0) << 16, p(7, 1) | p(7, 0) << 16},
        {0x4830ED, p(6, 6) | p(6, 7) << 16, p(7, 6) | p(7, 7) << 16},
        {0x4833E4, p(6, 6) | p(6, 7) << 16, p(7, 6) | p(7, 7) << 16},
        {0x483A07, p(6, 1) | p(6, 0) << 16, p(7, 1) | p(7, 0) << 16},
        {0x483E66, p(6, 2) | p(6, 3) << 16, p(7, 2) | p(7, 3) << 16},
        {0x483B7C, p(6, 1) | p(6, 0) << 16, p(7, 1) | p(7, 0) << 16},
        {0x483CF1, p(6, 2) | p(6, 3) << 16, p(7, 2) | p(7, 3) << 16},
        {0x4842D7, p(2, 1) | p(2, 0) << 16, p(3, 1) | p(3, 0) << 16},
        {0x484736, p(2, 6) | p(2, 7) << 16, p(3, 6) | p(3, 7) << 16},
        {0x48444C, p(2, 1) | p(2, 0) << 16, p(3, 1) | p(3, 0) << 16},
        {0x4845C1, p(2, 6) | p(2, 7) << 16, p(3, 6) | p(3, 7) << 16},
    };
    for (const Case& c : cases) {
        const Outcome o = run(routine(c.va), esi, DST);
        EXPECT_EQ(o.r.eax, c.eax) << routine(c.va).name;
        EXPECT_EQ(o.r.edx, c.edx) << routine(c.va).name;
    }
}

// Guard: sources reaching above the first frame or past the second one's
// end are read from the nearest rows inside, whole rows away.
TEST_F(Mvx6CopiesTest, SourcesOutsideTheFramesMoveInsideByWholeRows) {
    struct Case {
        uint32_t va;
        uint32_t esi, moved;
    };
    const uint32_t above = FRAME0 - 3 * ROW + 100;
    std::vector<Case> cases;
    for (uint32_t va : {0x4824A3u, 0x483B7Cu, 0x484736u}) {
        const Cell area = source_area(routine(va));
        cases.push_back({va, above, above + 3 * ROW});
        // the area's last row 2 rows past the end
        const uint32_t below = FRAMES_END + ROW - uint32_t(area.y - 1) * ROW + 200;
        cases.push_back({va, below, below - 2 * ROW});
    }
    for (const Case& c : cases) {
        const Routine& rt = routine(c.va);
        const Outcome o = run(rt, c.esi, DST);
        EXPECT_EQ(departures(rt, o, c.moved, DST), 0) << rt.name << std::hex << " from 0x" << c.esi;
        for (int y = 0; y < rt.h; ++y) {
            for (int x = 0; x < rt.w; ++x) EXPECT_NE(read_u16(at(DST, x, y)), POISON);
        }
        expect_only_destination_written(rt, o, DST);
        EXPECT_EQ(o.r.esi, c.esi);
        restore(o);
    }
}

// A source inside a frame is never moved, however it overlaps.
TEST_F(Mvx6CopiesTest, SourcesInsideAFrameAreNotMoved) {
    const Routine& rt = routine(0x4824A3);
    // the last 8 rows of the frame being decoded, the right edge's last column
    const uint32_t last = FRAMES_END - 8 * ROW + ROW - 16;
    const Outcome o = run(rt, last, DST);
    EXPECT_EQ(departures(rt, o, last, DST), 0);
    restore(o);
    // the first row of the reference frame
    const Outcome p = run(rt, FRAME0 + 2, DST);
    EXPECT_EQ(departures(rt, p, FRAME0 + 2, DST), 0);
}

// How many of all the overlapping placements depart from the mapping.
TEST_F(Mvx6CopiesTest, OverlappingPlacementsDepartAsTheStepOrderGives) {
    struct Case {
        uint32_t va;
        int departing;
    } cases[] = {
        {0x483A07, 81}, {0x483E66, 81}, {0x483B7C, 95}, {0x483CF1, 95},
        {0x4842D7, 69}, {0x484736, 69}, {0x48444C, 75}, {0x4845C1, 75},
    };
    for (const Case& c : cases) {
        const Routine& rt = routine(c.va);
        const Cell area = source_area(rt);
        int departing = 0, placements = 0;
        for (int r = -(area.y - 1); r <= rt.h - 1; ++r)
            for (int col = -(area.x - 1); col <= rt.w - 1; ++col) {
                const uint32_t esi = DST + uint32_t(r * int(ROW) + 2 * col);
                const Outcome o = run(rt, esi, DST);
                departing += departures(rt, o, esi, DST) > 0;
                ++placements;
                EXPECT_EQ(o.r.eax, read_u32(at(DST, rt.last_eax_x, rt.last_eax_y)));
                EXPECT_EQ(o.r.edx, read_u32(at(DST, rt.last_edx_x, rt.last_edx_y)));
                EXPECT_EQ(guest().flags_a, o.r.edx);
                restore(o);
            }
        EXPECT_EQ(placements, 121) << rt.name;
        EXPECT_EQ(departing, c.departing) << rt.name;
    }
}

#define PLACED(va, delta) placed(va, delta, [&](const Routine& rt, const Outcome& o, uint32_t esi)
#define EXACT(va, delta) PLACED(va, delta) { EXPECT_EQ(departures(rt, o, esi, DST), 0); })

// Table B: the worked placements of overlapping blocks.
TEST_F(Mvx6CopiesTest, StraightAndFlip8x8OverlapByTheirStepOrder) {
    EXACT(0x4824A3, 0);
    PLACED(0x4827D1, 0) { expect_rows(rt, o, DST, {{0}, {1}, {2}, {3}, {3}, {2}, {1}, {0}}); });
    for (int d = 1; d <= 7; ++d) {
        // the destination d rows below: the d rows above it repeat
        PLACED(0x4824A3, -d * D) {
            std::vector<RowOf> rows;
            for (int y = 0; y < 8; ++y) rows.push_back({y % d});
            expect_rows(rt, o, esi, rows);
        });
        EXACT(0x4824A3, d * D);
    }
    PLACED(0x4827D1, -D) { expect_rows(rt, o, esi, {{1}, {2}, {3}, {4}, {3}, {2}, {1}, {0}}); });
    PLACED(0x4824A3, -4) {
        std::vector<std::string> rows;
        for (int y = 0; y < 8; ++y) {
            std::string r;
            for (int u : {0, 1, 2, 3, 2, 3, 6, 7}) r += std::to_string(u) + "," + std::to_string(y) + " ";
            rows.push_back(r);
        }
        expect_pixels(rt, o, esi, rows);
    });
}

TEST_F(Mvx6CopiesTest, Mirrored8x8OverlapByTheirStepOrder) {
    EXACT(0x48260A, 0);
    for (int n : {-5, -1, 1, 3}) EXACT(0x48260A, -2 * n);
    // four rows below (0x1400 bytes)
    PLACED(0x48260A, -4 * D) {
        expect_rows(rt, o, esi, {{0, true}, {1, true}, {2, true}, {3, true}, {0}, {1}, {2}, {3}});
    });
    PLACED(0x48260A, -D) {
        expect_pixels(rt, o, esi,
                      {"70 60 50 40 30 20 10 00", "00 10 20 30 31 21 11 01", "01 11 21 31 32 22 10 00",
                       "00 10 22 32 33 23 11 01", "01 11 23 33 34 24 10 00", "00 10 24 34 35 25 11 01",
                       "01 11 25 35 36 26 10 00", "00 10 26 36 37 27 11 01"});
    });
    PLACED(0x482938, 0) {
        expect_pixels(rt, o, esi,
                      {R8(7, true), R8(6, true), R8(5, true), R8(4, true), "04 14 24 34 33 23 64 74", R8(5), R8(6),
                       R8(7)});
    });
    PLACED(0x482938, -D) {
        expect_rows(rt, o, esi, {{7, true}, {6, true}, {5, true}, {4, true}, {5}, {6}, {7}, {0, true}});
    });
}

TEST_F(Mvx6CopiesTest, AntiTransposeAndClockwise8x8InPlace) {
    PLACED(0x482AFF, 0) {
        // tiles with u + v <= 3 hold the reflection, the others their old pixels
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const Cell s = x / 2 + y / 2 <= 3 ? Cell{7 - y, 7 - x} : Cell{x, y};
                EXPECT_EQ(read_u16(at(DST, x, y)), o.old(at(esi, s.x, s.y))) << x << ", " << y;
            }
        EXPECT_EQ(read_u16(DST), o.old(at(esi, 7, 7)));
    });
    PLACED(0x482DF6, 0) {
        EXPECT_EQ(read_u16(at(DST, 0, 0)), o.old(at(esi, 0, 7)));
        EXPECT_EQ(read_u16(at(DST, 2, 0)), o.old(at(esi, 5, 7)));
    });
}

TEST_F(Mvx6CopiesTest, TurnCcw8x8GridsOfTheStepOrder) {
    PLACED(0x4830ED, 0) {
        expect_pixels(rt, o, esi,
                      {"70 71 72 73 74 75 01 00", "60 61 62 63 64 65 11 10", "50 51 52 53 23 22 21 20",
                       "40 41 42 43 33 32 31 30", "30 31 32 33 33 23 41 40", "20 21 22 23 32 22 51 50",
                       "10 11 51 41 31 21 11 01", "00 01 50 40 30 20 10 00"});
        EXPECT_EQ(o.r.eax, o.old(at(esi, 1, 1)) | uint32_t(o.old(at(esi, 1, 0))) << 16);
        EXPECT_EQ(o.r.edx, o.old(at(esi, 0, 1)) | uint32_t(o.old(at(esi, 0, 0))) << 16);
    });
    PLACED(0x4830ED, -D) {
        expect_pixels(rt, o, esi,
                      {"70 71 72 73 74 75 61 11", "60 61 62 63 64 65 22 21", "50 51 52 53 54 33 32 31",
                       "40 41 42 43 44 43 42 41", "30 31 32 33 43 33 23 51", "20 21 22 23 42 32 22 61",
                       "10 11 61 51 41 31 21 11", "00 01 60 50 40 30 20 10"});
    });
    PLACED(0x4830ED, -2) {
        expect_pixels(rt, o, esi,
                      {"70 71 72 73 74 75 10 06", "60 61 62 63 51 21 20 05", "50 51 52 53 32 31 30 04",
                       "40 41 42 43 33 41 40 03", "30 31 32 33 32 51 50 02", "20 21 51 41 31 21 11 01",
                       "10 11 50 40 30 20 10 00", "00 01 02 03 04 05 06 07"});
    });
    PLACED(0x4830ED, 2) {
        expect_pixels(rt, o, esi,
                      {"70 71 72 73 74 75 76 77", "60 61 62 63 64 65 51 01", "50 51 52 53 54 55 12 11",
                       "40 41 42 43 35 23 22 21", "30 31 32 33 34 35 32 31", "20 21 22 23 33 23 13 41",
                       "10 11 12 13 32 22 12 51", "00 01 51 41 31 21 11 01"});
    });
    PLACED(0x4830ED, 8) {
        expect_departures(rt, o, esi, DST,
                          {{6, 4, 0, 5}, {7, 4, 0, 4}, {6, 5, 1, 5}, {7, 5, 1, 4},
                           {6, 6, 1, 5}, {7, 6, 0, 5}, {6, 7, 1, 4}, {7, 7, 0, 4}});
    });
    EXACT(0x4830ED, 14);
    PLACED(0x4830ED, -14) {
        expect_departures(rt, o, esi, DST, {{2, 0, 5, 0}, {3, 0, 4, 0}, {4, 0, 3, 0}, {5, 0, 2, 0}, {6, 0, 1, 0}, {7, 0, 0, 0}});
    });
    PLACED(0x4830ED, -7 * D) {
        expect_departures(rt, o, esi, DST, {{7, 2, 7, 5}, {7, 3, 7, 4}, {7, 4, 7, 3}, {7, 5, 7, 2}, {7, 6, 7, 1}, {7, 7, 7, 0}});
    });
}

TEST_F(Mvx6CopiesTest, Transpose8x8GridsOfTheStepOrder) {
    PLACED(0x4833E4, 0) {
        expect_pixels(rt, o, esi,
                      {"00 01 20 30 40 50 60 70", "10 11 21 31 41 51 61 71", "20 21 22 23 42 52 62 72",
                       "30 31 32 33 43 53 63 73", "40 41 42 43 44 45 64 74", "50 51 52 53 54 55 65 75",
                       "60 61 62 63 64 65 66 67", "70 71 72 73 74 75 76 77"});
        EXPECT_EQ(o.r.eax, o.old(at(esi, 6, 6)) | uint32_t(o.old(at(esi, 6, 7))) << 16);
        EXPECT_EQ(o.r.edx, o.old(at(esi, 7, 6)) | uint32_t(o.old(at(esi, 7, 7))) << 16);
    });
    PLACED(0x4833E4, -D) {
        expect_pixels(rt, o, esi,
                      {"00 01 10 20 30 40 50 60", "10 11 11 21 31 41 51 61", "20 21 11 23 21 42 52 62",
                       "30 31 21 33 33 43 53 63", "40 41 42 43 33 45 43 64", "50 51 52 53 43 55 55 65",
                       "60 61 62 63 64 65 55 67", "70 71 72 73 74 75 65 77"});
        EXPECT_EQ(o.r.eax, o.old(at(esi, 5, 5)) | uint32_t(o.old(at(esi, 6, 7))) << 16);
        EXPECT_EQ(o.r.edx, o.old(at(esi, 6, 5)) | uint32_t(o.old(at(esi, 7, 7))) << 16);
    });
    PLACED(0x4833E4, -2) {
        expect_pixels(rt, o, esi,
                      {"00 01 02 03 04 05 06 07", "10 11 01 30 40 50 60 70", "01 11 11 31 41 51 61 71",
                       "30 31 32 33 31 52 62 72", "40 41 31 33 33 53 63 73", "50 51 52 53 54 55 53 74",
                       "60 61 62 63 53 55 55 75", "70 71 72 73 74 75 76 77"});
    });
    PLACED(0x4833E4, 2) {
        expect_pixels(rt, o, esi,
                      {"00 01 21 31 41 51 61 71", "10 11 12 13 42 52 62 72", "20 21 22 23 43 53 63 73",
                       "30 31 32 33 34 35 64 74", "40 41 42 43 44 45 65 75", "50 51 52 53 54 55 56 57",
                       "60 61 62 63 64 65 66 67", "70 71 72 73 74 75 76 77"});
    });
    PLACED(0x4833E4, -8) {
        expect_pixels(rt, o, esi,
                      {"00 01 02 03 04 05 06 07", "10 11 12 13 14 15 16 17", "20 21 22 23 24 25 26 27",
                       "30 31 32 33 34 35 36 37", "00 10 20 30 00 01 60 70", "01 11 21 31 10 11 61 71",
                       "60 61 22 32 20 21 22 23", "70 71 23 33 30 31 32 33"});
    });
    PLACED(0x4833E4, 8) { expect_departures(rt, o, esi, DST, {{6, 0, 6, 4}, {7, 0, 7, 4}, {6, 1, 6, 5}, {7, 1, 7, 5}}); });
    EXACT(0x4833E4, 14);
    PLACED(0x4833E4, -14) {
        expect_departures(rt, o, esi, DST,
                          {{0, 7, 0, 0}, {1, 7, 1, 0}, {2, 7, 2, 0}, {3, 7, 3, 0}, {4, 7, 4, 0}, {5, 7, 5, 0}, {6, 7, 6, 0}, {7, 7, 0, 0}});
    });
    PLACED(0x4833E4, -7 * D) {
        expect_departures(rt, o, esi, DST,
                          {{7, 0, 0, 0}, {7, 1, 0, 1}, {7, 2, 0, 2}, {7, 3, 0, 3}, {7, 4, 0, 4}, {7, 5, 0, 5}, {7, 6, 0, 6}, {7, 7, 0, 0}});
    });
}

TEST_F(Mvx6CopiesTest, Direct4x8CopiesOverlapByTheirStepOrder) {
    // rows and pixels counted from the destination
    EXACT(0x4836DB, 0);
    EXACT(0x48378E, 0);
    PLACED(0x483871, 0) { expect_pixels(rt, o, DST, {R(0), R(1), R(2), R(3), R(3), R(2), R(1), R(0)}); });
    PLACED(0x483924, 0) {
        expect_pixels(rt, o, DST, {R(0), R(1), R(2), "3,4 2,4 2,3 3,3", R(3, true), R(2, true), R(1, true), R(0, true)});
    });
    PLACED(0x4836DB, D) { expect_pixels(rt, o, DST, {R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8)}); });
    PLACED(0x48378E, D) {
        expect_pixels(rt, o, DST,
                      {R(1, true), R(2, true), R(3, true), R(4, true), R(5, true), R(6, true), R(7, true), R(8, true)});
    });
    PLACED(0x483871, D) { expect_pixels(rt, o, DST, {R(8), R(1), R(2), R(3), R(4), R(3), R(2), R(1)}); });
    PLACED(0x483924, D) {
        expect_pixels(rt, o, DST, {R(8, true), R(1), R(2), R(3), R(4, true), R(3, true), R(2, true), R(1, true)});
    });
    for (int k = 1; k <= 7; ++k) {
        PLACED(0x4836DB, -k * D) {
            std::vector<std::string> rows;
            for (int y = 0; y < 8; ++y) rows.push_back(R(-k + y % k));
            expect_pixels(rt, o, DST, rows);
        });
    }
    PLACED(0x48378E, -D) {
        expect_pixels(rt, o, DST,
                      {R(-1, true), R(0, true), "3,1 2,1 2,0 3,0", R(2, true), "3,3 2,3 2,2 3,2", R(4, true),
                       "3,5 2,5 2,4 3,4", R(6, true)});
    });
    PLACED(0x48378E, -2 * D) {
        expect_pixels(rt, o, DST,
                      {R(-2, true), R(-1, true), R(-2), R(-1), R(-2, true), R(-1, true), R(-2), R(-1)});
    });
    PLACED(0x483871, -D) { expect_pixels(rt, o, DST, {R(0), R(1), R(2), R(3), R(2), R(1), R(0), R(-1)}); });
    PLACED(0x483924, -D) {
        expect_pixels(rt, o, DST,
                      {R(0), R(1), R(2), R(3, true), R(2, true), R(1, true), R(0, true), R(-1, true)});
    });
    for (int32_t delta : {2, -2}) {
        EXACT(0x4836DB, delta);
        EXACT(0x48378E, delta);
    }
    PLACED(0x483871, 2) {
        expect_pixels(rt, o, DST,
                      {"2,0 3,0 4,0 4,7", "2,1 3,1 4,1 4,6", "2,2 3,2 4,2 4,5", "2,3 3,3 4,3 4,4",
                       "1,3 2,3 3,3 4,3", "1,2 2,2 3,2 4,2", "1,1 2,1 3,1 4,1", "1,0 2,0 3,0 4,0"});
    });
}

TEST_F(Mvx6CopiesTest, Reflections4x8DepartWhereTheStepOrderGives) {
    const std::vector<Departure> none;
    struct Case {
        uint32_t va;
        int32_t delta;
        std::vector<Departure> departing;
    } cases[] = {
        {0x483A07, 8, none},
        {0x483A07, 0x2800, none},
        {0x483A07, 0, {{2, 6, 6, 2}, {3, 6, 7, 2}, {2, 7, 6, 3}, {3, 7, 7, 3}}},
        {0x483A07, D, {{2, 6, 5, 2}, {3, 6, 6, 2}, {2, 7, 5, 3}, {3, 7, 6, 3}}},
        {0x483A07, -D, {{2, 6, 7, 2}, {2, 7, 7, 3}}},
        {0x483A07, 2, {{2, 7, 6, 2}, {3, 7, 7, 2}}},
        {0x483A07, -2, {{2, 5, 6, 2}, {3, 5, 7, 2}, {2, 6, 6, 3}, {3, 6, 7, 3}}},
        {0x483A07, 0x13F8,
         {{0, 2, 0, 2}, {1, 2, 1, 2}, {2, 2, 2, 2}, {3, 2, 3, 2}, {0, 3, 0, 3}, {1, 3, 1, 3}, {2, 3, 2, 3}, {3, 3, 3, 3},
          {2, 0, 2, 0}, {3, 0, 3, 0}, {2, 1, 2, 1}, {3, 1, 3, 1}}},
        {0x483A07, -0xA00 + 6, none},
        {0x483E66, 0x1E00 - 4, none},
        {0x483E66, 0, {{2, 0, 2, 0}, {3, 0, 3, 0}, {2, 1, 2, 1}, {3, 1, 3, 1}}},
        {0x483E66, D, {{2, 0, 3, 0}, {3, 0, 4, 0}, {2, 1, 3, 1}, {3, 1, 4, 1}}},
        {0x483E66, -D, {{2, 0, 1, 0}, {3, 0, 2, 0}, {2, 1, 1, 1}, {3, 1, 2, 1}, {2, 2, 1, 1}, {2, 3, 2, 1}}},
        {0x483E66, 2, {{2, 0, 2, 1}, {3, 0, 3, 1}}},
        {0x483E66, -2,
         {{2, 1, 0, 1}, {3, 1, 3, 0}, {0, 2, 0, 1}, {1, 2, 1, 1}, {2, 2, 1, 1}, {3, 2, 3, 1}, {2, 4, 3, 1}, {3, 4, 3, 3}}},
        {0x483E66, -8,
         {{0, 4, 0, 0}, {1, 4, 1, 0}, {2, 4, 2, 0}, {3, 4, 3, 0}, {0, 5, 0, 1}, {1, 5, 1, 1}, {2, 5, 2, 1}, {3, 5, 3, 1},
          {2, 6, 2, 2}, {3, 6, 3, 2}, {2, 7, 2, 3}, {3, 7, 3, 3}}},
        // quarter turns
        {0x483B7C, 0,
         {{2, 0, 1, 3}, {3, 0, 0, 3}, {2, 1, 1, 2}, {3, 1, 0, 2}, {2, 2, 1, 2}, {3, 2, 1, 3}, {2, 3, 0, 2}, {3, 3, 0, 3}}},
        {0x483B7C, D, {{2, 0, 2, 3}, {3, 0, 1, 3}, {2, 1, 2, 2}, {3, 1, 1, 2}, {3, 2, 2, 2}, {3, 3, 1, 2}}},
        {0x483B7C, -D, {{2, 0, 0, 3}, {2, 1, 0, 2}, {2, 2, 0, 3}, {2, 3, 0, 0}}},
        {0x483B7C, 2, {{2, 0, 1, 2}, {3, 0, 0, 2}, {2, 2, 1, 0}, {3, 2, 0, 2}}},
        {0x483B7C, -2,
         {{2, 1, 1, 3}, {3, 1, 0, 3}, {2, 2, 1, 2}, {3, 2, 0, 2}, {2, 3, 1, 3}, {3, 3, 0, 1}, {2, 4, 0, 3}, {3, 4, 0, 0}}},
        {0x483B7C, -8,
         {{0, 4, 3, 3}, {1, 4, 2, 3}, {2, 4, 1, 3}, {3, 4, 0, 3}, {0, 5, 3, 2}, {1, 5, 2, 2}, {2, 5, 1, 2}, {3, 5, 0, 2},
          {2, 6, 1, 1}, {3, 6, 0, 1}, {2, 7, 1, 0}, {3, 7, 0, 0}}},
        {0x483CF1, 0, {{2, 6, 5, 1}, {3, 6, 4, 1}, {2, 7, 5, 0}, {3, 7, 4, 0}}},
        {0x483CF1, D, {{2, 6, 4, 1}, {3, 6, 3, 1}, {2, 7, 4, 0}, {3, 7, 3, 0}}},
        {0x483CF1, -D, {{2, 6, 6, 1}, {3, 6, 5, 1}, {2, 7, 6, 0}, {3, 7, 5, 0}}},
        {0x483CF1, 2, {{2, 7, 5, 1}, {3, 7, 4, 1}}},
        {0x483CF1, -2, {{2, 5, 5, 1}, {3, 5, 4, 1}, {2, 6, 5, 0}, {3, 6, 4, 0}}},
        {0x483CF1, 0x13F8,
         {{0, 2, 3, 1}, {1, 2, 2, 1}, {2, 2, 1, 1}, {3, 2, 0, 1}, {0, 3, 3, 0}, {1, 3, 2, 0}, {2, 3, 1, 0}, {3, 3, 0, 0},
          {2, 0, 1, 3}, {3, 0, 0, 3}, {2, 1, 1, 2}, {3, 1, 0, 2}}},
    };
    for (const Case& c : cases)
        PLACED(c.va, c.delta) { expect_departures(rt, o, esi, DST, c.departing); });
}

TEST_F(Mvx6CopiesTest, Direct8x4CopiesOverlapByTheirStepOrder) {
    // rows and pixels counted from the destination
    EXACT(0x483FDB, 0);
    EXACT(0x484082, 0);
    PLACED(0x484159, 0) { expect_pixels(rt, o, DST, {R8(0), R8(1), R8(1), R8(0)}); });
    PLACED(0x484200, 0) {
        expect_pixels(rt, o, DST, {R8(0), "0,1 1,1 2,1 3,1 3,2 2,2 6,1 7,1", R8(1, true), R8(0, true)});
    });
    PLACED(0x483FDB, D) { expect_pixels(rt, o, DST, {R8(1), R8(2), R8(3), R8(4)}); });
    PLACED(0x484082, D) { expect_pixels(rt, o, DST, {R8(1, true), R8(2, true), R8(3, true), R8(4, true)}); });
    PLACED(0x484159, D) { expect_pixels(rt, o, DST, {R8(4), R8(1), R8(2), R8(1)}); });
    PLACED(0x484200, D) { expect_pixels(rt, o, DST, {R8(4, true), R8(1), R8(2, true), R8(1, true)}); });
    PLACED(0x483FDB, -D) { expect_pixels(rt, o, DST, {R8(-1), R8(-1), R8(-1), R8(-1)}); });
    PLACED(0x483FDB, -2 * D) { expect_pixels(rt, o, DST, {R8(-2), R8(-1), R8(-2), R8(-1)}); });
    PLACED(0x483FDB, -3 * D) { expect_pixels(rt, o, DST, {R8(-3), R8(-2), R8(-1), R8(-3)}); });
    PLACED(0x484082, -D) {
        expect_pixels(rt, o, DST,
                      {R8(-1, true), "0,-1 1,-1 2,-1 3,-1 3,0 2,0 1,0 0,0", "0,0 1,0 2,0 3,0 3,1 2,1 1,-1 0,-1",
                       "0,-1 1,-1 2,1 3,1 3,2 2,2 1,0 0,0"});
        auto word = [&](int x, int y) { return uint32_t(o.old(at(DST, x, y))); };
        EXPECT_EQ(o.r.eax, word(1, 0) | word(0, 0) << 16);
        EXPECT_EQ(o.r.ebx, word(3, 2) | word(2, 2) << 16);
        EXPECT_EQ(o.r.ecx, word(2, 1) | word(3, 1) << 16);
        EXPECT_EQ(o.r.edx, word(0, -1) | word(1, -1) << 16);
        EXPECT_EQ(guest().flags_carry, word(0, -1) & 1u);
    });
    PLACED(0x484082, -2 * D) { expect_pixels(rt, o, DST, {R8(-2, true), R8(-1, true), R8(-2), R8(-1)}); });
    PLACED(0x484082, -3 * D) { expect_pixels(rt, o, DST, {R8(-3, true), R8(-2, true), R8(-1, true), R8(-3)}); });
    PLACED(0x484159, -D) { expect_pixels(rt, o, DST, {R8(0), R8(1), R8(0), R8(-1)}); });
    PLACED(0x484200, -D) { expect_pixels(rt, o, DST, {R8(0), R8(1, true), R8(0, true), R8(-1, true)}); });
    EXACT(0x483FDB, 2);
    EXACT(0x484082, 2);
    EXACT(0x484082, -2);
    PLACED(0x483FDB, -2) {
        std::vector<std::string> rows;
        for (int y = 0; y < 4; ++y) {
            std::string r;
            for (int u : {-1, 0, 1, 2, 2, 4, 5, 6}) r += std::to_string(u) + "," + std::to_string(y) + " ";
            rows.push_back(r);
        }
        expect_pixels(rt, o, DST, rows);
    });
    PLACED(0x484159, 2) {
        expect_pixels(rt, o, DST,
                      {"2,0 3,0 4,0 5,0 6,0 7,0 8,0 8,3", "2,1 3,1 4,1 5,1 6,1 7,1 8,1 8,2",
                       "1,1 2,1 3,1 4,1 5,1 6,1 7,1 8,1", "1,0 2,0 3,0 4,0 5,0 6,0 7,0 8,0"});
    });
    PLACED(0x484159, -2) {
        expect_pixels(rt, o, DST,
                      {"-1,3 -1,0 0,0 1,0 2,0 3,0 4,0 5,0", "-1,2 -1,1 0,1 1,1 2,1 3,1 4,1 5,1",
                       "-1,1 0,1 1,1 2,1 3,1 4,1 5,1 6,1", "-1,0 0,0 1,0 2,0 3,0 4,0 5,0 6,0"});
    });
    PLACED(0x484200, 2) {
        expect_pixels(rt, o, DST,
                      {"8,3 1,0 2,0 3,0 4,0 5,0 6,0 7,0", "8,2 1,1 2,1 3,1 4,1 3,2 2,2 7,1",
                       "8,1 7,1 6,1 5,1 4,1 3,1 2,1 1,1", "8,0 7,0 6,0 5,0 4,0 3,0 2,0 1,0"});
    });
    PLACED(0x484200, -2) {
        expect_pixels(rt, o, DST,
                      {"0,0 1,0 2,0 3,0 4,0 5,0 6,0 -1,3", "0,1 1,1 2,1 3,1 2,2 1,2 6,1 -1,2",
                       "6,1 5,1 4,1 3,1 2,1 1,1 0,1 -1,1", "6,0 5,0 4,0 3,0 2,0 1,0 0,0 -1,0"});
    });
}

// Where the 8x4 direct copies give their mapping under overlap.
TEST_F(Mvx6CopiesTest, Direct8x4CopiesAreExactOnlyWhereTheStepOrderAllows) {
    struct Case {
        uint32_t va;
        bool (*exact)(int dy, int dx);
    } cases[] = {
        {0x483FDB, [](int dy, int dx) { return dy >= 1 || (dy == 0 && dx >= 0); }},
        {0x484082, [](int dy, int) { return dy >= 0; }},
        {0x484159, [](int dy, int dx) { return (dy == 3 || dy == -3) && dx >= 0; }},
        {0x484200, [](int dy, int) { return dy == 3 || dy == -3; }},
    };
    for (const Case& c : cases)
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -7; dx <= 7; ++dx) {
                PLACED(c.va, dy * D + 2 * dx) {
                    EXPECT_EQ(departures(rt, o, esi, DST) == 0, c.exact(dy, dx)) << dy << ", " << dx;
                });
            }
}

TEST_F(Mvx6CopiesTest, Transposing8x4GridsOfTheStepOrder) {
    struct Case {
        uint32_t va;
        int32_t delta;
        std::vector<std::string> rows;
    } cases[] = {
        {0x4842D7, 0, {"37 36 35 34 04 14 24 34", "27 26 25 24 05 15 25 35", "17 16 15 14 06 16 26 36", "07 06 05 04 07 17 27 37"}},
        {0x4842D7, D, {"37 36 35 34 33 04 14 24", "27 26 25 24 23 05 15 25", "17 16 15 14 13 06 16 26", "07 06 05 04 03 07 17 27"}},
        {0x4842D7, -D, {"37 36 35 07 06 05 07 30", "27 26 25 05 15 25 35 20", "17 16 15 06 16 26 36 10", "07 06 05 07 17 27 37 00"}},
        {0x4842D7, 2, {"37 36 35 34 06 05 04 06", "27 26 25 24 04 14 24 34", "17 16 15 14 05 15 25 35", "07 06 05 04 06 16 26 36"}},
        {0x4842D7, -2, {"37 36 35 34 05 15 25 35", "27 26 25 24 06 16 26 36", "17 16 15 14 07 17 27 37", "07 06 05 04 03 02 01 00"}},
        {0x4842D7, -0x1400, {"37 36 35 34 33 32 31 30", "27 26 25 24 23 22 21 20", "17 16 26 36 13 12 11 10", "07 06 27 37 03 02 01 00"}},
        {0x4842D7, 8, {"37 36 35 34 33 32 31 30", "27 26 25 24 23 22 21 20", "17 16 15 14 13 12 22 32", "07 06 05 04 03 02 23 33"}},
        {0x484736, 0, {"00 01 20 30 04 05 06 07", "10 11 21 31 14 15 16 17", "20 21 22 23 24 25 26 27", "30 31 32 33 34 35 36 37"}},
        {0x484736, D, {"00 01 30 03 04 05 06 07", "10 11 31 13 14 15 16 17", "20 21 22 23 24 25 26 27", "30 31 32 33 34 35 36 37"}},
        {0x484736, -D, {"00 01 10 20 30 05 06 07", "10 11 11 21 31 15 16 17", "20 21 11 23 21 25 26 27", "30 31 21 33 33 35 36 37"}},
        {0x484736, 2, {"00 01 21 31 04 05 06 07", "10 11 12 13 14 15 16 17", "20 21 22 23 24 25 26 27", "30 31 32 33 34 35 36 37"}},
        {0x484736, -2, {"00 01 02 03 04 05 06 07", "10 11 01 30 14 15 16 17", "01 11 11 31 24 25 26 27", "30 31 32 33 34 35 36 37"}},
        {0x484736, -0x1400, {"00 01 02 03 00 10 20 30", "10 11 12 13 01 11 21 31", "20 21 22 23 02 12 22 32", "30 31 32 33 03 13 23 33"}},
        {0x484736, 8, {"00 01 02 03 04 05 06 07", "10 11 12 13 14 15 16 17", "20 21 22 23 24 25 26 27", "30 31 32 33 34 35 36 37"}},
        {0x48444C, 0, {"07 06 05 04 37 27 17 07", "17 16 15 14 36 26 16 06", "27 26 25 24 35 25 15 05", "37 36 35 34 34 24 14 04"}},
        {0x48444C, D, {"07 06 05 04 03 37 27 17", "17 16 15 14 13 36 26 16", "27 26 25 24 23 35 25 15", "37 36 35 34 33 34 24 14"}},
        {0x48444C, -D, {"07 06 05 37 27 17 07 00", "17 16 15 36 26 16 06 10", "27 26 25 24 25 15 05 20", "37 36 35 34 24 36 37 30"}},
        {0x48444C, 2, {"07 06 05 04 36 26 16 06", "17 16 15 14 35 25 15 05", "27 26 25 24 34 24 14 04", "37 36 35 34 33 32 35 36"}},
        {0x48444C, -2, {"07 06 05 04 03 02 01 00", "17 16 15 14 37 27 17 07", "27 26 25 24 36 26 16 06", "37 36 35 34 35 25 15 05"}},
        {0x48444C, -0x1400, {"07 06 17 07 03 02 01 00", "17 16 16 06 13 12 11 10", "27 26 16 17 23 22 21 20", "37 36 06 07 33 32 31 30"}},
        {0x48444C, 8, {"07 06 05 04 03 02 13 03", "17 16 15 14 13 12 12 02", "27 26 25 24 23 22 12 13", "37 36 35 34 33 32 02 03"}},
        {0x4845C1, 0, {"30 31 01 00 34 35 36 37", "20 21 11 10 24 25 26 27", "10 11 11 01 14 15 16 17", "00 01 10 00 04 05 06 07"}},
        {0x4845C1, D, {"30 31 03 33 34 35 36 37", "20 21 00 23 24 25 26 27", "10 11 01 13 14 15 16 17", "00 01 00 03 04 05 06 07"}},
        {0x4845C1, -D, {"30 31 32 11 10 35 36 37", "20 21 22 21 20 25 26 27", "10 11 21 11 01 15 16 17", "00 01 20 10 00 05 06 07"}},
        {0x4845C1, 2, {"30 31 32 33 34 35 36 37", "20 21 13 01 24 25 26 27", "10 11 12 13 14 15 16 17", "00 01 11 01 04 05 06 07"}},
        {0x4845C1, -2, {"30 31 10 02 34 35 36 37", "20 21 11 01 24 25 26 27", "10 11 10 00 14 15 16 17", "00 01 02 03 04 05 06 07"}},
        {0x4845C1, -0x1400, {"30 31 32 33 33 23 13 03", "20 21 22 23 32 22 12 02", "10 11 12 13 31 21 11 01", "00 01 02 03 30 20 10 00"}},
        {0x4845C1, 8, {"30 31 32 33 34 35 36 37", "20 21 22 23 24 25 26 27", "10 11 12 13 14 15 16 17", "00 01 02 03 04 05 06 07"}},
    };
    for (const Case& c : cases) PLACED(c.va, c.delta) { expect_pixels(rt, o, esi, c.rows); });
    // ebx and ecx follow the words as the last group loaded them
    PLACED(0x4842D7, 0) {
        EXPECT_EQ(o.r.ebx, uint32_t(o.old(at(esi, 2, 4))));
        EXPECT_EQ(o.r.ecx, uint32_t(o.old(at(esi, 3, 5))) << 16);
    });
    PLACED(0x48444C, 0) {
        EXPECT_EQ(o.r.ebx, uint32_t(o.old(at(esi, 1, 4))));
        EXPECT_EQ(o.r.ecx, uint32_t(o.old(at(esi, 0, 5))) << 16);
    });
}
}  // namespace
