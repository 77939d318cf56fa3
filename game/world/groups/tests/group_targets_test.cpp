// Neighbour lists, their order, object distance, goals at another object and
// the sharing out of targets among a group's members.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game/world/groups/tests/group_behaviour_fixture.h"
#include "tests/stand_ins.h"

namespace {

class GroupTargets : public GroupBehaviourTest {
  protected:
    void SetUp() override {
        GroupBehaviourTest::SetUp();
        write_f64(0x4C3BC4, 1.0);  // bearing window
        write_f64(0x4C3BCC, -1.0);
    }
    static void key(uint32_t object, float k) { write_f32(object + OBJ_NEIGHBOUR_DISTANCE, k); }
    int32_t compare(float a, float b) {
        key(object_at(10), a);
        key(object_at(11), b);
        write_u32(TEST_SCRATCH, object_at(10));
        write_u32(TEST_SCRATCH + 4, object_at(11));
        return static_cast<int32_t>(run(0x41315E, TEST_SCRATCH, TEST_SCRATCH + 4).eax);
    }
    void active(std::initializer_list<uint32_t> objects) {
        uint32_t i = 0;
        for (uint32_t o : objects) {
            write_u32(o + GO_FLAGS, read_u32(o + GO_FLAGS) | 0x201);
            write_f32(o + OBJECT_HEALTH, 10.0f);
            write_u32(ACTIVE_OBJECT_LIST + 4 * i++, o);
        }
        active_object_count.set(i);
    }
};

TEST_F(GroupTargets, CompareKeys) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(compare(10.3f, 10.9f), 0);
    EXPECT_EQ(compare(2.0f, 0.5f), 1);
    EXPECT_EQ(compare(0.5f, 2.0f), -1);
    EXPECT_EQ(compare(3e9f, 0.0f), 0x7FFFFFFF);  // far sorts last, not first
    EXPECT_EQ(compare(0.0f, 3e9f), -0x7FFFFFFF);
    EXPECT_EQ(compare(inf, inf), 0);  // NaN difference
}

TEST_F(GroupTargets, ObjectDistance) {
    const uint32_t a = object_at(10), b = object_at(11);
    struct Case {
        double x, y, z;
        uint32_t d;
    } cases[] = {{0, 0, 0, 0}, {3, 4, 0, 5}, {9.9, 0, 0, 9}, {0, 0, -10, 10}, {3e9, 0, 0, 0x7FFFFFFF}};
    for (const Case& c : cases) {
        position(b, c.x, c.y, c.z);
        EXPECT_EQ(run(0x413602, a, b, false).eax, c.d) << c.x;
        EXPECT_EQ(run(0x413602, b, a, false).eax, c.d) << c.x;
    }
    // The saves: ebx, ecx, esi, edi and ebp, below them the root's argument.
    static uint32_t saved[5];
    const StandIn s(crt_sqrt, [] {
        for (uint32_t i = 0; i < 5; ++i) saved[i] = read_u32(guest().esp + 12 + 4 * i);
        fpu_load(std::sqrt(read_f64(guest().esp + 4)));
        stand_in_return(8);
    });
    run(0x413602, a, b, false);  // ebx 0xB0B0, ecx 0xC0C0, esi 0x5151, edi 0xD1D1, ebp 0xB9B9
    const uint32_t want[5] = {0xB9B9, 0xD1D1, 0x5151, 0xC0C0, 0xB0B0};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(saved[i], want[i]) << i;
}

TEST_F(GroupTargets, GoalAtObject) {
    const uint32_t a = object_at(10), b = object_at(11);
    write_i32(a + GO_SIZE, 41);
    write_i32(b + GO_SIZE, 60);
    position(b, 1.1, 2, 3);
    run(0x41299C, a, b);
    EXPECT_EQ(read_i32(a + OBJ_GOAL_RADIUS), 150);
    EXPECT_EQ(read_f32(a + OBJ_GOAL_X), 1.1f);
    write_i32(a + GO_SIZE, -3);
    write_i32(b + GO_SIZE, 0);
    run(0x41299C, a, b);
    EXPECT_EQ(read_i32(a + OBJ_GOAL_RADIUS), 98);
    run(0x41299C, a, 0);  // no object: unchanged
    EXPECT_EQ(read_i32(a + OBJ_GOAL_RADIUS), 98);
    EXPECT_EQ(read_f32(a + OBJ_GOAL_Z), 3.0f);
}

