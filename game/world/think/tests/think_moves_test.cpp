// The animated moves' arithmetic: move B on its own, the velocity blends
// of moves A, B and C, and move C's motion and frame-step scales. The pose,
// the node's position, the push and the motion step are stood in; the
// world motion is worked out here from the displacement and the angles.
#include <gtest/gtest.h>

#include <cmath>

#include "game/app/app_globals.h"
#include "game/engine3d/engine3d.h"
#include "game/engine3d/poses/tests/animation_fixture.h"
#include "game/world/world.h"

namespace {

// The object lives in guest memory and is reached by address, so every field below is OBJECT plus
// an offset. The two clips are 0x10000 apart, so a recorded frame such as CLIP + 2 tells both the
// clip and the index within it.
constexpr uint32_t OBJECT = TEST_SCRATCH + 0x2000;
constexpr uint32_t MOVE_A = 0x405F1F, MOVE_B = 0x4062AD, MOVE_C = 0x4068BE;
constexpr uint32_t CLIP = 0x20000, NEXT_CLIP = 0x30000;
constexpr double TURN = 6.283185307179586;

SeenCall posed;
// Keeps the registers of the latest pose call. The word at esp + 4 is the one stack argument, just
// above the return address, and the callee has to pop it, hence the 4 passed to stand_in_return.
void fake_pose() {
    const GuestContext& g = guest();
    posed = {g.eax, g.edx, g.ebx, g.ecx, 0, {read_u32(g.esp + 4), 0, 0}};
    stand_in_return(4);
}
int32_t node_position[3];
// Answers with three 32-bit integers at the address in edx. The moves take their displacement from
// the difference between this position and the pose stored before.
void fake_node_position() {
    for (uint32_t i = 0; i < 3; ++i) write_i32(guest().edx + 4 * i, node_position[i]);
    guest().eax = 0;
    stand_in_return();
}
void fake_none() { stand_in_return(); }

struct Motion {
    double x, y, z;
};
// The displacement d turned by heading and pitch, f64 throughout. Move B
// carries dz into X and Z by sin(pitch); move C turns (dx, dz) by the
// heading and shortens it by cos(pitch).
Motion world_motion(bool move_b, const int32_t d[3], int32_t yaw, int32_t pitch, double offset, double s1, double s2) {
    const double theta = ((offset - yaw) * s1) * s2, phi = (pitch * s1) * s2;
    const double dx = d[0], dy = d[1], dz = d[2];
    const double side = move_b ? std::sin(phi) : std::cos(phi);
    Motion m;
    m.x = ((std::cos(phi) * std::cos(theta)) * dx) - ((side * std::sin(theta)) * dz);
    m.z = ((std::cos(phi) * std::sin(theta)) * dx) + ((side * std::cos(theta)) * dz);
    m.y = (std::sin(phi) * dx) + (std::cos(phi) * dy);
    return m;
}
// Widens without rounding, so a constant such as 0.3f enters the f64 arithmetic with the value its
// f32 field really holds, which is not the double 0.3.
double f(float v) { return static_cast<double>(v); }

class MovesTest : public AnimationTest {
  protected:
    // The pages have to be committed before the writes that follow, since the constants of the
    // moves lie in the page at 0x4C3000. Each test then overrides only what it is about.
    void SetUp() override {
        AnimationTest::SetUp();
        commit(0x4A0000, 0x5000);
        commit(0x4C3000, 0x1000);
        commit(0x4C5000, 0x1000);
        commit(0x4F7000, 0x5000);
        commit(0x5E5000, 0x1000);
        frame_delta.set(0.1);
        posed = {};
        put(OBJ_MOTION_MODE, 2);
        put(OBJ_MODEL_SET, 0);
        put(OBJ_MODEL_NODE, 0x10000);  // names no node: the orientation calls write nothing
        put(OBJ_CURRENT_CLIP, CLIP);
        put(OBJ_CURRENT_FRAME_COUNT, 50);
        write_f32(OBJECT + OBJ_FRAME_RATE, 1.0f);
        write_f32(OBJECT + OBJ_MOTION_SCALE, 1.0f);
        // 4096 steps a turn, heading from 1024.
        for (uint32_t base : {0x4C33E8u, 0x4C3428u}) {
            write_f64(base, 1024.0);
            write_f64(base + 8, TURN);
            write_f64(base + 16, 1.0 / 4096.0);
        }
        write_f64(0x4C3420, 256.0);
    }
    int32_t field(uint32_t off) { return read_i32(OBJECT + off); }
    void put(uint32_t off, int32_t v) { write_i32(OBJECT + off, v); }
    // Ors into the byte, so flags set earlier in a test stay; a test that needs bits gone writes
    // the whole byte instead.
    void bits(uint32_t off, uint8_t b) { write_u8(OBJECT + off, read_u8(OBJECT + off) | b); }
    void velocity(float x, float y, float z) {
        write_f32(OBJECT + OBJ_VELOCITY_X, x);
        write_f32(OBJECT + OBJ_VELOCITY_Y, y);
        write_f32(OBJECT + OBJ_VELOCITY_Z, z);
    }
    // Narrows the f64 result once, at the end, and compares bit patterns. A result that is off by
    // one rounding, or a -0 in place of +0, fails; the streamed f64 shows the expected value.
    void expect_velocity(const Motion& m) {
        EXPECT_EQ(f32_bits(read_f32(OBJECT + OBJ_VELOCITY_X)), f32_bits(static_cast<float>(m.x))) << m.x;
        EXPECT_EQ(f32_bits(read_f32(OBJECT + OBJ_VELOCITY_Y)), f32_bits(static_cast<float>(m.y))) << m.y;
        EXPECT_EQ(f32_bits(read_f32(OBJECT + OBJ_VELOCITY_Z)), f32_bits(static_cast<float>(m.z))) << m.z;
    }
    // The previous pose at (10, 20, 30), the node now at that plus d.
    void displace(const int32_t d[3]) {
        for (uint32_t i = 0; i < 3; ++i) {
            write_i32(OBJECT + OBJ_POSE_OFFSET + 4 * i, 10 + 10 * static_cast<int32_t>(i));
            node_position[i] = 10 + 10 * static_cast<int32_t>(i) + d[i];
        }
    }
    // As fixture members these are in place for the whole test, before SetUp as well as during the
    // body. Push and motion step do nothing, so the velocity read afterwards is the one the move
    // itself computed.
    const StandIn pose_{animate_model_a, fake_pose};
    const StandIn position_{node_get_position, fake_node_position};
    const StandIn push_{object_apply_push, fake_none};
    const StandIn step_{object_motion_step, fake_none};
};

TEST_F(MovesTest, MoveBPosesBlendsCommitsAndFreezes) {
    // The weights differ so that a mix-up shows: 0.5 goes with the old velocity, 0.75 with the new
    // motion, and 1.0 is what the inertia is subtracted from.
    write_f32(0x4C3400, 0.5f);
    write_f32(0x4C3404, 1.0f);
    write_f64(0x4C3408, 0.75);
    // This flag on the entry of action 7 is what leads to the pause and the zero frame rate
    // checked at the end; the next test uses action 6 without it and keeps running.
    write_u8(model_entry(0, 7) + ENTRY_FLAGS, ADVANCE_WHILE_REQUESTED);
    put(OBJ_CURRENT_ACTION, 7);
    put(OBJ_NEXT_CLIP, NEXT_CLIP);
    put(OBJ_NEXT_FRAME_COUNT, 20);
    write_f32(OBJECT + OBJ_NEXT_START_POSITION, 1.0f);
    // Position 2.9 is cut to index 2 for both clips, and its fraction does not reach the pose
    // weight. The modifier has only 0.05 left of a 0.1 frame, yet its factor 59 applies to the
    // whole step.
    write_f32(OBJECT + OBJ_FRAME_POSITION, 2.9f);
    write_f32(OBJECT + OBJ_MODIFIER_TIME, 0.05f);
    write_f32(OBJECT + OBJ_MODIFIER_FACTOR, 59.0f);
    put(OBJECT_YAW, 700);
    put(OBJ_PITCH, 300);
    write_f32(OBJECT + OBJ_INERTIA, 0.25f);
    write_f32(OBJECT + OBJ_MOTION_SCALE, 2.0f);
    velocity(1.0f, -2.0f, 3.0f);
    bits(OBJ_FLAGS_A8, CLIP_SWITCH_PENDING);
    bits(OBJ_FLAGS_AA, PAIR_SWITCH | DOUBLE_MOTION | BLEND_VELOCITY);
    // DOUBLE_MOTION acts on the displacement before it is turned, so the expected motion starts
    // from the doubled vector.
    const int32_t d[3] = {3, -5, 7}, doubled[3] = {6, -10, 14};
    displace(d);

    call_lifted(MOVE_B, {.eax = OBJECT});
    // Both frames at the current clip's index, weight 128.
    EXPECT_EQ(posed.eax, 0x10000u);
    EXPECT_EQ(posed.edx, CLIP + 2);
    EXPECT_EQ(posed.ebx, NEXT_CLIP + 2);
    EXPECT_EQ(posed.ecx, 128u);
    EXPECT_EQ(posed.stack[0], 0u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_MODIFIER_TIME), 0u);  // 0.05 - 0.1 floors at +0
    EXPECT_EQ(read_i32(OBJECT + OBJ_PREV_POSE_OFFSET + 8), 30);

