// Route regions, nearest route points, the leader's goal and route tracking.
#include <gtest/gtest.h>

#include "game/world/groups/tests/group_behaviour_fixture.h"
#include "tests/stand_ins.h"

namespace {

using GroupRoutes = GroupBehaviourTest;

// The box edges are exclusive: z = 0 and z = 10 miss while 9.9 hits. The member stands at height
// 1e6 in each case, so a hit also shows that height plays no part.
TEST_F(GroupRoutes, RegionBoxEdgesAndOrder) {
    const uint32_t m = object_at(3);
    const uint32_t r = region(2);
    route(r, {}, -1);
    write_i32(r + REGION_BOX_MIN_X, -1);
    write_i32(r + REGION_BOX_MAX_X, 10);
    write_i32(r + REGION_BOX_MIN_Z, 0);
    write_i32(r + REGION_BOX_MAX_Z, 10);
    position(ORIGIN, 0.5, 0, 0);
    struct Case {
        double x, z;
        uint32_t found;
    } cases[] = {{-0.4, 5, r}, {-1.4, 5, 0}, {10.5, 5, 0}, {9.4, 5, r}, {5, 0, 0}, {5, 9.9, r}, {5, 10, 0}};
    for (const Case& c : cases) {
        position(m, c.x, 1e6, c.z);
        EXPECT_EQ(run(0x41304C, m).eax, c.found) << c.x << "," << c.z;
    }
    // An entry without a box wins wherever the object stands; one not in use
    // or of another type is skipped.
    route(region(1), {}, -1);
    write_u32(region(0) + REGION_IN_USE, 0);
    position(m, 5, 0, 5);
    // Regions 1 and 2 both accept this position, so the answer shows that the lower entry wins.
    EXPECT_EQ(run(0x41304C, m).eax, region(1));
    write_u32(region(1) + REGION_TYPE, 3);
    EXPECT_EQ(run(0x41304C, m).eax, r);
    // The search begins at this index and does not wrap: from 3 it has already passed region 2,
    // the one match left.
    write_i32(m + OBJ_FIRST_REGION, 3);
    EXPECT_EQ(run(0x41304C, m).eax, 0u);
    write_i32(m + OBJ_FIRST_REGION, -5);  // starts at entry 0
    EXPECT_EQ(run(0x41304C, m).eax, r);
}

TEST_F(GroupRoutes, NearestRoutePoint) {
    const uint32_t m = object_at(3);
    // With no path entry set, the routine answers 0 and still writes a goal, 500 on both x and z.
    EXPECT_EQ(run(0x4126EB, m).eax, 0u);
    EXPECT_EQ(goal(m, 0), 500.0f);
    EXPECT_EQ(goal(m, 2), 500.0f);
    const uint32_t r = region(0);
    write_u32(m + OBJ_PATH_ENTRY, r);
    route(r, {{0, 0, 0}, {50, 0, 0}, {50, 0, 0}, {100, 0, 0}}, 3);
    position(ORIGIN, 0.5, 0, 0);
    position(m, 99, 0, 0);
    // The member at 99 is closest to point 3 at 100, but 3 is the last index and is left out.
    // Points 1 and 2 both lie at 50, and the lower index is returned.
    EXPECT_EQ(run(0x4126EB, m).eax, 1u);  // the last point is never examined; a tie keeps the lower
    route(r, {{20000, 0, 0}, {30000, 0, 0}}, 2);
    EXPECT_EQ(run(0x4126EB, m).eax, 0u);  // all 10^4 units or more away
    // Index 16: only the 16 point slots are examined.
    // The entry's own fields as slot 16 would lie right at the member.
    route(r, {{900, 0, 0}, {800, 0, 0}}, 16);
    // Slots 2 to 15 were zeroed by route(), so they all lie at the origin, about 16 units away,
    // while the two planted points are hundreds away. The tie among the zero slots goes to 2.
    position(m, 16.5, 0, 1);
    EXPECT_EQ(run(0x4126EB, m).eax, 2u);
}

TEST_F(GroupRoutes, LeaderWalksTheRouteBackAndForth) {
    const uint32_t m = object_at(3);
    const uint32_t r = region(0);
    route(r, {{5, 1, 2}, {6, 0, 0}, {7, 0, 0}}, 2);
    position(ORIGIN, -10.7, 0, 0);
    write_u32(m + OBJ_PATH_ENTRY, r);
    write_i32(m + OBJ_PATH_STEP, 1);
    write_u32(m + OBJ_CONDITION_BITS, 2);
    write_i32(m + GO_SIZE, 7);
    std::vector<int32_t> seen;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(run(0x4121AA, m).eax, 1u);
        seen.push_back(read_i32(m + OBJ_PATH_POINT));
    }
    // A step past either end leaves the point where it is and only reverses the direction, so 2
    // and 0 each appear twice in a row.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 2, 1, 0, 0, 1}));
    write_i32(m + OBJ_PATH_POINT, 1);
    write_i32(m + OBJ_PATH_STEP, -1);
    run(0x4121AA, m);
    // The goal comes from the point reached after the step: point 1 moves back to 0, whose x is 5.
    // Point 1 itself would have given -4.
    EXPECT_EQ(goal(m, 0), -5.0f);  // the origin truncated to -10, plus 5
    // The radius fits 100 plus half the size, rounded down: 7 gives 103, and -3 further on gives
    // 98, where truncating division would give 99.
    EXPECT_EQ(read_i32(m + OBJ_GOAL_RADIUS), 103);
    write_i32(m + GO_SIZE, -3);
    write_i32(m + OBJ_PATH_POINT, 9);  // a last index of 16 walks only the 16 slots
    write_i32(r + REGION_LAST_POINT, 16);
    write_i32(m + OBJ_PATH_STEP, 1);
    run(0x4121AA, m);
    EXPECT_EQ(read_i32(m + OBJ_GOAL_RADIUS), 98);
    EXPECT_EQ(read_i32(m + OBJ_PATH_POINT), 10);
    // The next index, 16, is within the planted last index but past the slots, so the walk turns
    // round here and stays at 15.
    write_i32(m + OBJ_PATH_POINT, 15);
    run(0x4121AA, m);
    EXPECT_EQ(read_i32(m + OBJ_PATH_POINT), 15);
    EXPECT_EQ(read_i32(m + OBJ_PATH_STEP), -1);
}