TEST_F(GroupTargets, SevenAlliesKeepTheNearestFive) {
    const uint32_t self = object_at(3);
    std::vector<uint32_t> allies;
    const double at[7] = {70, 20, 60, 10, 50, 30, 40};
    for (uint32_t i = 0; i < 7; ++i) {
        allies.push_back(object_at(10 + i));
        position(allies.back(), at[i], 0, 0);
    }
    active({self, allies[0], allies[1], allies[2], allies[3], allies[4], allies[5], allies[6]});
    EXPECT_EQ(run(0x4131A4, self).eax, 5u);
    EXPECT_EQ(read_u32(self + OBJ_NEAR_ALLY_COUNT), 5u);
    EXPECT_EQ(read_u32(self + OBJ_NEAR_FOE_COUNT), 0u);
    const uint32_t expected[5] = {allies[3], allies[1], allies[5], allies[6], allies[4]};
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(read_u32(self + OBJ_NEAR_ALLIES + 4 * k), expected[k]) << k;
    EXPECT_EQ(read_f32(allies[0] + OBJ_NEIGHBOUR_DISTANCE), 4900.0f);
}

TEST_F(GroupTargets, SightAndTheKeyBoundary) {
    const uint32_t self = object_at(3), near = object_at(10), edge = object_at(11), target = object_at(12);
    for (uint32_t o : {near, edge, target}) write_u32(o + GO_FLAGS, OBJ_SIDE);
    write_u32(self + OBJ_FLAGS_AC, ALL_AROUND_VIEW | SIGHT_RESTORES_STEERING_RANGE);
    write_i32(self + OBJ_RANGE, 2000);
    position(near, 100, 0, 0);
    position(edge, 1999.99999, 0, 0);  // below 2000, but its f32 key is 4,000,000
    active({self, near, edge, target});
    position(target, 5000, 0, 0);  // out of sight, but the group target
    write_u32(self + OBJ_GROUP_TARGET, target);
    run(0x4131A4, self);
    EXPECT_EQ(read_f32(edge + OBJ_NEIGHBOUR_DISTANCE), 4000000.0f);
    ASSERT_EQ(read_u32(self + OBJ_NEAR_FOE_COUNT), 2u);
    EXPECT_EQ(read_u32(self + OBJ_NEAR_FOES), near);
    EXPECT_EQ(read_u32(self + OBJ_NEAR_FOES + 4), target);
    EXPECT_EQ(read_u32(self + OBJ_STEERING_RANGE), STEERING_RANGE_RESET);
    // Sight 0: only the group target.
    write_i32(self + OBJ_RANGE, 0);
    run(0x4131A4, self);
    ASSERT_EQ(read_u32(self + OBJ_NEAR_FOE_COUNT), 1u);
    EXPECT_EQ(read_u32(self + OBJ_NEAR_FOES), target);
}

// "Alive" is 0.0 < health passing as an x87 compare, so NaN counts as alive:
// an ally, the group target and the last attacker with a NaN health are
// gathered; health 0 or below is not.
TEST_F(GroupTargets, ANaNHealthCountsAsAlive) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [health, count] : {std::pair{nan, 1u}, std::pair{0.0f, 0u}, std::pair{-0.0f, 0u}, std::pair{-0.3f, 0u},
                                       std::pair{std::numeric_limits<float>::denorm_min(), 1u}}) {
        const uint32_t self = object_at(3), ally = object_at(10), target = object_at(11), attacker = object_at(12);
        position(ally, 30, 0, 0);
        active({self, ally});
        write_f32(ally + OBJECT_HEALTH, health);
        run(0x4131A4, self);
        EXPECT_EQ(read_u32(self + OBJ_NEAR_ALLY_COUNT), count) << health;

        active({self});
        write_u32(target + GO_FLAGS, OBJ_SIDE);
        write_f32(target + OBJECT_HEALTH, health);
        write_u32(self + OBJ_GROUP_TARGET, target);
        run(0x4131A4, self);
        EXPECT_EQ(read_u32(self + OBJ_NEAR_FOE_COUNT), count) << health;

        write_u32(self + OBJ_GROUP_TARGET, 0);
        write_f32(attacker + OBJECT_HEALTH, health);
        write_u32(self + OBJ_PROVOKER, attacker);
        run(0x4131A4, self);
        EXPECT_EQ(read_u32(self + OBJ_NEAR_FOE_COUNT), count) << health;
    }
}

