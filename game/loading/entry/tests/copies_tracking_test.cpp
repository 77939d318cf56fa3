// Object copies and the tracker that follows a path's loop towards a
// target.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/tests/app_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/entry/entry.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

using Vec = std::array<int32_t, 3>;

constexpr uint32_t PATH = TEST_SCRATCH + 0x40000;
constexpr uint32_t MOVER = TEST_SCRATCH + 0x30000, TARGET = TEST_SCRATCH + 0x31000;
constexpr double OFFSET = 0.1;

uint32_t object(uint32_t i) { return GAME_OBJECTS + GAME_OBJECT_SIZE * i; }

struct Seen {
    std::vector<uint32_t> clones;
    std::vector<std::pair<uint32_t, uint32_t>> attaches, orientations;
    std::vector<std::pair<uint32_t, Vec>> positions;
    uint32_t clone_answer = 0x50000;
} seen;

void fake_clone() {
    // eax carries the source node in and the answer out, so it must be logged before it is
    // overwritten.
    seen.clones.push_back(guest().eax);
    guest().eax = seen.clone_answer;
    stand_in_return();
}
void fake_attach() {
    seen.attaches.push_back({guest().eax, guest().edx});
    stand_in_return();
}
// Copies the three integers at once, because edx points at guest memory that may be reused after
// the call.
void fake_position() {
    const uint32_t v = guest().edx;
    seen.positions.push_back({guest().eax, {read_i32(v), read_i32(v + 4), read_i32(v + 8)}});
    stand_in_return();
}
void fake_orientation() {
    seen.orientations.push_back({guest().eax, read_u32(guest().edx)});
    stand_in_return();
}

class Copies : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        seen = {};
        write_f64(COPY_OFFSET, OFFSET);
        // Every record starts in use, so a test frees just the ones it wants the search to find.
        for (uint32_t i = 0; i < 32; ++i) write_u32(object(i) + GO_FLAGS, 1);
        const uint32_t s = object(1);
        // With the 0.1 offset on x and z these become 2.7, -2.7 and -0.5, values on which chopping
        // differs from both rounding down and rounding to nearest.
        write_f64(s + GO_X, 2.6);
        write_f64(s + GO_Y, -2.7);
        write_f64(s + GO_Z, -0.6);
        write_u32(s + GO_NODE, 0x30000);
        write_u32(s + OBJ_ACTOR_ENTRY, 0x123456);
        write_u32(s + OBJ_MOTION_MODE, 3);
        write_u32(s + OBJECT_YAW, 1234);
        write_i32(s + OBJ_MODEL_SET, 5);
        const uint32_t clip[] = {0x134, 0x138, 0x15C, 0x160, 0x168, 0x16C, 0x170, 0x174, 0x178};
        // Nine different values, 0x1000, 0x1007, 0x100E and so on, so a skipped or swapped field
        // shows up.
        for (uint32_t k = 0; k < 9; ++k) write_u32(s + clip[k], 0x1000 + 7 * k);
    }
    GuestCall copy() {
        const StandIn c(clone_model, fake_clone), a(node_attach, fake_attach), p(node_set_position, fake_position);
        // The small distinct numbers are only markers that let the register check notice a change;
        // eax alone may differ afterwards, as it carries the answer.
        const GuestCall in{.eax = object(1), .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(0x41F7EC, in);
        expect_registers_kept(in, out, CHANGES_EAX);
        return out;
    }
};

