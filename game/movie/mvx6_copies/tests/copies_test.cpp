// The oriented block copies against a frame pair whose pixel (x, y) holds
// (y & 0xFF) << 8 | (x & 0xFF), in poisoned guard bands, with the decoder's
// frame words set. Expected pixels come from each variant's formula and from
// the worked placements of overlapping blocks.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/movie/mvx6_copies/mvx6_copies.h"
#include "tests/guest_fixture.h"

namespace {
constexpr uint32_t ROW = 1280;
constexpr uint32_t GUARD = 8 * ROW;
constexpr uint32_t FRAME0 = TEST_SCRATCH + GUARD;
constexpr uint32_t FRAME1 = FRAME0 + 389120;
constexpr uint32_t FRAMES_END = FRAME1 + 389120;
constexpr uint16_t POISON = 0xDEAD;

// A destination well inside the frame being decoded.
constexpr uint32_t DST = FRAME1 + 100 * ROW + 400;

enum Kind { PLAIN, SWAP, PAIR };
enum Var { V_PLAIN, V_MIRROR, V_FLIP, V_HALF, V_ANTI, V_CW, V_CCW, V_TRANS };

struct Routine {
    uint32_t va;
    const char* name;
    int w, h;
    Var v;
    Kind kind;
    int last_eax_x, last_eax_y, last_edx_x, last_edx_y;  // the pair copies' two last stores
};

// clang-format off
const Routine ROUTINES[24] = {
    {0x4824A3, "copy8_straight", 8, 8, V_PLAIN, PLAIN, 0, 0, 0, 0},
    {0x48260A, "copy8_mirror", 8, 8, V_MIRROR, SWAP, 0, 0, 0, 0},
    {0x4827D1, "copy8_flip", 8, 8, V_FLIP, PLAIN, 0, 0, 0, 0},
    {0x482938, "copy8_mirror_flip", 8, 8, V_HALF, SWAP, 0, 0, 0, 0},
    {0x482AFF, "copy8_anti_transpose", 8, 8, V_ANTI, PAIR, 6, 1, 6, 0},
    {0x482DF6, "copy8_rotate_cw", 8, 8, V_CW, PAIR, 6, 6, 6, 7},
    {0x4830ED, "copy_8x8_turn_ccw", 8, 8, V_CCW, PAIR, 6, 1, 6, 0},
    {0x4833E4, "copy_8x8_transpose", 8, 8, V_TRANS, PAIR, 6, 6, 6, 7},
    {0x4836DB, "copy_4x8_plain", 4, 8, V_PLAIN, PLAIN, 0, 0, 0, 0},
    {0x48378E, "copy_4x8_mirror", 4, 8, V_MIRROR, SWAP, 0, 0, 0, 0},
    {0x483871, "copy_4x8_flip", 4, 8, V_FLIP, PLAIN, 0, 0, 0, 0},
    {0x483924, "copy_4x8_half_turn", 4, 8, V_HALF, SWAP, 0, 0, 0, 0},
    {0x483A07, "copy_4x8_antitranspose", 4, 8, V_ANTI, PAIR, 2, 1, 2, 0},
    {0x483B7C, "copy_4x8_turn_cw", 4, 8, V_CW, PAIR, 2, 6, 2, 7},
    {0x483CF1, "copy_4x8_turn_ccw", 4, 8, V_CCW, PAIR, 2, 1, 2, 0},
    {0x483E66, "copy_4x8_transpose", 4, 8, V_TRANS, PAIR, 2, 6, 2, 7},
    {0x483FDB, "copy_8x4_plain", 8, 4, V_PLAIN, PLAIN, 0, 0, 0, 0},
    {0x484082, "copy_8x4_mirror", 8, 4, V_MIRROR, SWAP, 0, 0, 0, 0},
    {0x484159, "copy_8x4_flip", 8, 4, V_FLIP, PLAIN, 0, 0, 0, 0},
    {0x484200, "copy_8x4_half_turn", 8, 4, V_HALF, SWAP, 0, 0, 0, 0},
    {0x4842D7, "copy_8x4_antitranspose", 8, 4, V_ANTI, PAIR, 6, 1, 6, 0},
    {0x48444C, "copy_8x4_turn_cw", 8, 4, V_CW, PAIR, 6, 2, 6, 3},
    {0x4845C1, "copy_8x4_turn_ccw", 8, 4, V_CCW, PAIR, 6, 1, 6, 0},
    {0x484736, "copy_8x4_transpose", 8, 4, V_TRANS, PAIR, 6, 2, 6, 3},
};
// clang-format on

const Routine& routine(uint32_t va) {
    for (const Routine& r : ROUTINES)
        if (r.va == va) return r;
    throw std::logic_error("no such routine");
}

struct Cell {
    int x, y;
};

// dest(x, y) = src(f(x, y)), as the variant table gives it.
Cell source_of(const Routine& r, int x, int y) {
    const int w = r.w, h = r.h;
    switch (r.v) {
        case V_PLAIN: return {x, y};
        case V_MIRROR: return {w - 1 - x, y};
        case V_FLIP: return {x, h - 1 - y};
        case V_HALF: return {w - 1 - x, h - 1 - y};
        case V_ANTI: return {h - 1 - y, w - 1 - x};
        case V_CW: return {y, w - 1 - x};
        case V_CCW: return {h - 1 - y, x};
        case V_TRANS: return {y, x};
    }
    return {0, 0};
}
Cell source_area(const Routine& r) { return r.v >= V_ANTI ? Cell{r.h, r.w} : Cell{r.w, r.h}; }

uint32_t at(uint32_t base, int x, int y) { return base + uint32_t(y * int(ROW) + 2 * x); }
uint32_t rol16(uint32_t v) { return v << 16 | v >> 16; }

uint16_t pattern(uint32_t a) {
    const uint32_t o = a - FRAME0;
    return uint16_t(((o / ROW) & 0xFF) << 8 | ((o % ROW) / 2 & 0xFF));
}

// One call with the memory around both blocks kept from before it.
struct Outcome {
    GuestCall r;
    uint32_t lo = 0;
    std::vector<uint8_t> before;
    uint16_t old(uint32_t a) const {
        uint16_t v;
        std::memcpy(&v, &before[a - lo], 2);
        return v;
    }
    uint32_t old32(uint32_t a) const { return old(a) | uint32_t(old(a + 2)) << 16; }
};

class Mvx6CopiesTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        scratch();
        commit(0x4AA000, 0x1000);
        mvx6_ref_frame.set(FRAME0);
        mvx6_destination_frame.set(FRAME1);
        for (uint32_t a = TEST_SCRATCH; a < FRAME0; a += 2) write_u16(a, POISON);
        for (uint32_t a = FRAME0; a < FRAMES_END; a += 2) write_u16(a, pattern(a));
        for (uint32_t a = FRAMES_END; a < FRAMES_END + GUARD; a += 2) write_u16(a, POISON);
    }

    Outcome run(const Routine& rt, uint32_t esi, uint32_t edi, GuestCall c = {}) {
        Outcome o;
        o.lo = std::max(std::min(esi, edi), TEST_SCRATCH + 17 * ROW) - 16 * ROW;
        const uint32_t hi = std::min(std::max(esi, edi) + 24 * ROW, TEST_SCRATCH + TEST_SCRATCH_SIZE);
        o.before.assign(guest_ptr(o.lo), guest_ptr(hi));
        c.esi = esi;
        c.edi = edi;
        o.r = call_lifted(rt.va, c);
        return o;
    }
    void restore(const Outcome& o) { std::memcpy(guest_ptr(o.lo), o.before.data(), o.before.size()); }

    // How many destination pixels differ from the mapping of the source as
    // it stood before the call.
    int departures(const Routine& rt, const Outcome& o, uint32_t esi, uint32_t edi) {
        int n = 0;
        for (int y = 0; y < rt.h; ++y)
            for (int x = 0; x < rt.w; ++x) {
                const Cell s = source_of(rt, x, y);
                n += read_u16(at(edi, x, y)) != o.old(at(esi, s.x, s.y));
            }
        return n;
    }
    // Every byte of the kept window outside the destination is as before.
    void expect_only_destination_written(const Routine& rt, const Outcome& o, uint32_t edi) {
        for (uint32_t i = 0; i < o.before.size(); ++i) {
            const uint32_t a = o.lo + i;
            const int32_t d = int32_t(a - edi);
            const bool inside = d >= 0 && d / int(ROW) < rt.h && d % int(ROW) < 2 * rt.w;
            if (!inside && read_u8(a) != o.before[i]) {
                ADD_FAILURE() << rt.name << " wrote 0x" << std::hex << a;
                return;
            }
        }
    }
    // Destination rows given as source pixels "uv" relative to `esi`, as
    // they stood before the call.
    void expect_grid(const Routine& rt, const Outcome& o, uint32_t esi, uint32_t edi,
                     const std::vector<std::string>& rows) {
        ASSERT_EQ(rows.size(), size_t(rt.h));
        for (int y = 0; y < rt.h; ++y) {
            std::istringstream in(rows[y]);
            std::string cell;
            for (int x = 0; x < rt.w; ++x) {
                in >> cell;
                const int u = cell[0] - '0', v = cell[1] - '0';
                EXPECT_EQ(read_u16(at(edi, x, y)), o.old(at(esi, u, v)))
                    << rt.name << " dest(" << x << ", " << y << ") should be src" << cell;
            }
        }
    }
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
    // Destination rows as rows of the frame counted from the destination's
    // top row (Rk), reversed or not, in the destination's columns.
    struct RowOf {
        int k;
        bool reversed;
    };
    void expect_rows(const Routine& rt, const Outcome& o, uint32_t edi, const std::vector<RowOf>& rows) {
        ASSERT_EQ(rows.size(), size_t(rt.h));
        for (int y = 0; y < rt.h; ++y)
            for (int x = 0; x < rt.w; ++x) {
                const int u = rows[y].reversed ? rt.w - 1 - x : x;
                EXPECT_EQ(read_u16(at(edi, x, y)), o.old(at(edi, u, rows[y].k)))
                    << rt.name << " dest(" << x << ", " << y << ")";
            }
    }
    // Destination rows as pixels (x, y) counted from the destination's
    // top-left pixel, before the call.
    void expect_cells(const Routine& rt, const Outcome& o, uint32_t edi, const std::vector<std::vector<Cell>>& rows) {
        ASSERT_EQ(rows.size(), size_t(rt.h));
        for (int y = 0; y < rt.h; ++y)
            for (int x = 0; x < rt.w; ++x)
                EXPECT_EQ(read_u16(at(edi, x, y)), o.old(at(edi, rows[y][x].x, rows[y][x].y)))
                    << rt.name << " dest(" << x << ", " << y << ")";
    }
};