TEST_F(GroupRoutes, WanderPointAboveNotAt512) {
    const uint32_t m = object_at(3);
    write_f64(0x4C3B3C, 0.0);
    write_f64(0x4C3B44, 1.0);
    write_f64(0x4C3B4C, 3.0);
    position(m, 100, 50, 200);
    write_u32(m + OBJ_IMPACT, 512);
    const StandIn rand(crt_rand, fake_rand);
    // An impact of exactly 512 sets the timer but draws no random numbers; 514 below takes three
    // draws.
    EXPECT_EQ(run(0x4121AA, m).eax, 0u);
    EXPECT_EQ(read_f32(m + OBJ_WANDER_TIMER), 512.0f);
    EXPECT_EQ(draws, 0u);
    // Cleared so that the second check for 512 proves a fresh write and not the value left by the
    // first run.
    write_u32(m + OBJ_WANDER_TIMER, 0);
    write_u32(m + OBJ_IMPACT, 514);
    rand_values = {0x7FFF, 0x7FFF, 0x4000};
    run(0x4121AA, m);
    EXPECT_EQ(draws, 3u);
    EXPECT_EQ(read_f32(m + OBJ_WANDER_TIMER), 512.0f);
    // The full draw 0x7FFF scales to 1000, then the member's x of 100 and the planted 3.0 are
    // added. For z, 0x4000 scales to 500 in integer division, giving 703.
    EXPECT_EQ(goal(m, 0), 1103.0f);
    EXPECT_EQ(goal(m, 1), -150.0f);
    EXPECT_EQ(goal(m, 2), static_cast<float>((0x4000u * 1000u / 0x7FFFu + 200.0) + 3.0));
    EXPECT_EQ(read_u8(m + OBJ_FLAGS_AE) & WANDERING, WANDERING);
    EXPECT_EQ(read_u8(m + OBJ_FLAGS_AD) & ROUTE_HOLD, ROUTE_HOLD);
}

