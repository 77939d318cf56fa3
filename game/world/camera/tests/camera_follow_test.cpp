// The presets, the near adjustment, the follow update's choices, and the
// aim and roll of the camera node.
#include <gtest/gtest.h>

#include "game/world/camera/tests/camera_fixture.h"

namespace {

// Index i means the same value here, in override_fields and in word i of a preset row, so the
// three orders must change together.
const GuestGlobal<uint32_t> current_values[] = {aim_distance_low, aim_distance_high, eye_distance_low,
                                                eye_distance_high, eye_height_fast, eye_height_rest,
                                                preset_eye_smoothing};
const uint32_t override_fields[] = {PROJECT_AIM_DISTANCE_LOW, PROJECT_AIM_DISTANCE_HIGH, PROJECT_EYE_DISTANCE_LOW,
                                    PROJECT_EYE_DISTANCE_HIGH, PROJECT_EYE_HEIGHT_FAST, PROJECT_EYE_HEIGHT_REST,
                                    PROJECT_EYE_SMOOTHING};

// Distinct for each preset and field: preset 2, field 3 gives 303, so a read from the wrong row or
// word shows.
uint32_t preset_value(uint32_t preset, uint32_t field) { return (preset + 1) * 100 + field; }

class CameraFollow : public CameraTest {
  protected:
    void SetUp() override {
        CameraTest::SetUp();
        for (uint32_t p = 0; p < 6; ++p) {
            for (uint32_t i = 0; i < 7; ++i) write_u32(CAMERA_PRESETS + 32 * p + 4 * i, preset_value(p, i));
            // Preset 1 holds 1, preset 2 holds 2 and the others -1, to show that the fixed heading
            // turns on for exactly 1.
            write_u32(CAMERA_PRESETS + 32 * p + PRESET_FIXED_HEADING, p == 1 ? 1 : (p == 2 ? 2 : 0xFFFFFFFF));
        }
    }
};

TEST_F(CameraFollow, PresetsTakeTheLocationsNonZeroOverridesForPresetZeroOnly) {
    write_u32(PROJECT + override_fields[0], 0);           // keeps
    write_u32(PROJECT + override_fields[1], 0xFFFFFFF6);  // -10 replaces
    for (uint32_t i = 2; i < 7; ++i) write_u32(PROJECT + override_fields[i], 7000 + i);
    // Set beforehand so that loading preset 0 has something to clear.
    camera_fixed_heading.set(1);
    camera_preset_index.set(0);
    call_lifted(0x40B729, {});
    EXPECT_EQ(current_values[0].get(), preset_value(0, 0));
    EXPECT_EQ(current_values[1].get(), 0xFFFFFFF6u);
    for (uint32_t i = 2; i < 7; ++i) EXPECT_EQ(current_values[i].get(), 7000 + i) << i;
    EXPECT_EQ(camera_fixed_heading.get(), 0u);  // -1 is not 1
    // The project's overrides are still in memory here, and these presets must ignore them.
    for (const uint32_t p : {1u, 2u, 5u}) {
        camera_preset_index.set(p);
        call_lifted(0x40B729, {});
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(current_values[i].get(), preset_value(p, i)) << p << " " << i;
        EXPECT_EQ(camera_fixed_heading.get(), p == 1 ? 1u : 0u) << p;
    }
    camera_preset_index.set(6);  // outside the presets: the values stay
    call_lifted(0x40B729, {});
    // Preset 5 was the last one loaded, so its 600 remains.
    EXPECT_EQ(current_values[0].get(), preset_value(5, 0));
}

// The near adjustment with preset 0 giving aim_distance_low 300 and
// eye_distance_low 600, the object 300 away in the horizontal plane.
TEST_F(CameraFollow, ANearObjectShortensTheAimRangeTwiceAndSetsTheEyeHeight) {
    // Project overrides apply to preset 0. This test does not write them, and they have to be 0
    // for the row below to take effect.
    camera_preset_index.set(0);
    write_u32(CAMERA_PRESETS + 0, 300);
    write_u32(CAMERA_PRESETS + 4, 999);
    write_u32(CAMERA_PRESETS + 8, 600);
    write_u32(CAMERA_PRESETS + 16, 40);  // eye_height_fast
    put_f64(0x4C36B4, 0.25);             // band: 150 > 300 does not hold
    put_f64(0x4C36C4, 0.5);
    const uint32_t r = FOLLOW_RECORD;
    write_u32(r + CAM_OBJECT, OBJECT_A);
    // The eye's height of 77 takes no part: the distance is measured in x and z, and the height is
    // set afresh.
    put_vec(r + CAM_EYE, {1000, 77, 2000});
    put_f64(OBJECT_A + OBJ_POSITION_X, 1180.0);  // (180, 240): 300 away
    put_f64(OBJECT_A + OBJ_POSITION_Y, 500.5);
    put_f64(OBJECT_A + OBJ_POSITION_Z, 2240.0);
    write_u32(OBJECT_A + OBJ_MOTION_MODE, 1);
    write_u8(OBJECT_A + OBJ_FLAGS_AC, 0x20);
    const GuestCall c{.eax = r, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    expect_registers_kept(c, call_lifted(0x409BA0, c), CHANGES_EAX);
    EXPECT_EQ(follow_camera_near.get(), 1u);
    // The preset's 300 is halved to 150 for the low end, and half of that, 75, stands in the high
    // end in place of 999.
    EXPECT_EQ(aim_distance_low.get(), 150u);
    EXPECT_EQ(aim_distance_high.get(), 75u);
    // 40 + 500.5 - (600 - 300) * 0.5 = 390.5, truncated, then 80 lower.
    EXPECT_EQ(read_i32(r + CAM_EYE + 4), 390 - 80);
    // Exactly at eye_distance_low: not near, and the preset is back.
    put_f64(OBJECT_A + OBJ_POSITION_X, 1360.0);
    put_f64(OBJECT_A + OBJ_POSITION_Z, 2480.0);
    call_lifted(0x409BA0, {.eax = r});
    EXPECT_EQ(follow_camera_near.get(), 0u);
    EXPECT_EQ(aim_distance_low.get(), 300u);
    EXPECT_EQ(aim_distance_high.get(), 999u);
}

struct Placed {
    uint32_t va, snap, pitch;
};
std::vector<Placed> placed;

// Records the pitch as it stands during the placement call. The update tilts it for the call and
// puts it back afterwards, so reading it after the return would miss the tilt.
template <uint32_t VA>
void fake_place() {
    const uint32_t object = read_u32(guest().eax + CAM_OBJECT);
    placed.push_back({VA, guest().edx, read_u32(object + OBJ_PITCH)});
    stand_in_return();
}

TEST_F(CameraFollow, TheUpdateSetsMiddlesAndSpeedAndChoosesThePlacement) {
    placed.clear();
    const StandIn a(place_camera_mode_a, fake_place<0x409DE2>);
    const StandIn b(place_camera_mode_b, fake_place<0x40A4A5>);
    const uint32_t r = FOLLOW_RECORD;
    write_u32(r + CAM_OBJECT, OBJECT_A);
    eye_distance_low.set(static_cast<uint32_t>(-5));
    eye_distance_high.set(2);
    aim_distance_low.set(5);
    aim_distance_high.set(2);
    struct Speed {
        int32_t x, y, z;
        uint32_t speed;
    };
    // The speed is the length of the displacement cut to a whole number: (3, 4, 0) gives 5, and
    // (1, 1, 1) gives 1 from about 1.73.
    for (const Speed s : {Speed{3, 4, 0, 5}, Speed{1, 1, 1, 1}, Speed{0, 0, 0, 0}}) {
        put_vec(OBJECT_A + OBJ_STEP_DISPLACEMENT, {s.x, s.y, s.z});
        write_u32(OBJECT_A + OBJ_MOTION_MODE, 0);
        call_lifted(0x40A866, {.eax = r, .edx = 0});
        EXPECT_EQ(read_u32(r + CAM_OBJECT_SPEED), s.speed);
        // -5 + 2 is -3, and its half is cut toward zero to -1, where an arithmetic shift would
        // give -2. The aim's 7 / 2 gives 3.
        EXPECT_EQ(read_i32(r + CAM_EYE_DISTANCE), -1);
        EXPECT_EQ(read_u32(r + CAM_AIM_DISTANCE), 3u);
    }
    EXPECT_TRUE(placed.empty());
    // Case B2 tilts the pitch for the call and owes the next case A a snap.
    write_u32(OBJECT_A + OBJ_MOTION_MODE, 1);
    write_u8(OBJECT_A + OBJ_FLAGS_AC, 0x20);
    write_i32(OBJECT_A + OBJ_PITCH, -100);
    put_vec(r + CAM_EYE, {0, 1000, 0});
    follow_camera_near.set(0);
    preset_eye_smoothing.set(9);
    follow_snap_pending.set(0);
    call_lifted(0x40A866, {.eax = r, .edx = 0});
    // -100 wraps to 3996 and stays so after the call. During the call the pitch is 28: 3996 + 128
    // = 4124, less a full turn of 4096.
    EXPECT_EQ(read_u32(OBJECT_A + OBJ_PITCH), 3996u);
    EXPECT_EQ(read_i32(r + CAM_EYE + 4), 960);
    // The middle of -1 plus 150.
    EXPECT_EQ(read_i32(r + CAM_EYE_DISTANCE), 149);
    EXPECT_EQ(eye_smoothing.get(), 9u);
    write_u8(OBJECT_A + OBJ_FLAGS_AC, 0);
    // edx is 0 in both calls, so the snap of 1 in the first comes from the pending flag, which
    // that call uses up.
    call_lifted(0x40A866, {.eax = r, .edx = 0});  // case A: snaps once
    call_lifted(0x40A866, {.eax = r, .edx = 0});  // then eases
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].va, 0x40A4A5u);
    EXPECT_EQ(placed[0].pitch, 28u);
    EXPECT_EQ(placed[1].va, 0x409DE2u);
    EXPECT_EQ(placed[1].snap, 1u);
    EXPECT_EQ(placed[2].snap, 0u);
    // Case B3 for action 46, smoothing 4 unless near.
    write_u32(OBJECT_A + OBJ_CURRENT_ACTION, 46);
    follow_camera_near.set(1);
    call_lifted(0x40A866, {.eax = r, .edx = 1});
    EXPECT_EQ(eye_smoothing.get(), 9u);
    // The middle of -1 plus 300 in this case.
    EXPECT_EQ(read_i32(r + CAM_EYE_DISTANCE), 299);
    EXPECT_EQ(placed.back().va, 0x40A4A5u);
    EXPECT_EQ(placed.back().snap, 1u);
}

