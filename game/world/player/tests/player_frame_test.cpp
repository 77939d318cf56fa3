// The player frame: the turn boost, the proximity range and flags, the
// named-opponent flag, the ready stance and hold time, the look mode and the
// motion-mode dispatch.
#include "game/world/player/tests/frame_fixture.h"

#include <cmath>

#include "game/system/system_globals.h"

namespace {

std::vector<uint32_t> around, ahead;  // what each gathering finds
double bearing_answer;

// Plays both gatherings of a frame. The caller's own flag bit picks the list, so the log also
// shows that the frame sets the bit for the first search and clears it for the second. Slots past
// the count keep their old pointers.
void fake_gather() {
    GuestContext& g = guest();
    const bool all_around = read_u8(g.eax + GOBJ_BYTE_AC) & GOBJ_AC_GATHER_ALL_AROUND;
    const std::vector<uint32_t>& list = all_around ? around : ahead;
    calls.push_back(all_around ? "gather around" : "gather ahead");
    for (uint32_t i = 0; i < list.size(); ++i) write_u32(g.eax + GOBJ_OPPONENTS + 4 * i, list[i]);
    write_u32(g.eax + GOBJ_OPPONENT_COUNT, static_cast<uint32_t>(list.size()));
    stand_in_return();
}
// The stack holds the return address, two doubles at +4 and +12 and the result pointer at +20.
// That makes 8 + 8 + 4 = 20 bytes of arguments, which the return has to remove.
void fake_bearing() {
    GuestContext& g = guest();
    calls.push_back("bearing " + std::to_string(read_f64(g.esp + 4)) + " " + std::to_string(read_f64(g.esp + 12)));
    write_f64(read_u32(g.esp + 20), bearing_answer);
    stand_in_return(20);
}
// Stands in for all three mode routines and logs the same text for each: the object in eax, the
// in-range flag in edx and the named-opponent flag in ebx.
void fake_mode() {
    GuestContext& g = guest();
    calls.push_back("mode " + hex(g.eax) + " " + hex(g.edx) + " " + hex(g.ebx));
    stand_in_return();
}

class PlayerFrame : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        around.clear(), ahead.clear();
        bearing_answer = 0.0;
        // A value the frame would not produce, so reading 0 afterwards proves that the frame
        // cleared it.
        turn_boost.set(7);
        proximity_hold_time.set(0.0f);
        proximity_stance_off.set(0);
        write_u8(KEY_STATES + 0x2D, 0);
        for (uint32_t w : {CONTROL_UP, CONTROL_DOWN, CONTROL_LEFT, CONTROL_RIGHT}) write_u32(w, 0);
        turn_boost_distance.set(1.0e6);
        turn_boost_bearing_high.set(0.5);
        turn_boost_bearing_low.set(-0.5);
        named_opponent_distance.set(400.0);
        proximity_vertical_weight.set(0.3f);
        put_guest_string(NAMED_OPPONENT_PREFIX, "ZOG");
        write_u32(PLAYER + GOBJ_MOTION_MODE, 1);
        // These fractions are exact in binary, so adding dx and printing the coordinates as text
        // bring in no rounding.
        write_f64(PLAYER + GOBJ_X, 1000.25), write_f64(PLAYER + GOBJ_Y, -50.5), write_f64(PLAYER + GOBJ_Z, 77.125);
        stub(spawn_particle_burst, record<"burst", true>);
        stub(gather_object_neighbours, fake_gather);
        stub(object_bearing_to_point, fake_bearing);
        stub(player_control_mode1, fake_mode);
        stub(player_control_mode2, fake_mode);
        stub(player_control_mode3, fake_mode);
        stub(player_step_common, record<"step", true>);
    }
    // An opponent of strength factor s at (dx, 0, 0) from the player.
    uint32_t opponent(uint32_t i, int32_t s, double dx, const char* name = "GRUNT", float seen = 100.0f) {
        const uint32_t o = object_at(i);
        write_f64(o + GOBJ_X, read_f64(PLAYER + GOBJ_X) + dx);
        write_f64(o + GOBJ_Y, read_f64(PLAYER + GOBJ_Y));
        write_f64(o + GOBJ_Z, read_f64(PLAYER + GOBJ_Z));
        write_f32(o + GOBJ_HEALTH, 50.0f);
        write_i32(o + GOBJ_STRENGTH_FACTOR, s);
        write_f32(o + GOBJ_NEIGHBOUR_DISTANCE, seen);
        put_guest_string(o + GOBJ_NAME, name);
        return o;
    }
    void run() {
        // Each register gets a different value, so one that is lost or swapped shows up; only eax
        // may change.
        const GuestCall c{.eax = PLAYER, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x423767, c);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    std::string mode_call() const {
        for (const std::string& c : calls)
            if (c.rfind("mode ", 0) == 0) return c;
        return "";
    }
    bool near() const { return read_u8(PLAYER + GOBJ_BYTE_AC) & GOBJ_AC_OPPONENT_NEAR; }
    bool stance() const { return read_u8(PLAYER + GOBJ_BYTE_AC) & GOBJ_AC_READY_STANCE; }
};

