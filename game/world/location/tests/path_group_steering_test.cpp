// The path group's steering, its draws around the player and the frame step.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/tests/app_fixture.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/world/groups/groups.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

uint32_t member(uint32_t i) { return PATH_GROUP_MEMBERS + PATH_MEMBER_SIZE * i; }
constexpr uint32_t PLAYER = TEST_SCRATCH + 0x30000;  // three f64

// Planted constants, none exact in f32 where it matters.
constexpr double RADIUS = 5.0, NEAR_FACTOR = 0.3, UP_ABOVE = 0.1, DOWN_BELOW = -0.1;
// The four rates differ, so a turn that used the wrong one would give another angle.
constexpr float UP_RATE = 1.1f, DOWN_RATE = 0.7f, PITCH_UP_RATE = 0.9f, PITCH_DOWN_RATE = 1.3f;
// FACTOR_1 is 2 pi / 4096: angles count 4096 units to a circle, which makes the offset 1024 a
// quarter turn. FACTOR_2 is just off 1, so that leaving it out changes the product.
constexpr double YAW_OFFSET = 1024.0, FACTOR_1 = 0.0015339807878856412, FACTOR_2 = 1.0000001, BLEND = 0.1;

std::vector<uint32_t> script;
// Counts each call, also those past the end of the script, which answer 0.
size_t drawn = 0;
void scripted_rand() {
    guest().eax = drawn < script.size() ? script[drawn] : 0;
    ++drawn;
    stand_in_return();
}

// Holds both the answers and the log. Assigning {} also sets both angles to 0, which lies between
// the turn limits and so turns nothing.
struct Seen {
    double bearing = 0.0, pitch_to = 0.0;  // what the angle routines answer
    std::vector<std::array<double, 2>> bearing_args, pitch_args;
    std::vector<std::array<int32_t, 3>> positions;
    std::vector<uint32_t> orientations;  // the heading handed to euler_to_matrix
    std::vector<uint32_t> picks, leader_picks, steered, measured;
} seen;

// On entry the return address is at esp, two doubles follow at 4 and 12 and a result pointer at
// 20. The answer goes out through that pointer, and the 20 argument bytes are popped here.
void fake_bearing() {
    const uint32_t sp = guest().esp;
    seen.bearing_args.push_back({read_f64(sp + 4), read_f64(sp + 12)});
    write_f64(read_u32(sp + 20), seen.bearing);
    stand_in_return(20);
}
void fake_pitch_to() {
    const uint32_t sp = guest().esp;
    seen.pitch_args.push_back({read_f64(sp + 4), read_f64(sp + 12)});
    write_f64(read_u32(sp + 20), seen.pitch_to);
    stand_in_return(20);
}
// Computes the real sine, so the member moves as in the host's model; the result goes back on the
// FPU stack and the 8 argument bytes are popped.
void fake_sin() {
    fpu_load(std::sin(read_f64(guest().esp + 4)));
    stand_in_return(8);
}
void fake_cos() {
    fpu_load(std::cos(read_f64(guest().esp + 4)));
    stand_in_return(8);
}
// edx points at three whole numbers, not floats: the node takes the position already converted.
void fake_position() {
    const uint32_t v = guest().edx;
    seen.positions.push_back({read_i32(v), read_i32(v + 4), read_i32(v + 8)});
    stand_in_return();
}
void fake_euler() {
    seen.orientations.push_back(guest().edx);
    stand_in_return();
}
void fake_orient() { stand_in_return(); }
// Only logs the member. No new target is written, so the record shows what the steering itself
// did.
void fake_pick() {
    seen.picks.push_back(guest().eax);
    stand_in_return();
}
void fake_leader_pick() {
    seen.leader_picks.push_back(guest().eax);
    stand_in_return();
}
void fake_steer() {
    seen.steered.push_back(guest().eax);
    stand_in_return();
}
// The frame step receives the player's position in eax and has to hand it on in edx.
void fake_measure() {
    seen.measured.push_back(guest().eax);
    EXPECT_EQ(guest().edx, PLAYER);
    stand_in_return();
}

