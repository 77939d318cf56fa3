// Object think: rates and levelling, the ground pitch, the action-effect
// blocks, the tail's choice of move, steering and the animated moves, with
// planted constants and stand-ins for the callees a case does not exercise.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/engine3d/engine3d.h"
#include "game/engine3d/poses/tests/animation_fixture.h"
#include "game/sound/sound.h"
#include "game/loading/items/items.h"
#include "game/world/world.h"

namespace {

// The objects are apart in scratch memory, so writing the fields of one leaves the others alone.
// The routines under test are called by guest address.
constexpr uint32_t OBJECT = TEST_SCRATCH + 0x2000;
constexpr uint32_t OTHER = TEST_SCRATCH + 0x3000, OTHER_2 = TEST_SCRATCH + 0x3400;
constexpr uint32_t THINK = 0x407B51, ALIGN = 0x4079F3, STEER = 0x4071BB, MOVE_A = 0x405F1F, MOVE_C = 0x4068BE;
constexpr uint32_t CLIP = 0x20000;

// What the stand-ins saw, in order.
struct Seen {
    char what;
    uint32_t a, b, c, d;
};
std::vector<Seen> seen;
void record(char what, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    seen.push_back({what, a, b, c, d});
}
// Reduces the log to its letters, so one comparison checks which callees ran, how often and in
// what order.
std::vector<char> kinds() {
    std::vector<char> k;
    for (const Seen& s : seen) k.push_back(s.what);
    return k;
}

// play_sound: the descriptor read from the caller's frame.
void fake_sound() {
    // The fields are copied during the call because the descriptor is gone once the caller's frame
    // is released. In the log, b is the bank entry and d the object.
    const uint32_t d = guest().eax;
    record('S', read_u8(d), read_u32(d + 4), read_u8(d + 8), read_u32(d + 12));
    stand_in_return();
}
// Clears the armed field of the object in eax, and the trigger blocks depend on that: with it at 0
// the next think must not fire again.
void fake_effect() {
    record('E');
    write_u32(guest().eax + OBJ_CLIP_EVENTS_ARMED, 0);
    stand_in_return();
}
void fake_drop() {
    const GuestContext& g = guest();
    record('D', g.eax, g.edx, g.ebx, g.ecx);
    stand_in_return();
}
// Records the request as it stands during the call, so a test can tell that it is cleared only
// after the menu has run.
void fake_menu() {
    record('M', menu_open_pending.get());
    stand_in_return();
}
void fake_none() { stand_in_return(); }
void fake_move_a() { record('A'), stand_in_return(); }
void fake_move_b() { record('B'), stand_in_return(); }
void fake_move_c() { record('C'), stand_in_return(); }
void fake_steer() { record('T'), stand_in_return(); }
// Takes the restart bit away and leaves the other bits of the byte as they were.
void fake_pose_frame() {
    record('P');
    write_u8(guest().eax + OBJ_FLAGS_A8, read_u8(guest().eax + OBJ_FLAGS_A8) & ~CLIP_RESTART);
    stand_in_return();
}
// The pose routines: registers and the mode word; ret 4.
void fake_animate_a() {
    const GuestContext& g = guest();
    record('a', g.edx, g.ebx, g.ecx, read_u32(g.esp + 4));
    stand_in_return(4);
}
// The 3D object's position after the pose.
int32_t pose_position[3];
void fake_node_position() {
    for (uint32_t i = 0; i < 3; ++i) write_i32(guest().edx + 4 * i, pose_position[i]);
    guest().eax = 0;
    stand_in_return();
}
double bearing_answer, pitch_answer;
// The fifth stack argument, at esp + 20 behind the return address, points to the f64 that receives
// the answer. The callee pops all five words, hence the 20.
void fake_bearing() {
    write_f64(read_u32(guest().esp + 20), bearing_answer);
    stand_in_return(20);
}
void fake_pitch() {
    write_f64(read_u32(guest().esp + 20), pitch_answer);
    stand_in_return(20);
}

class ThinkTest : public AnimationTest {
  protected:
    void SetUp() override {
        AnimationTest::SetUp();
        commit(0x4A0000, 0x5000);
        commit(0x4C3000, 0x1000);
        commit(0x4C5000, 0x1000);  // the push constants
        commit(0x4F7000, 0x5000);
        commit(0x5E5000, 0x1000);
        seen.clear();
        frame_delta.set(0.1);
        // Without a model set, think handles the rates and levelling and returns 0 before its
        // tail. Tests of the tail therefore call with_model_set first.
        write_u32(OBJECT + OBJ_MOTION_MODE, 2);
        write_u32(OBJECT + OBJ_MODEL_SET, NO_ACTION);
        write_u32(OBJECT + OBJ_MODEL_NODE, 0x10000);
    }
    uint32_t think() { return call_lifted(THINK, {.eax = OBJECT}).eax; }
    int32_t field(uint32_t off) { return read_i32(OBJECT + off); }
    void put(uint32_t off, int32_t v) { write_i32(OBJECT + off, v); }
    void bits(uint32_t off, uint8_t b) { write_u8(OBJECT + off, read_u8(OBJECT + off) | b); }
    // An object with a model set whose animation update and moves are stood in.
    void with_model_set(int32_t action, int32_t frames, float pos) {
        put(OBJ_MODEL_SET, 0);
        put(OBJ_CURRENT_ACTION, action);
        put(OBJ_CURRENT_FRAME_COUNT, frames);
        write_f32(OBJECT + OBJ_FRAME_POSITION, pos);
        put(OBJ_CLIP_EVENTS_ARMED, 8);
    }
};

// The callees of object_think's tail, stood in.
struct TailStandIns {
    StandIn update{object_update_animation, fake_none}, a{object_animated_move_a, fake_move_a},
        b{object_animated_move_b, fake_move_b}, c{object_animated_move_c, fake_move_c},
        steer{object_steer, fake_steer}, pose{object_pose_frame, fake_pose_frame}, sound{play_sound, fake_sound},
        effect{spawn_effect, fake_effect}, drop{drop_item_at_object, fake_drop}, menu{run_menu, fake_menu};
};

TEST_F(ThinkTest, RatesIntegrateDecayAndLevel) {
    // The yaw wraps at 4096: 4095 + 2 = 4097 becomes 1. The rate is added at its old value 2 and
    // decays to 1 afterwards.
    put(OBJECT_YAW, 4095);
    put(OBJ_YAW_RATE, 2);
    EXPECT_EQ(think(), 0u);  // no model set
    EXPECT_EQ(field(OBJECT_YAW), 1);
    EXPECT_EQ(field(OBJ_YAW_RATE), 1);
    // Motion mode 2 levels roll alone: 4093 (-3) -> 4094 -> 4095 -> 0.
    put(OBJ_ROLL, 4093);
    for (int32_t want : {4094, 4095, 0}) {
        think();
        EXPECT_EQ(field(OBJ_ROLL), want);
    }
    // Motion mode 1, action 4: a sixteenth; both rates end at 0.
    put(OBJ_MOTION_MODE, 1);
    put(OBJ_CURRENT_ACTION, 4);
    // One sixteenth of 64 is 4, which leaves 60.
    put(OBJ_ROLL, 64);
    put(OBJ_PITCH_RATE, 3);
    think();
    EXPECT_EQ(field(OBJ_ROLL), 60);
    EXPECT_EQ(field(OBJ_PITCH_RATE), 0);
    // Pitch 64 on flat ground: the ground pitch gives 32, the levelling 24.
    put(OBJ_CURRENT_ACTION, 0);
    put(OBJ_ROLL, 0);
    // Both steps run in the same think: the ground pitch closes half of 64, and the levelling then
    // takes a quarter of the remaining 32.
    put(OBJ_PITCH, 64);
    think();
    EXPECT_EQ(field(OBJ_PITCH), 24);
}

// A rate is zeroed only when it is below frame delta times the floor. At 30 the limit equals the
// rate and it survives untouched; at 31 the limit is 3.1 and the rate of 3 falls to 0.
TEST_F(ThinkTest, RateCutOffIsStrict) {
    write_f64(0x4C3550, 30.0);  // roll floor: 0.1 x 30 = 3 keeps a rate of 3
    put(OBJ_ROLL_RATE, 3);
    think();
    EXPECT_EQ(field(OBJ_ROLL_RATE), 3);
    write_f64(0x4C3550, 31.0);
    think();
    EXPECT_EQ(field(OBJ_ROLL_RATE), 0);
}

TEST_F(ThinkTest, GroundPitchCases) {
    struct Case {
        uint8_t ad, a8;
        int32_t slope, pitch, want;
    };
    // Angles are stored modulo 4096, so -50 reads as 4046 and -75 as 4021. In the last two cases
    // the halving rounds down: a difference of +1 gives a step of 0 and stays, while -1 gives -1
    // and closes.
    const Case cases[] = {
        {0, 0, 100, 0, 4046},         // C: toward -100 by half
        {0, 0, 100, 4046, 4021},      // C again: -50 -> -75
        {0, MODIFIER_EXEMPT, 100, 0, 3},  // B: toward 100 >> 4 = 6
        {BANKS_WHEN_TURNING, 0, -100, 0, 12},  // A: up by an eighth
        {BANKS_WHEN_TURNING, 0, 100, 0, 4046},  // A: down by half
        {0, 0, 0, 4095, 4095},        // +1 is never closed
        {0, 0, 0, 1, 0},
    };
    put(OBJ_MOTION_MODE, 1);
    for (const Case& c : cases) {
        write_u8(OBJECT + OBJ_FLAGS_AD, c.ad);
        write_u8(OBJECT + OBJ_FLAGS_A8, c.a8);
        put(OBJ_GROUND_SLOPE, c.slope);
        put(OBJ_PITCH, c.pitch);
        // The routine hands the object back in eax, so the return value is checked along with the
        // pitch.
        EXPECT_EQ(call_lifted(ALIGN, {.eax = OBJECT}).eax, OBJECT);
        EXPECT_EQ(field(OBJ_PITCH), c.want) << c.slope << " " << c.pitch;
    }
    put(OBJ_MOTION_MODE, 3);
    call_lifted(ALIGN, {.eax = OBJECT});
    EXPECT_EQ(field(OBJ_PITCH), 0);
}

TEST_F(ThinkTest, TriggerFramesFireOncePastK) {
    const TailStandIns s;
    // The trigger frame comes from an integer division, 9 / 2 = 4, and the position has to be past
    // it: exactly 4.0 does nothing, 4.5 fires. The move runs in either case.
    with_model_set(17, 9, 4.0f);  // k = 9 / 2 = 4
    EXPECT_EQ(think(), 1u);
    EXPECT_EQ(kinds(), std::vector<char>{'C'});
    seen.clear();
    write_f32(OBJECT + OBJ_FRAME_POSITION, 4.5f);
    think();
    ASSERT_EQ(kinds(), (std::vector<char>{'S', 'E', 'C'}));
    EXPECT_EQ(seen[0].a, 1u);
    EXPECT_EQ(seen[0].b, 22u);
    EXPECT_EQ(seen[0].c, 0x01u);
    EXPECT_EQ(seen[0].d, OBJECT);
    seen.clear();
    think();  // the effect took the arming
    EXPECT_EQ(kinds(), std::vector<char>{'C'});

    // Action 19 with fraction 0.5 of 7 frames: k = 3.
    with_model_set(19, 7, 3.0f);
    write_f32(OBJECT + OBJ_ATTACK_FRACTION, 0.5f);
    seen.clear();
    think();
    EXPECT_EQ(kinds(), std::vector<char>{'C'});
    write_f32(OBJECT + OBJ_FRAME_POSITION, 3.5f);
    seen.clear();
    think();
    EXPECT_EQ(kinds(), (std::vector<char>{'S', 'E', 'C'}));

    // A NaN position fires at once; a pending change closes the gate.
    with_model_set(23, 100, std::numeric_limits<float>::quiet_NaN());
    seen.clear();
    think();
    EXPECT_EQ(kinds(), (std::vector<char>{'S', 'E', 'C'}));
    EXPECT_EQ(seen[0].c, 0x21u);
}

TEST_F(ThinkTest, DropAndMenuBlocks) {
    const TailStandIns s;
    // Position 6.5 is just past the trigger frame. The order matters: sound, then effect, then the
    // drop, and the move last.
    with_model_set(33, 9, 6.5f);  // k = 18 / 3 = 6
    think();
    ASSERT_EQ(kinds(), (std::vector<char>{'S', 'E', 'D', 'C'}));
    EXPECT_EQ(seen[0].b, 19u);
    EXPECT_EQ(seen[0].c, 0x00u);
    EXPECT_EQ(seen[2].a, 2u);
    EXPECT_EQ(seen[2].b, OBJECT);
    EXPECT_EQ(seen[2].c, 0u);
    EXPECT_EQ(seen[2].d, 50u);

    // The trigger fraction of action 24 is read from this constant: 0.5 x 10 = 5, so position 5.5
    // is past it and only the missing request holds the menu back.
    write_f64(0x4C3590, 0.5);
    with_model_set(24, 10, 5.5f);
    seen.clear();
    think();  // no request: nothing
    EXPECT_EQ(kinds(), std::vector<char>{'C'});
    menu_open_pending.set(1);
    seen.clear();
    think();
    ASSERT_EQ(kinds(), (std::vector<char>{'M', 'C'}));
    // The request is still 1 while the menu runs and 0 after think returns; as the fake does not
    // touch it, think clears it. The armed field stays 8, since this block does not spawn the
    // effect that would clear it.
    EXPECT_EQ(seen[0].a, 1u);
    EXPECT_EQ(menu_open_pending.get(), 0u);
    EXPECT_EQ(field(OBJ_CLIP_EVENTS_ARMED), 8);
}

TEST_F(ThinkTest, TailPicksOneMove) {
    const TailStandIns s;
    // Nothing is armed, so no trigger block adds to the log. The nonzero mount node is what brings
    // in the steering, which runs after the move.
    with_model_set(8, 10, 1.0f);
    put(OBJ_CLIP_EVENTS_ARMED, 0);
    put(OBJ_MOUNT_NODE_A, 0x10001);
    bits(OBJ_FLAGS_A8, CLIP_SWITCH_PENDING | CLIP_RESTART);
    // A pending switch picks move B when PAIR_SWITCH is set and move A when it is not. With
    // nothing pending the choice falls to move C.
    bits(OBJ_FLAGS_AA, PAIR_SWITCH);
    think();
    EXPECT_EQ(kinds(), (std::vector<char>{'B', 'T'}));  // no sound on this path
    write_u8(OBJECT + OBJ_FLAGS_AA, 0);
    seen.clear();
    think();
    EXPECT_EQ(kinds(), (std::vector<char>{'A', 'T'}));
    write_u8(OBJECT + OBJ_FLAGS_A8, 0);
    // Two thinks in a row show that the sound of action 8 is played on each pass and not just
    // once.
    for (int i = 0; i < 2; ++i) {
        seen.clear();
        think();
        ASSERT_EQ(kinds(), (std::vector<char>{'S', 'C', 'T'}));
        EXPECT_EQ(seen[0].b, 23u);
        EXPECT_EQ(seen[0].c, 0x11u);
    }
    // Action 5 at its start: the pose, then bank entries 15 and 0.
    put(OBJ_CURRENT_ACTION, 5);
    // Without a mount node the steering drops out of the log. The pose is made first, then both
    // sounds are played, and move C follows.
    put(OBJ_MOUNT_NODE_A, 0);
    bits(OBJ_FLAGS_A8, CLIP_RESTART);
    seen.clear();
    think();
    ASSERT_EQ(kinds(), (std::vector<char>{'P', 'S', 'S', 'C'}));
    EXPECT_EQ(seen[1].b, 15u);
    EXPECT_EQ(seen[2].b, 0u);
}

class SteerTest : public ThinkTest {
  protected:
    void SetUp() override {
        ThinkTest::SetUp();
        write_f64(0x4C34A0, 10.0);   // switch margin
        // The window is so wide that ordinary bearings fall inside it, and a test leaves it by
        // answering with more than 1e9.
        write_f64(0x4C34B0, 1e9);    // bearing window
        write_f64(0x4C34B8, -1e9);
        write_f64(0x4C34C0, 1000.0);  // aim distance
        for (uint32_t k = 0x4C3508; k < 0x4C3528; k += 8) write_f64(k, 1.0);  // f1..f4 of other actions
        // The next four constants limit and scale the pitch: an answer beyond 0.5 or -0.5 is
        // replaced by a fixed angle, which is then multiplied by 1000.
        write_f64(0x4C3528, 0.5);
        write_f64(0x4C3530, -0.5);
        write_f64(0x4C3538, 1000.0);
        write_f64(0x4C3540, 1.0);
        put(OBJ_MOUNT_NODE_A, 0x7FFF0000);  // names no node
        // One candidate, whose distance is the f64 at the start of its record. The tests vary the
        // list count and the distance of the other object against these 30.0.
        put(OBJ_OTHER_SIDE_COUNT, 1);
        put(OBJ_OTHER_SIDE_LIST, static_cast<int32_t>(OTHER));
        write_f64(OTHER, 30.0);
    }
    void steer() { call_lifted(STEER, {.eax = OBJECT}); }
    // Bearing and pitch come from the two answer variables, so each test has to set both before it
    // steers.
    const StandIn bearing_{object_bearing_to_point, fake_bearing};
    const StandIn pitch_{object_pitch_to_point, fake_pitch};
};

TEST_F(SteerTest, AimsRelaxesAndClamps) {
    bearing_answer = 2100.0;
    pitch_answer = 2.0;  // above 0.5: 0.785398163397425 x 1000 -> 785
    // The bearing 2100 is taken as 2100 - 4096 = -1996 and the yaw moves halfway there in a
    // straight line: (2000 - 1996) / 2 = 2. It does not go the short way round through 2048. The
    // pitch gets half of 785, cut to 392.
    put(OBJ_MOUNT_A_YAW, 2000);
    steer();
    EXPECT_EQ(field(OBJ_STEER_TARGET), static_cast<int32_t>(OTHER));
    EXPECT_TRUE(read_u8(OBJECT + OBJ_FLAGS_AA) & TARGET_SWITCHED);
    EXPECT_EQ(field(OBJ_MOUNT_A_YAW), 2);  // toward -1996 by half
    EXPECT_EQ(field(OBJ_MOUNT_A_PITCH), 392);
    EXPECT_EQ(field(OBJ_MOUNT_YAW), 0);  // no node B
    // Out of the window: relaxing.
    bearing_answer = 2e9;
    put(OBJ_MOUNT_A_YAW, 4000);
    put(OBJ_MOUNT_A_PITCH, 100);
    steer();
    EXPECT_EQ(field(OBJ_MOUNT_A_YAW), 4024);
    EXPECT_EQ(field(OBJ_MOUNT_A_PITCH), 50);
    // No candidate: the target goes, the angles wait.
    put(OBJ_OTHER_SIDE_COUNT, 0);
    steer();
    EXPECT_EQ(field(OBJ_STEER_TARGET), 0);
    EXPECT_EQ(field(OBJ_MOUNT_A_YAW), 4024);
}

TEST_F(SteerTest, SwitchMargin) {
    bearing_answer = 0.0;
    pitch_answer = 0.0;
    put(OBJ_STEER_TARGET, static_cast<int32_t>(OTHER_2));
    // The current target is given up once it is at least 10.0 further away than the candidate: 39
    // - 30 = 9 keeps it, 40 - 30 = 10 does not.
    write_f64(OTHER_2, 39.0);  // 9 further than the candidate: kept
    steer();
    EXPECT_EQ(field(OBJ_STEER_TARGET), static_cast<int32_t>(OTHER_2));
    EXPECT_FALSE(read_u8(OBJECT + OBJ_FLAGS_AA) & TARGET_SWITCHED);
    write_f64(OTHER_2, 40.0);  // exactly the margin: switches
    steer();
    EXPECT_EQ(field(OBJ_STEER_TARGET), static_cast<int32_t>(OTHER));
}

TEST_F(ThinkTest, MoveAModifierAndClipTime) {
    const StandIn pose(animate_model_a, fake_animate_a);
    write_f32(0x4C33E4, 1.0f);  // clip-time units per step
    put(OBJ_MODEL_SET, 0);
    put(OBJ_CURRENT_CLIP, CLIP);
    put(OBJ_NEXT_CLIP, CLIP + 0x100);
    write_f32(OBJECT + OBJ_FRAME_POSITION, 2.9f);
    write_f32(OBJECT + OBJ_MODIFIER_TIME, 0.05f);
    write_f32(OBJECT + OBJ_MODIFIER_FACTOR, 59.0f);  // step f32(5.9)
    // The weight grows by the whole part of the step: 250 + 5 = 255. The pose is made before that,
    // so it still sees 250.
    put(OBJ_BLEND_WEIGHT, 250);
    bits(OBJ_FLAGS_A8, CLIP_SWITCH_PENDING);
    EXPECT_EQ(call_lifted(MOVE_A, {.eax = OBJECT}).eax, OBJECT);
    EXPECT_EQ(read_u32(OBJECT + OBJ_MODIFIER_TIME), 0u);
    EXPECT_EQ(field(OBJ_BLEND_WEIGHT), 255);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].a, CLIP + 2);
    EXPECT_EQ(seen[0].b, CLIP + 0x101);
    EXPECT_EQ(seen[0].c, 250u);
    // The modifier ran out in the first call, so the frame delta itself now supplies the step of
    // 5.9. The weight goes from 255 to 260 without being clamped, and the next clip becomes the
    // current one.
    frame_delta.set(static_cast<double>(5.9f));
    call_lifted(MOVE_A, {.eax = OBJECT});
    EXPECT_EQ(field(OBJ_BLEND_WEIGHT), 260);
    EXPECT_EQ(field(OBJ_CURRENT_CLIP), static_cast<int32_t>(CLIP + 0x100));
    EXPECT_FALSE(read_u8(OBJECT + OBJ_FLAGS_A8) & CLIP_SWITCH_PENDING);
}

