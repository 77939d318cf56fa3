// The 4x4, 2x4, 4x2 and 2x2 oriented copies against a frame pair whose pixel
// (x, y) holds (y & 0xFF) << 8 | (x & 0xFF), in poisoned guard bands, with
// the decoder's frame words set. Expected pixels come from each orientation's
// formula and from the worked placements of overlapping blocks.
#include <vector>

#include "game/movie/mvx6_copies/tests/copies_fixture.h"

namespace {
using namespace mvx6_copies_test;

// A source word S(k, r); k < 0 for a register the routine keeps.
struct Word {
    int k, r;
};
constexpr Word KEPT{-1, 0};

struct Routine {
    uint32_t va;
    const char* name;
    int w, h;
    Orientation o;
    Kind kind;
    // PLAIN and SWAP: eax, ebx, ecx, edx as loaded (SWAP: rotated by 16);
    // PAIR: the words a and b of the last pair step.
    Word exit[4];
};

// clang-format off
const Routine ROUTINES[32] = {
    {0x4848AB, "4x4_copy", 4, 4, COPY, PLAIN, {{0, 3}, KEPT, {1, 3}, KEPT}},
    {0x4848FE, "4x4_mirror", 4, 4, MIRROR, SWAP, {{0, 2}, {1, 2}, {0, 3}, {1, 3}}},
    {0x484969, "4x4_flip", 4, 4, FLIP, PLAIN, {{0, 3}, KEPT, {1, 3}, KEPT}},
    {0x4849BC, "4x4_rotate_180", 4, 4, ROTATE_180, SWAP, {{0, 2}, {1, 2}, {0, 3}, {1, 3}}},
    {0x484A27, "4x4_anti_transpose", 4, 4, ANTI_TRANSPOSE, PAIR, {{1, 1}, {1, 0}}},
    {0x484ADE, "4x4_rotate_cw", 4, 4, ROTATE_CW, PAIR, {{1, 1}, {1, 0}}},
    {0x484B95, "4x4_rotate_ccw", 4, 4, ROTATE_CCW, PAIR, {{1, 2}, {1, 3}}},
    {0x484C4C, "4x4_transpose", 4, 4, TRANSPOSE, PAIR, {{1, 2}, {1, 3}}},
    {0x484D03, "2x4_copy", 2, 4, COPY, PLAIN, {{0, 2}, KEPT, {0, 3}, KEPT}},
    {0x484D2C, "2x4_mirror", 2, 4, MIRROR, SWAP, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {0x484D61, "2x4_flip", 2, 4, FLIP, PLAIN, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {0x484D8A, "2x4_rotate_180", 2, 4, ROTATE_180, SWAP, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {0x484DBF, "2x4_anti_transpose", 2, 4, ANTI_TRANSPOSE, PAIR, {{1, 1}, {1, 0}}},
    {0x484E17, "2x4_rotate_cw", 2, 4, ROTATE_CW, PAIR, {{1, 1}, {1, 0}}},
    {0x484E6F, "2x4_rotate_ccw", 2, 4, ROTATE_CCW, PAIR, {{1, 0}, {1, 1}}},
    {0x484EC7, "2x4_transpose", 2, 4, TRANSPOSE, PAIR, {{1, 0}, {1, 1}}},
    {0x484F1F, "4x2_copy", 4, 2, COPY, PLAIN, {{0, 1}, KEPT, {1, 1}, KEPT}},
    {0x484F42, "4x2_mirror", 4, 2, MIRROR, SWAP, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {0x484F71, "4x2_flip", 4, 2, FLIP, PLAIN, {{0, 1}, KEPT, {1, 1}, KEPT}},
    {0x484F94, "4x2_rotate_180", 4, 2, ROTATE_180, SWAP, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {0x484FC3, "4x2_anti_transpose", 4, 2, ANTI_TRANSPOSE, PAIR, {{0, 1}, {0, 0}}},
    {0x48501B, "4x2_rotate_cw", 4, 2, ROTATE_CW, PAIR, {{0, 1}, {0, 0}}},
    {0x485073, "4x2_rotate_ccw", 4, 2, ROTATE_CCW, PAIR, {{0, 2}, {0, 3}}},
    {0x4850CB, "4x2_transpose", 4, 2, TRANSPOSE, PAIR, {{0, 2}, {0, 3}}},
    {0x485123, "2x2_copy", 2, 2, COPY, PLAIN, {{0, 0}, KEPT, {0, 1}, KEPT}},
    {0x485134, "2x2_mirror", 2, 2, MIRROR, SWAP, {{0, 0}, KEPT, {0, 1}, KEPT}},
    {0x48514B, "2x2_flip", 2, 2, FLIP, PLAIN, {{0, 0}, KEPT, {0, 1}, KEPT}},
    {0x48515C, "2x2_rotate_180", 2, 2, ROTATE_180, SWAP, {{0, 0}, KEPT, {0, 1}, KEPT}},
    {0x485173, "2x2_anti_transpose", 2, 2, ANTI_TRANSPOSE, PAIR, {{0, 1}, {0, 0}}},
    {0x48519D, "2x2_rotate_cw", 2, 2, ROTATE_CW, PAIR, {{0, 1}, {0, 0}}},
    {0x4851C7, "2x2_rotate_ccw", 2, 2, ROTATE_CCW, PAIR, {{0, 0}, {0, 1}}},
    {0x4851F1, "2x2_transpose", 2, 2, TRANSPOSE, PAIR, {{0, 0}, {0, 1}}},
};
// clang-format on

const Routine& routine(uint32_t va) {
    for (const Routine& r : ROUTINES)
        if (r.va == va) return r;
    throw std::logic_error("no such routine");
}

class Mvx6SmallCopiesTest : public CopiesTest<Routine, 8, 12> {
  protected:
    // Each destination row y is row rows[y] of the block at `base` before the
    // call, in its own columns.
    void expect_rows(const Routine& rt, const Outcome& o, uint32_t base, const std::vector<int>& rows) {
        ASSERT_EQ(rows.size(), size_t(rt.h));
        for (int y = 0; y < rt.h; ++y)
            for (int x = 0; x < rt.w; ++x)
                EXPECT_EQ(read_u16(at(DST, x, y)), o.old(at(base, x, rows[y])))
                    << rt.name << " dest(" << x << ", " << y << ") should be row " << rows[y];
    }
    // Every placement also writes nothing outside its destination.
    template <class Check>
    void placed(uint32_t va, int32_t delta, Check check) {
        placed_at(routine(va), delta, check, true);
    }
};

// Table A: every routine from the other frame, at both source alignments.
TEST_F(Mvx6SmallCopiesTest, EveryRoutineCopiesItsMappingFromTheOtherFrame) {
    table_a(ROUTINES, [&](const Routine& rt, const Outcome& o, uint32_t esi, const GuestCall& c) {
        const GuestCall& r = o.r;
        GuestContext& g = guest();
        uint32_t decided = 0;
        auto word = [&](Word w) { return o.old32(at(esi, 2 * w.k, w.r)); };
        if (rt.kind == PAIR) {
            const uint32_t a = word(rt.exit[0]), b = word(rt.exit[1]);
            EXPECT_EQ(r.eax, (a & 0xFFFFu) | b << 16);
            EXPECT_EQ(r.edx, a >> 16 | (b & 0xFFFF0000u));
            EXPECT_EQ(r.ebx, a >> 16);
            EXPECT_EQ(r.ecx, b << 16);
            EXPECT_EQ(g.flags_kind, uint32_t(FLAGS_LOGIC));
            EXPECT_EQ(g.flags_a, r.edx);
            EXPECT_EQ(g.flags_b, r.edx);
            EXPECT_EQ(g.flags_carry, 0u);
        } else {
            const uint32_t in[4] = {c.eax, c.ebx, c.ecx, c.edx}, out[4] = {r.eax, r.ebx, r.ecx, r.edx};
            for (int i = 0; i < 4; ++i) {
                const Word w = rt.exit[i];
                const uint32_t expected = w.k < 0 ? in[i] : rt.kind == SWAP ? rol16(word(w)) : word(w);
                EXPECT_EQ(out[i], expected) << "register " << "abcd"[i];
            }
            // the deciding pixel is the source's last
            const uint32_t carry = rt.kind == SWAP ? o.old(at(esi, rt.w - 1, rt.h - 1)) & 1u : 0u;
            decided = carry;
            EXPECT_EQ(g.flags_kind, uint32_t(rt.kind == SWAP ? FLAGS_WORD : FLAGS_NONE));
            EXPECT_EQ(g.flags_a, rt.kind == SWAP ? 0x202u | carry : 0u);
            EXPECT_EQ(g.flags_b, 0u);
            EXPECT_EQ(g.flags_carry, carry);
            EXPECT_EQ(r.flags & 0xFFFu, 0x202u | carry);
        }
        return decided;
    });
}

#define PLACED(va, delta) placed(va, delta, [&](const Routine& rt, const Outcome& o, uint32_t esi)
#define EXACT(va, delta) PLACED(va, delta) { EXPECT_EQ(departures(rt, o, esi), 0); })

// Table B: the worked placements of overlapping blocks.
TEST_F(Mvx6SmallCopiesTest, FourRowCopiesOverlapByTheirStepOrder) {
    // each source row is read after the row above the destination's was written
    PLACED(0x4848AB, -D) { expect_rows(rt, o, esi, {0, 0, 0, 0}); });
    EXACT(0x4848AB, D);
    PLACED(0x484969, 0) { expect_rows(rt, o, esi, {0, 1, 1, 0}); });
    PLACED(0x484D61, 0) { expect_rows(rt, o, esi, {0, 2, 1, 0}); });
    EXACT(0x4848FE, 0);
    PLACED(0x484C4C, 0) {
        // the third pair step reads the words the second rewrote
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const Cell s = x >= 2 && y <= 1 ? Cell{x, y} : Cell{y, x};
                EXPECT_EQ(read_u16(at(DST, x, y)), o.old(at(esi, s.x, s.y))) << x << ", " << y;
            }
    });
    EXACT(0x484EC7, 0);
}

TEST_F(Mvx6SmallCopiesTest, TwoRowCopiesOverlapByTheirStepOrder) {
    PLACED(0x484F1F, -D) { expect_rows(rt, o, esi, {0, 0}); });
    PLACED(0x484F71, 0) { expect_rows(rt, o, esi, {0, 0}); });
    PLACED(0x48514B, 0) { expect_rows(rt, o, esi, {1, 0}); });
    // whole sources read before the first store
    for (uint32_t va : {0x484F42u, 0x484F94u, 0x485123u, 0x485134u, 0x48514Bu, 0x48515Cu, 0x485173u, 0x48519Du,
                        0x4851C7u, 0x4851F1u})
        for (int32_t delta : {0, D, -D, 2, -2}) EXACT(va, delta);
    EXACT(0x485073, 0);
    EXACT(0x4850CB, 0);
    // the second pair step reads rows 1 and 0 after the first rewrote them
    PLACED(0x484FC3, 0) { expect_pixels(rt, o, esi, {"13 12 02 12", "03 02 03 13"}); });
}

