// The camera command queue and the camera frame: posting, the drain in
// posting order, the opcode and mode tables, the invalid code's box.
#include <gtest/gtest.h>

#include "game/system/system_globals.h"
#include "game/world/camera/tests/camera_fixture.h"

namespace {

// One entry per start that ran: va says which routine, eax what argument it got, so order, target
// and argument can be checked together.
struct Started {
    uint32_t va, eax;
};
std::vector<Started> started;
uint32_t box_code = 0;

// Stands in for a start routine by recording eax and setting the mode the start would set, so the
// mode after a drain can be read. VA is a label for the record and is not called. Unlike
// start_vertical_view and start_free_camera, it makes no step of its own.
template <uint32_t VA, uint8_t MODE>
void fake_start() {
    started.push_back({VA, guest().eax});
    camera_mode.set(MODE);
    stand_in_return();
}

class CameraCommands : public CameraTest {
  protected:
    void SetUp() override {
        CameraTest::SetUp();
        started.clear();
        box_code = 0;
        // Each call empties the queue, so a test that needs another slot can simply call it again.
        queue_at_slot(0);
    }
    void post(uint8_t code, uint32_t a) { call_lifted(0x409998, {.eax = code, .edx = a}); }
};

TEST_F(CameraCommands, CreationSetsTheIdleStateEvenWhenItFails) {
    for (const uint32_t header : {QUEUE, 0u}) {
        // The lambda below captures nothing, so the header it returns has to sit in static
        // storage.
        static uint32_t answer;
        answer = header;
        const StandIn s(create_event_queue, [] {
            EXPECT_EQ(guest().eax, 10u);
            guest().eax = answer;
            stand_in_return();
        });
        // These three start away from their idle values, so the checks below fail if creation
        // leaves one alone.
        camera_mode.set(3);
        camera_steer_request.set(1);
        camera_collision_enabled.set(1);
        const GuestCall c{.edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x5, .edi = 0x7, .ebp = 0x9};
        const GuestCall r = call_lifted(0x409906, c);
        EXPECT_EQ(r.eax, header ? 1u : 0u);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(camera_command_queue.get(), header);
        EXPECT_EQ(camera_mode.get(), CAMERA_NO_MODE);
        EXPECT_EQ(camera_steer_request.get(), 0u);
        EXPECT_EQ(camera_collision_enabled.get(), 0u);
    }
    // Without a queue: posting drops, the frame sees nothing, destroy frees nothing.
    static int destroyed;
    destroyed = 0;
    const StandIn d(destroy_event_queue, [] { ++destroyed; stand_in_return(); });
    // The loop's last pass used a header of 0, so camera_command_queue is 0 for the next three
    // calls.
    post(CAMERA_FOLLOW, 0);
    call_lifted(0x4099D2, {.eax = OBJECT_A});
    call_lifted(0x40996D, {});
    EXPECT_EQ(destroyed, 0);
    camera_command_queue.set(QUEUE);
    call_lifted(0x40996D, {});
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(camera_command_queue.get(), QUEUE);
}

TEST_F(CameraCommands, PostKeepsRegistersAndHandsBackA) {
    // 0x1280 | 0x2D is 0x12AD. Bit 7 of the low byte is set, which makes the code negative as a
    // byte; 0xAD is what the entry must hold.
    const GuestCall c{.eax = 0x1280 | CAMERA_TRACKING_SHOT, .edx = 0x1234, .ebx = 0x99, .ecx = 0x77,
                      .esi = 1, .edi = 2, .ebp = 3};
    const GuestCall r = call_lifted(0x409998, c);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
    EXPECT_EQ(r.ebx, 0x1234u);
    // Entries follow the 24-byte header and take 12 bytes: the code at +0, then the two arguments
    // at +4 and +8.
    const uint32_t entry = QUEUE + 24;
    EXPECT_EQ(read_u8(entry), 0xADu);  // the low byte of the sign-extended code
    EXPECT_EQ(read_u32(entry + 4), 0x1234u);
    EXPECT_EQ(read_u32(entry + 8), 0x99u);
}

TEST_F(CameraCommands, TenRunInPostingOrderAndTheReadPointerWraps) {
    // Starting at slot 5 forces the wrap: ten entries fill slots 5 to 9, then 0 to 4, and reading
    // them brings the pointer back to slot 5.
    queue_at_slot(5);
    const StandIn s(start_fixed_shot, fake_start<0x40AF10, 2>);
    // The arguments run from 100 to 110 for ten slots. The eleventh post finds the queue full and
    // is dropped, so 110 must not reach a start.
    for (uint32_t i = 0; i < 11; ++i) post(CAMERA_FIXED_SHOT, 100 + i);
    EXPECT_EQ(read_u32(QUEUE + QUEUE_COUNT), 10u);
    camera_steer_request.set(1);
    camera_collision_enabled.set(1);
    const GuestCall c{.eax = OBJECT_A, .edx = 4, .ebx = 5, .ecx = 6, .esi = 7, .edi = 8, .ebp = 9};
    const GuestCall r = call_lifted(0x4099D2, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    ASSERT_EQ(started.size(), 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(started[i].eax, 100 + i);
    EXPECT_EQ(read_u32(QUEUE + QUEUE_COUNT), 0u);
    EXPECT_EQ(read_u32(QUEUE + QUEUE_READ), QUEUE + 24 + 5 * 12);
    // Draining commands clears both switches, whereas a frame with an empty queue leaves the steer
    // request as it was.
    EXPECT_EQ(camera_steer_request.get(), 0u);
    EXPECT_EQ(camera_collision_enabled.get(), 0u);
}

TEST_F(CameraCommands, EachCodeReachesItsStartWithItsArgument) {
    const StandIn s0(start_follow_camera, fake_start<0x409D27, 0>);
    const StandIn s1(start_fixed_shot, fake_start<0x40AF10, 2>);
    const StandIn s2(start_tracking_shot, fake_start<0x40AFC0, 3>);
    const StandIn s3(start_two_object_shot, fake_start<0x40B0EF, 4>);
    const StandIn s4(start_object_point_shot, fake_start<0x40B1B9, 5>);
    const StandIn s5(start_vertical_view, fake_start<0x40B274, 6>);
    const StandIn s6(start_free_camera, fake_start<0x40B386, 7>);
    // The codes run from 0x2B to 0x31. Posting 0xA0 + code gives each its own argument, 0xCC for
    // 0x2C, so a mixed-up dispatch shows.
    for (uint8_t code = CAMERA_FOLLOW; code <= CAMERA_FREE; ++code) post(code, 0xA0 + code);
    call_lifted(0x4099D2, {.eax = OBJECT_A});
    // The four shots receive what was posted; follow, vertical and free receive the frame's object
    // instead, since those starts take the followed object in eax.
    const Started expected[] = {{0x409D27, OBJECT_A}, {0x40AF10, 0xA0 + 0x2C}, {0x40AFC0, 0xA0 + 0x2D},
                                {0x40B0EF, 0xA0 + 0x2E}, {0x40B1B9, 0xA0 + 0x2F}, {0x40B274, OBJECT_A},
                                {0x40B386, OBJECT_A}};
    ASSERT_EQ(started.size(), 7u);
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(started[i].va, expected[i].va) << i;
        EXPECT_EQ(started[i].eax, expected[i].eax) << i;
    }
}

TEST_F(CameraCommands, TrackingThenFollowEndsInFollowWithoutAStep) {
    static int steps;
    steps = 0;
    const StandIn f(start_follow_camera, fake_start<0x409D27, 0>);
    // The tracking start is not replaced, so it fills its record and places the camera. With the
    // step faked, the count is not used up and the shot cannot hand back by itself.
    const StandIn t(step_tracking_shot, [] { ++steps; stand_in_return(); });
    const StandIn fs(step_follow_camera, [] { ++steps; stand_in_return(); });
    object_at(OBJECT_B, 7, {1, 2, 3});
    put_vec(BLOCK, {10, 20, 30});
    // The block holds the camera's point in its first 12 bytes, the tracked object at +12 and the
    // count at +16.
    write_u32(BLOCK + 12, OBJECT_B);
    write_u32(BLOCK + 16, 5);
    post(CAMERA_TRACKING_SHOT, BLOCK);
    post(CAMERA_FOLLOW, 0);
    call_lifted(0x4099D2, {.eax = OBJECT_A});
    EXPECT_EQ(camera_mode.get(), 0);
    EXPECT_EQ(steps, 1);  // only the tracking start's own step
    EXPECT_EQ(vec(TRACKING_SHOT_RECORD + CAM_AIM), (Vec{1, 2, 3}));
    ASSERT_EQ(nodes.placements.size(), 1u);
    EXPECT_EQ(nodes.placements[0], (Vec{10, 20, 30}));
}

TEST_F(CameraCommands, AShotUsedUpAtOnceHandsBackInTheSameDrain) {
    const StandIn f(start_follow_camera, fake_start<0x409D27, 0>);
    object_at(OBJECT_B, 7, {1, 2, 3});
    put_vec(BLOCK, {10, 20, 30});
    write_u32(BLOCK + 12, OBJECT_B);
    // The step made by the start takes a count of 0 to -1, which ends the shot, so the follow
    // start runs before the drain returns.
    write_u32(BLOCK + 16, 0);
    post(CAMERA_TRACKING_SHOT, BLOCK);
    call_lifted(0x4099D2, {.eax = OBJECT_A});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].eax, OBJECT_A);
    EXPECT_EQ(camera_mode.get(), 0);
    EXPECT_EQ(read_u32(QUEUE + QUEUE_COUNT), 0u);
    EXPECT_TRUE(nodes.orientations.empty());  // count -1: never turned
}