TEST_F(ThinkTest, MoveCPosesAndDoublesMotion) {
    const StandIn pose(animate_model_a, fake_animate_a);
    const StandIn position(node_get_position, fake_node_position);
    // Position 3.5 lies between frames 3 and 4, and its fraction times 256 gives the weight 128.
    // With the angle scales at 0 both angles are 0, so the displacement reaches the velocity
    // unturned and only doubled.
    write_f64(0x4C3420, 256.0);  // blend factor scale; heading and angle scales stay 0
    put(OBJ_MODEL_SET, 0);
    put(OBJ_CURRENT_CLIP, CLIP);
    put(OBJ_CURRENT_FRAME_COUNT, 10);
    put(OBJ_CURRENT_ACTION, 12);
    write_f32(OBJECT + OBJ_FRAME_POSITION, 3.5f);
    pose_position[0] = 3, pose_position[1] = -5, pose_position[2] = 0;
    bits(OBJ_FLAGS_AA, DOUBLE_MOTION);
    call_lifted(MOVE_C, {.eax = OBJECT});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].a, CLIP + 3);
    EXPECT_EQ(seen[0].b, CLIP + 4);
    EXPECT_EQ(seen[0].c, 128u);
    EXPECT_EQ(seen[0].d, 0u);
    EXPECT_EQ(read_f32(OBJECT + OBJ_VELOCITY_X), 6.0f);
    EXPECT_EQ(read_f32(OBJECT + OBJ_VELOCITY_Y), -10.0f);
    EXPECT_EQ(read_f32(OBJECT + OBJ_VELOCITY_Z), 0.0f);

    // The displacement is again (3, -5, 0), but X comes out as 24 = 3 x 2 x 4: the editor flag
    // multiplies the motion by four on top of the doubling. Both factors apply to Y as well.
    editor_active.set(1);
    pose_position[0] = 6, pose_position[1] = -10;  // the pose before was (3, -5, 0)
    // Position 10.0 is the frame count itself, so there is no later frame to blend towards: both
    // arguments name frame 10 and the weight is 0.
    write_f32(OBJECT + OBJ_FRAME_POSITION, 10.0f);
    seen.clear();
    call_lifted(MOVE_C, {.eax = OBJECT});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].a, CLIP + 10);
    EXPECT_EQ(seen[0].b, CLIP + 10);
    EXPECT_EQ(seen[0].c, 0u);
    EXPECT_EQ(read_f32(OBJECT + OBJ_VELOCITY_X), 24.0f);
    EXPECT_EQ(read_f32(OBJECT + OBJ_VELOCITY_Y), -40.0f);
    editor_active.set(0);
}