TEST_F(Copies, TheFirstFreeRecordFromTwoTakesTheSourcesModelAndClip) {
    // Only record 0 is free here, so the search, which begins at 2, finds nothing: the answer is 0
    // and no model is cloned.
    write_u32(object(0) + GO_FLAGS, 0);
    write_u32(object(1) + GO_FLAGS, 0x401);  // the source: in use, has a model set
    EXPECT_EQ(copy().eax, 0u);               // objects 0 and 1 are never taken
    EXPECT_TRUE(seen.clones.empty());

    write_u32(object(5) + GO_FLAGS, 0);
    // Leftover flag bits do not matter: the low byte 0xE0 has bit 0 clear, so record 2 counts as
    // free and wins over 5, which must stay untouched.
    write_u32(object(2) + GO_FLAGS, 0x00C0FFE0);
    const uint32_t n = object(2);
    EXPECT_EQ(copy().eax, n);
    EXPECT_EQ(read_u8(n + GO_FLAGS) & 0x11, 0x11);
    EXPECT_EQ(read_u8(n + GO_FLAGS + 1) & 0x02, 0x02);
    EXPECT_EQ(read_u8(n + GO_FLAGS + 1) & 0x04, 0x04);  // the shared model set
    // The comparison can be exact because the test does the same double addition. Only x and z are
    // shifted.
    EXPECT_EQ(read_f64(n + GO_X), 2.6 + OFFSET);
    EXPECT_EQ(read_f64(n + GO_Y), -2.7);
    EXPECT_EQ(read_f64(n + GO_Z), -0.6 + OFFSET);
    // The source holds 0x123456, 3 and 1234 in these fields, so plain copying would fail: the copy
    // starts with values of its own.
    EXPECT_EQ(read_u32(n + OBJ_ACTOR_ENTRY), 0u);
    EXPECT_EQ(read_u32(n + OBJ_MOTION_MODE), 1u);
    EXPECT_EQ(read_u32(n + OBJECT_YAW), 0u);
    EXPECT_EQ(read_i32(n + OBJ_MODEL_SET), 5);
    const uint32_t clip[] = {0x134, 0x138, 0x15C, 0x160, 0x168, 0x16C, 0x170, 0x174, 0x178};
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(read_u32(n + clip[k]), 0x1000 + 7 * k) << std::hex << clip[k];
    EXPECT_EQ(seen.clones, std::vector<uint32_t>{0x30000});
    EXPECT_EQ(read_u32(n + GO_NODE), 0x50000u);
    ASSERT_EQ(seen.attaches.size(), 1u);
    EXPECT_EQ(seen.attaches[0], (std::pair<uint32_t, uint32_t>{0x50000, 0}));
    // 2.7, -2.7 and -0.5 toward zero.
    ASSERT_EQ(seen.positions.size(), 1u);
    EXPECT_EQ(seen.positions[0].first, 0x50000u);
    EXPECT_EQ(seen.positions[0].second, (Vec{2, -2, 0}));
    EXPECT_EQ(read_u32(object(5) + GO_FLAGS), 0u);
}

TEST_F(Copies, WithoutAModelSetOrAClone) {
    write_u32(object(9) + GO_FLAGS, 0);
    write_i32(object(1) + OBJ_MODEL_SET, -1);
    // A clone answer of -1 does not stop the copy: the record is still taken and returned, with -1
    // stored as its node.
    seen.clone_answer = 0xFFFFFFFFu;
    EXPECT_EQ(copy().eax, object(9));
    EXPECT_EQ(read_i32(object(9) + OBJ_MODEL_SET), -1);
    EXPECT_EQ(read_u8(object(9) + GO_FLAGS + 1) & 0x04, 0);
    EXPECT_EQ(read_u32(object(9) + GO_NODE), 0xFFFFFFFFu);
}

// --- tracking ------------------------------------------------------------------------------

