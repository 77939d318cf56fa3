// The rule pass over a planted rule table: timers, conditions and the
// actions of firing rules, with the callees of other groups recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"
#include "game/loading/items/items.h"
#include "game/world/world.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t PROJECT = TEST_SCRATCH + 0x10000;
constexpr uint32_t QUEUE = TEST_SCRATCH + 0x20000;
constexpr uint32_t CAMERA_BLOCK = 0x6155C4;
// Index with all bits set, used where a rule names no region.
constexpr uint32_t NO = 0xFFFFFFFFu;

uint32_t rule(uint32_t i) { return RULE_TABLE + RULE_SIZE * i; }
uint32_t object(uint32_t i) { return GAME_OBJECTS + GAME_OBJECT_SIZE * i; }
uint32_t actor(uint32_t i) { return PROJECT + PROJECT_ACTORS + PROJECT_ACTOR_SIZE * i; }
uint32_t region(uint32_t i) { return PROJECT + PROJECT_REGIONS + PROJECT_REGION_SIZE * i; }

// One recorded call with the registers as the callee found them. The defaulted comparison lets a
// test match a whole call at once.
struct Call {
    std::string what;
    uint32_t eax, edx, ebx, ecx;
    bool operator==(const Call&) const = default;
};
std::vector<Call> calls;
std::vector<std::string> movie_paths;
uint32_t movie_opens = 0;

template <int N>
void record(const char* what) {
    const GuestContext& g = guest();
    calls.push_back({what, g.eax, g.edx, g.ebx, g.ecx});
    // N is the number handed to stand_in_return for the callee's stack arguments; the recorders
    // below all use 0.
    stand_in_return(N);
}
#define RECORDER(name, what, pops) \
    void name() { record<pops>(what); }
RECORDER(see_hide, "hide", 0)
RECORDER(see_show, "show", 0)
RECORDER(see_place, "place", 0)
RECORDER(see_rebuild, "rebuild", 0)
RECORDER(see_drop, "drop", 0)
RECORDER(see_obstacle, "obstacle", 0)
RECORDER(see_remove, "remove", 0)
RECORDER(see_camera, "camera", 0)
RECORDER(see_add_item, "add item", 0)
RECORDER(see_animation, "animation", 0)
void see_request() {
    const GuestContext& g = guest();
    // Only the low byte of eax is kept, as that is the part the requests are told apart by.
    calls.push_back({"request", g.eax & 0xFF, g.edx, g.ebx, 0});
    // The path is copied at the time of the call, because a later movie may overwrite the same
    // guest buffer.
    if ((g.eax & 0xFF) == 0x17) movie_paths.push_back(guest_string(g.edx));
    // movie_opens decides how request 0x17 is answered; the others get 0.
    guest().eax = (guest().eax & 0xFF) == 0x17 ? movie_opens : 0;
    stand_in_return();
}
// B's launch vector (0.3, -0.7, 1.1).
void see_launch() {
    const GuestContext& g = guest();
    calls.push_back({"launch", g.eax, 0, 0, 0});
    write_f32(g.edx + 0x18, 0.3f), write_f32(g.edx + 0x1C, -0.7f), write_f32(g.edx + 0x20, 1.1f);
    stand_in_return();
}

class RuleEvaluationTest : public GuestTest {
  protected:
    StandIn s1{node_hide, see_hide}, s2{node_show, see_show}, s3{place_object_from_entry, see_place},
        s4{rebuild_update_lists, see_rebuild}, s5{drop_item_at_object, see_drop}, s6{add_rule_obstacle, see_obstacle},
        s7{remove_obstacle, see_remove}, s8{post_camera_command, see_camera}, s9{system_request, see_request},
        s10{set_launch_direction, see_launch}, s11{object_update_animation, see_animation};