class PathSteering : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        seen = {};
        script.clear();
        drawn = 0;
        write_f64(PATH_ARRIVAL_RADIUS, RADIUS);
        write_f64(PATH_NEAR_DELTA_FACTOR, NEAR_FACTOR);
        write_f64(PATH_TURN_UP_ABOVE, UP_ABOVE);
        write_f32(PATH_TURN_UP_RATE, UP_RATE);
        write_f64(PATH_TURN_DOWN_BELOW, DOWN_BELOW);
        write_f32(PATH_TURN_DOWN_RATE, DOWN_RATE);
        write_f64(PATH_PITCH_UP_ABOVE, UP_ABOVE);
        write_f32(PATH_PITCH_UP_RATE, PITCH_UP_RATE);
        write_f64(PATH_PITCH_DOWN_BELOW, DOWN_BELOW);
        write_f32(PATH_PITCH_DOWN_RATE, PITCH_DOWN_RATE);
        write_f64(PATH_YAW_OFFSET, YAW_OFFSET);
        write_f64(PATH_ANGLE_FACTOR_1, FACTOR_1);
        write_f64(PATH_ANGLE_FACTOR_2, FACTOR_2);
        write_f64(PATH_VELOCITY_BLEND, BLEND);
        frame_delta.set(1.3);
    }
    // Member 0 at (10.3, 2.1, -4.7) with its target (tx, ty, tz).
    void place(float tx, float ty, float tz, float speed = 2.3f) {
        const uint32_t m = member(0);
        // Written as one run of ten floats from MEMBER_TARGET on: target, position, velocity,
        // speed. The fields must stay next to each other in this order.
        const float v[] = {tx, ty, tz, 10.3f, 2.1f, -4.7f, 0.7f, -0.2f, 0.4f, speed};
        for (uint32_t k = 0; k < 10; ++k) write_f32(m + MEMBER_TARGET + 4 * k, v[k]);
        write_u32(m + MEMBER_NODE, 0x321);
        // No leader, so an arrival goes to the box draw unless a test sets one.
        write_u32(m + MEMBER_LEADER, 0);
        write_u32(m + MEMBER_HEADING, 1000);
        write_u32(m + MEMBER_PITCH, 0);
        write_u32(m + MEMBER_FLAGS, MEMBER_IN_USE);
    }
    void steer() {
        const StandIn b(object_bearing_to_point, fake_bearing), p(object_pitch_to_point, fake_pitch_to),
            s(crt_sin, fake_sin), c(crt_cos, fake_cos), n(node_set_position, fake_position),
            e(euler_to_matrix, fake_euler), o(node_set_orientation, fake_orient),
            t(pick_path_group_target, fake_pick), l(pick_leader_target, fake_leader_pick);
        const GuestCall in{.eax = member(0), .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(0x4189C7, in);
        expect_registers_kept(in, out, CHANGES_EAX);
        EXPECT_EQ(out.esp, out.call_esp);
    }
    static int32_t field(uint32_t offset) { return read_i32(member(0) + offset); }
    static float f32(uint32_t offset) { return read_f32(member(0) + offset); }
};