    Motion m = world_motion(true, doubled, 700, 300, 1024.0, TURN, 1.0 / 4096.0);
    const double inertia = 0.25;
    // With inertia 0.25 the old velocity (1, -2, 3) contributes 0.125, -0.25 and 0.375, and the
    // new motion counts 0.75 x 0.75 = 0.5625. The motion scale comes after the blend, and for X
    // and Z alone.
    m.x = (1.0 * inertia) * 0.5 + ((1.0 - inertia) * m.x) * 0.75;
    m.y = ((1.0 - inertia) * m.y) * 0.75 + (-2.0 * inertia) * 0.5;
    m.z = ((1.0 - inertia) * m.z) * 0.75 + (3.0 * inertia) * 0.5;
    m.x = 2.0 * m.x;
    m.z = 2.0 * m.z;
    expect_velocity(m);

    // Committed: the next clip from its start, advanced by f32(59 x 0.1).
    EXPECT_EQ(field(OBJ_CURRENT_CLIP), static_cast<int32_t>(NEXT_CLIP));
    EXPECT_EQ(field(OBJ_CURRENT_FRAME_COUNT), 20);
    // The start position 1.0 of the next clip replaces the old 2.9, and the step of 5.9 is added
    // to it, giving about 6.9. The step is rounded to f32 before the addition, so the expectation
    // rounds there too.
    EXPECT_EQ(read_f32(OBJECT + OBJ_FRAME_POSITION), static_cast<float>(1.0 * f(static_cast<float>(59.0 * 0.1)) + 1.0));
    EXPECT_FALSE(read_u8(OBJECT + OBJ_FLAGS_A8) & CLIP_SWITCH_PENDING);
    EXPECT_TRUE(read_u8(OBJECT + OBJ_FLAGS_A8) & CLIP_RESTART);
    EXPECT_FALSE(read_u8(OBJECT + OBJ_FLAGS_AA) & PAIR_SWITCH);
    EXPECT_TRUE(read_u8(OBJECT + OBJ_FLAGS_A9) & ANIMATION_PAUSED);
    EXPECT_EQ(read_u32(OBJECT + OBJ_FRAME_RATE), 0u);
}