TEST_F(PlayerFrame, NoOpponentsLeavesEveryFlagAtZeroAndTheHoldTimeRunsOut) {
    write_u8(PLAYER + GOBJ_BYTE_AF, 0xFF);
    proximity_hold_time.set(1.5f);
    frame_delta.set(1.0);
    run();
    // The in-range flag handed to the mode routine is 0 although near() is true below: the routine
    // gets this frame's range test, while the flag byte also counts the hold time.
    EXPECT_EQ(calls, (std::vector<std::string>{"burst 4FBA78", "gather around", "gather ahead", "mode 4FBA78 0 0",
                                               "step 4FBA78"}));
    EXPECT_EQ(turn_boost.get(), 0u);
    // Starting from 0xFF shows both halves of the rule: bits 1, 2, 6 and 7 are cleared and the
    // other four survive.
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AF), 0x39);
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AC) & GOBJ_AC_GATHER_ALL_AROUND, 0);
    EXPECT_TRUE(near());
    EXPECT_TRUE(stance());  // motion mode 1 while the hold time runs
    EXPECT_EQ(proximity_hold_time.get(), 0.5f);
    // The flag follows the hold time as it stood when the frame began: 0.5 still holds, and 0.5 -
    // 1.0 is then clamped to 0.0.
    run();
    EXPECT_TRUE(near());  // the frame that reaches 0.0 still holds
    EXPECT_EQ(proximity_hold_time.get(), 0.0f);
    run();
    EXPECT_FALSE(near());
    EXPECT_FALSE(stance());  // the latch is clear
    write_u8(PLAYER + GOBJ_BYTE_AD, GOBJ_AD_STANCE_LATCH);
    run();
    EXPECT_TRUE(stance());
}

// The rows bracket each range: 800 with no bits set, about 1500 with 0x18 in ae, and beyond 2499
// with 0xC0 in ae or with 0x03 added in b0. An option value of 1 turns proximity off even at
// distance 1.0, but 2 does not.
TEST_F(PlayerFrame, ProximityRangeFollowsTheNodeListsAndTheOption) {
    const struct {
        uint8_t ae, b0;
        uint32_t stance_off;
        double dx;
        uint32_t near;
    } cases[] = {
        {0x00, 0x00, 0, 799.5, 1}, {0x00, 0x00, 0, 800.0, 0},  // exactly r: not within
        {0x18, 0x00, 0, 1499.0, 1}, {0x18, 0x00, 0, 1501.0, 0}, {0x18, 0x03, 0, 2499.0, 1},
        {0xC0, 0x00, 0, 2499.0, 1}, {0x18, 0x00, 1, 1.0, 0},    {0x00, 0x00, 2, 799.0, 1},
    };
    for (const auto& k : cases) {
        calls.clear();
        write_u8(PLAYER + 0xAE, k.ae);
        write_u8(PLAYER + 0xB0, k.b0);
        proximity_stance_off.set(k.stance_off);
        // Without this reset, the 60.0 left by a row in range would keep the near flag set in the
        // next row.
        proximity_hold_time.set(0.0f);
        ahead = {opponent(5, 1, k.dx)};
        run();
        EXPECT_EQ(mode_call(), "mode 4FBA78 " + hex(k.near) + " 0") << hex(k.ae) << " " << k.dx;
        EXPECT_EQ(proximity_hold_time.get(), k.near ? 60.0f : 0.0f);
        EXPECT_EQ(near(), k.near == 1);
        // The opponent is recorded even when it is out of range.
        EXPECT_EQ(read_u32(PLAYER + GOBJ_OPPONENT), object_at(5));
    }
}