    void SetUp() override {
        GuestTest::SetUp();
        // Pages must be committed before anything is planted in them: this one holds the movie
        // prefix at 0x4288A6, the one at 0x4C4000 the float constants, and the one at 0x614000 the
        // camera block.
        commit(0x428000, 0x1000);
        commit(0x49D000, 0x1000);
        commit(0x4A0000, 0x2000);
        commit(0x4C4000, 0x1000);
        commit(0x4FB000, 0x7000);
        commit(0x5E5000, 0x1000);
        commit(0x614000, 0x2000);
        commit(0x626000, 0x1000);
        commit(0x661000, 0x1000);
        scratch();
        calls.clear(), movie_paths.clear();
        movie_opens = 0;
        current_project.set(PROJECT);
        // One pass takes 1.0 off a running timer, so with 30 ticks to the second a pass counts as
        // a thirtieth.
        frame_delta.set(1.0);
        fade_level.set(0.0f);
        write_f32(0x4C4DFC, 0.3f);  // the repeat's reload factor
        // An all-zero rule is not armed, so only the rules a test arms take part in its passes.
        for (uint32_t i = 0; i < RULE_COUNT; ++i)
            for (uint32_t k = 0; k < RULE_SIZE; k += 4) write_u32(rule(i) + k, 0);
        // Subject (object 1, the player) near A (object 3, actor 2); B is object 4, actor 5.
        place(object(1), 0.0, 0.0, 0.0);
        // About 112 units from the subject, which counts as near, while B is 900 away.
        place(object(3), 100.3, 0.0, -50.1);
        place(object(4), -900.0, 10.0, 0.0);
        // Rules name actors by entry index. This link is what ties entry 2 to object 3 and entry 5
        // to object 4.
        write_u32(object(3) + OBJ_ACTOR_ENTRY, actor(2));
        write_u32(object(4) + OBJ_ACTOR_ENTRY, actor(5));
        write_u32(object(3) + GO_NODE, 0x30000), write_u32(object(4) + GO_NODE, 0x40000);
        write_f32(object(3) + OBJECT_HEALTH, 80.0f), write_f32(object(4) + OBJECT_HEALTH, 30.0f);
        write_u32(object(3) + GO_FLAGS, GO_IN_USE), write_u32(object(4) + GO_FLAGS, GO_IN_USE);
        write_u32(object(1) + GO_FLAGS, GO_IN_USE);
        write_u32(object(1) + OBJECT_INVENTORY, 0);
        put_guest_string(actor(2) + 0x0C, "AMULET");
        write_u32(ACTIVE_OBJECT_LIST + 0, object(1));
        write_u32(ACTIVE_OBJECT_LIST + 4, object(3));
        write_u32(ACTIVE_OBJECT_LIST + 8, object(4));
        active_object_count.set(3);
        // An empty queue has its read and write positions at the base. It has room for 8 events of
        // 12 bytes each.
        write_u32(QUEUE + QUEUE_BASE, QUEUE + 0x100), write_u32(QUEUE + QUEUE_WRITE, QUEUE + 0x100);
        write_u32(QUEUE + QUEUE_READ, QUEUE + 0x100), write_u32(QUEUE + QUEUE_END, QUEUE + 0x100 + 8 * 12);
        write_u32(QUEUE + QUEUE_COUNT, 0), write_u32(QUEUE + QUEUE_CAPACITY, 8);
        game_event_queue.set(QUEUE);
        rule_state.set(0);
    }
    static void place(uint32_t o, double x, double y, double z) {
        write_f64(o + GO_X, x), write_f64(o + GO_Y, y), write_f64(o + GO_Z, z);
    }
    // An armed rule: actor A = entry 2, B = entry 5, no region.
    static uint32_t arm(uint32_t i, uint32_t conditions, uint32_t actions, float seconds = 0.0f) {
        const uint32_t r = rule(i);
        write_u32(r + RULE_ACTOR_A, 2), write_u32(r + RULE_ACTOR_B, 5);
        write_u32(r + RULE_REGION_A, NO), write_u32(r + RULE_REGION_B, NO);
        write_u32(r + RULE_CONDITIONS, conditions), write_u32(r + RULE_ACTIONS, actions);
        // Bit 0 is the armed mark that armed() reads.
        write_u32(r + RULE_FLAGS, 1);
        // The timer is kept in ticks, 30 to the second: 2.0 seconds start it at 60.
        write_f32(r + RULE_SECONDS, seconds), write_f32(r + RULE_TIMER, static_cast<float>(seconds * 30.0));
        return r;
    }
    static bool armed(uint32_t r) { return read_u32(r + RULE_FLAGS) & 1; }
    // Runs the whole rule table once for the subject, by default object 1, and checks that only
    // eax changes and that the stack is level.
    void pass(uint32_t subject = 0) {
        if (!subject) subject = object(1);
        const GuestCall c{.eax = subject, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x429061, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
};

TEST_F(RuleEvaluationTest, OneShotCountdownBlocksThenPassesDisarmed) {
    const uint32_t r = arm(0, 0x10, 0x100, 2.0f);  // boost never disarms: the countdown does
    // The timer starts at 60, so 59 passes leave it at 1 and the 60th brings it to zero and fires
    // the rule.
    for (int i = 1; i <= 59; ++i) pass();
    EXPECT_TRUE(armed(r));
    EXPECT_EQ(read_f32(object(4) + OBJECT_HEALTH), 30.0f);  // not fired yet
    pass();
    EXPECT_FALSE(armed(r));
    EXPECT_EQ(read_u32(r + RULE_TIMER), 0u);
    // The bit pattern of 450.0f.
    EXPECT_EQ(read_u32(object(4) + OBJ_MODIFIER_TIME), 0x43E10000u);  // fired once
    // An unarmed rule's timer does not run.
    write_f32(r + RULE_TIMER, 5.0f);
    pass();
    EXPECT_EQ(read_f32(r + RULE_TIMER), 5.0f);
}

TEST_F(RuleEvaluationTest, RepeatingCountdownReloadsFromSeconds) {
    const uint32_t r = arm(0, 0x80, 0, 1.0f);
    // Replaces the 30 ticks from arm(): 1.3 drops to 0.3 on the first pass and runs out on the
    // second.
    write_f32(r + RULE_TIMER, 1.3f);
    pass();
    EXPECT_EQ(read_f32(r + RULE_TIMER), static_cast<float>(static_cast<double>(1.3f) - 1.0));
    pass();  // runs out: passes and reloads
    // The reload is the rule's seconds times the factor planted in SetUp, 1.0 * 0.3, and not
    // seconds times 30.
    EXPECT_EQ(read_f32(r + RULE_TIMER), static_cast<float>(1.0 * static_cast<double>(0.3f)));
    EXPECT_TRUE(armed(r));
    // Both timer bits: zeroed by the one-shot, reloaded by the repeat, disarmed.
    const uint32_t both = arm(1, 0x90, 0, 1.0f);
    write_f32(both + RULE_TIMER, 0.5f);
    pass();
    EXPECT_FALSE(armed(both));
    EXPECT_EQ(read_f32(both + RULE_TIMER), static_cast<float>(1.0 * static_cast<double>(0.3f)));
}

TEST_F(RuleEvaluationTest, ObjectAIsCollectedBeforeTheVerdict) {
    // Near A but without A's item: A is collected, the rule does not fire.
    const uint32_t r = arm(0, 0x21, 0x4000);
    pass();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "hide");
    EXPECT_EQ(calls[0].eax, 0x30000u);
    EXPECT_TRUE(read_u32(object(3) + GO_FLAGS) & GO_NODE_HIDDEN);
    // The health is cleared along with the node, so a collected object reads as having none.
    EXPECT_EQ(read_f32(object(3) + OBJECT_HEALTH), 0.0f);
    EXPECT_EQ(rule_state.get(), 0u);
    EXPECT_TRUE(armed(r));
    pass();  // A is hidden now: never fires
    EXPECT_EQ(rule_state.get(), 0u);
}

TEST_F(RuleEvaluationTest, AnObjectMarkedNotToCollectStaysVisible) {
    // With this bit set the near condition still passes but leaves A alone, so the rule fires and
    // action 0x4000 sets rule_state to 1.
    write_u8(object(3) + OBJ_FLAGS_AC, 0x08);
    const uint32_t r = arm(0, 0x1, 0x4000);
    pass();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(read_f32(object(3) + OBJECT_HEALTH), 80.0f);
    EXPECT_EQ(rule_state.get(), 1u);
    EXPECT_FALSE(armed(r));
    // With no actor A (or one out of range) the condition is skipped.
    rule_state.set(0);
    const uint32_t none = arm(1, 0x1, 0x4000);
    // No object in the active list carries entry 77. Rule 0 is already disarmed, so the new state
    // can only come from this rule.
    write_u32(none + RULE_ACTOR_A, 77);
    pass();
    EXPECT_EQ(rule_state.get(), 1u);
}

// Each row gives condition bits, A's health, whether A is hidden and whether the rule fires. A NaN
// compares false with everything, and the table pins both outcomes: 0x100 lets it pass while 0x4
// rejects it.
TEST_F(RuleEvaluationTest, ConditionTableCases) {
    struct Case {
        uint32_t conditions;
        float health_a;
        bool a_hidden;
        bool fires;
    } cases[] = {
        {0x100, 100.0f, false, true},   // unhurt: health equals the entry's
        {0x100, 99.5f, false, false},
        {0x100, 99.5f, true, true},     // hidden: no effect
        {0x100, NAN, false, true},      // a NaN passes
        {0x4, 0.0f, false, true},       // down
        {0x4, 0.0f, true, false},       // hidden does not count as down
        {0x4, NAN, false, false},
        {0x220, 1.0f, false, false},    // has and lacks the same item: never
        {0x200, 1.0f, false, true},     // no inventory link: lacks it
        {0x2000, 1.0f, false, true},
    };
    // The full health that condition 0x100 compares against, which is why 100.0 passes and 99.5
    // does not.
    write_i32(actor(2) + ACTOR_HEALTH, 100);
    for (const Case& k : cases) {
        rule_state.set(0);
        write_f32(object(3) + OBJECT_HEALTH, k.health_a);
        write_u32(object(3) + OBJ_ACTOR_ENTRY, actor(2));
        write_u32(object(3) + GO_FLAGS, GO_IN_USE | (k.a_hidden ? GO_NODE_HIDDEN : 0));
        // Armed anew for each row, because a rule that fires with action 0x4000 is disarmed.
        arm(0, k.conditions, 0x4000);
        pass();
        EXPECT_EQ(rule_state.get(), k.fires ? 1u : 0u) << std::hex << k.conditions << " " << k.health_a;
    }
}

// B starts hidden, so the full sequence runs: show, place, rebuild, drop, then the obstacle for
// the region. The order is checked by index, and the hidden bit must be gone afterwards.
TEST_F(RuleEvaluationTest, BringBackShowsPlacesAndAddsTheRegion) {
    write_u32(object(4) + GO_FLAGS, GO_IN_USE | GO_NODE_HIDDEN);
    const uint32_t r = arm(0, 0, 0x1);
    // Region B is optional; this index is what adds the obstacle call at the end.
    write_u32(r + RULE_REGION_B, 3);
    pass();
    const uint32_t b = object(4);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].what, "show");
    EXPECT_EQ(calls[0].eax, 0x40000u);
    EXPECT_EQ(calls[1].what, "place");
    EXPECT_EQ(calls[1].eax, b);
    EXPECT_EQ(calls[2].what, "rebuild");
    EXPECT_EQ(calls[3], (Call{"drop", 2, b, 0, 10}));
    EXPECT_EQ(calls[4].what, "obstacle");
    EXPECT_EQ(calls[4].eax, region(3));
    EXPECT_FALSE(read_u32(b + GO_FLAGS) & GO_NODE_HIDDEN);
    EXPECT_FALSE(armed(r));
    // Repeating and without a region: stays armed and places B again each time.
    calls.clear();
    // B is visible by now, so show, rebuild and drop do not come again and only the placing is
    // left.
    const uint32_t again = arm(1, 0x80, 0x1, 1.0f);
    write_f32(again + RULE_TIMER, 0.5f);
    pass();
    EXPECT_TRUE(armed(again));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "place");
    EXPECT_EQ(calls[0].eax, b);
}