// BLEND_VELOCITY is clear here, so the starting velocity of 9 must vanish without trace. At theta
// and pitch 0 the displacement (4, 6, 8) turns into (4, 6, 0), and the motion scale 0 then removes
// the 4.
TEST_F(MovesTest, MoveBWithoutBlendAtPitchZero) {
    put(OBJ_CURRENT_ACTION, 6);
    put(OBJ_NEXT_CLIP, NEXT_CLIP);
    put(OBJ_NEXT_FRAME_COUNT, 20);
    write_f32(OBJECT + OBJ_FRAME_POSITION, 4.0f);
    put(OBJECT_YAW, 1024);  // theta 0
    write_f32(OBJECT + OBJ_MOTION_SCALE, 0.0f);
    velocity(9.0f, 9.0f, 9.0f);
    const int32_t d[3] = {4, 6, 8};
    displace(d);
    call_lifted(MOVE_B, {.eax = OBJECT});
    // dz has no effect at pitch 0, and motion_scale 0 keeps Y alone.
    EXPECT_EQ(read_u32(OBJECT + OBJ_VELOCITY_X), 0u);
    EXPECT_EQ(read_f32(OBJECT + OBJ_VELOCITY_Y), 6.0f);
    EXPECT_EQ(read_u32(OBJECT + OBJ_VELOCITY_Z), 0u);
    EXPECT_FALSE(read_u8(OBJECT + OBJ_FLAGS_A9) & ANIMATION_PAUSED);
    EXPECT_EQ(read_f32(OBJECT + OBJ_FRAME_RATE), 1.0f);
}