TEST_F(GroupRoutes, FollowerWithoutRoute) {
    const uint32_t follower = object_at(3), before = object_at(4);
    write_i32(before + GO_SIZE, 7);
    write_i32(follower + OBJ_PATH_POINT, 4);
    EXPECT_EQ(run(0x412812, follower, before).eax, 0u);
    // The radius is written to the second argument, the object ahead, and not to the follower.
    EXPECT_EQ(read_i32(before + OBJ_GOAL_RADIUS), 103);
    EXPECT_EQ(read_i32(follower + OBJ_PATH_POINT), 4);
}

TEST_F(GroupRoutes, TrackingSlidesOnePointPerCall) {
    const uint32_t o = object_at(3), tracked = object_at(6);
    const uint32_t r = region(0);
    route(r, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, 3);
    write_u32(o + OBJ_PATH_ENTRY, r);
    write_u32(o + OBJ_OWNER_OBJECT, tracked);
    write_i32(o + OBJ_PATH_POINT, 1);
    position(tracked, 26, 0, 0);
    // The tracked object at 26 is nearest to point 3, yet the first call moves only from 1 to 2.
    // The second reaches 3, and the third stays there because the route ends.
    for (auto [point, x] : {std::pair{2, 20.0f}, {3, 30.0f}, {3, 30.0f}}) {
        EXPECT_EQ(run(0x412D6C, o).eax, 1u);
        EXPECT_EQ(read_i32(o + OBJ_PATH_POINT), point);
        EXPECT_EQ(goal(o, 0), x);
    }
    write_i32(o + OBJ_PATH_POINT, 1);
    position(tracked, 15, 0, 0);  // a tie: nothing chosen
    run(0x412D6C, o);
    EXPECT_EQ(read_i32(o + OBJ_PATH_POINT), 1);
    // The goal still holds 30 from the earlier calls, so a tie does not even rewrite it to point
    // 1's x of 10.
    EXPECT_EQ(goal(o, 0), 30.0f);

    // The squared distance, the heights aside; far objects saturate.
    route(r, {{10, 5, 30}}, 0);
    write_i32(o + OBJ_PATH_POINT, 0);
    position(ORIGIN, 100.9, 0, -20.5);
    position(tracked, 113.7, 99, 6.2);
    // Each coordinate is truncated before subtracting: the point lies at 100 + 10 = 110 and -20 +
    // 30 = 10, the tracked object at 113 and 6, so 3 and 4 give 9 + 16 = 25.
    EXPECT_EQ(run(0x412C9B, o).eax, 25u);
    position(tracked, 1e6, 0, 0);
    // A difference near 10^6 squares to about 10^12, beyond a signed 32-bit integer, so the result
    // is held at its maximum.
    EXPECT_EQ(run(0x412C9B, o).eax, 0x7FFFFFFFu);

    // Without a tracked object, or off the route, nothing changes.
    write_u32(o + OBJ_OWNER_OBJECT, 0);
    EXPECT_EQ(run(0x412D6C, o).eax, 1u);
    write_u32(o + OBJ_OWNER_OBJECT, tracked);
    // The route planted last ends at index 0, so 5 is off it. The call still answers 1 and leaves
    // both point and goal alone.
    write_i32(o + OBJ_PATH_POINT, 5);
    EXPECT_EQ(run(0x412D6C, o).eax, 1u);
    EXPECT_EQ(read_i32(o + OBJ_PATH_POINT), 5);
    EXPECT_EQ(goal(o, 0), 30.0f);
}

}  // namespace
