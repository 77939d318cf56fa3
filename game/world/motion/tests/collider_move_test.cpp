// The collider move over a real floor: its steps, its sweeps, the floor
// contacts classed through the planted table, the push that ends it early,
// and the push accumulation of one contact.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/world/motion/tests/colliders_fixture.h"
#include "runtime/crash/phys_diagnostics.h"
#include "tests/stand_ins.h"

namespace {

void spy_sweep() {
    const uint32_t c = guest().eax;
    swept_at.push_back({read_i32(c), read_i32(c + 4), read_i32(c + 8)});
    sub_0045F4B8();
}

// Query results handed out in turn, each with its query point.
std::vector<int32_t> query_results;
size_t query_next;
void fake_query() {
    GuestContext& g = guest();
    const int32_t r = query_results[query_next++ % query_results.size()];
    const uint32_t c = g.eax;
    write_i32(g.ebx, read_i32(c));  // the centre's projection on y = 0
    write_i32(g.ebx + 4, 0);
    write_i32(g.ebx + 8, read_i32(c + 8));
    g.eax = static_cast<uint32_t>(r);
    stand_in_return();
}

class ColliderMoveTest : public CollidersTest {
  protected:
    void SetUp() override {
        CollidersTest::SetUp();
        query_results.clear();
        query_next = 0;
    }
};

TEST_F(ColliderMoveTest, StepsAreAtMostTheSizeLongAndEachIsSwept) {
    const StandIn spy(sweep_collider, spy_sweep);
    struct Case {
        int32_t distance, radius;
        std::vector<int32_t> xs;  // where each step's sweep found the collider
    };
    const Case cases[] = {
        {250, 100, {-700, -600, -550}},
        {100, 100, {-700}},
        {101, 100, {-700, -699}},
        {0, 100, {-800}},            // a zero move: one step at the start
        {250, 0, {-550}},            // size 0: the whole distance at once
        {250, -1, {-550}},           // a top-bit radius as well
    };
    for (const Case& c : cases) {
        swept_at.clear();
        const uint32_t o = collider_object(0, {-800, 500, -500}, c.radius);
        const Move m = move(o, {-800 + c.distance, 500, -500});
        std::vector<int32_t> xs;
        for (const Vec& v : swept_at) xs.push_back(v[0]);
        EXPECT_EQ(xs, c.xs) << c.distance << " " << c.radius;
        EXPECT_EQ(m.reached, (Vec{c.xs.back(), 500, -500}));
        EXPECT_EQ(m.flags, 0u);
        EXPECT_EQ(m.normal, (Vec{0, 0, 0}));
        EXPECT_EQ(m.push, (Vec{0, 0, 0}));
    }
}

TEST_F(ColliderMoveTest, StepsFollowTheRoundedDirectionAndFallShortOfTheTarget) {
    // (100, 0, 30): length 104.4 -> 104; direction (31385, 0, 9415).
    const StandIn spy(sweep_collider, spy_sweep);
    const uint32_t o = collider_object(0, {-800, 500, -500}, 50);
    const Move m = move(o, {-700, 500, -470});
    ASSERT_EQ(swept_at.size(), 3u);  // 50, 50, 4
    EXPECT_EQ(swept_at[0], (Vec{-753, 500, -486}));
    EXPECT_EQ(m.reached, (Vec{-703, 500, -471}));  // 3 and 1 in the last step
}

TEST_F(ColliderMoveTest, AFloorContactBecomesThePushAndALongPushEndsTheMove) {
    big_floor();
    const StandIn spy(sweep_collider, spy_sweep);
    // Radius 100 at height 49: the face contact (result 2, class 1) pushes 51.
    uint32_t o = collider_object(0, {-800, 49, -500}, 100);
    Move m = move(o, {-550, 49, -500});
    EXPECT_EQ(swept_at.size(), 1u);
    EXPECT_EQ(m.reached, (Vec{-700, 49, -500}));
    EXPECT_EQ(m.flags, 0x01u);
    EXPECT_EQ(m.normal, (Vec{0, -32768, 0}));
    EXPECT_EQ(m.push, (Vec{0, -51, 0}));
    // At height 50 the push is 50, which lets the move go on.
    swept_at.clear();
    o = collider_object(1, {-800, 50, -500}, 100);
    m = move(o, {-550, 50, -500});
    EXPECT_EQ(swept_at.size(), 3u);
    EXPECT_EQ(m.reached, (Vec{-550, 50, -500}));
    EXPECT_EQ(m.flags, 0x01u);
    EXPECT_EQ(m.push, (Vec{0, -50, 0}));
}

TEST_F(ColliderMoveTest, ContactsOfAnEarlierStepLeaveNoTrace) {
    big_floor();
    // The first step touches the floor (push 20), the last is in the air.
    const uint32_t o = collider_object(0, {-800, 130, -500}, 100);
    const Move m = move(o, {-800, 330, -500});
    EXPECT_EQ(m.reached, (Vec{-800, 330, -500}));
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.push, (Vec{0, 0, 0}));
}