// The object-roll path: roll 3000, frame_delta below 1, camera_roll 0.
TEST_F(CameraFollow, TheObjectRollEasesAQuarterOfTheWay) {
    const uint32_t r = FOLLOW_RECORD;
    put_vec(r + CAM_EYE, {0, 0, 0});
    put_vec(r + CAM_AIM, {1000, 0, 0});
    write_u32(r + CAM_OBJECT, OBJECT_A);
    write_u32(OBJECT_A + OBJ_MOTION_MODE, 3);
    // More than half a turn of 4096, so the update rewrites it as 3000 - 4096 = -1096.
    write_u32(OBJECT_A + OBJ_ROLL, 3000);
    camera_mode.set(0);
    camera_roll_enabled.set(1);
    camera_roll.set(0);
    frame_delta.set(0.5);
    const GuestCall c{.eax = r, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall got = call_lifted(0x40AB4B, c);
    expect_registers_kept(c, got, CHANGES_EAX);
    EXPECT_EQ(got.eax, 0u);
    EXPECT_EQ(read_i32(OBJECT_A + OBJ_ROLL), -1096);
    EXPECT_EQ(camera_roll.get(), 3845u);
    ASSERT_EQ(nodes.rolls, (std::vector<uint32_t>{250}));
    // The orientation is the one the matrix routine builds for (1, 0, 0) and roll 250.
    put(A, Vec{32768, 0, 0});
    call_lifted(0x45B2D0, {.eax = A, .edx = 250, .ebx = OUT});
    ASSERT_EQ(nodes.orientations.size(), 1u);
    EXPECT_EQ(nodes.orientations[0], mat(OUT));
    // Not in follow mode: no roll, and the object is not followed.
    camera_mode.set(3);
    // The first call left -1096 here; putting 3000 back lets the last check show that the roll is
    // not even wrapped outside follow mode.
    write_u32(OBJECT_A + OBJ_ROLL, 3000);
    call_lifted(0x40AB4B, {.eax = r});
    // The roll drops to 0 at once instead of easing back from 3845.
    EXPECT_EQ(camera_roll.get(), 0u);
    EXPECT_EQ(nodes.rolls.back(), 0u);
    EXPECT_EQ(read_i32(OBJECT_A + OBJ_ROLL), 3000);
}

// With eye and aim equal there is no direction to build a matrix from, so the node is not turned.
// The roll does not depend on that: its inputs match the previous test, and so does the 3845.
TEST_F(CameraFollow, AnEyeOnTheAimPointKeepsTheOrientationButStillRolls) {
    const uint32_t r = FOLLOW_RECORD;
    put_vec(r + CAM_EYE, {5, 6, 7});
    put_vec(r + CAM_AIM, {5, 6, 7});
    write_u32(r + CAM_OBJECT, OBJECT_A);
    write_u32(OBJECT_A + OBJ_MOTION_MODE, 3);
    write_u32(OBJECT_A + OBJ_ROLL, 3000);
    camera_mode.set(0);
    camera_roll_enabled.set(1);
    camera_roll.set(0);
    frame_delta.set(0.5);
    call_lifted(0x40AB4B, {.eax = r});
    EXPECT_TRUE(nodes.orientations.empty());
    EXPECT_EQ(camera_roll.get(), 3845u);
}

}  // namespace