// The weights for actions 9 to 11 and for action 12 sit in separate constants with different
// values, so taking the wrong group changes the result.
TEST_F(MovesTest, MoveCBlendsVelocityByAction) {
    write_f32(0x4C3460, 0.5f), write_f32(0x4C3464, 0.75f), write_f64(0x4C3468, 1.5), write_f64(0x4C3470, 0.25);
    write_f32(0x4C3478, 2.0f);
    write_f32(0x4C347C, 0.625f), write_f32(0x4C3480, 1.0f), write_f64(0x4C3488, 0.375);
    const int32_t d[3] = {40, -12, 25};
    const double inertia = f(0.3f), vx = 1.5, vy = -2.5, vz = 3.25;
    for (int32_t action : {9, 10, 11, 12}) {
        put(OBJ_CURRENT_ACTION, action);
        // The move overwrites the position, velocity and stored pose, so each pass plants them
        // anew.
        write_f32(OBJECT + OBJ_FRAME_POSITION, 2.0f);
        put(OBJECT_YAW, 300);
        put(OBJ_PITCH, 4000);
        write_f32(OBJECT + OBJ_INERTIA, 0.3f);
        velocity(1.5f, -2.5f, 3.25f);
        write_u8(OBJECT + OBJ_FLAGS_AA, BLEND_VELOCITY);
        displace(d);
        call_lifted(MOVE_C, {.eax = OBJECT});
        Motion m = world_motion(false, d, 300, 4000, 1024.0, TURN, 1.0 / 4096.0);
        if (action != 12) {  // fixed weights for X and Z
            // X and Z ignore the inertia: the old velocity counts 0.5 x 0.75 and the motion 1.5 x
            // 0.25, both 0.375. Y does use it, but subtracts it from 2.0 and not from 1.0.
            m.x = ((vx * 0.5) * 0.75) + ((m.x * 1.5) * 0.25);
            m.y = (((2.0 - inertia) * m.y) * 0.25) + ((vy * inertia) * 0.75);
            m.z = ((vz * 0.5) * 0.75) + ((m.z * 1.5) * 0.25);
        } else {
            m.x = ((vx * inertia) * 0.625) + (((1.0 - inertia) * m.x) * 0.375);
            m.y = (((1.0 - inertia) * m.y) * 0.375) + ((vy * inertia) * 0.625);
            m.z = (((1.0 - inertia) * m.z) * 0.375) + ((vz * inertia) * 0.625);
        }
        SCOPED_TRACE(action);
        expect_velocity(m);
    }
}

// With VERTICAL_HOLD, Y is damped by a constant of its own in place of the inertia: -2.3 x 0.7 x
// 0.9 = -1.449. Without it the three axes share inertia x 0.3, so Y becomes -2.3 x 0.35 x 0.3 =
// -0.2415.
TEST_F(MovesTest, MoveADampsVelocity) {
    write_f32(0x4C33D8, 0.9f), write_f32(0x4C33DC, 0.7f), write_f32(0x4C33E0, 0.3f);
    put(OBJ_NEXT_CLIP, NEXT_CLIP);
    put(OBJ_BLEND_WEIGHT, 10);
    write_f32(OBJECT + OBJ_INERTIA, 0.35f);
    bits(OBJ_FLAGS_A8, CLIP_SWITCH_PENDING);
    bits(OBJ_FLAGS_AA, BLEND_VELOCITY);
    const double inertia = f(0.35f), k1 = f(0.9f), k2 = f(0.7f), k3 = f(0.3f);
    const double v[3] = {f(1.1f), f(-2.3f), f(3.7f)};
    for (const bool standing : {true, false}) {
        write_u8(OBJECT + OBJ_FLAGS_278, standing ? VERTICAL_HOLD : 0);
        // The first pass leaves a damped velocity behind, so it is planted again; otherwise the
        // second would damp it twice.
        velocity(1.1f, -2.3f, 3.7f);
        call_lifted(MOVE_A, {.eax = OBJECT});
        const Motion m = standing ? Motion{(v[0] * inertia) * k1, (v[1] * k2) * k1, (v[2] * inertia) * k1}
                                  : Motion{(v[0] * inertia) * k3, (v[1] * inertia) * k3, (v[2] * inertia) * k3};
        SCOPED_TRACE(standing);
        expect_velocity(m);
    }
}