TEST_F(ColliderMoveTest, ContactsAreClassedThroughTheImagesTable) {
    big_floor(5);
    const StandIn query(collider_query_a, fake_query);
    struct Case {
        std::vector<int32_t> results;
        uint32_t flags;
    };
    const Case cases[] = {
        {{-2}, 0x04}, {{-1}, 0x08}, {{0}, 0x00}, {{1}, 0x02}, {{2}, 0x01},
        {{3, -3, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u)}, 0x00},  // outside the table
        {{-2, 1}, 0x06},  // class 4, then class 2: set 2 reported
        {{1, -2}, 0x02},  // class 4 waits behind class 2
        {{2, 1, -1}, 0x01},
        {{-1, -2}, 0x0C},  // class 4 waits behind 1 and 2 only: set 4 reported
        {{-2, -1}, 0x04},  // class 8 waits behind 4
    };
    uint32_t i = 0;
    for (const Case& c : cases) {
        query_results = c.results;
        query_results.resize(5, 0);
        query_next = 0;
        const uint32_t o = collider_object(i++ % 30, {-800, 40, -500}, 60);
        const Move m = move(o, {-800, 40, -500});
        EXPECT_EQ(m.flags, c.flags) << c.results[0];
        if (c.flags == 0) EXPECT_EQ(m.push, (Vec{0, 0, 0}));
        if (c.flags == 0x06) EXPECT_EQ(m.push, (Vec{0, -100, 0}));  // mode 0 of set 2: 40 + 60
        if (c.flags == 0x04) EXPECT_EQ(m.push, (Vec{0, -20, 0}));   // mode 1: 60 - 40
    }
}

TEST_F(ColliderMoveTest, AClassWithoutANormalReportsAZeroNormal) {
    // A triangle whose normal is zero: the class is met, its sums stay zero.
    const uint32_t t = big_floor();
    write_u32(t + TRI_NORMAL, vec({0, 0, 0}));
    const StandIn query(collider_query_a, fake_query);
    query_results = {1};
    const uint32_t o = collider_object(0, {-800, 40, -500}, 60);
    const Move m = move(o, {-800, 40, -500});
    EXPECT_EQ(m.flags, 0x02u);
    EXPECT_EQ(m.normal, (Vec{0, 0, 0}));
    EXPECT_EQ(m.push, (Vec{0, 0, 0}));
}

TEST_F(ColliderMoveTest, ATableValueOutsideTheRoutineTakesTheIndirectTailJump) {
    big_floor();
    write_u32(FLOOR_CONTACT_TABLE + 4 * 4, 0x00123456);
    const uint32_t o = collider_object(0, {-800, 40, -500}, 60);
    capture_stderr_begin();
    call_lifted(0x40CA00, {.eax = o, .edx = vec({-800, 40, -500}), .ebx = vec({}), .ecx = vec({})});
    EXPECT_NE(capture_stderr_end().find("ITAIL: unresolved VA 0x00123456 from 0x0040CD2F"), std::string::npos);
}

TEST_F(ColliderMoveTest, SweepsKeepThePairInvariant) {
    big_floor(3);
    setenv("TS_PHYS_INVARIANT", "1", 1);
    phys_reset_for_tests();
    capture_stderr_begin();
    const uint32_t o = collider_object(0, {-900, 500, -500}, 100);
    move(o, {-300, 20, -100});
    const std::string err = capture_stderr_end();
    unsetenv("TS_PHYS_INVARIANT");
    phys_reset_for_tests();
    // The overlap bits match the intervals after every sweep of the move.
    EXPECT_EQ(err.find("[inv]"), std::string::npos) << err;
}

// --- accumulate_contact_push ------------------------------------------------------------