TEST_F(GroupTargets, SharingOutTargets) {
    const uint32_t m0 = object_at(3), m1 = object_at(4), a = object_at(10), b = object_at(11);
    position(a, 500, 0, 0);
    position(b, 0, 0, 600);
    position(m1, 500, 0, -700);  // 700 from a, about 1393 from b
    key(a, 1);
    key(b, 2);
    write_u32(m0 + OBJ_NEAR_FOES, b);
    write_u32(m0 + OBJ_NEAR_FOES + 4, a);
    write_u32(m0 + OBJ_NEAR_FOE_COUNT, 2);
    for (uint32_t k = 0; k < 8; ++k) write_u32(m1 + OBJ_NEAR_FOES + 4 * k, k < 5 ? a : 0);
    write_u32(m1 + OBJ_NEAR_FOE_COUNT, 9);  // read as five: no empty entry joins
    members({m0, m1});
    run(0x413684, GROUP);
    EXPECT_EQ(read_u32(m0 + OBJ_GROUP_TARGET), a);
    EXPECT_EQ(read_u32(m0 + OBJ_GROUP_STATE), 4u);
    EXPECT_EQ(read_u32(m1 + OBJ_GROUP_TARGET), b);  // the nearest unclaimed within 1500
    EXPECT_EQ(read_f32(m1 + OBJ_GOAL_Z), 600.0f);

    // Exactly 1500 is not near: the member takes the claimed one nearer.
    position(a, 100, 0, 0);
    position(b, 1500, 0, 0);
    position(m1, 0, 0, 0);
    write_u32(m1 + OBJ_NEAR_FOE_COUNT, 1);
    run(0x413684, GROUP);
    EXPECT_EQ(read_u32(m0 + OBJ_GROUP_TARGET), a);
    EXPECT_EQ(read_u32(m1 + OBJ_GROUP_TARGET), a);

    // One candidate: everyone takes it.
    write_u32(m0 + OBJ_NEAR_FOE_COUNT, 1);
    write_u32(m1 + OBJ_NEAR_FOES, b);
    run(0x413684, GROUP);
    EXPECT_EQ(read_u32(m0 + OBJ_GROUP_TARGET), b);
    EXPECT_EQ(read_u32(m1 + OBJ_GROUP_TARGET), b);
}

TEST_F(GroupTargets, MemberChoices) {
    const uint32_t m0 = object_at(3), m1 = object_at(4), m2 = object_at(5), o = object_at(10);
    write_f64(0x4C3BD4, 7.0);
    write_f32(o + OBJECT_HEALTH, 4.0f);
    write_f32(o + OBJ_HIT_DAMAGE, 5.0f);
    position(o, 10, 20, 30);
    // m0: equal weights go for o.
    write_f32(m0 + OBJECT_HEALTH, 2.0f);
    write_f32(m0 + OBJ_HIT_DAMAGE, 5.0f);
    write_i32(m0 + OBJ_ENGAGE_FACTOR, 2);
    write_u32(m0 + OBJ_NEAR_FOES, o);
    write_u32(m0 + OBJ_NEAR_FOE_COUNT, 1);
    // m1: approaching and its ring closed ends in state 0.
    write_u32(m1 + OBJ_CONDITION_BITS, COND_RING_PARTNER | COND_RING_CLOSED);
    write_u32(m1 + OBJ_GROUP_TARGET, o);
    // m2: weaker, not arrived: rejoins its route with the group's target.
    write_i32(m2 + OBJ_ENGAGE_FACTOR, 1);
    write_u32(m2 + OBJ_NEAR_FOES, o);
    write_u32(m2 + OBJ_NEAR_FOE_COUNT, 1);
    write_u32(m2 + OBJ_GROUP_STATE, 4);
    write_u32(GROUP + OBJ_GROUP_TARGET, m0);
    members({m0, m1, m2});
    run(0x4138F9, GROUP);
    EXPECT_EQ(read_u32(m0 + OBJ_GROUP_STATE), 4u);
    EXPECT_EQ(read_u32(m0 + OBJ_GROUP_TARGET), o);
    EXPECT_EQ(read_f32(m0 + OBJ_GOAL_X), 10.0f);
    EXPECT_EQ(read_u32(m1 + OBJ_GROUP_STATE), 0u);
    EXPECT_EQ(read_f32(m1 + OBJ_GOAL_Y), 20.0f);
    EXPECT_EQ(read_u32(m2 + OBJ_GROUP_STATE), 2u);
    EXPECT_EQ(read_u32(m2 + OBJ_GROUP_TARGET), m0);
    EXPECT_EQ(read_u32(m2 + OBJ_CONDITION_BITS) & 2u, 2u);
    EXPECT_EQ(read_f32(m2 + OBJ_GOAL_X), 500.0f);  // no route region
    // The always-engage factor goes for o whatever the weights.
    write_i32(m2 + OBJ_ENGAGE_FACTOR, 7);
    write_u32(m2 + OBJ_GROUP_STATE, 0);
    write_u32(o + OBJ_CURRENT_ACTION, 4);  // attacking: 350 off along its yaw 0
    run(0x4138F9, GROUP);
    EXPECT_EQ(read_u32(m2 + OBJ_GROUP_STATE), 4u);
    EXPECT_EQ(read_f32(m2 + OBJ_GOAL_X), 360.0f);
}

}  // namespace
