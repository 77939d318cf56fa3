// The line clipping core on a 20 x 10 surface (clip rectangle 0..18 x
// 0..8) with a planted bias of 0.5: the trivial decisions, each edge, the
// last row and column, the order in which the edges win, and the two
// passes. Expected ends are worked out by hand in each row's comment.
#include "game/render/tests/render_fixture.h"

namespace {

using LineClip = RenderTest;

struct Ends {
    int32_t x0, y0, x1, y1;
    bool operator==(const Ends&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Ends& e) {
    return o << "(" << e.x0 << "," << e.y0 << ")-(" << e.x1 << "," << e.y1 << ")";
}

constexpr uint32_t ENDS = TEST_SCRATCH + 0x8000;

struct Clipped {
    uint32_t result;
    Ends ends;
};

TEST_F(LineClip, CasesOfTheTrivialDecisionsEdgesAndPasses) {
    const struct {
        Ends in;
        uint32_t result;
        Ends out;
        const char* why;
    } cases[] = {
        {{0, 0, 18, 8}, 1, {0, 0, 18, 8}, "both inside"},
        {{5, 5, 5, 5}, 1, {5, 5, 5, 5}, "a point inside"},
        {{19, 3, 19, 3}, 0, {19, 3, 19, 3}, "a point in the last column"},
        {{19, 0, 19, 8}, 0, {19, 0, 19, 8}, "wholly in the last column"},
        {{0, 9, 18, 9}, 0, {0, 9, 18, 9}, "wholly in the last row"},
        // dy = 0: 0 x q + 0.5 + 3 = 3.5 -> 3.
        {{2, 3, 25, 3}, 1, {2, 3, 18, 3}, "horizontal across the right edge"},
        // Horizontal edge: 0 x q + 0.5 + 4 -> 4.
        {{4, 2, 4, -5}, 1, {4, 2, 4, 0}, "vertical across the top"},
        // Last column: right edge at 18 (16 x 0 / 17 + 0.5 + 2 -> 2).
        {{2, 2, 19, 2}, 1, {2, 2, 18, 2}, "to the last column"},
        // Last row: bottom edge at 8 (6 x 0 + 0.5 + 3 -> 3).
        {{3, 2, 3, 9}, 1, {3, 2, 3, 8}, "to the last row"},
        // Right 16 x 7/17 + 2.5 = 9.09 -> 9 (pass A admits 9); bottom 6 x
        // 17/7 + 2.5 = 17.07 -> 17; the bottom edge's result stands.
        {{2, 2, 19, 9}, 1, {2, 2, 17, 8}, "beyond a corner: the bottom edge wins"},
        // Pass A: right 13 x -1/95 + 9.5 = 9.36 -> 9, the last row, accepted;
        // pass B: bottom with dy = 0 is -1, rejected.
        {{5, 9, 100, 8}, 1, {5, 9, 18, 9}, "pass A's right edge admits the last row"},
        // Pass A: bottom 0 x q + 100.5 -> 100, rejected; pass B: right 9, but
        // pass B stops at 8.
        {{100, 8, 5, 9}, 0, {100, 8, 5, 9}, "pass B's right edge does not"},
        // Pass A: top -3 x -1 ... = -1.5 -> -1; pass B: left likewise.
        {{-5, 3, 3, -5}, 0, {-5, 3, 3, -5}, "both outside, passing beside"},
        // Pass A: left -25 x 2/-30 + 1.5 = 3.17 -> (0, 3); pass B from there:
        // right 18 x -2/25 + 3.5 = 2.06 -> (18, 2).
        {{25, 1, -5, 3}, 1, {18, 2, 0, 3}, "both outside, both passes move"},
    };
    for (const auto& k : cases) {
        write_i32(ENDS + 0, k.in.x0);
        write_i32(ENDS + 4, k.in.y0);
        write_i32(ENDS + 8, k.in.x1);
        write_i32(ENDS + 12, k.in.y1);
        const GuestCall c{.eax = ENDS, .edx = ENDS + 4, .ebx = ENDS + 8, .ecx = ENDS + 12,
                          .esi = 0x51, .edi = 0xD1, .ebp = 0xE1, .fpu = {7.0}};
        const GuestCall r = call_lifted(0x46569C, c);
        const Ends out{read_i32(ENDS), read_i32(ENDS + 4), read_i32(ENDS + 8), read_i32(ENDS + 12)};
        EXPECT_EQ(r.eax, k.result) << k.why;
        EXPECT_EQ(out, k.out) << k.why;
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX);
        EXPECT_EQ(r.esp, r.call_esp) << k.why;
        ASSERT_EQ(r.fpu.size(), 1u);
        EXPECT_EQ(r.fpu[0], 7.0);
    }
}

TEST_F(LineClip, ACandidateBetweenMinusOneAndZeroTruncatesToZero) {
    line_clip_bias.set(-0.5);
    // Left edge of y = 0: -5 x (0 / -10) = 0, - 0.5 + 0 = -0.5 -> 0, accepted.
    write_i32(ENDS + 0, 5);
    write_i32(ENDS + 4, 0);
    write_i32(ENDS + 8, -5);
    write_i32(ENDS + 12, 0);
    const GuestCall r = call_lifted(0x46569C, {.eax = ENDS, .edx = ENDS + 4, .ebx = ENDS + 8, .ecx = ENDS + 12});
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(read_i32(ENDS + 8), 0);
    EXPECT_EQ(read_i32(ENDS + 12), 0);
}

}  // namespace