TEST_F(ThinkTest, FlagsOutsideTheTableReadAsZero) {
    const StandIn pose(animate_model_a, fake_animate_a);
    // The flag is planted exactly where an unchecked index of 64 would land, one entry after 63.
    // If it were read, it would show as a paused animation or a changed frame rate.
    write_u8(model_entry(0, 63) + ENTRY_FLAGS + MODEL_ENTRY_SIZE, ADVANCE_WHILE_REQUESTED);  // beyond the set's row
    put(OBJ_MODEL_SET, 0);
    put(OBJ_CURRENT_ACTION, 64);
    put(OBJ_CURRENT_FRAME_COUNT, 10);
    write_f32(OBJECT + OBJ_FRAME_RATE, 1.0f);
    call_lifted(MOVE_C, {.eax = OBJECT});
    EXPECT_FALSE(read_u8(OBJECT + OBJ_FLAGS_A9) & ANIMATION_PAUSED);
    EXPECT_EQ(read_f32(OBJECT + OBJ_FRAME_RATE), 1.0f);
}

}  // namespace

namespace {

void fake_think() {
    record('K', guest().eax);
    stand_in_return();
}
void fake_place() {
    record('L', guest().eax);
    stand_in_return();
}
// Only records; the callers add the return themselves, and each fake has to do so exactly once.
void fake_slot(char what) { record(what, guest().eax); }
void fake_motion() { fake_slot('m'), stand_in_return(); }
void fake_fade() { fake_slot('f'), stand_in_return(); }
void fake_update() { fake_slot('u'), stand_in_return(); }
void fake_hits() { fake_slot('h'), stand_in_return(); }
void fake_zones() { record('Z'), stand_in_return(); }

TEST_F(ThinkTest, PassOrderAndTests) {
    commit(0x4FB000, 0x7000);
    commit(0x62B000, 0x9000);
    // The routines called by the pass are replaced, so the log shows its own choices and order
    // without any of their effects.
    const StandIn a(object_think, fake_think), b(place_object_from_entry, fake_place), c(effect_motion, fake_motion),
        d(effect_fade, fake_fade), e(update_effect, fake_update), h(resolve_effect_hits, fake_hits),
        z(update_attached_zones, fake_zones);
    const uint32_t slot = EFFECT_SLOTS + GAME_OBJECT_SIZE;
    write_u8(slot + OBJ_FLAGS_A8, SET_IN_USE);
    write_u8(slot + OBJ_FLAGS_A9, EFFECT_FADING);
    write_u8(slot + OBJ_FLAGS_AA, EFFECT_ACTIVE);
    // Slot 0 is in use and active like slot 1, so OUT_OF_PLAY alone must keep its four effect
    // calls away.
    write_u8(EFFECT_SLOTS + OBJ_FLAGS_A8, SET_IN_USE);  // slot 0 out of play
    write_u8(EFFECT_SLOTS + OBJ_FLAGS_AA, EFFECT_ACTIVE);
    write_u8(EFFECT_SLOTS + OBJ_FLAGS_AB, OUT_OF_PLAY);
    zone_carrier_object.set(OBJECT);  // no model set: thought all the same
    const uint32_t o3 = GAME_OBJECTS + 3 * GAME_OBJECT_SIZE, o5 = GAME_OBJECTS + 5 * GAME_OBJECT_SIZE,
                   o6 = GAME_OBJECTS + 6 * GAME_OBJECT_SIZE;
    // Object 3 is thought, object 5 is out of play and is placed instead, and object 6 has
    // NO_THINK and gets neither call.
    write_u8(o3 + OBJ_FLAGS_A9, HAS_MODEL_SET);
    write_u8(o5 + OBJ_FLAGS_A9, HAS_MODEL_SET);
    write_u8(o5 + OBJ_FLAGS_AB, OUT_OF_PLAY);
    write_u8(o6 + OBJ_FLAGS_A9, HAS_MODEL_SET);
    write_u8(o6 + OBJ_FLAGS_AD, NO_THINK);
    EXPECT_EQ(call_lifted(0x407089, {}).eax, 1u);
    // The effect slots come first, then the zone carrier and its zones, and the object table last.
    // The carrier has no HAS_MODEL_SET here, so it is reached by its own step and not through the
    // table.
    ASSERT_EQ(kinds(), (std::vector<char>{'m', 'f', 'u', 'h', 'K', 'Z', 'K', 'L'}));
    EXPECT_EQ(seen[0].a, slot);
    EXPECT_EQ(seen[4].a, OBJECT);
    EXPECT_EQ(seen[6].a, o3);
    EXPECT_EQ(seen[7].a, o5);
}

// The table ends with object 31: it is thought (and placed when out of
// play), and the record-sized block right after the table, which looks like
// an object that qualifies for both, is neither.
TEST_F(ThinkTest, PassEndsWithObject31) {
    commit(0x4FB000, 0x7000);
    commit(0x62B000, 0x9000);
    const StandIn a(object_think, fake_think), b(place_object_from_entry, fake_place), z(update_attached_zones, fake_zones);
    // With no carrier the pass must skip both its think and the zone update, so neither shows up
    // in the log.
    zone_carrier_object.set(0);
    const uint32_t o31 = GAME_OBJECTS + 31 * GAME_OBJECT_SIZE, beyond = GAME_OBJECTS + 32 * GAME_OBJECT_SIZE;
    // Both blocks get identical flags, so nothing but the end of the table can tell them apart.
    for (const uint32_t o : {o31, beyond}) {
        write_u8(o + OBJ_FLAGS_A9, HAS_MODEL_SET);
        write_u8(o + OBJ_FLAGS_AB, 0);
        write_u8(o + OBJ_FLAGS_AD, 0);
    }
    call_lifted(0x407089, {});
    ASSERT_EQ(kinds(), (std::vector<char>{'K'}));
    EXPECT_EQ(seen[0].a, o31);

    seen.clear();
    // The second pass checks the same bound for placing, again with equal flags on both blocks.
    write_u8(o31 + OBJ_FLAGS_AB, OUT_OF_PLAY);
    write_u8(beyond + OBJ_FLAGS_AB, OUT_OF_PLAY);
    call_lifted(0x407089, {});
    ASSERT_EQ(kinds(), (std::vector<char>{'L'}));
    EXPECT_EQ(seen[0].a, o31);
}

}  // namespace