// The pitch is read as signed and loses a quarter of itself by an arithmetic shift. 4000 is -96,
// less -24 gives -72, stored as 4024. The shift rounds down, so 4095 (-1) reaches 0 at once while
// 1, 2 and 3 stay put.
TEST_F(PathSteering, PitchLevelsByAQuarterOnArrivalToo) {
    struct Case {
        uint32_t before, after;
    };
    for (const Case c : {Case{100, 75}, Case{4000, 4024}, Case{2048, 2560}, Case{2047, 1536}, Case{4095, 0},
                         Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4094, 4095}}) {
        place(10.3f, 500.0f, -4.7f);  // only y differs: distance 0
        write_u32(member(0) + MEMBER_PITCH, c.before);
        // With a leader set, the arrival must ask for the leader draw and not the box draw. The
        // member does not move in that step.
        write_u32(member(0) + MEMBER_LEADER, member(3));
        seen = {};
        steer();
        EXPECT_EQ(field(MEMBER_PITCH), static_cast<int32_t>(c.after)) << c.before;
        EXPECT_EQ(seen.leader_picks, std::vector<uint32_t>{member(0)});
        EXPECT_TRUE(seen.picks.empty());
        EXPECT_TRUE(seen.positions.empty());
        EXPECT_EQ(f32(MEMBER_POSITION), 10.3f);
        EXPECT_EQ(f32(MEMBER_VELOCITY), 0.7f);
    }
}