class ContactPushTest : public CollidersTest {
  protected:
    // A triangle with only a face normal.
    uint32_t facing(Vec normal) {
        const uint32_t t = triangle({0, 0, 0}, {0, 0, 0}, owner());
        write_u32(t + TRI_VERTEX0, vec({0, 0, 0}));
        write_u32(t + TRI_VERTEX0 + 4, vec({0, 0, 0}));
        write_u32(t + TRI_VERTEX0 + 8, vec({0, 0, 0}));
        write_u32(t + TRI_NORMAL, vec(normal));
        return t;
    }
    void add(uint32_t t, Vec offset, int32_t radius, uint32_t mode) {
        put(point, {centre_at[0] + offset[0], centre_at[1] + offset[1], centre_at[2] + offset[2]});
        const GuestCall c{.eax = point, .edx = centre, .ebx = offset_out, .ecx = push, .esi = 1, .edi = 2, .ebp = 3,
                          .stack = {last, sum, t, static_cast<uint32_t>(radius), mode}};
        const GuestCall r = call_lifted(0x40C8C8, c);
        EXPECT_EQ(r.esp, r.call_esp + 20);
        EXPECT_EQ(r.esi, 1u);
        EXPECT_EQ(r.edi, 2u);
        EXPECT_EQ(r.ebp, 3u);
    }
    void clear() {
        for (uint32_t v : {last, sum, push, offset_out}) put(v, {0, 0, 0});
    }
    void SetUp() override {
        CollidersTest::SetUp();
        centre = vec(centre_at), point = vec({}), offset_out = vec({}), push = vec({}), last = vec({});
        sum = vec({});
    }
    Vec centre_at{-31, 77, 13};
    uint32_t centre = 0, point = 0, offset_out = 0, push = 0, last = 0, sum = 0;
};

TEST_F(ContactPushTest, TheDepthAlongTheReversedNormal) {
    const uint32_t up = facing({0, 32768, 0});
    struct Case {
        Vec offset;
        int32_t radius;
        uint32_t mode;
        Vec push;
    };
    const Case cases[] = {
        {{0, -20, 0}, 50, 1, {0, -30, 0}},
        {{0, -20, 0}, 50, 0, {0, -70, 0}},
        {{1, 1, 1}, 50, 1, {0, -49, 0}},  // the root of 3 chopped to 1
        {{3, 4, 0}, 50, 1, {0, -45, 0}},
    };
    for (const Case& c : cases) {
        clear();
        add(up, c.offset, c.radius, c.mode);
        EXPECT_EQ(at(push), c.push);
        EXPECT_EQ(at(sum), (Vec{0, -32768, 0}));
        EXPECT_EQ(at(last), (Vec{0, -32768, 0}));
        EXPECT_EQ(at(offset_out), c.offset);
    }
    // Depth 1 along n.x = -1: the shift rounds toward minus infinity.
    clear();
    add(facing({1, 0, 0}), {0, 0, 0}, 1, 1);
    EXPECT_EQ(at(push), (Vec{-1, 0, 0}));
}

TEST_F(ContactPushTest, ARepeatedNormalAddsOnceAndAnIndefinitePointNothing) {
    const uint32_t a = facing({0, 32768, 0}), b = facing({32768, 0, 0});
    clear();
    add(a, {0, -20, 0}, 50, 1);
    add(a, {0, -10, 0}, 50, 1);
    EXPECT_EQ(at(push), (Vec{0, -30, 0}));
    EXPECT_EQ(at(offset_out), (Vec{0, -10, 0}));  // rewritten all the same
    clear();
    add(a, {0, -20, 0}, 50, 1);
    add(b, {0, -20, 0}, 50, 1);
    add(a, {0, -20, 0}, 50, 1);
    EXPECT_EQ(at(push), (Vec{-30, -60, 0}));
    EXPECT_EQ(at(sum), (Vec{-32768, -65536, 0}));
    // A query point of x = 0x80000000 writes nothing.
    clear();
    put(offset_out, {5, 5, 5});
    put(point, {static_cast<int32_t>(0x80000000u), 1, 2});
    const GuestCall r = call_lifted(0x40C8C8, {.eax = point, .edx = centre, .ebx = offset_out, .ecx = push,
                                               .stack = {last, sum, a, 50, 1}});
    EXPECT_EQ(r.esp, r.call_esp + 20);
    EXPECT_EQ(at(offset_out), (Vec{5, 5, 5}));
    EXPECT_EQ(at(sum), (Vec{0, 0, 0}));
}

}  // namespace
