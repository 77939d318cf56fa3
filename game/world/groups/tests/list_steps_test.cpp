// The per-frame step: the five passes in order, the behaviours by state
// bit, the goal-point test, and the condition bits of objects and groups.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/world/player/player.h"
#include "game/world/groups/tests/groups_fixture.h"
#include "tests/stand_ins.h"

namespace {

// Object 0 of the table; its position is three doubles at +0x00, +0x08 and +0x10.
constexpr uint32_t OBJ = OBJECTS;
using V = std::vector<uint32_t>;
using Seen = std::vector<std::pair<char, uint32_t>>;

Seen seen;
// The letter is a template argument, so each replaced routine gets a function of its own that logs
// under its own name, with the object or group passed in eax.
template <char Name>
void note() {
    seen.push_back({Name, guest().eax});
    stand_in_return();
}

class StepTest : public GroupTest {
  protected:
    void SetUp() override {
        GroupTest::SetUp();
        seen.clear();
        write_f64(0x4C3C8C, 0.0);
        write_f64(0x4C3C94, 2.0);
    }
};

// Each pass finishes its list before the next begins: both C entries get behaviours before either
// gets its conditions. List B is walked twice, for the group step and, last of all, for the group
// conditions.
TEST_F(StepTest, FivePassesInOrder) {
    const StandIn a(advance_group_states, note<'A'>), b(step_group, note<'B'>), c(run_state_behaviours, note<'C'>),
        d(update_object_conditions, note<'D'>), e(update_group_conditions, note<'E'>);
    write_u32(LIST_A, 0xA0);
    write_u32(LIST_B, 0xB0);
    write_u32(LIST_C, 0xC0);
    write_u32(LIST_C + 4, 0xC1);
    list_a_count.set(1);
    list_b_count.set(1);
    list_c_count.set(2);
    run(0x415109, 0);
    EXPECT_EQ(seen, (Seen{{'A', 0xA0}, {'B', 0xB0}, {'C', 0xC0}, {'C', 0xC1}, {'D', 0xC0}, {'D', 0xC1}, {'E', 0xB0}}));

    // A negative count walks nothing; one above 16 walks the 16 entries.
    seen.clear();
    // With lists A and B empty, the 32 calls are 16 behaviours and 16 condition updates over list
    // C. Only the number is checked, since the entries past the planted ones hold no objects.
    list_a_count.set(0xFFFFFFFF);
    list_b_count.set(0);
    list_c_count.set(40);
    run(0x415109, 0);
    EXPECT_EQ(seen.size(), 32u);
}

TEST_F(StepTest, BehavioursByStateBit) {
    const StandIn r(go_to_point_and_open_ring, note<'R'>), s(go_to_point_and_stop, note<'S'>);
    static uint32_t target_passed;
    const StandIn t(go_to_point_and_attack, [] {
        target_passed = guest().edx;
        note<'T'>();
    });
    // Bit 0x10 calls R, 0x02 calls S and 0x04 calls T, in that order, and several may run in one
    // frame: 0x16 gives all three. Bits 0x01 and 0x100 call nothing here.
    const std::pair<uint32_t, std::string> cases[] = {
        {0x00, ""}, {0x01, ""}, {0x100, ""}, {0x110, "R"}, {0x12, "RS"}, {0x16, "RST"}, {0x04, "T"}};
    write_u32(OBJ + OBJ_GROUP_TARGET, 0);
    for (const auto& [state, names] : cases) {
        seen.clear();
        target_passed = 1;
        write_u32(OBJ + OBJ_GROUP_STATE, state);
        run(0x414B24, OBJ);
        std::string got;
        for (const auto& [n, eax] : seen) got += n;
        EXPECT_EQ(got, names) << std::hex << state;
    }
    EXPECT_EQ(target_passed, 0u);
}

TEST_F(StepTest, NearGoalOnChoppedAxisDistances) {
    struct Case {
        double x, z;
        int32_t radius, action;
        uint32_t near;
    };
    // Each axis is chopped to an integer before squaring: 3.9 and -4.9 give 9 + 16 = 25, within 5
    // * 5, while 3 and 5 give 34 and miss. A radius of -5 works like 5 because it is squared too.
    // Under action 4 the reach is longer, as 34 passes with a radius of 4.
    const Case cases[] = {{3.9, -4.9, 5, 0, 1}, {3, 5, 5, 0, 0}, {0.99, 0.99, 0, 0, 1}, {3, 5, 4, 4, 1},
                          {6, 0, -5, 0, 0}, {5, 0, -5, 0, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.x << ", " << k.z << " r " << k.radius);
        write_f64(OBJ + 0x00, 100.0 - k.x);
        // A huge height difference that must not matter: only x and z count towards the goal
        // point.
        write_f64(OBJ + 0x08, 1e6);
        write_f64(OBJ + 0x10, 100.0 - k.z);
        write_f32(OBJ + OBJ_GOAL_X, 100.0f);
        write_f32(OBJ + OBJ_GOAL_Z, 100.0f);
        write_i32(OBJ + OBJ_GOAL_RADIUS, k.radius);
        write_i32(OBJ + OBJ_CURRENT_ACTION, k.action);
        EXPECT_EQ(run(0x414C64, OBJ).eax, k.near);
    }
}

TEST_F(StepTest, ObjectConditions) {
    const uint32_t near = object_at(2), far = object_at(3), edge = object_at(4), ring = object_at(5);
    // All four may be partners by flag. The one at exactly 600 is too far and the one with ring
    // index 0 is already in a ring, which leaves the first two, and the one at 599.9 is taken.
    // Height does count here, unlike in the goal test.
    for (uint32_t o : {near, far, edge, ring}) write_u8(o + OBJ_FLAGS_A9, RING_PARTNER);
    write_f64(near + 0x00, 100.0);
    write_f64(far + 0x10, 599.9);
    write_f64(edge + 0x08, 600.0);
    write_u32(ring + OBJ_RING_INDEX, 0);
    // The lists as planted: the gathering would rebuild them from the active objects.
    const StandIn keep_lists(gather_object_neighbours, [] { stand_in_return(); });
    const uint32_t allies[4] = {near, far, edge, ring};
    for (uint32_t i = 0; i < 4; ++i) write_u32(OBJ + OBJ_NEAR_ALLIES + 4 * i, allies[i]);
    write_u32(OBJ + OBJ_NEAR_ALLY_COUNT, 4);
    // Starting with bits set shows that the word is rebuilt on each run and not added to.
    write_u32(OBJ + OBJ_CONDITION_BITS, 0xFFFF);
    write_u8(OBJ + OBJ_FLAGS_A9, RING_ENABLED);
    // No target is planted, so the partner whose health is read has to be found earlier in the
    // same run.
    write_u32(OBJ + OBJ_GROUP_STATE, STATE_ATTACK);  // the partner's health (0.0) is down
    run(0x414D61, OBJ);
    EXPECT_EQ(read_u32(OBJ + OBJ_GROUP_TARGET), far);
    EXPECT_EQ(read_u32(OBJ + OBJ_CONDITION_BITS), 0x800u | 0x400u | 0x08u | 0x20u);

    // Not ring-enabled: no search. Three foes, one ally.
    write_u8(OBJ + OBJ_FLAGS_A9, 0);
    write_u32(OBJ + OBJ_GROUP_TARGET, 0);
    write_u32(OBJ + OBJ_GROUP_STATE, STATE_ATTACK);
    write_u32(OBJ + OBJ_NEAR_ALLY_COUNT, 1);
    write_u32(OBJ + OBJ_NEAR_FOE_COUNT, 3);
    run(0x414D61, OBJ);
    EXPECT_EQ(read_u32(OBJ + OBJ_GROUP_TARGET), 0u);
    // Bits 0x04 and 0x10 come with the three foes against one ally. Without a partner 0x20, 0x400
    // and 0x800 are gone, and 0x08 stays while there is an ally.
    EXPECT_EQ(read_u32(OBJ + OBJ_CONDITION_BITS), 0x1Cu);

    // Ring behaviour away from its goal point while in a ring: closed once.
    write_u32(OBJ + OBJ_NEAR_FOE_COUNT, 0);
    write_u32(OBJ + OBJ_NEAR_ALLY_COUNT, 0);
    write_u32(OBJ + OBJ_GROUP_STATE, STATE_GO_AND_OPEN_RING | STATE_GO_AND_STOP);
    write_u32(OBJ + OBJ_GROUP_TARGET, near);
    write_u32(OBJ + OBJ_RING_INDEX, 0);
    // The radius is 0, so a goal 500 away on x is clearly not reached.
    write_f32(OBJ + OBJ_GOAL_X, 500.0f);
    run(0x414D61, OBJ);
    // Closing the ring sets 0x40, drops the group target and puts the ring index back to -1.
    EXPECT_EQ(read_u32(OBJ + OBJ_CONDITION_BITS), 0x40u);
    EXPECT_EQ(read_u32(OBJ + OBJ_GROUP_TARGET), 0u);
    EXPECT_EQ(read_i32(OBJ + OBJ_RING_INDEX), -1);
    // At the goal point: arrived; in a ring no longer enabled: closed.
    write_f32(OBJ + OBJ_GOAL_X, 0.0f);
    // The run before reset the index, so the object has to be put in a ring again for the second
    // closing.
    write_u32(OBJ + OBJ_RING_INDEX, 0);
    run(0x414D61, OBJ);
    // Arrival adds 0x01 and 0x02 to the 0x40 of the closed ring.
    EXPECT_EQ(read_u32(OBJ + OBJ_CONDITION_BITS), 0x43u);
}

TEST_F(StepTest, GroupConditionsSummariseAfterEveryMember) {
    struct Member {
        uint32_t state, cond;
    };
    struct Case {
        int32_t count;
        std::vector<Member> members;
        uint32_t want;
    };
    // The summary is taken after every member and 0x400 is not withdrawn: it is set when no 0x04
    // has been seen so far. So 0x04 then 0 gives 0x04, but 0 then 0x04 gives 0x404. In state 0x02,
    // bit 0x01 survives only if every member has it, and 0x02 itself is not passed up. Bit 0x40
    // passes from a member in state 0x10 but not from one in state 0x02.
    const Case cases[] = {
        {0, {{0, 0x04}}, 0},
        {1, {{0, 0x14}}, 0x14},
        {1, {{0, 0}}, 0x400},
        {2, {{0, 0x04}, {0, 0}}, 0x04},
        {2, {{0, 0}, {0, 0x04}}, 0x404},
        {3, {{0, 0x10}, {0, 0x20}, {0, 0x20}}, 0x430},
        {1, {{0x02, 0x07}}, 0x05},
        {2, {{0x02, 0x04}, {0x02, 0x07}}, 0x04},
        {1, {{0x10, 0x44}}, 0x44},
        {1, {{0x02, 0x44}}, 0x04},
        {1, {{0, 0x804}}, 0x804},
        {7, {{0, 0}, {0, 0}, {0, 0x04}}, 0x404},  // three slots at most
    };
    const uint32_t g = group_node(16);
    for (const Case& k : cases) {
        write_u32(g + OBJ_CONDITION_BITS, 0xFFFF);
        write_i32(g + OBJ_MEMBER_COUNT, k.count);
        for (uint32_t i = 0; i < k.members.size(); ++i) {
            const uint32_t m = object_at(8 + i);
            write_u32(g + OBJ_MEMBERS + 4 * i, m);
            write_u32(m + OBJ_GROUP_STATE, k.members[i].state);
            write_u32(m + OBJ_CONDITION_BITS, k.members[i].cond);
        }
        // The parent field follows the three member slots, so a walk of four would pick up bit
        // 0x10 from this object and fail the last case.
        write_u32(g + OBJ_PARENT_GROUP, object_at(20));
        write_u32(object_at(20) + OBJ_CONDITION_BITS, 0x10);  // what a fourth slot would read
        run(0x414F6D, g);
        EXPECT_EQ(read_u32(g + OBJ_CONDITION_BITS), k.want) << "count " << k.count;
    }
    // A zero member still counts in the summary; bit 0x01 is lost with it.
    write_i32(g + OBJ_MEMBER_COUNT, 2);
    // Slot 1 still holds object 9 from the last case. The empty slot 0 is summarised first, with
    // no 0x04 seen, which sets 0x400 before object 9 adds 0x04.
    write_u32(g + OBJ_MEMBERS, 0);
    write_u32(object_at(9) + OBJ_CONDITION_BITS, 0x04);
    run(0x414F6D, g);
    EXPECT_EQ(read_u32(g + OBJ_CONDITION_BITS), 0x404u);
}

}  // namespace