TEST_F(PathSteering, ArrivalNeedsLessThanTheRadiusAndNaNArrives) {
    place(10.3f + 3.0f, 0.0f, -4.7f + 4.0f);  // 3, 4: exactly 5
    // Overwrites the sums from place with plain literals, so the distance worked out below starts
    // from the same floats the routine reads.
    write_f32(member(0) + MEMBER_TARGET, 13.3f);
    write_f32(member(0) + MEMBER_TARGET + 8, -0.7f);
    const double dx = static_cast<double>(13.3f) - static_cast<double>(10.3f);
    const double dz = static_cast<double>(-0.7f) - static_cast<double>(-4.7f);
    // Makes the radius equal to the distance to the last bit; equal is not arrived, so the member
    // steers on.
    write_f64(PATH_ARRIVAL_RADIUS, std::sqrt(dz * dz + dx * dx));
    steer();
    EXPECT_TRUE(seen.picks.empty());
    EXPECT_EQ(seen.positions.size(), 1u);

    seen = {};
    // A NaN distance is not at or beyond the radius, and the routine takes that as arrived.
    place(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
    steer();
    EXPECT_EQ(seen.picks, std::vector<uint32_t>{member(0)});  // no leader: the box draw
    EXPECT_TRUE(seen.positions.empty());
}

// The host's model of one steering step, in the routine's order.
struct Model {
    int32_t heading, pitch;
    float vel[3], pos[3];
};
// Works through one step that does not arrive: level the pitch, turn, build the wanted velocity,
// blend, move. Heading and pitch come back unmasked and may be below 0; the caller masks them to
// 12 bits.
Model model_step(float speed, double k_delta, bool near, double b, double q, int32_t heading, int32_t pitch_in,
                 const float vel_in[3], const float pos_in[3]) {
    Model m{heading, 0, {vel_in[0], vel_in[1], vel_in[2]}, {pos_in[0], pos_in[1], pos_in[2]}};
    // Brings 2048..4095 down to -2048..-1, so that levelling works towards 0 from both sides.
    int32_t p = pitch_in >= 2048 ? pitch_in - 4096 : pitch_in;
    p -= p >> 2;
    m.pitch = p & 0xFFF;
    // The frame's factor is narrowed to float before use; near the player it is 1.3 x 0.3 = 0.39.
    const float k = static_cast<float>(near ? k_delta * NEAR_FACTOR : k_delta);
    // Rounds to float and widens again, where the routine's value passes through a 32-bit float.
    // Dropping one of these would change last bits and break the exact comparisons.
    auto nf = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    // For bearing 0.5 and speed 2.3 the turn is 2.3 x 1.1 x 1.3 = 3.289, so heading 1000 becomes
    // 1003.
    if (b > UP_ABOVE)
        m.heading = static_cast<int32_t>(std::trunc(nf(((speed * static_cast<double>(UP_RATE)) * k) + nf(m.heading))));
    // Written as a negated >= so that NaN turns down as well; a plain < would leave the heading
    // alone.
    if (!(b >= DOWN_BELOW))
        m.heading =
            static_cast<int32_t>(std::trunc(nf(nf(m.heading) - ((speed * static_cast<double>(DOWN_RATE)) * k))));
    // The limits look at the levelled signed pitch before this turn: at 512 or more, an eighth of
    // a circle, it is not raised further. Pitch 100 levels to 75, and 2.3 x 0.9 x 1.3 = 2.691
    // makes it 77.
    if (q > UP_ABOVE && p < 512)
        m.pitch = static_cast<int32_t>(
            std::trunc(nf(((speed * static_cast<double>(PITCH_UP_RATE)) * k) + nf(m.pitch))));
    if (!(q >= DOWN_BELOW) && p > -512)
        m.pitch = static_cast<int32_t>(
            std::trunc(nf(nf(m.pitch) - ((speed * static_cast<double>(PITCH_DOWN_RATE)) * k))));
    const double a = ((YAW_OFFSET - m.heading) * FACTOR_1) * FACTOR_2;
    const double e = (m.pitch * FACTOR_1) * FACTOR_2;
    // The step length is cut to a whole number: 2.3 x 1.3 = 2.99 gives 2, and 0.3 x 1.3 = 0.39
    // gives 0, so a slow member gets no push at all.
    const double s = std::trunc(static_cast<double>(speed) * k);
    const double want[3] = {(std::cos(e) * std::cos(a)) * s, std::sin(e) * s, (std::cos(e) * std::sin(a)) * s};
    // Moves each velocity a tenth of the way to the wanted one, e.g. from 0.7 towards 0 gives
    // 0.63. The position then adds the new velocity, so this loop must run first.
    for (const int axis : {0, 2, 1}) m.vel[axis] = static_cast<float>(((want[axis] - m.vel[axis]) * BLEND) + m.vel[axis]);
    for (const int axis : {0, 2, 1}) m.pos[axis] = static_cast<float>(static_cast<double>(m.vel[axis]) + m.pos[axis]);
    return m;
}

TEST_F(PathSteering, SteersTurnsBlendsAndMovesInOrder) {
    const float vel[3] = {0.7f, -0.2f, 0.4f}, pos[3] = {10.3f, 2.1f, -4.7f};
    struct Case {
        double b, q;
        bool near;
        float speed;
    };
    // The cases are a turn up, a turn down near the player, no turn with a step cut to 0, and NaN,
    // which turns down.
    for (const Case c : {Case{0.5, 0.5, false, 2.3f}, Case{-0.5, -0.5, true, 2.3f}, Case{0.0, 0.0, false, 0.3f},
                         Case{std::nan(""), std::nan(""), false, 2.3f}}) {
        // The target lies far outside the radius of 5, so no case ends as an arrival.
        place(300.0f, 40.0f, 200.0f, c.speed);
        if (c.near) write_u32(member(0) + MEMBER_FLAGS, MEMBER_IN_USE | MEMBER_NEAR_PLAYER);
        write_u32(member(0) + MEMBER_PITCH, 100);
        seen = {};
        // The answers are set after seen is cleared, since clearing would put them back to 0.
        seen.bearing = c.b;
        seen.pitch_to = c.q;
        steer();
        const Model m = model_step(c.speed, 1.3, c.near, c.b, c.q, 1000, 100, vel, pos);
        // The record keeps 12 bits, so the model's heading is masked before the comparison.
        EXPECT_EQ(field(MEMBER_HEADING), m.heading & 0xFFF) << c.b;
        EXPECT_EQ(field(MEMBER_PITCH), m.pitch & 0xFFF) << c.b;
        for (uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(f32(MEMBER_VELOCITY + 4 * axis), m.vel[axis]) << c.b << " " << axis;
            EXPECT_EQ(f32(MEMBER_POSITION + 4 * axis), m.pos[axis]) << c.b << " " << axis;
        }
        ASSERT_EQ(seen.positions.size(), 1u);
        // The node gets the new position cut towards zero, not the one the step began with.
        EXPECT_EQ(seen.positions[0][0], static_cast<int32_t>(m.pos[0]));
        EXPECT_EQ(seen.positions[0][2], static_cast<int32_t>(m.pos[2]));
        EXPECT_EQ(seen.orientations, std::vector<uint32_t>{static_cast<uint32_t>(m.heading & 0xFFF)});
        // The angle routines get the target's x and z, then x and y.
        EXPECT_EQ(seen.bearing_args[0][0], 300.0);
        EXPECT_EQ(seen.bearing_args[0][1], 200.0);
        EXPECT_EQ(seen.pitch_args[0][1], 40.0);
    }
}

TEST_F(PathSteering, HeadingBelowZeroTruncatesTowardZeroBeforeTheMask) {
    // A turn down by 3.7 from 2: -1.7 -> -1 -> 4095.
    place(300.0f, 40.0f, 200.0f, 1.0f);
    write_f32(PATH_TURN_DOWN_RATE, 3.7f);
    frame_delta.set(1.0);
    write_u32(member(0) + MEMBER_HEADING, 2);
    seen.bearing = -1.0;
    steer();
    EXPECT_EQ(field(MEMBER_HEADING), 4095);
    // Speed x k below 1: no step; the velocity decays, the turn applies.
    place(300.0f, 40.0f, 200.0f, 0.5f);
    // place has put the heading back to 1000, so the start value 2 is written again.
    write_u32(member(0) + MEMBER_HEADING, 2);
    seen.bearing = -1.0;
    steer();
    EXPECT_EQ(f32(MEMBER_VELOCITY), static_cast<float>(((0.0 - 0.7f) * BLEND) + 0.7f));
    // 2 - 0.5 x 3.7 = 0.15, cut to 0.
    EXPECT_EQ(field(MEMBER_HEADING), static_cast<int32_t>(std::trunc(static_cast<float>(2.0 - (0.5 * 3.7f)))));
}

// --- around the player ----------------------------------------------------------------

class PathPlayer : public PathSteering {
  protected:
    void SetUp() override {
        PathSteering::SetUp();
        // Each offset is about minus half its draw's range (512, 128, 512), so draws fall on both
        // sides of the player.
        const float draw[3] = {-256.3f, -64.1f, -256.7f};
        // A second shift is added by the sign of the offset draw. All six values differ, so a
        // swapped axis or sign shows.
        const double above[3] = {12.5, 3.3, -14.1}, not_above[3] = {-12.7, -3.9, 14.3};
        for (uint32_t axis = 0; axis < 3; ++axis) {
            write_f32(PATH_PLAYER_DRAW_OFFSET[axis], draw[axis]);
            write_f64(PATH_PLAYER_ABOVE[axis], above[axis]);
            write_f64(PATH_PLAYER_NOT_ABOVE[axis], not_above[axis]);
        }
    }
    // The member at the player plus (dx, 0, 0).
    void measure(float dx, uint32_t flags = MEMBER_IN_USE | MEMBER_NEAR_PLAYER) {
        // The player is held in doubles and the member in floats; these values are exact in both,
        // so the squared distance is exact too.
        write_f64(PLAYER, 1000.0);
        write_f64(PLAYER + 8, 50.0);
        write_f64(PLAYER + 16, -300.0);
        write_f32(member(0) + MEMBER_POSITION, 1000.0f + dx);
        write_f32(member(0) + MEMBER_POSITION + 4, 50.0f);
        write_f32(member(0) + MEMBER_POSITION + 8, -300.0f);
        // 7 marks an untouched target: it stays when the member is too far away for a draw.
        for (uint32_t axis = 0; axis < 3; ++axis) write_f32(member(0) + MEMBER_TARGET + 4 * axis, 7.0f);
        write_u32(member(0) + MEMBER_FLAGS, flags);
        const StandIn r(crt_rand, scripted_rand);
        const GuestCall in{.eax = member(0), .edx = PLAYER, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(0x418F17, in);
        expect_registers_kept(in, out, CHANGES_EAX | CHANGES_EDX);
    }
};

// The squared distance is compared: 600 gives 360000 and 500 gives 250000, and both count as
// outside. The near flag is passed in set in the first two calls and clear in the last, so the
// test sees it both removed and given.
TEST_F(PathPlayer, TheTwoRadiiAreStrict) {
    measure(600.0f);  // exactly 360000.0
    EXPECT_EQ(drawn, 0u);
    EXPECT_EQ(field(MEMBER_FLAGS), static_cast<int32_t>(MEMBER_IN_USE));
    EXPECT_EQ(f32(MEMBER_TARGET), 7.0f);
    measure(500.0f);  // exactly 250000.0: drawn, not near
    EXPECT_EQ(drawn, 3u);
    EXPECT_EQ(field(MEMBER_FLAGS), static_cast<int32_t>(MEMBER_IN_USE));
    drawn = 0;
    measure(0.0f, MEMBER_IN_USE);
    EXPECT_EQ(drawn, 3u);
    EXPECT_EQ(field(MEMBER_FLAGS), static_cast<int32_t>(MEMBER_IN_USE | MEMBER_NEAR_PLAYER));
}

TEST_F(PathPlayer, DrawsAroundThePlayerBySign) {
    // 32767: 512, 128, 512; the offsets 255.7, 63.9, 255.3 are above zero.
    script = {32767, 32767, 32767};
    measure(1.0f);
    auto nf = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    EXPECT_EQ(f32(MEMBER_TARGET), static_cast<float>((1000.0 + 12.5) + nf(512.0 + -256.3f)));
    EXPECT_EQ(f32(MEMBER_TARGET + 4), static_cast<float>((50.0 + 3.3) + nf(128.0 + -64.1f)));
    EXPECT_EQ(f32(MEMBER_TARGET + 8), static_cast<float>((-300.0 + -14.1) + nf(512.0 + -256.7f)));
    // An offset of exactly 0.0 takes the constant for zero or less.
    write_f32(PATH_PLAYER_DRAW_OFFSET[0], 0.0f);
    script = {63, 0, 100};  // x: 63 << 9 / 32767 = 0
    // The counter is also the index into the script, so it goes back to 0 with each new script.
    drawn = 0;
    measure(1.0f);
    EXPECT_EQ(f32(MEMBER_TARGET), static_cast<float>(1000.0 + -12.7));
    // A draw of 0 leaves the offset -64.1, below zero, so y takes -3.9.
    EXPECT_EQ(f32(MEMBER_TARGET + 4), static_cast<float>((50.0 + -3.9) + -64.1f));
    // 100 x 512 / 32767 is 1 in whole numbers, so the z offset is 1 - 256.7 = -255.7 and takes
    // 14.3.
    const uint32_t qz = (100u << 9) / 32767u;
    EXPECT_EQ(f32(MEMBER_TARGET + 8), static_cast<float>((-300.0 + 14.3) + nf(qz + -256.7f)));
}

// Members with flags 2 have a bit set but not the in-use bit, so they must be passed over.
// Steering and measuring are logged apart, so only the member order within each is checked.
TEST_F(PathPlayer, TheFrameStepTakesMembersInUseInOrder) {
    for (uint32_t i = 0; i < 16; ++i) write_u32(member(i) + MEMBER_FLAGS, (i % 3 == 0) ? 1 : 2);
    const StandIn s(update_path_group, fake_steer), m(update_path_group_random, fake_measure);
    const GuestCall in{.eax = PLAYER, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall out = call_lifted(0x419141, in);
    expect_registers_kept(in, out, CHANGES_EAX);
    const std::vector<uint32_t> want = {member(0), member(3), member(6), member(9), member(12), member(15)};
    EXPECT_EQ(seen.steered, want);
    EXPECT_EQ(seen.measured, want);
}

}  // namespace
