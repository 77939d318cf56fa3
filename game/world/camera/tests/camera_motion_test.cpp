// The placement routines, the timed shots' countdown, the vertical view and
// the free camera.
#include <gtest/gtest.h>

#include "game/system/system_globals.h"
#include "game/world/camera/tests/camera_fixture.h"

namespace {

std::vector<Vec> collisions;
// Reads the vector whose address arrives in eax, stores its coordinates, and answers 0 in eax. It
// stores the values and not the address, since guest memory can be rewritten before the test
// looks.
void fake_collision() {
    const uint32_t v = guest().eax;
    collisions.push_back({read_i32(v), read_i32(v + 4), read_i32(v + 8)});
    guest().eax = 0;
    stand_in_return();
}

// Ties the follow record to an object at (1000, 200, -50), so the points expected of placement B
// are that position plus an offset.
class CameraMotion : public CameraTest {
  protected:
    void SetUp() override {
        CameraTest::SetUp();
        collisions.clear();
        const uint32_t r = FOLLOW_RECORD;
        write_u32(r + CAM_OBJECT, OBJECT_A);
        object_at(OBJECT_A, 3, {1000, 200, -50});
    }
    // Bands that a pitch of 0 lies outside of.
    static void plant_b_constants() {
        // Even rows hold the upper bound first and odd rows the lower one. Both orders are planted
        // as the span from 5 to 10.
        for (uint32_t band = 0; band < 4; ++band) {
            put_f64(0x4C375C + 16 * band, band % 2 == 0 ? 10.0 : 5.0);
            put_f64(0x4C375C + 16 * band + 8, band % 2 == 0 ? 5.0 : 10.0);
        }
        // The band that changes the eye distance also spans 5 to 10, so a pitch of 0 leaves the
        // planted 500 alone.
        put_f64(0x4C379C, 5.0);
        put_f64(0x4C37A4, 10.0);
    }
};

TEST_F(CameraMotion, PlacementBSnapsOnTheObjectsLineAndEasesByTheDivisors) {
    plant_b_constants();
    const StandIn c(resolve_camera_collision, fake_collision);
    const uint32_t r = FOLLOW_RECORD;
    write_u32(r + CAM_AIM_DISTANCE, 300);
    write_u32(r + CAM_EYE_DISTANCE, 500);
    camera_collision_enabled.set(1);
    // Each register gets its own value, so a swapped or overwritten one shows. The 1 in edx asks
    // for a snap.
    const GuestCall k{.eax = r, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    expect_registers_kept(k, call_lifted(0x40A4A5, k), CHANGES_EAX | CHANGES_EDX);
    // The aim lies 300 ahead of the object (1000 + 300) and the eye 500 behind it (1000 - 500).
    EXPECT_EQ(vec(r + CAM_AIM), (Vec{1300, 200, -50}));
    EXPECT_EQ(vec(r + CAM_EYE), (Vec{500, 200, -50}));
    // A snap does not ask for collision, although it is enabled here.
    EXPECT_TRUE(collisions.empty());
    // Against the wanted (1300, 200, -50) the gaps are 10, -3 and 0. Over a divisor of 4 they
    // truncate to 2, 0 and 0, so y stays at 203.
    put_vec(r + CAM_AIM, {1290, 203, -50});
    put_vec(r + CAM_EYE, {0, 0, 0});
    aim_smoothing.set(4);
    // A divisor of 0 gives a step of 0 and not a fault, so the eye must stay where it is.
    eye_smoothing.set(0);
    call_lifted(0x40A4A5, {.eax = r, .edx = 0});
    EXPECT_EQ(vec(r + CAM_AIM), (Vec{1292, 203, -50}));
    EXPECT_EQ(vec(r + CAM_EYE), (Vec{0, 0, 0}));
    ASSERT_EQ(collisions.size(), 1u);
    // The collision routine receives the wanted eye, before any easing.
    EXPECT_EQ(collisions[0], (Vec{500, 200, -50}));
    // A wrapping gap of INT_MIN over a divisor of -1 stays INT_MIN.
    eye_smoothing.set(0xFFFFFFFF);
    aim_smoothing.set(0);
    // The old x is 500 + 2^31, so the gap to 500 wraps to INT_MIN. Adding INT_MIN wraps once more
    // and lands exactly on 500.
    put_vec(r + CAM_EYE, {static_cast<int32_t>(500u + 0x80000000u), 200, -50});
    call_lifted(0x40A4A5, {.eax = r, .edx = 0});
    EXPECT_EQ(vec(r + CAM_EYE), (Vec{500, 200, -50}));
    // A node that does not resolve leaves both points.
    write_u32(OBJECT_A + OBJ_MODEL_NODE, 99);
    // Even a snap changes nothing here. The aim is still 1292 because the call before ran with an
    // aim divisor of 0.
    call_lifted(0x40A4A5, {.eax = r, .edx = 1});
    EXPECT_EQ(vec(r + CAM_AIM), (Vec{1292, 203, -50}));
}

TEST_F(CameraMotion, ThePauseOrbitWrapsAfterTruncation) {
    plant_b_constants();
    put_f64(0x4C3744, 10.7);
    put_f64(0x4C36D4, 10.7);
    // Placement A divides its speed term by this scale and by the float planted next, so both need
    // to be non-zero.
    camera_speed_scale.set(1);
    write_f32(0x4C3734, 1.0f);
    game_paused.set(1);
    for (const uint32_t place : {0x40A4A5u, 0x409DE2u}) {
        pause_orbit_angle.set(4090);
        call_lifted(place, {.eax = FOLLOW_RECORD, .edx = 1});
        // 4090 + 10.7 is 4100.7, cut to 4100, and less a full turn of 4096 that leaves 4. Rounding
        // to 4101 would give 5.
        EXPECT_EQ(pause_orbit_angle.get(), 4u) << std::hex << place;
    }
}

// Placement A with heading 0, the eye 100 out, rest 0, fast 1000, no speed.
class PlacementA : public CameraMotion {
  protected:
    void SetUp() override {
        CameraMotion::SetUp();
        object_at(OBJECT_A, 3, {0, 0, 0});
        // With the largest signed floor, the test for an eye above the floor cannot pass.
        write_u32(OBJECT_A + OBJ_CAMERA_FLOOR, 0x7FFFFFFF);
        write_u32(FOLLOW_RECORD + CAM_EYE_DISTANCE, 100);
        eye_height_fast.set(1000);
        camera_speed_scale.set(1);
        write_f32(0x4C3734, 1.0f);
        eye_smoothing.set(1);
        aim_smoothing.set(1);
    }
};

TEST_F(PlacementA, EyeSmoothingOneClosesXAndZAndHalvesY) {
    put_vec(FOLLOW_RECORD + CAM_EYE, {0, 50, 0});
    const GuestCall k{.eax = FOLLOW_RECORD, .edx = 0, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    expect_registers_kept(k, call_lifted(0x409DE2, k), CHANGES_EAX | CHANGES_EDX);
    // x closes its whole gap of 100 in one step. y eases by twice the divisor, so its gap of -50
    // moves it by -25, from 50 to 25.
    EXPECT_EQ(vec(FOLLOW_RECORD + CAM_EYE), (Vec{100, 25, 0}));
    EXPECT_EQ(vec(FOLLOW_RECORD + CAM_AIM), (Vec{0, 0, 0}));
}

TEST_F(PlacementA, AMoveOfExactlyTheDeadZoneStaysAndASmallerOneIsUndone) {
    for (const uint32_t zone : {25u, 26u}) {
        camera_dead_zone.set(zone);
        put_vec(FOLLOW_RECORD + CAM_EYE, {97, 0, 4});  // moves by (3, 0, -4): 25
        call_lifted(0x409DE2, {.eax = FOLLOW_RECORD, .edx = 0});
        // The squared move is 9 + 16 = 25. It is undone only when the zone is greater, so 25 keeps
        // the move and 26 restores the old eye.
        EXPECT_EQ(vec(FOLLOW_RECORD + CAM_EYE), zone == 25 ? (Vec{100, 0, 0}) : (Vec{97, 0, 4}));
    }
}

TEST_F(PlacementA, LeftAtItsLimitLetsRightActAndTheRequestIsSpent) {
    write_u8(CONTROL_LEFT, 1);
    write_u8(CONTROL_RIGHT, 1);
    put_f64(0x4C36EC, 0.25);
    put_f64(0x4C36F4, 1.0);
    // Left may act only while the yaw is above this limit. The yaw starts at 0, so Left is refused
    // and Right gets its turn.
    put_f64(0x4C36FC, 0.0);
    put_f64(0x4C3704, 1.0);
    camera_steer_yaw.set(0.0f);
    camera_mode.set(0x5A);
    // A call clears the request, so it has to be set again before each later call that should
    // steer.
    camera_steer_request.set(1);
    call_lifted(0x409DE2, {.eax = FOLLOW_RECORD, .edx = 1});
    EXPECT_EQ(camera_steer_yaw.get(), 0.25f);  // Right
    EXPECT_EQ(camera_steer_request.get(), 0u);
    EXPECT_EQ(camera_mode.get(), 0x5A);
    camera_steer_request.set(1);
    call_lifted(0x409DE2, {.eax = FOLLOW_RECORD, .edx = 1});
    // The yaw of 0.25 is now above the left limit, so Left wins over Right and takes the step
    // back.
    EXPECT_EQ(camera_steer_yaw.get(), 0.0f);  // Left again
    editor_active.set(1);  // the editor stops steering
    camera_steer_yaw.set(0.5f);
    camera_steer_request.set(1);
    call_lifted(0x409DE2, {.eax = FOLLOW_RECORD, .edx = 1});
    // A Left step would have given 0.25. The 0 shows that the yaw is reset when steering is off.
    EXPECT_EQ(camera_steer_yaw.get(), 0.0f);
}

TEST_F(CameraMotion, TheCountdownPostsTheFollowCommandBelowZero) {
    queue_at_slot(0);
    const uint32_t r = FIXED_SHOT_RECORD;
    struct Case {
        float before;
        double delta;
        float after;
        uint32_t count, posted;
    };
    // The result is the new time cut toward zero, while the post depends on the time itself. That
    // is why -0.5 returns 0 and still posts, and exactly 0 does not.
    for (const Case c : {Case{3.0f, 0.4, 2.6f, 2, 0}, Case{1.0f, 1.0, 0.0f, 0, 0}, Case{0.5f, 1.0, -0.5f, 0, 1},
                         Case{0.0f, 1.0, -1.0f, 0xFFFFFFFF, 1}}) {
        // Starting each case with a fresh queue makes the count read below that case's own posts.
        queue_at_slot(0);
        write_f32(r + CAM_TIME_LEFT, c.before);
        frame_delta.set(c.delta);
        const GuestCall k{.eax = r, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall got = call_lifted(0x40AEA2, k);
        expect_registers_kept(k, got, CHANGES_EAX);
        EXPECT_EQ(read_f32(r + CAM_TIME_LEFT), c.after);
        EXPECT_EQ(got.eax, c.count);
        EXPECT_EQ(read_u32(QUEUE + QUEUE_COUNT), c.posted);
        if (c.posted) {
            EXPECT_EQ(read_u8(QUEUE + 24), CAMERA_FOLLOW);
        }
    }
}

TEST_F(CameraMotion, DurationsAreUnsignedAndRoundedToFloat) {
    queue_at_slot(0);
    // With no time passing, the time left can be compared with the converted duration itself.
    frame_delta.set(0.0);
    put_vec(BLOCK + 4, {1, 2, 3});
    // 2^24 + 1 has no exact float and rounds to 2^24. 0xFFFFFFFF rounds up to 2^32, where a signed
    // reading would give -1.
    for (const auto& [duration, expected] : {std::pair{16777217u, 16777216.0f}, std::pair{0xFFFFFFFFu, 4294967296.0f}}) {
        write_u32(BLOCK, OBJECT_A);
        write_u32(BLOCK + 16, duration);
        nodes.orientations.clear();
        call_lifted(0x40B1B9, {.eax = BLOCK});
        EXPECT_EQ(read_f32(OBJECT_POINT_SHOT_RECORD + CAM_TIME_LEFT), expected);
        EXPECT_EQ(camera_mode.get(), 5);
        EXPECT_EQ(vec(OBJECT_POINT_SHOT_RECORD + CAM_EYE), (Vec{1000, 200, -50}));
        // 2^32 does not fit the count: indefinite, negative, so no turn.
        EXPECT_EQ(nodes.orientations.size(), duration == 0xFFFFFFFFu ? 0u : 1u);
    }
}

TEST_F(CameraMotion, TheVerticalViewRollsWithTheHeadingAndToggles) {
    // It is static because a lambda without captures can reach only static storage.
    static int follows;
    follows = 0;
    const StandIn f(start_follow_camera, [] { ++follows; stand_in_return(); });
    object_at(OBJECT_B, 4, {1000, 200, -3000});
    struct Case {
        int32_t heading;
        uint32_t roll;
    };
    // The roll is 1024 minus the heading, wrapped to 4096: 5000 gives -3976, which wraps to 120.
    for (const Case c : {Case{1024, 0}, Case{0, 1024}, Case{2048, 3072}, Case{3072, 2048}, Case{5000, 120},
                         Case{-100, 1124}}) {
        // The mode must be reset for each case, since a second call in mode 6 leaves the view.
        camera_mode.set(0);
        nodes.rolls.clear();
        nodes.placements.clear();
        write_i32(OBJECT_B + OBJ_HEADING, c.heading);
        call_lifted(0x40B274, {.eax = OBJECT_B});
        EXPECT_EQ(nodes.rolls, (std::vector<uint32_t>{c.roll})) << c.heading;
        // The camera stands at the object plus (10, -1500, 10), whatever the heading.
        EXPECT_EQ(nodes.placements, (std::vector<Vec>{{1010, -1300, -2990}}));
    }
    EXPECT_EQ(camera_mode.get(), 6);
    call_lifted(0x40B274, {.eax = OBJECT_B});
    EXPECT_EQ(follows, 1);
}

TEST_F(CameraMotion, TheFreeCameraStartsBesideTheObjectAndTurnsWithTheMouse) {
    object_at(OBJECT_B, 4, {1000, 50, -20});
    camera_mode.set(8);
    call_lifted(0x40B386, {.eax = OBJECT_B});
    const uint32_t r = FREE_CAMERA_RECORD;
    // The start is 300 below the object's x, at the same y and z.
    EXPECT_EQ(vec(r + CAM_EYE), (Vec{700, 50, -20}));
    EXPECT_EQ(read_u32(r + CAM_YAW), 1024u);
    EXPECT_EQ(nodes.placements, (std::vector<Vec>{{700, 50, -20}}));
    // Builds the expected orientation from the same angles, to compare with the one the node
    // received.
    call_lifted(0x45B194, {.eax = 0, .edx = 1024, .ebx = 0, .ecx = OUT});
    EXPECT_EQ(nodes.orientations, (std::vector<Mat>{mat(OUT)}));

    mouse_dx.set(static_cast<uint32_t>(-3));
    struct Case {
        std::vector<uint8_t> keys;
        int32_t turn;
    };
    // The keys scale the mouse's -3: 0x21 cuts it to -1, 0x22 to 0, 0x24 doubles it and 0x23 makes
    // it four times as large. In the pairs, 0x21 prevails over 0x24, and 0x24 over 0x23.
    for (const Case& c : {Case{{}, -3}, Case{{0x21}, -1}, Case{{0x22}, 0}, Case{{0x24}, -6}, Case{{0x23}, -12},
                          Case{{0x21, 0x24}, -1}, Case{{0x24, 0x23}, -6}}) {
        for (uint32_t k = 0x21; k <= 0x24; ++k) write_u8(KEY_STATES + k, 0);
        for (const uint8_t k : c.keys) write_u8(KEY_STATES + k, 1);
        write_u32(r + CAM_YAW, 1024);
        call_lifted(0x40B429, {});
        EXPECT_EQ(read_u32(r + CAM_YAW), static_cast<uint32_t>(1024 + c.turn)) << c.turn;
    }
    for (uint32_t k = 0x21; k <= 0x24; ++k) write_u8(KEY_STATES + k, 0);
    mouse_dx.set(0);
    write_u32(r + CAM_YAW, 4095);
    mouse_dx.set(2);
    mouse_dy.set(static_cast<uint32_t>(-20));
    write_u32(r + CAM_PITCH, 10);
    call_lifted(0x40B429, {});
    // Both angles wrap at 4096: 4095 + 2 becomes 1, and a pitch of 10 - 20 becomes 4086.
    EXPECT_EQ(read_u32(r + CAM_YAW), 1u);
    EXPECT_EQ(read_u32(r + CAM_PITCH), 4086u);
}

TEST_F(CameraMotion, TheFreeCameraFliesAlongItsZAxis) {
    const uint32_t r = FREE_CAMERA_RECORD;
    const HostTables& t = host_tables();
    // Yaw 1024, pitch 0: the third column is (sin 1024 * cos 0, -sin 0, cos 1024 * cos 0).
    const int32_t column[3] = {(t.sin[1024] * t.cos[0]) >> 15, -t.sin[0], (t.cos[1024] * t.cos[0]) >> 15};
    frame_delta.set(2.0);
    for (const uint32_t buttons : {1u, 2u, 3u}) {
        put_vec(r + CAM_EYE, {100, 100, 100});
        write_u32(r + CAM_PITCH, 0);
        write_u32(r + CAM_YAW, 1024);
        mouse_buttons.as<uint32_t>().set(buttons);
        call_lifted(0x40B429, {});
        for (uint32_t i = 0; i < 3; ++i) {
            // The step of 60 is cut to whole units before it is doubled for the frame delta of
            // 2.0. Scaling first could differ by one unit.
            const int32_t d = (column[i] * 60) >> 15;
            // Button 1 moves along the axis, button 2 against it, and both together cancel.
            const int32_t s = buttons == 3 ? 0 : (buttons == 1 ? 2 * d : -2 * d);
            EXPECT_EQ(read_i32(r + CAM_EYE + 4 * i), 100 + s) << buttons << " " << i;
        }
    }
    editor_active.set(1);
    nodes.placements.clear();
    mouse_buttons.as<uint32_t>().set(1);
    call_lifted(0x40B429, {});
    EXPECT_TRUE(nodes.placements.empty());
}

}  // namespace

namespace {

// The follow command through the whole chain: update, placement A, the
// distance adjustment, the node and the aim.
TEST_F(PlacementA, TheFollowCommandSnapsTheCameraIntoPlace) {
    write_u32(CAMERA_PRESETS + 8, 200);   // eye_distance_low
    write_u32(CAMERA_PRESETS + 12, 200);  // eye_distance_high
    write_u32(OBJECT_A + OBJ_MOTION_MODE, 1);
    write_u32(PROJECT + PROJECT_CAMERA_MODE, 0);  // the location asks for collision
    camera_preset_index.set(0);
    // This must run before the command, because the distances of 200 are planted in the preset and
    // not in the follow record.
    call_lifted(0x40B729, {});  // as the scene's set-up does before its follow command
    queue_at_slot(0);
    call_lifted(0x409998, {.eax = CAMERA_FOLLOW});
    const GuestCall c{.eax = OBJECT_A, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    expect_registers_kept(c, call_lifted(0x4099D2, c), CHANGES_EAX);
    EXPECT_EQ(camera_mode.get(), 0);
    EXPECT_EQ(read_u32(FOLLOW_RECORD + CAM_OBJECT), OBJECT_A);
    // Both ends of the preset's range are 200, so their middle is 200 and the eye snaps there from
    // the origin.
    EXPECT_EQ(vec(FOLLOW_RECORD + CAM_EYE), (Vec{200, 0, 0}));
    EXPECT_EQ(nodes.placements, (std::vector<Vec>{{200, 0, 0}}));
    EXPECT_EQ(nodes.rolls, (std::vector<uint32_t>{0}));
    EXPECT_EQ(nodes.orientations.size(), 1u);
    EXPECT_EQ(camera_collision_enabled.get(), 0u);  // set by the step, cleared by the frame
    // The next frame steps the follow camera and keeps collision on.
    call_lifted(0x4099D2, {.eax = OBJECT_A});
    EXPECT_EQ(nodes.placements.size(), 2u);
    EXPECT_EQ(camera_collision_enabled.get(), 1u);
}

}  // namespace