TEST_F(PlayerFrame, DistanceWeighsTheVerticalDifference) {
    const uint32_t o = opponent(5, 1, 0.0);
    // The weight applies to the squared difference: 0.3 x 1400 x 1400 = 588000, whose root is
    // below 800.
    write_f64(o + GOBJ_Y, read_f64(PLAYER + GOBJ_Y) + 1400.0);  // sqrt(0.3) x 1400 = 766.8
    ahead = {o};
    run();
    EXPECT_EQ(mode_call(), "mode 4FBA78 1 0");
    calls.clear();
    write_f64(o + GOBJ_Y, read_f64(PLAYER + GOBJ_Y) + 1500.0);  // 821.6
    run();
    EXPECT_EQ(mode_call(), "mode 4FBA78 0 0");
    EXPECT_TRUE(near());  // held by the first frame's 60.0
    EXPECT_EQ(proximity_hold_time.get(), 59.0f);
}

TEST_F(PlayerFrame, NamedOpponentCountsOnlyBeforeTheFirstStrongOne) {
    // Strength 0 never makes the chosen opponent, but its name still counts while the list is
    // walked up to the first strong entry. With the order reversed, the walk ends before it
    // reaches the name. The distance limit is strict: 399 passes and 400 does not.
    ahead = {opponent(5, 0, 5000.0, "ZOGRA", 399.0f), opponent(6, 2, 10.0)};
    run();
    EXPECT_EQ(mode_call(), "mode 4FBA78 1 1");
    EXPECT_EQ(read_u32(PLAYER + GOBJ_OPPONENT), object_at(6));

    calls.clear();
    ahead = {opponent(6, 2, 10.0), opponent(5, 0, 5000.0, "ZOGRA", 399.0f)};
    run();
    EXPECT_EQ(mode_call(), "mode 4FBA78 1 0");

    calls.clear();  // named but not close enough
    ahead = {opponent(5, 0, 5000.0, "ZOGRA", 400.0f)};
    run();
    EXPECT_EQ(mode_call(), "mode 4FBA78 0 0");
}

