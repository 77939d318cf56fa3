// The list-C behaviours: the approach's steering, levelling and travel, the
// ring behaviour's facing, the attack's rolls and choices, and the line of
// sight's walk.
#include <gtest/gtest.h>

#include <vector>

#include "game/app/app_globals.h"
#include "game/collision/collision.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/world/player/player.h"
#include "game/world/groups/tests/groups_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t OBJ = OBJECTS;
constexpr uint32_t TARGET = OBJECTS + OBJECT_SIZE;
using V = std::vector<uint32_t>;

class BehaviourTest : public GroupTest {
  protected:
    void SetUp() override {
        GroupTest::SetUp();
        // Turn thresholds (ground, then free), pitch thresholds, facing
        // window, the attack's windows, turns, forced factor and nearness.
        const double k[] = {0.1, 1.0, -0.1, -1.0, 0.1, 1.0, -0.1, -1.0, 0.05, -0.05, 0.2, -0.2,
                            -1.0, 1.0, -1.0, 1.0, 0.5, -0.5, 2.0, 10000.0};
        for (uint32_t i = 0; i < 20; ++i) write_f64(0x4C3BDC + 8 * i, k[i]);
        write_u32(OBJ + OBJ_MOTION_MODE, 1);
        write_u32(OBJ + OBJ_STEERING_RANGE, 50000);
        write_u32(OBJ + OBJ_RANGE, 2000);
        write_u32(OBJ + OBJ_ACTION_CHANCE, 16);
        write_u32(OBJ + OBJ_ATTACK_CHANCE, 20);
        write_f32(OBJ + OBJECT_ENERGY, 10.0f);
        write_f32(TARGET + OBJECT_HEALTH, 1.0f);
    }
    void goal(float x, float y, float z, int32_t radius) {
        write_f32(OBJ + OBJ_GOAL_X, x);
        write_f32(OBJ + OBJ_GOAL_Y, y);
        write_f32(OBJ + OBJ_GOAL_Z, z);
        write_i32(OBJ + OBJ_GOAL_RADIUS, radius);
    }
    uint32_t approach(uint32_t margin = 0) { return run(0x41406F, OBJ, margin).eax; }
};

TEST_F(BehaviourTest, ApproachLevelsThePitchInFreeModes) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0x800, 0xA00}, {0xFFF, 0}, {0x7FF, 0x600}, {4, 3}, {3, 3}};
    const StandIn apply(object_apply_action, fake_apply);
    for (const auto& [from, to] : cases) {
        write_u32(OBJ + OBJ_MOTION_MODE, 2);
        write_u32(OBJ + OBJ_STEERING_RANGE, 0);  // out of range: levelling only
        write_u32(OBJ + OBJ_PITCH, from);
        goal(1000, 0, 0, 0);
        EXPECT_EQ(approach(), 1u);
        EXPECT_EQ(read_u32(OBJ + OBJ_PITCH), to) << std::hex << from;
    }
    EXPECT_EQ(actions, V{});
}

TEST_F(BehaviourTest, ApproachPitchLimitAndFreeTravel) {
    const StandIn apply(object_apply_action, fake_apply);
    write_u32(OBJ + OBJ_MOTION_MODE, 2);
    goal(100, 0, 0, 0);  // ahead, level: no turn; pitched up by the object's own pitch
    write_u32(OBJ + OBJ_PITCH, 0x2A9);  // levels to 0x1FF
    EXPECT_EQ(approach(), 1u);
    EXPECT_EQ(actions, (V{0x24, 6}));
    actions.clear();
    write_u32(OBJ + OBJ_PITCH, 0x2AA);  // levels to 0x200
    approach();
    EXPECT_EQ(actions, V{6});

    // Margin 80 widens the steering range in mode 2, not the arrival.
    actions.clear();
    write_u32(OBJ + OBJ_PITCH, 0);
    write_u32(OBJ + OBJ_STEERING_RANGE, 20);
    EXPECT_EQ(approach(80), 1u);
    EXPECT_EQ(actions, V{6});
    goal(100, 0, 0, 100);
    EXPECT_EQ(approach(80), 1u);
    goal(99, 0, 0, 100);
    EXPECT_EQ(approach(80), 0u);
}