// Table A: every routine from the other frame, at both source alignments.
TEST_F(Mvx6CopiesTest, EveryRoutineCopiesItsMappingFromTheOtherFrame) {
    for (const Routine& rt : ROUTINES) {
        bool carries[2] = {false, false};
        for (uint32_t misalign : {0u, 2u}) {
            const uint32_t esi = FRAME0 + 40 * ROW + 64 + misalign;
            write_u16(at(esi, 0, 0), 0x0000);
            write_u16(at(esi, 1, 0), 0xFFFF);
            write_u16(at(esi, 0, 1), 0x8000);
            GuestContext& g = guest();
            g.flags_kind = FLAGS_SUB, g.flags_a = 3, g.flags_b = 5, g.flags_carry = 1;
            const GuestCall c{.eax = 0xA1A1A1A1, .edx = 0xD1D1D1D1, .ebx = 0xB1B1B1B1, .ecx = 0xC1C1C1C1,
                              .ebp = 0x0BADF00D};
            const Outcome o = run(rt, esi, DST, c);
            const GuestCall& r = o.r;
            SCOPED_TRACE(rt.name);
            EXPECT_EQ(departures(rt, o, esi, DST), 0);
            expect_only_destination_written(rt, o, DST);
            EXPECT_EQ(r.esi, esi);
            EXPECT_EQ(r.edi, DST);
            EXPECT_EQ(r.ebp, 0x0BADF00Du);
            EXPECT_EQ(r.esp, r.call_esp);
            EXPECT_EQ(g.current_va, rt.va);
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
                    const int uy = rt.w == 8 ? (rt.h == 8 && rt.v == V_HALF ? 0 : last) : last - 1;
                    const uint32_t w0 = at(esi, 0, uy), w1 = at(esi, 2, uy);
                    const uint32_t w2 = rt.w == 8 ? at(esi, 4, uy) : at(esi, 0, uy + 1);
                    const uint32_t w3 = rt.w == 8 ? at(esi, 6, uy) : at(esi, 2, uy + 1);
                    EXPECT_EQ(r.eax, rol16(o.old32(w0)));
                    EXPECT_EQ(r.ebx, rol16(o.old32(w1)));
                    EXPECT_EQ(r.ecx, rol16(o.old32(w2)));
                    EXPECT_EQ(r.edx, rol16(o.old32(w3)));
                    // the deciding pixel: (7, 7) or (7, 0) of 8x8, (3, 7) of 4x8, (7, 3) of 8x4
                    const Cell d = rt.w == 8 && rt.h == 8 && rt.v == V_HALF ? Cell{7, 0} : Cell{rt.w - 1, rt.h - 1};
                    const uint32_t carry = o.old(at(esi, d.x, d.y)) & 1u;
                    carries[carry] = true;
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
            restore(o);
            for (uint32_t a = esi; a < esi + 4; a += 2) write_u16(a, pattern(a));
            write_u16(at(esi, 0, 1), pattern(at(esi, 0, 1)));
        }
        if (rt.kind == SWAP) {
            EXPECT_TRUE(carries[0] && carries[1]) << rt.name;
        }
    }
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
}  // namespace