// Four points give three obstacles, one for each stretch between neighbours, removed as 17, 16,
// 15. One point gives none, and neither does type 2. A count of 100000 is cut to 16 points, so 15
// obstacles go, from 17 down to 3.
TEST_F(RuleEvaluationTest, RegionObstaclesAreRemovedFromTheLastDown) {
    struct Case {
        int32_t points, type;
        std::vector<uint32_t> removed;
    } cases[] = {{4, 1, {17, 16, 15}}, {1, 1, {}}, {4, 2, {}}, {100000, 1, {17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3}}};
    for (const Case& k : cases) {
        calls.clear();
        write_u32(region(5) + REGION_IN_USE, 1);
        write_i32(region(5) + REGION_TYPE, k.type);
        write_i32(region(5) + REGION_LAST_POINT, k.points);
        // The number of the region's last obstacle, from which the removal counts down.
        write_i32(region(5) + 0xF8, 17);
        write_u32(object(4) + GO_FLAGS, GO_IN_USE | GO_NODE_HIDDEN);  // no item drop, no hide
        const uint32_t r = arm(0, 0, 0x4);
        write_u32(r + RULE_REGION_B, 5);
        pass();
        std::vector<uint32_t> removed;
        for (const Call& c : calls) {
            EXPECT_EQ(c.what, "remove");
            removed.push_back(c.eax);
        }
        EXPECT_EQ(removed, k.removed) << k.points;
        // The rule is disarmed even when there was nothing to remove, as long as it names a
        // region.
        EXPECT_FALSE(armed(r));
    }
    // Without a region and B already hidden, the rule stays armed.
    calls.clear();
    const uint32_t r = arm(0, 0, 0x4);
    pass();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(armed(r));
}