TEST_F(BehaviourTest, ApproachOnTheGround) {
    const StandIn apply(object_apply_action, fake_apply);
    struct Case {
        float x;
        int32_t radius;
        uint8_t ab;
        uint32_t impact;
        uint32_t result;
        V codes;
    };
    const Case cases[] = {
        {100, 50, MAY_RUN, 0, 1, {4}},   // exactly twice the arrival distance
        {99.5f, 50, MAY_RUN, 0, 1, {2}},
        {99.5f, 40, 0, 0, 1, {2}},
        {100, 0, 0, 64, 1, {2}},
        {100, 0, 0, 65, 1, {}},
        {100, 101, 0, 0, 0, {}},  // arrived
        {100, 100, 0, 0, 1, {2}},  // equal is not arrival
        {-100, 0, 0, 0, 1, {0x3D}},  // behind: folds to about -pi, turns only
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << k.x << " radius " << k.radius << " impact " << k.impact);
        actions.clear();
        write_u8(OBJ + OBJ_FLAGS_AB, k.ab);
        write_u32(OBJ + OBJ_IMPACT, k.impact);
        goal(k.x, 0, 0, k.radius);
        EXPECT_EQ(approach(), k.result);
        EXPECT_EQ(actions, k.codes);
    }
    // Out of range: nothing, but a flier on the ground still lifts off.
    actions.clear();
    write_u32(OBJ + OBJ_STEERING_RANGE, 10);
    write_u8(OBJ + OBJ_FLAGS_AB, MAY_FLY);
    write_u8(OBJ + OBJ_FLAGS_278, 0x01);
    EXPECT_EQ(approach(), 1u);
    EXPECT_EQ(actions, V{8});
    EXPECT_EQ(read_u8(OBJ + OBJ_FLAGS_278), 0x05);
    EXPECT_EQ(read_u32(OBJ + OBJ_MOTION_MODE), 3u);
    // Any other mode: arrived, nothing written.
    actions.clear();
    write_u32(OBJ + OBJ_MOTION_MODE, 4);
    write_u32(OBJ + OBJ_PITCH, 0x800);
    EXPECT_EQ(approach(), 0u);
    EXPECT_EQ(read_u32(OBJ + OBJ_PITCH), 0x800u);
    EXPECT_EQ(actions, V{});
}

TEST_F(BehaviourTest, ApproachChangesMode) {
    const StandIn apply(object_apply_action, fake_apply);
    // Mode 3 after an impact lands: levelled, steered, no travel action.
    write_u32(OBJ + OBJ_MOTION_MODE, 3);
    write_u32(OBJ + OBJ_IMPACT, 1);
    write_u32(OBJ + OBJ_PITCH, 0x800);
    goal(-100, 0, 0, 0);
    EXPECT_EQ(approach(), 1u);
    EXPECT_EQ(read_u32(OBJ + OBJ_MOTION_MODE), 1u);
    EXPECT_EQ(read_u32(OBJ + OBJ_PITCH), 0xA00u);
    EXPECT_EQ(actions, V{0x3D});
    // Lift-off on arrival: the free path runs in the same call, with the
    // full distance against goal_radius alone.
    actions.clear();
    write_u32(OBJ + OBJ_MOTION_MODE, 1);
    write_u32(OBJ + OBJ_IMPACT, 0);
    write_u8(OBJ + OBJ_FLAGS_AB, MAY_FLY);
    write_u8(OBJ + OBJ_FLAGS_278, 0x01);
    write_f64(OBJ + 0x08, -200.0);
    write_u32(OBJ + OBJ_PITCH, 0);
    goal(30, 0, 0, 40);  // 30 across, 200 up
    EXPECT_EQ(approach(), 1u);
    EXPECT_EQ(read_u32(OBJ + OBJ_MOTION_MODE), 3u);
    EXPECT_EQ(actions, (V{8, 0x24, 8}));
    write_f64(OBJ + 0x08, 0.0);
    write_u8(OBJ + OBJ_FLAGS_278, 0x01);
    write_u32(OBJ + OBJ_MOTION_MODE, 1);
    actions.clear();
    EXPECT_EQ(approach(), 0u);
    EXPECT_EQ(actions, V{8});
}