TEST_F(CameraCommands, AnInvalidCodeEndsTheProgramWith999) {
    put_guest_string(CAMERA_BAD_COMMAND_TEXT, "bad camera command");
    const StandIn s0(start_follow_camera, fake_start<0x409D27, 0>);
    const StandIn b(fatal_error_box, [] {
        // On entry esp points at the return address, so the stack arguments begin at +4.
        box_code = read_u32(guest().esp + 8);
        EXPECT_EQ(read_u32(guest().esp + 4), CAMERA_BAD_COMMAND_TEXT);
        EXPECT_EQ(read_u32(guest().esp + 12), 1u);
        stand_in_return();
    });
    // These are the neighbours of the valid range, 0x2B to 0x31.
    for (const uint8_t code : {uint8_t{0x2A}, uint8_t{0x32}}) {
        box_code = 0;
        queue_at_slot(0);
        post(code, 0);
        // A box that comes back finds the frame restored: the six saves and
        // the 24 bytes of locals are gone, and ebp is the caller's.
        const GuestCall c{.eax = OBJECT_A, .edx = 0xD1, .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xE1, .ebp = 0xBB1};
        const GuestCall r = call_lifted(0x4099D2, c);
        EXPECT_EQ(box_code, 999u) << int(code);
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(r.esp, r.call_esp) << int(code);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
}

TEST_F(CameraCommands, AnEmptyQueueStepsTheActiveModeOnly) {
    static std::vector<uint32_t> steps;
    steps.clear();
    const StandIn s0(step_follow_camera, [] { steps.push_back(0x100 | (guest().eax & 0xFF)); stand_in_return(); });
    const StandIn s3(step_tracking_shot, [] { steps.push_back(guest().eax); stand_in_return(); });
    const StandIn s7(step_free_camera, [] { steps.push_back(guest().eax); stand_in_return(); });
    camera_steer_request.set(1);
    // Modes 8 and 200 lie past the eight-entry table and mode 1 has no step, so three of the six
    // frames step.
    for (const uint8_t mode : {uint8_t{8}, uint8_t{1}, uint8_t{0}, uint8_t{3}, uint8_t{7}, uint8_t{200}}) {
        camera_mode.set(mode);
        call_lifted(0x4099D2, {.eax = OBJECT_A});
    }
    // 12 and 28 are 4 * 3 and 4 * 7, the offsets of those modes in the table; 0x100 marks the
    // follow step.
    EXPECT_EQ(steps, (std::vector<uint32_t>{0x100, 12, 28}));
    EXPECT_EQ(camera_steer_request.get(), 1u);
}

}  // namespace