TEST_F(MovesTest, MoveCMotionScales) {
    write_f64(0x4C3440, 1.5), write_f64(0x4C3448, 0.5), write_f64(0x4C3450, 3.0), write_f64(0x4C3458, -2.0);
    write_f32(OBJECT + OBJ_MOTION_SCALE, 0.25f);
    const int32_t d[3] = {13, 7, -9};
    struct Case {
        int32_t action;
        uint8_t af;
    };
    // The action bounds are tried on both sides, then the flags alone and combined. In the last
    // case the factors multiply up: X and Z get 0.25 x 1.5 x 0.5 x 3 = 0.5625, and Y gets 1.5 x -2
    // = -3.
    const Case cases[] = {
        {1, 0}, {2, 0}, {8, 0}, {9, 0}, {-1, 0},  // motion_scale only for actions 2..8
        {1, SCALE_MOTION}, {1, SCALE_HORIZONTAL}, {1, SCALE_MOTION | SCALE_HORIZONTAL},
        {5, SCALE_MOTION | HOLD_HORIZONTAL}, {1, SCALE_MOTION_SPLIT},
        {5, SCALE_MOTION | SCALE_HORIZONTAL | SCALE_MOTION_SPLIT},
    };
    for (const Case& c : cases) {
        put(OBJ_CURRENT_ACTION, c.action);
        write_u8(OBJECT + OBJ_FLAGS_AF, c.af);
        write_f32(OBJECT + OBJ_FRAME_POSITION, 2.0f);
        put(OBJECT_YAW, 1500);
        put(OBJ_PITCH, 200);
        displace(d);
        call_lifted(MOVE_C, {.eax = OBJECT});
        Motion m = world_motion(false, d, 1500, 200, 1024.0, TURN, 1.0 / 4096.0);
        // The factors are applied one after the other in f64, and Y takes part only in
        // SCALE_MOTION and SCALE_MOTION_SPLIT.
        if (c.action >= 2 && c.action <= 8) m.x = 0.25 * m.x, m.z = 0.25 * m.z;
        if (c.af & SCALE_MOTION) m.x *= 1.5, m.z *= 1.5, m.y *= 1.5;
        if (c.af & SCALE_HORIZONTAL) m.x *= 0.5, m.z *= 0.5;
        if (c.af & HOLD_HORIZONTAL) m.x = m.z = 0.0;
        if (c.af & SCALE_MOTION_SPLIT) m.x *= 3.0, m.z *= 3.0, m.y *= -2.0;
        SCOPED_TRACE(testing::Message() << c.action << " " << int{c.af});
        expect_velocity(m);
    }
}

TEST_F(MovesTest, MoveCTimeScaleOutsideActionsZeroToEight) {
    write_f32(OBJECT + OBJ_TIME_SCALE, 2.0f);
    // The frame delta is f64 but the step is f32, so 0.1 is rounded here first; the scaled step is
    // rounded once more.
    const float step = static_cast<float>(0.1);
    struct Case {
        int32_t action;
        uint8_t ad;
        bool scaled;
    };
    // From position 2.0 an unscaled step ends near 2.1 and a scaled one near 2.2. NO_THINK makes
    // action 5 scale although it lies inside the range.
    const Case cases[] = {{0, 0, false}, {5, 0, false}, {8, 0, false}, {9, 0, true},
                          {-1, 0, true}, {5, NO_THINK, true}};
    for (const Case& c : cases) {
        put(OBJ_CURRENT_ACTION, c.action);
        write_u8(OBJECT + OBJ_FLAGS_AD, c.ad);
        write_f32(OBJECT + OBJ_FRAME_POSITION, 2.0f);
        call_lifted(MOVE_C, {.eax = OBJECT});
        const double t = c.scaled ? f(static_cast<float>(f(step) * 2.0)) : f(step);
        EXPECT_EQ(read_f32(OBJECT + OBJ_FRAME_POSITION), static_cast<float>(1.0 * t + 2.0)) << c.action;
    }
    // Move B scales in every action.
    put(OBJ_CURRENT_ACTION, 5);
    write_u8(OBJECT + OBJ_FLAGS_AD, 0);
    put(OBJ_NEXT_CLIP, NEXT_CLIP);
    put(OBJ_NEXT_FRAME_COUNT, 20);
    write_f32(OBJECT + OBJ_NEXT_START_POSITION, 2.0f);
    // The same action 5 without NO_THINK that move C left unscaled. The step is added to the start
    // position of the next clip, so the result is again near 2.2.
    call_lifted(MOVE_B, {.eax = OBJECT});
    EXPECT_EQ(read_f32(OBJECT + OBJ_FRAME_POSITION), static_cast<float>(1.0 * f(static_cast<float>(f(step) * 2.0)) + 2.0));
}

}  // namespace