TEST_F(BehaviourTest, RingBehaviourFacesThenStops) {
    const StandIn apply(object_apply_action, fake_apply);
    const StandIn arrived(approach_goal_point, [] {
        guest().eax = 0;
        stand_in_return();
    });
    static uint32_t opened;
    opened = 0;
    const StandIn open(open_ring, [] {
        opened = guest().edx;
        guest().eax = 1;
        stand_in_return();
    });
    write_u32(OBJ + OBJ_GROUP_TARGET, TARGET);
    write_f64(TARGET + 0x00, 100.0);
    write_f64(TARGET + 0x10, 50.0);  // bearing -atan(0.5): below the window
    EXPECT_EQ(run(0x4144C8, OBJ).eax, 1u);
    EXPECT_EQ(actions, V{0x3D});
    write_f64(TARGET + 0x10, 0.0);  // -atan(0.01): inside
    actions.clear();
    run(0x4144C8, OBJ);
    EXPECT_EQ(actions, V{0});
    EXPECT_EQ(opened, TARGET);
    // Already in a ring: no opening. No target: stop, nothing else.
    opened = 0;
    write_u32(OBJ + OBJ_RING_INDEX, 0);
    run(0x4144C8, OBJ);
    EXPECT_EQ(opened, 0u);
    actions.clear();
    write_u32(OBJ + OBJ_GROUP_TARGET, 0);
    run(0x4144C8, OBJ);
    EXPECT_EQ(actions, V{0});

    actions.clear();
    EXPECT_EQ(run(0x41447D, OBJ).eax, 1u);
    EXPECT_EQ(actions, V{0});
}

class AttackTest : public BehaviourTest {
  protected:
    void SetUp() override {
        BehaviourTest::SetUp();
        write_u32(OBJ + OBJ_GROUP_TARGET, TARGET);
        write_f64(TARGET + 0x00, 100.0);  // ahead: bearing about -0.01
        at_goal = 0;
        sight = 1;
        sight_calls = 0;
    }
    uint32_t attack() {
        const StandIn apply(object_apply_action, fake_apply);
        const StandIn r(crt_rand, fake_rand);
        const StandIn a(approach_goal_point, [] {
            guest().eax = at_goal ? 0 : 1;
            stand_in_return();
        });
        const StandIn los(line_of_sight_clear, [] {
            ++sight_calls;
            guest().eax = sight;
            stand_in_return();
        });
        last = run(0x414646, OBJ, TARGET);
        return last.eax;
    }
    static inline uint32_t at_goal, sight, sight_calls;
    GuestCall last;
};

// edx is not kept: it comes back holding the last action code requested.
TEST_F(AttackTest, EdxIsNotKept) {
    at_goal = 1;
    rand_values = {0, 0};
    attack();
    EXPECT_EQ(actions, V{0x10});
    EXPECT_EQ(last.edx, 0x10u);
}

TEST_F(AttackTest, ChoiceOfTheAttackAtTheGoal) {
    at_goal = 1;
    const std::pair<uint32_t, uint32_t> cases[] = {
        {8190, 0x10}, {8191, 0x14}, {16383, 0x12}, {24574, 0x12}, {24575, 0x16}, {32767, 0x16}};
    for (const auto& [w, code] : cases) {
        actions.clear();
        draws = 0;
        rand_values = {0, w};
        EXPECT_EQ(attack(), 1u);
        EXPECT_EQ(actions, V{code}) << w;
        EXPECT_EQ(draws, 2u);
    }
}

