// The state machine over planted transition tables and the group step's
// route entry and formations.
#include <cmath>

#include <gtest/gtest.h>

#include "game/world/groups/tests/group_behaviour_fixture.h"

namespace {

// Planted as three consecutive u32 values, so a row takes 12 bytes in the guest table.
struct Row {
    uint32_t from, mask, to;
};

// Two routines are driven here: 0x41208F moves the members of a group through the planted table,
// and 0x413B3B runs a group's own step from its state and previous state.
class GroupStates : public GroupBehaviourTest {
  protected:
    // The row count goes at TABLE and the rows follow it, so row 1 has its fields at +16, +20 and
    // +24. Rows of a longer earlier table stay in memory behind the new count.
    void table(std::initializer_list<Row> rows) {
        write_u32(TABLE, static_cast<uint32_t>(rows.size()));
        uint32_t j = 0;
        for (const Row& r : rows) {
            write_u32(TABLE + 4 + 12 * j, r.from);
            write_u32(TABLE + 8 + 12 * j, r.mask);
            write_u32(TABLE + 12 + 12 * j, r.to);
            ++j;
        }
    }
    // The top group holds one first-level group in state s with bits c.
    uint32_t advance(uint32_t s, uint32_t c) {
        // Reuses the same node on each call, so a test can run the routine again or read the
        // previous state from group_node(1) afterwards.
        const uint32_t b = group_node(1);
        write_u32(b + OBJ_GROUP_STATE, s);
        write_u32(b + OBJ_CONDITION_BITS, c);
        members({b});
        run(0x41208F, GROUP);
        return read_u32(b + OBJ_GROUP_STATE);
    }
};

TEST_F(GroupStates, LastApplyingRowWinsAndOneStepAFrame) {
    // With no bits set the row with mask 0x4 does not apply, while mask 0 asks for nothing and
    // leads to 7.
    table({{3, 0x4, 5}, {3, 0, 7}});
    EXPECT_EQ(advance(3, 0), 7u);
    EXPECT_EQ(read_u32(group_node(1) + OBJ_PREVIOUS_STATE), 3u);
    // The second row starts from 5, the result of the first, yet is not taken in the same run.
    // Rows are matched against the state held at entry, so 9 takes a second run.
    table({{3, 0, 5}, {5, 0, 9}});
    EXPECT_EQ(advance(3, 0), 5u);
    run(0x41208F, GROUP);
    EXPECT_EQ(read_u32(group_node(1) + OBJ_GROUP_STATE), 9u);
    // With bits 0, the STATE_ANY row wins when it comes last, although its mask is 0x8. Here the
    // later row from 3 overrides it; in the swapped table below it gives 2.
    table({{STATE_ANY, 0x8, 2}, {3, 0, 5}});
    EXPECT_EQ(advance(3, 0), 5u);
    table({{3, 0, 5}, {STATE_ANY, 0x8, 2}});
    EXPECT_EQ(advance(3, 0), 2u);
    // A mask needs all of its bits: 0x1 lacks 0x4 and leaves state 3, while 0x7 covers 0x5 and its
    // extra bit does no harm.
    table({{3, 0x5, 6}});
    EXPECT_EQ(advance(3, 0x1), 3u);
    EXPECT_EQ(advance(3, 0x7), 6u);
}

TEST_F(GroupStates, UnreadableTableHasNoRows) {
    write_u32(0x49D5A0, 0x30000000);
    EXPECT_EQ(advance(3, 0), 3u);
    // The previous state is recorded even when no row applies.
    EXPECT_EQ(read_u32(group_node(1) + OBJ_PREVIOUS_STATE), 3u);
    write_u32(PROJECT + 0xD0, 0x40000000);  // index far outside the table array
    EXPECT_EQ(advance(4, 0), 4u);
}

TEST_F(GroupStates, RouteEntryThenSingleFile) {
    const uint32_t m0 = object_at(3), m1 = object_at(4);
    route(region(0), {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, 2);  // no box: found anywhere
    position(m0, 90, 0, 0);
    position(m1, 10, 0, 0);
    // Fits the goal radius of 110 checked at the end, as 100 plus half of 20.
    write_i32(m0 + GO_SIZE, 20);
    members({m0, m1});
    write_u32(GROUP + OBJ_GROUP_STATE, GROUP_FILE);
    // GROUP_FILE is not yet the previous state, so this run only enters the route.
    run(0x413B3B, GROUP);
    for (uint32_t m : {m0, m1}) {
        EXPECT_EQ(read_u32(m + OBJ_PATH_ENTRY), region(0));
        EXPECT_EQ(read_u32(m + OBJ_GROUP_STATE), 2u);
        EXPECT_EQ(read_u32(m + OBJ_CONDITION_BITS) & 2u, 2u);
    }
    // Each joined at its nearest point and stepped on to the next.
    EXPECT_EQ(read_i32(m0 + OBJ_PATH_POINT), 2);
    // From x = 90 the nearest point is 1 at x = 100, so the goal is point 2. Member 1 at x = 10 is
    // nearest to point 0 and heads for point 1.
    EXPECT_EQ(goal(m0, 0), 200.0f);
    EXPECT_EQ(read_i32(m1 + OBJ_PATH_POINT), 1);
    EXPECT_EQ(goal(m1, 0), 100.0f);

    // Planted by hand because the routine that records previous states is not run here. With both
    // states equal, the step takes the formation path instead of route entry.
    write_u32(GROUP + OBJ_PREVIOUS_STATE, GROUP_FILE);
    run(0x413B3B, GROUP);
    // The leader bounces at the end; member 1 is one point behind it.
    EXPECT_EQ(read_i32(m0 + OBJ_PATH_POINT), 2);
    EXPECT_EQ(read_i32(m0 + OBJ_PATH_STEP), -1);
    // One place behind point 2 on the way back is point 2 on the way out, hence the same point
    // with the opposite step.
    EXPECT_EQ(read_i32(m1 + OBJ_PATH_POINT), 2);
    EXPECT_EQ(read_i32(m1 + OBJ_PATH_STEP), 1);
    EXPECT_EQ(goal(m1, 0), 200.0f);
    EXPECT_EQ(read_i32(m0 + OBJ_GOAL_RADIUS), 110);  // written by the follower's routine
}

TEST_F(GroupStates, StaggerTakesSlotBOffMemberOne) {
    const uint32_t m0 = object_at(3), m1 = object_at(4), m2 = object_at(5);
    const double step = 2 * PI / 4096;
    // Two blocks of four doubles, 0x20 bytes apart, get the same values, so both slot calculations
    // use a distance of 100.
    for (uint32_t base : {0x4C3B74u, 0x4C3B94u}) {
        write_f64(base, 0.0);
        write_f64(base + 8, 1.0);
        write_f64(base + 16, step);
        write_f64(base + 24, 100.0);
    }
    position(m1, 1000, 5, 0);
    write_u32(m1 + OBJECT_YAW, 0x200);
    // A marker value that shows whether the step writes the leader's goal.
    write_f32(m0 + OBJ_GOAL_X, 7.0f);
    members({m0, m1, m2});
    write_u32(GROUP + OBJ_GROUP_STATE, GROUP_STAGGER);
    write_u32(GROUP + OBJ_PREVIOUS_STATE, GROUP_STAGGER);
    run(0x413B3B, GROUP);
    // 0x200 + 0x600 is 0x800, half of the 4096 steps in a turn, so the slot lies at -PI and the
    // goal x is 1000 - 100 = 900. The sum is masked to 12 bits as a yaw wraps.
    const double t = -static_cast<double>((0x200 + 0x600) & 0xFFF) * step;
    EXPECT_EQ(goal(m2, 0), static_cast<float>(std::cos(t) * 100.0 + 1000.0));
    EXPECT_EQ(goal(m2, 1), 5.0f);
    EXPECT_EQ(goal(m2, 2), static_cast<float>(std::sin(t) * 100.0));
    // Member 1 is placed off the leader at the origin: 0xA00 steps are 225 degrees, which gives x
    // of about -70.7.
    EXPECT_EQ(goal(m1, 0), static_cast<float>(std::cos(-0xA00 * step) * 100.0));
    EXPECT_EQ(goal(m0, 0), 7.0f);  // the leader keeps its goal
}

TEST_F(GroupStates, ChaseWaitsAFrameAndSkipsAMissingTarget) {
    const uint32_t m0 = object_at(3), m1 = object_at(4), target = object_at(6);
    position(target, 30, 40, 50);
    write_u32(m0 + OBJ_GROUP_TARGET, target);
    // Member 1 gets no target; the 9 must survive the chase.
    write_f32(m1 + OBJ_GOAL_X, 9.0f);
    members({m0, m1});
    write_u32(GROUP + OBJ_GROUP_STATE, GROUP_CHASE);
    run(0x413B3B, GROUP);
    // On the first frame in GROUP_CHASE the previous state still differs, and the members are left
    // as they were.
    EXPECT_EQ(read_u32(m0 + OBJ_GROUP_STATE), 0u);
    write_u32(GROUP + OBJ_PREVIOUS_STATE, GROUP_CHASE);
    run(0x413B3B, GROUP);
    EXPECT_EQ(read_u32(m0 + OBJ_GROUP_STATE), 0x10u);
    EXPECT_EQ(goal(m0, 2), 50.0f);
    EXPECT_EQ(read_u32(m1 + OBJ_GROUP_STATE), 0x10u);
    EXPECT_EQ(goal(m1, 0), 9.0f);  // no target: goal unchanged
}

}  // namespace