// B is still alive with 30 health, so it is not healed. It only takes over the subject's 0x2000
// flag, and the update lists are rebuilt once to match.
TEST_F(RuleEvaluationTest, ReviveConvertsAStandingB) {
    write_u32(object(4) + OBJ_CURRENT_ACTION, 3);
    write_u32(object(1) + GO_FLAGS, GO_IN_USE | 0x2000);
    arm(0, 0, 0x80);
    pass();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "rebuild");
    EXPECT_EQ(read_f32(object(4) + OBJECT_HEALTH), 30.0f);
    EXPECT_EQ(read_u32(object(4) + GO_FLAGS), GO_IN_USE | 0x2000u);
}

// Each rule adds 64 to all three levels, and the sums are signed: -7 + 192 is 185. The levels are
// not cut back between the rules.
TEST_F(RuleEvaluationTest, ThreePaletteRulesBrightenBy192) {
    palette_level_red.set(5), palette_level_green.set(static_cast<uint32_t>(-7)), palette_level_blue.set(0);
    for (uint32_t i = 2; i < 5; ++i) arm(i, 0, 0x20000);
    pass();
    EXPECT_EQ(static_cast<int32_t>(palette_level_red.get()), 197);
    EXPECT_EQ(static_cast<int32_t>(palette_level_green.get()), 185);
    EXPECT_EQ(static_cast<int32_t>(palette_level_blue.get()), 192);
}