TEST_F(AttackTest, ChancesRollOnTheGuestRand) {
    at_goal = 1;
    write_i32(TARGET + OBJ_CURRENT_ACTION, 0x10);  // the target attacks: answer roll first
    rand_values = {4095};             // roll 15 < 16
    attack();
    EXPECT_EQ(actions, V{0x2B});
    EXPECT_EQ(draws, 1u);
    actions.clear();
    draws = 0;
    rand_values = {4096, 5119, 0};  // 16 fails; attack roll 19 < 20 passes; choice 0x10
    attack();
    EXPECT_EQ(actions, V{0x10});
    EXPECT_EQ(draws, 3u);
    actions.clear();
    draws = 0;
    rand_values = {4096, 5120};  // attack roll 20 fails
    attack();
    EXPECT_EQ(actions, V{});
    EXPECT_EQ(draws, 2u);

    // Holding back from a target in action 9: the roll is forced to fail,
    // and a near target sets the modifier.
    actions.clear();
    draws = 0;
    write_i32(TARGET + OBJ_CURRENT_ACTION, 9);
    write_f64(TARGET + 0x00, 50.0);
    rand_values = {0};
    attack();
    EXPECT_EQ(actions, V{});
    EXPECT_EQ(draws, 1u);
    EXPECT_EQ(read_f32(OBJ + OBJ_MODIFIER_TIME), 90.0f);
    EXPECT_EQ(read_f32(OBJ + OBJ_MODIFIER_FACTOR), 4.0f);
}

TEST_F(AttackTest, DistanceAttacksByEnergy) {
    write_u8(OBJ + OBJ_FLAGS_AE, DISTANCE_ATTACKER);
    struct Case {
        float energy;
        uint32_t sight;
        V codes;
        float energy_after;
    };
    const Case cases[] = {{20.0f, 1, {0x1C}, 400.0f}, {19.5f, 1, {0x39}, 10.0f}, {19.5f, 0, {}, 19.5f},
                          {-5.0f, 1, {0x39}, 10.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.energy);
        actions.clear();
        draws = 0;
        write_f32(OBJ + OBJECT_ENERGY, k.energy);
        write_u32(OBJ + OBJ_ATTACK_SLOT_TYPE, 0);
        sight = k.sight;
        rand_values = {0};
        attack();
        EXPECT_EQ(actions, k.codes);
        EXPECT_EQ(read_f32(OBJ + OBJECT_ENERGY), k.energy_after);
        EXPECT_EQ(read_u32(OBJ + OBJ_ATTACK_SLOT_TYPE), k.energy >= 20.0f ? 1u : 0u);
        EXPECT_EQ(draws, 1u);
    }
    // Out of range on the way: no draw.
    draws = 0;
    write_u32(OBJ + OBJ_RANGE, 100);
    attack();
    EXPECT_EQ(draws, 0u);
    // No target: nothing at all, not even the approach.
    write_u32(OBJ + OBJ_GROUP_TARGET, 0);
    write_u32(OBJ + OBJ_RANGE, 2000);
    sight_calls = 0;
    EXPECT_EQ(attack(), 1u);
    EXPECT_EQ(draws, 0u);
    EXPECT_EQ(sight_calls, 0u);
}

TEST_F(BehaviourTest, LineOfSightRunsTheWalkToItsEnd) {
    static uint32_t offered, tested;
    static uint32_t node_ok;
    offered = tested = 0;
    node_ok = 1;
    const StandIn node(node_position_via_root, [] {
        guest().eax = node_ok ? 0 : 0xFFFFFFFFu;
        stand_in_return();
    });
    const StandIn next(segment_next_triangle, [] {
        guest().eax = offered < 3 ? 0x900000 + offered : 0;
        ++offered;
        stand_in_return();
    });
    const StandIn point(segment_triangle_point, [] {
        guest().eax = tested++ == 0 ? 0xFFFFFFFFu : 0;
        stand_in_return();
    });
    EXPECT_EQ(run(0x4145C3, OBJ, TARGET).eax, 0u);
    EXPECT_EQ(offered, 4u);  // to the walk's end, past the crossing
    EXPECT_EQ(tested, 3u);
    offered = 0;
    EXPECT_EQ(run(0x4145C3, OBJ, TARGET).eax, 1u);
    node_ok = 0;
    offered = 0;
    EXPECT_EQ(run(0x4145C3, OBJ, TARGET).eax, 0u);
    EXPECT_EQ(offered, 0u);
}

}  // namespace