class Tracking : public AppTest {
  protected:
    std::array<double, 3> origin = {0.0, 0.0, 0.0};
    void SetUp() override {
        AppTest::SetUp();
        seen = {};
        write_u32(MOVER + GO_NODE, 0x60000);
    }
    // Path points are integers relative to this origin: with x at 100.5, a point x of 3 lies at
    // 103.5 in the mover's coordinates.
    void place(const std::array<double, 3>& o) {
        origin = o;
        for (uint32_t c = 0; c < 3; ++c) write_f64(LOCATION_OBJECT_VA + 8 * c, o[c]);
    }
    static void point(uint32_t m, const Vec& p) {
        for (uint32_t c = 0; c < 3; ++c) write_i32(PATH + REGION_POINTS + REGION_POINT_SIZE * m + 4 * c, p[c]);
    }
    static void at(uint32_t va, const std::array<double, 3>& v) {
        for (uint32_t c = 0; c < 3; ++c) write_f64(va + 8 * c, v[c]);
    }
    static std::array<double, 3> mover() { return {read_f64(MOVER), read_f64(MOVER + 8), read_f64(MOVER + 16)}; }
    // Sets both indexes before each call, so an index changed by an earlier call does not carry
    // over. The path, mover and target go in eax, edx and ebx, the three registers that may
    // change, and esp must come back level.
    void track(int32_t current, int32_t last) {
        write_i32(PATH + REGION_CURRENT_POINT, current);
        write_i32(PATH + REGION_LAST_POINT, last);
        const StandIn p(node_set_position, fake_position), o(node_set_orientation, fake_orientation);
        const GuestCall in{.eax = PATH, .edx = MOVER, .ebx = TARGET, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(0x41FF24, in);
        expect_registers_kept(in, out, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
        EXPECT_EQ(out.esp, out.call_esp);
    }
    static int32_t current() { return read_i32(PATH + REGION_CURRENT_POINT); }
};

TEST_F(Tracking, ClampHoldsTheValueWithinTheLimit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> cases[] = {{4.0, 4.0}, {4.5, 4.0}, {-7.25, -4.0}, {-4.0, -4.0}, {0.5, 0.5}};
    for (const auto& [v, want] : cases) {
        uint32_t w[4];
        // Each double travels as two 32-bit stack words, the value first and then the limit. The
        // callee removes all 16 bytes and leaves its result on top of the FPU stack.
        std::memcpy(w, &v, 8);
        const double limit = 4.0;
        std::memcpy(w + 2, &limit, 8);
        const GuestCall in{.ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7, .stack = {w[0], w[1], w[2], w[3]}};
        const GuestCall out = call_lifted(0x41FEC4, in);
        ASSERT_FALSE(out.fpu.empty());
        EXPECT_EQ(out.fpu[0], want) << v;
        EXPECT_EQ(out.esp, out.call_esp + 16);
        expect_registers_kept(in, out, 0);
    }
    uint32_t w[4];
    std::memcpy(w, &nan, 8);
    const double limit = 4.0;
    std::memcpy(w + 2, &limit, 8);
    // NaN must come through as NaN instead of turning into a limit; it needs isnan because NaN
    // never equals itself.
    EXPECT_TRUE(std::isnan(call_lifted(0x41FEC4, {.stack = {w[0], w[1], w[2], w[3]}}).fpu[0]));
}

TEST_F(Tracking, StepsAtMostFourPerAxisTowardTheNearest) {
    place({100.5, -3.25, 7.3});
    // Point 0 lies (10, 2, 0) from the mover; the target beyond it.
    point(0, {3, 4, 5});
    point(1, {-50, 4, 5});
    point(3, {-60, 4, 5});
    // Places are written as sums so that they round as the routine's own additions do; a literal
    // such as 12.3 could differ in the last bit.
    at(MOVER, {103.5 - 10, (4 - 3.25) - 2, 5 + 7.3});
    at(TARGET, {200.0, 10.0, 12.3});
    track(0, 3);
    const std::array<double, 3> m = {93.5, (4 - 3.25) - 2, 5 + 7.3};
    // The difference (10, 2, 0) is held to 4 on each axis on its own, giving (4, 2, 0) and not a
    // shortened vector. The mover lands on (97.5, 0.75, 12.3), which chops to (97, 0, 12).
    EXPECT_EQ(mover(), (std::array<double, 3>{m[0] + 4.0, m[1] + 2.0, m[2] + 0.0}));
    EXPECT_EQ(current(), 0);
    // The node takes the place chopped, and the fixed orientation.
    ASSERT_EQ(seen.positions.size(), 1u);
    EXPECT_EQ(seen.positions[0].second, (Vec{97, 0, 12}));
    ASSERT_EQ(seen.orientations.size(), 1u);
    EXPECT_EQ(seen.orientations[0].first, 0x60000u);
    // The other way: (-10, 2, 0) gives (-4, 2, 0).
    at(MOVER, {103.5 + 10, (4 - 3.25) - 2, 5 + 7.3});
    at(TARGET, {0.0, 10.0, 12.3});
    point(1, {300, 4, 5});
    point(3, {300, 4, 5});
    track(0, 3);
    EXPECT_EQ(mover()[0], 113.5 - 4.0);
    EXPECT_EQ(mover()[1], m[1] + 2.0);
}

TEST_F(Tracking, ThePointsFormALoop) {
    for (uint32_t k = 0; k < 16; ++k) point(k, {100 * static_cast<int32_t>(k), 0, 0});
    at(TARGET, {5000.0, 0.0, 0.0});
    // On the previous point of 0, the last one: it becomes current.
    at(MOVER, {300.0, 0.0, 0.0});
    // With last index 3, the point before 0 is 3, at x = 300 where the mover stands. Its step is
    // zero, and that makes it current.
    track(0, 3);
    EXPECT_EQ(current(), 3);
    // On the next point of the last one, point 0.
    at(MOVER, {0.0, 0.0, 0.0});
    // A step toward point 3 or 2 would reach x = 4, nearer the target than point 0, yet index 0 is
    // expected: the index follows the neighbour whose step is zero, whichever place is nearest.
    track(3, 3);
    EXPECT_EQ(current(), 0);
    // A last index of 0: all three are point 0; both sums are 0, n wins.
    at(MOVER, {0.0, 0.0, 0.0});
    track(0, 0);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(mover(), (std::array<double, 3>{0.0, 0.0, 0.0}));
    // Indexes past the 16 points are held to them: last 15, current 15.
    at(MOVER, {1400.0, 0.0, 0.0});
    // Both indexes become 15, so the previous point is 14, at x = 1400, right under the mover.
    track(99, 40);
    EXPECT_EQ(current(), 14);
    at(MOVER, {300.0, 0.0, 0.0});
    track(-5, 3);  // current 0: the previous point is 3
    EXPECT_EQ(current(), 3);
    // A step of (4, -4, 0) to the previous point sums to 0.
    point(3, {10, -10, 0});
    at(MOVER, {0.0, 0.0, 0.0});
    track(0, 3);
    EXPECT_EQ(current(), 3);
}

TEST_F(Tracking, StayingWinsOnlyWhenStrictlyNearest) {
    at(TARGET, {0.0, 0.0, 0.0});
    // m is the mover's start; c, p and n go to points 1, 0 and 2, the current, previous and next
    // point for track(1, 2). The D values are squared distances to the target at the origin. No
    // axis differs by more than 4, so one step reaches its point and the chosen place is the point
    // itself. Together the cases fix the order on ties: next, previous, current, then staying.
    struct Case {
        std::array<double, 3> m;
        Vec c, p, n;
        std::array<double, 3> chosen;
    };
    const Case cases[] = {
        // D_stay 5, D_c 1, D_p 3, D_n 1: the next point.
        {{1.0, 2.0, 0.0}, {1, 0, 0}, {-1, 1, 1}, {0, 0, 1}, {0.0, 0.0, 1.0}},
        // D_stay = D_c = 1, D_p = D_n = 9: the current point.
        {{1.0, 0.0, 0.0}, {0, 1, 0}, {3, 0, 0}, {0, -3, 0}, {0.0, 1.0, 0.0}},
        // All four 1: the next point.
        {{1.0, 0.0, 0.0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {-1.0, 0.0, 0.0}},
        // D_c = D_p below D_n: the previous point.
        {{1.0, 0.0, 0.0}, {0, 1, 0}, {0, 0, 1}, {-2, 0, 0}, {0.0, 0.0, 1.0}},
        // Staying strictly nearest.
        {{0.5, 0.0, 0.0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0.5, 0.0, 0.0}},
    };
    for (const Case& k : cases) {
        point(1, k.c);
        point(0, k.p);
        point(2, k.n);
        at(MOVER, k.m);
        track(1, 2);
        EXPECT_EQ(mover(), k.chosen) << k.chosen[0] << " " << k.chosen[1] << " " << k.chosen[2];
    }
    // The chopped node place of (-3.7, 2.9, 0.0).
    point(1, {-4, 3, 0});
    point(0, {-40, 3, 0});
    point(2, {-40, 3, 0});
    at(MOVER, {-3.7, 2.9, 0.0});
    at(TARGET, {-3.7, 2.9, 0.0});
    // Only the positions are emptied, so entry 0 belongs to the next call, while the orientations
    // keep counting: five cases and this call make six.
    seen.positions.clear();
    track(1, 2);
    EXPECT_EQ(seen.positions[0].second, (Vec{-3, 2, 0}));
    EXPECT_EQ(seen.orientations.size(), 6u);  // every call, staying included
}

}  // namespace