// While the player's current action is 7 the event is held back and its rule stays armed; once the
// action is 0 the next pass posts it and disarms the rule.
TEST_F(RuleEvaluationTest, AnEventWaitsForThePlayer) {
    write_u32(PLAYER_OBJECT + OBJ_MOTION_MODE, 1);
    write_u32(PLAYER_OBJECT + OBJ_CURRENT_ACTION, 7);
    write_u32(PLAYER_OBJECT + GO_FLAGS, GO_IN_USE);
    const uint32_t r = arm(0, 0, 0);
    write_u32(r + RULE_EVENT, 3);
    const uint32_t blocked = arm(1, 0, 0x2000);  // a camera shot: its event never goes
    write_u32(blocked + RULE_EVENT, 9);
    pass();
    EXPECT_EQ(read_u32(QUEUE + QUEUE_COUNT), 0u);
    EXPECT_TRUE(armed(r));
    write_u32(PLAYER_OBJECT + OBJ_CURRENT_ACTION, 0);
    pass();
    ASSERT_EQ(read_u32(QUEUE + QUEUE_COUNT), 1u);
    EXPECT_EQ(read_u8(QUEUE + 0x100), 0x40u);
    // The event number is posted less one: 3 in the rule becomes 2 here. A rule with event 0 posts
    // nothing.
    EXPECT_EQ(read_u32(QUEUE + 0x104), 2u);
    EXPECT_EQ(read_u32(QUEUE + 0x108), 0u);
    EXPECT_FALSE(armed(r));
    // Before the queue exists nothing is posted.
    game_event_queue.set(0);
    const uint32_t early = arm(2, 0, 0);
    write_u32(early + RULE_EVENT, 1);
    pass();
    EXPECT_EQ(read_u32(QUEUE + QUEUE_COUNT), 1u);
}