// Guard: sources reaching above the first frame or past the second one's end
// are read from the nearest rows inside, whole rows away; at the edge itself
// they are read where esi points. Each case also runs with every smaller
// reach.
TEST_F(Mvx6SmallCopiesTest, SourcesOutsideTheFramesMoveInsideByWholeRows) {
    struct Case {
        uint32_t va;
        int32_t rows_outside;  // above the first frame (> 0) or past the second one's end (< 0)
    } cases[] = {{0x4848AB, 2}, {0x484FC3, -1}, {0x484E17, 1}};
    for (const Case& c : cases) {
        const Routine& rt = routine(c.va);
        const Cell area = source_area(rt);
        const int32_t step = c.rows_outside > 0 ? -1 : 1;
        for (int32_t n = c.rows_outside; n != step; n += step) {
            const uint32_t esi = c.rows_outside > 0
                                     ? FRAME0 - uint32_t(n) * ROW + 100
                                     : FRAMES_END - uint32_t(area.y) * ROW + uint32_t(-n) * ROW + 200;
            const uint32_t expected = esi + uint32_t(n * D);
            SCOPED_TRACE(::testing::Message() << rt.name << " " << n << " rows out");
            const Outcome o = run(rt, esi, DST);
            EXPECT_EQ(departures(rt, o, expected), 0);
            for (int y = 0; y < rt.h; ++y)
                for (int x = 0; x < rt.w; ++x) EXPECT_NE(read_u16(at(DST, x, y)), POISON);
            expect_only_destination_written(rt, o);
            EXPECT_EQ(o.r.esi, esi);
            restore(o);
        }
    }
}
}  // namespace