TEST_F(PlayerFrame, TurnBoostNeedsAStrongNearestOpponentOutsideTheWindow) {
    const struct {
        uint32_t action;
        int32_t strength;
        double bearing;
        uint32_t boost;
        // Whether the bearing is requested at all. Strength and action are tested first, so
        // strength 1 or actions 4, 5, 44 and 45 never get that far; a bearing of exactly 0.5 is
        // requested but gives no boost.
        bool asked;
    } cases[] = {
        {0, 2, 0.6, 1, true},   {0, 2, -0.6, 1, true},  {0, 2, 0.5, 0, true},  {0, 2, -0.5, 0, true},
        {0, 1, 0.9, 0, false},  {4, 2, 0.9, 0, false},  {5, 2, 0.9, 0, false}, {44, 2, 0.9, 0, false},
        {45, 2, 0.9, 0, false}, {46, 2, 0.9, 1, true},
    };
    for (const auto& k : cases) {
        calls.clear();
        write_u32(PLAYER + GOBJ_ACTION, k.action);
        around = {opponent(5, k.strength, 300.0)};
        bearing_answer = k.bearing;
        run();
        EXPECT_EQ(turn_boost.get(), k.boost) << k.action << " " << k.strength << " " << k.bearing;
        EXPECT_EQ(count_of("bearing " + std::to_string(1300.25) + " " + std::to_string(77.125)), k.asked ? 1u : 0u);
    }
    // A dead or far nearest opponent gives no boost.
    calls.clear();
    write_u32(PLAYER + GOBJ_ACTION, 0);
    // The bearing is still 0.9 from the last row, so only the health, and further down the
    // distance, can prevent the boost.
    around = {opponent(5, 2, 300.0)};
    write_f32(around[0] + GOBJ_HEALTH, 0.0f);
    run();
    EXPECT_EQ(turn_boost.get(), 0u);
    // Rebuilding the opponent restores its health, which leaves the distance, equal to the limit,
    // as the only obstacle.
    around = {opponent(5, 2, 300.0, "GRUNT", 1.0e6f)};
    run();
    EXPECT_EQ(turn_boost.get(), 0u);
}

TEST_F(PlayerFrame, LookModeTurnsTheMountAndSkipsTheModeRoutine) {
    write_u8(KEY_STATES + 0x2D, 0x01);
    write_u32(0x52C844, 0);
    write_i32(PLAYER + GOBJ_MOUNT_YAW, 4000);
    write_i32(PLAYER + GOBJ_MOUNT_PITCH, -7);
    write_u32(CONTROL_LEFT, 1), write_u32(CONTROL_RIGHT, 1), write_u32(CONTROL_UP, 1);
    for (uint32_t mode : {1u, 2u, 3u}) {
        calls.clear();
        write_u32(PLAYER + GOBJ_MOTION_MODE, mode);
        run();
        EXPECT_EQ(mode_call(), "");
        // Look mode drops the mode routine but not the common step, which still closes the frame.
        EXPECT_EQ(calls.back(), "step 4FBA78");
    }
    EXPECT_EQ(read_u32(0x52C844), 1u);
    EXPECT_EQ(read_i32(PLAYER + GOBJ_MOUNT_YAW), 4000);    // -200 then +200
    // Up stays held for three frames, one per motion mode, and each adds 200: -7 + 600 = 593.
    EXPECT_EQ(read_i32(PLAYER + GOBJ_MOUNT_PITCH), 593);  // not reduced mod 4096
    write_u32(CONTROL_RIGHT, 0);
    run();
    EXPECT_EQ(read_i32(PLAYER + GOBJ_MOUNT_YAW), 3800);
}

TEST_F(PlayerFrame, ModeRoutineByMotionMode) {
    const struct {
        uint32_t mode;
        bool called;
    } cases[] = {{1, true}, {2, true}, {3, true}, {0, false}, {4, false}};
    for (const auto& k : cases) {
        calls.clear();
        write_u32(PLAYER + GOBJ_MOTION_MODE, k.mode);
        ahead = {opponent(5, 1, 10.0, "ZOGRA", 1.0f)};
        proximity_hold_time.set(0.0f);
        run();
        // Modes 2 and 3 take no named-opponent flag: ebx is whatever is left.
        const std::string m = mode_call();
        // The first 14 characters end just after the in-range flag and its space, so ebx is left
        // out of the comparison for modes other than 1. An empty string passes through substr
        // unchanged.
        EXPECT_EQ(k.mode == 1 ? m : m.substr(0, 14), k.called ? (k.mode == 1 ? "mode 4FBA78 1 1" : "mode 4FBA78 1 ") : "")
            << k.mode;
        EXPECT_EQ(calls.back(), "step 4FBA78");
        EXPECT_TRUE(near());
        EXPECT_EQ(stance(), k.mode == 1);  // only motion mode 1 forces the stance
    }
}

}  // namespace