TEST_F(RuleEvaluationTest, CameraShotAndViewPoints) {
    place(object(4), 100.3, -20.7, 5.1);
    write_f32(0x4C4E04, 2.5f), write_f64(0x4C4E0C, -40.2);
    const uint32_t r = arm(0, 0, 0x2000);
    pass();
    // The float constants are widened to double first, as the expected sums must round like the
    // guest's. Traced through: x is 100.3 + 0.75 and gives 101, y is -1.75 - 20.7 - 40.2 and gives
    // -62, z is 5.1 + 2.75 and gives 7.
    const double vx = 0.3f, vy = -0.7f, vz = 1.1f, k = 2.5f;
    EXPECT_EQ(read_i32(CAMERA_BLOCK + 0), static_cast<int32_t>(100.3 + vx * k));
    EXPECT_EQ(read_i32(CAMERA_BLOCK + 4), static_cast<int32_t>((vy * k + -20.7) + -40.2));
    EXPECT_EQ(read_i32(CAMERA_BLOCK + 8), static_cast<int32_t>(5.1 + vz * k));
    EXPECT_EQ(read_u32(CAMERA_BLOCK + 12), object(4));
    EXPECT_EQ(read_u32(CAMERA_BLOCK + 16), 90u);
    // The launch direction is asked for first and the camera command comes second, since the
    // target is computed from that vector.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].what, "camera");
    EXPECT_EQ(calls[1].eax & 0xFF, 45u);
    EXPECT_EQ(calls[1].edx, CAMERA_BLOCK);
    EXPECT_EQ(calls[1].ebx, 0u);
    EXPECT_FALSE(armed(r));
    // The view: the player's +0xAC bit 0x20 re-arms instead.
    calls.clear();
    // With this bit set no camera command goes out; the rule keeps its armed mark and gets 60
    // ticks on its timer.
    write_u8(PLAYER_OBJECT + OBJ_FLAGS_AC, 0x20);
    const uint32_t view = arm(1, 0, 0x1000);
    pass();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(armed(view));
    EXPECT_EQ(read_f32(view + RULE_TIMER), 60.0f);
    write_u8(PLAYER_OBJECT + OBJ_FLAGS_AC, 0);
    write_f32(0x4C4E24, 1.5f), write_f64(0x4C4E2C, 0.1), write_f32(0x4C4E34, -3.5f), write_f64(0x4C4E3C, 7.7);
    // Puts the timer back to what arm() gave it, so the 60 ticks from the pass before play no
    // part.
    write_f32(view + RULE_TIMER, 0.0f);
    pass();
    // x and z share one factor and one offset, and y has its own pair: -0.7 * -3.5 - 20.7 + 7.7 is
    // -10.55, which is cut to -10.
    const double kxz = 1.5f, ky = -3.5f;
    EXPECT_EQ(read_i32(CAMERA_BLOCK + 0), static_cast<int32_t>((vx * kxz + 100.3) + 0.1));
    EXPECT_EQ(read_i32(CAMERA_BLOCK + 4), static_cast<int32_t>((vy * ky + -20.7) + 7.7));
    EXPECT_EQ(read_i32(CAMERA_BLOCK + 8), static_cast<int32_t>((vz * kxz + 5.1) + 0.1));
    EXPECT_FALSE(armed(view));
}

// Two movies start in one pass. The second path must begin again from the prefix; built onto the
// first it would read MOVIES\ONE.MOVTWO.MOV.
TEST_F(RuleEvaluationTest, MoviesStartFromTheTemplateEachTime) {
    put_guest_string(0x4288A6, "MOVIES\\");
    movie_opens = 1;
    const uint32_t a = arm(0, 0, 0), b = arm(1, 0, 0);
    put_guest_string(a + RULE_MOVIE, "ONE.MOV");
    put_guest_string(b + RULE_MOVIE, "TWO.MOV");
    // A deferred wait is turned into a real one when a movie starts: movie_wait becomes 1 and this
    // flag returns to 0.
    movie_wait_deferred.set(1);
    pass();
    EXPECT_EQ(movie_paths, (std::vector<std::string>{"MOVIES\\ONE.MOV", "MOVIES\\TWO.MOV"}));
    EXPECT_EQ(movie_wait.get(), 1u);
    EXPECT_EQ(movie_wait_deferred.get(), 0u);
    EXPECT_FALSE(armed(a));
    EXPECT_FALSE(armed(b));
    std::vector<uint32_t> requests;
    for (const Call& c : calls) requests.push_back(c.eax);
    // Each movie makes the same three requests in this order, and the second set starts only after
    // the first is complete.
    EXPECT_EQ(requests, (std::vector<uint32_t>{0x1F, 0x17, 0x18, 0x1F, 0x17, 0x18}));
    // A path that does not fit opens nothing; the music still stops.
    calls.clear(), movie_paths.clear();
    put_guest_string(0x4288A6, "C:\\A\\VERY\\LONG\\MOVIE\\PATH\\");  // 26 characters
    const uint32_t c = arm(2, 0, 0);
    // The prefix and these 10 characters make 36 in all, plus the terminator. The rule is disarmed
    // all the same, so it does not try again on each pass.
    put_guest_string(c + RULE_MOVIE, "MOVIE1.MOV");
    pass();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].eax, 0x1Fu);
    EXPECT_FALSE(armed(c));
}

}  // namespace
