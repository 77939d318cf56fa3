// Object motion: the obstacle table and its forces, the integration, the
// motion step, the attached zones and the effect lights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "game/app/app_globals.h"
#include "game/collision/collision.h"
#include "game/draw2d/draw2d.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

// Record 4 in an array of 720-byte objects. It ends at 0x4FCB58, inside the 0x4FB000 block that
// SetUp commits.
constexpr uint32_t OBJECT = 0x4FBD48 + 720 * 4;  // a GameObjects record
constexpr uint32_t RECORD = TEST_SCRATCH;        // a source obstacle record
// The three scratch areas must stay apart: RECORD has 0x200 bytes before COLLIDER starts, COLLIDER
// 0x100 before OUT, and the box test uses OUT up to offset 0x58.
constexpr uint32_t COLLIDER = TEST_SCRATCH + 0x200;
constexpr uint32_t OUT = TEST_SCRATCH + 0x300;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Host fakes of the scene node API: positions by handle, calls recorded.
std::map<uint32_t, std::vector<int32_t>> node_positions;
// The coordinates are not kept here. Tests that care where something went read the object, its
// collider or the zone record instead.
std::vector<uint32_t> set_positions;  // handles placed
int fatal_code = 0;
// fake_rand cycles through this list, so a test must fill it before anything draws: with an empty
// list the modulo would divide by zero.
std::vector<uint32_t> rand_results;
size_t rand_next = 0;

// Takes the handle in eax and the output pointer in edx. A handle missing from the map answers -1
// and leaves the output untouched, which is how a test presents a node that does not exist.
void fake_get_position() {
    GuestContext& g = guest();
    auto it = node_positions.find(g.eax);
    if (it == node_positions.end()) {
        g.eax = 0xFFFFFFFFu;
    } else {
        for (uint32_t k = 0; k < 3; ++k) write_i32(g.edx + 4 * k, it->second[k]);
        g.eax = 0;
    }
    stand_in_return();
}
void fake_set_position() {
    set_positions.push_back(guest().eax);
    guest().eax = 0;
    stand_in_return();
}
void fake_ok() {
    guest().eax = 0;
    stand_in_return();
}
void fake_no_nodes() {
    guest().eax = 0xFFFFFFFFu;
    stand_in_return();
}
// At entry esp points at the return address, so +4 is the text and +8 the code. The fake returns
// to its caller, so the code under test carries on after the fatal call and the test can still
// look at its results.
void fake_fatal() {
    fatal_code = static_cast<int>(read_u32(guest().esp + 8));
    stand_in_return();
}
void fake_rand() {
    guest().eax = rand_results[rand_next++ % rand_results.size()];
    stand_in_return();
}

class MotionTest : public GuestTest {
  protected:
    // The commits must come before the writes, because the constants, frame_delta and the object
    // all lie in memory that is not there until then. A frame time and time scales of 1.0 let a
    // velocity of 3 read directly as a step of 3.
    void SetUp() override {
        GuestTest::SetUp();
        scratch();
        commit(0x4A0000, 0xD000);    // effect flag, zone globals, light count, editor
        commit(0x4C4000, 0x3000);    // constants
        write_f64(0x4C60C4, 2.0);     // the normalising power
        commit(0x4FB000, 0x7000);    // objects and the active list
        commit(0x5E5000, 0x1000);    // frame_delta
        commit(0x615000, 0x1000);    // effect lights
        commit(0x626000, 0x6000);    // obstacles, zones
        commit(0x672000, 0x5000);    // light list
        write_f64(0x4C55A0, 0.5);     // box threshold
        write_f64(0x4C55A8, 1.0);     // time step scales
        write_f64(0x4C55B0, 1.0);
        write_f64(0x4C55B8, 2.0);     // hold factor
        // The constants differ between the modes so that a mix-up shows in the result: with mass
        // 10, mode 2's K gives a force of -30 and mode 3's would give -50.
        write_f64(0x4C5608, 3.0);     // mode 2: K, T, S
        write_f64(0x4C5610, 10.0);
        write_f32(0x4C5618, 4.0f);
        write_f64(0x4C55F0, 5.0);     // mode 3
        write_f64(0x4C55F8, 20.0);
        write_f32(0x4C5600, 8.0f);
        write_f64(0x4C4F44, 0.5);     // flicker smoothing
        frame_delta.set(1.0);
        std::memset(guest_ptr(OBJECT), 0, 720);
        // The collider is plain scratch memory, so a test can read back the whole coordinates the
        // step stores at its start.
        write_u32(OBJECT + OBJ_COLLIDER, COLLIDER);
        write_f64(OBJECT + OBJ_MASS, 10.0);
        write_f32(OBJECT + OBJ_FRICTION, 1.0f);
        write_u32(OBJECT + OBJ_GROUND_RECORD, NO_GROUND_RECORD);  // the motion step's own work alone
        node_positions.clear();
        set_positions.clear();
        fatal_code = 0;
        rand_next = 0;
    }
    // Goes through the real add routine, so after a reset the records land in slots 0, 1, 2 in the
    // order of the calls. Box and strength are zero here; tests that need them write them into the
    // table slot afterwards. A full table fails the expectation.
    void add_record(uint8_t kind, double vx, double vy, double vz) {
        std::memset(guest_ptr(RECORD), 0, OBSTACLE_SIZE);
        write_u8(RECORD, kind);
        write_f64(RECORD + 8, vx);
        write_f64(RECORD + 16, vy);
        write_f64(RECORD + 24, vz);
        EXPECT_NE(run(0x43CE37, RECORD), 0xFFFFFFFFu);
    }
    // For routines without stack arguments: esp must come back unchanged, and ecx, esi and edi
    // must be kept. Changes to edx, ebx and ebp go unnoticed, so a test that cares about those
    // calls call_lifted with expect_registers_kept.
    uint32_t run(uint32_t va, uint32_t eax, uint32_t edx = 0, uint32_t ebx = 0) {
        const GuestCall c{.eax = eax, .edx = edx, .ebx = ebx, .ecx = 0xC, .esi = 0x5, .edi = 0xD, .ebp = 0xB};
        const GuestCall r = call_lifted(va, c);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(r.esi, 5u);
        EXPECT_EQ(r.edi, 0xDu);
        EXPECT_EQ(r.ecx, 0xCu);
        return r.eax;
    }
    static double f64(uint32_t off) { return read_f64(OBJECT + off); }
    static int32_t i32(uint32_t off) { return read_i32(OBJECT + off); }
};

// --- the obstacle table -----------------------------------------------------------------

TEST_F(MotionTest, TheTableHands128SlotsOutAndIgnoresIndicesOutsideIt) {
    // Empties the table; the same call at the end of the test makes the next add return slot 0
    // again.
    run(0x43CE0C, 0);
    for (uint32_t i = 0; i < 128; ++i) {
        // The source says "not in use" before each add, so the 1 found in slot 127 below is set by
        // the add itself and not taken over from the caller's record.
        write_u8(RECORD + OBSTACLE_IN_USE, 0);
        EXPECT_EQ(run(0x43CE37, RECORD), i);
    }
    // The 129th add is refused with -1 and must not raise the count past 128.
    EXPECT_EQ(run(0x43CE37, RECORD), 0xFFFFFFFFu);
    EXPECT_EQ(obstacle_count.get(), 128u);
    EXPECT_EQ(read_u8(obstacle_record(127) + OBSTACLE_IN_USE), 1u);

    // This routine releases a slot and 0x43CEAA takes it back. Both touch the slot's mark and
    // leave the count at 128, so the count is not a tally of the slots in use.
    run(0x43CEE4, 5);
    EXPECT_EQ(read_u8(obstacle_record(5) + OBSTACLE_IN_USE), 0u);
    run(0x43CEAA, 5);
    EXPECT_EQ(read_u8(obstacle_record(5) + OBSTACLE_IN_USE), 1u);
    // The count itself lies right behind slot 127: an index of 128 or -1 names
    // nothing, and the bytes on both sides of the table stay as they were.
    const uint32_t before = OBSTACLE_TABLE - OBSTACLE_SIZE, after = obstacle_record(128);
    // The value changes from byte to byte, so a shifted copy shows up as well as a cleared or
    // filled range.
    for (uint32_t i = 0; i < OBSTACLE_SIZE; ++i) write_u8(before + i, static_cast<uint8_t>(0x5A + i));
    // Starts at 4 because the first four bytes behind the table are the count, which has its own
    // check below.
    for (uint32_t i = 4; i < OBSTACLE_SIZE; ++i) write_u8(after + i, static_cast<uint8_t>(0xA5 + i));
    run(0x43CEE4, 128);
    run(0x43CEE4, 0xFFFFFFFFu);
    EXPECT_EQ(obstacle_count.get(), 128u);
    for (uint32_t i = 0; i < OBSTACLE_SIZE; ++i) EXPECT_EQ(read_u8(before + i), static_cast<uint8_t>(0x5A + i)) << i;
    for (uint32_t i = 4; i < OBSTACLE_SIZE; ++i) EXPECT_EQ(read_u8(after + i), static_cast<uint8_t>(0xA5 + i)) << i;
    run(0x43CE0C, 0);
    EXPECT_EQ(run(0x43CE37, RECORD), 0u);
}

TEST_F(MotionTest, ForcesSumByKindWithInclusiveBoxesAndPointFields) {
    struct Case {
        double px, py, pz;
        double ex, ey, ez;  // expected sum with mass 2 and field factor 5
    } cases[] = {
        // gravity (0, -1, 0) x 2, point at (0, 0, 0) with k 50: 250 / 125 x (3, 4, 0).
        {3, 4, 0, 6, 8 - 2, 0},
        // on the box's corner (10, 10, 10): also the box's 5 x (1, 0, 0); point: 250 / (300 sqrt 300)
        {10, 10, 10, 5 + 250.0 / (300 * std::sqrt(300.0)) * 10, -2 + 250.0 / (300 * std::sqrt(300.0)) * 10,
         250.0 / (300 * std::sqrt(300.0)) * 10},
        // at the point's centre: nothing from it, and no NaN.
        {0, 0, 0, 0, -2, 0},
    };
    run(0x43CE0C, 0);
    add_record(0, 0, -1, 0);
    add_record(1, 1, 0, 0);
    // The box is written straight into slot 1, and x, y and z all run from 10 to 20. The first
    // case at (3, 4, 0) lies outside it and gets no part of its force.
    for (uint32_t k = 0; k < 3; ++k) {
        write_f64(obstacle_record(1) + OBSTACLE_BOX_MIN + 8 * k, 10);
        write_f64(obstacle_record(1) + OBSTACLE_BOX_MAX + 8 * k, 20);
    }
    add_record(2, 0, 0, 0);
    write_f64(obstacle_record(2) + OBSTACLE_STRENGTH, 50);
    add_record(3, 100, 100, 100);  // drift: not here
    for (const Case& c : cases) {
        write_f64(OUT, c.px);
        write_f64(OUT + 8, c.py);
        write_f64(OUT + 16, c.pz);
        // The stack words form two doubles, low word first: 0x40000000 above 0 is the mass 2.0 and
        // 0x40140000 above 0 the field factor 5.0. The callee removes these 16 bytes, hence the
        // expected esp, and it returns the address of the sum in eax.
        const GuestCall r = call_lifted(0x43CF13, {.eax = OUT, .stack = {0, 0x40000000, 0, 0x40140000}});
        EXPECT_EQ(r.eax, OBSTACLE_FORCE_SUM);
        EXPECT_EQ(r.esp, r.call_esp + 16);
        EXPECT_DOUBLE_EQ(read_f64(OBSTACLE_FORCE_SUM), c.ex) << c.px;
        EXPECT_DOUBLE_EQ(read_f64(OBSTACLE_FORCE_SUM + 8), c.ey) << c.px;
        EXPECT_DOUBLE_EQ(read_f64(OBSTACLE_FORCE_SUM + 16), c.ez) << c.px;
    }
}

TEST_F(MotionTest, ABoxTestsEachBoundAndFailsOnNaNPositionsAndLowerBounds) {
    struct Case {
        double p, min, max;
        // A position passes when it is at or above the minimum and not above the maximum. Each
        // comparison with NaN is false, so a NaN position or minimum fails the first test, while a
        // NaN maximum cannot fail the second and 25 still gets in. Swapped bounds such as 20 and
        // 10 let nothing through.
        bool adds;
    } cases[] = {{10, 10, 20, true}, {20, 10, 20, true}, {20.5, 10, 20, false}, {NaN, 10, 20, false},
                 {15, NaN, 20, false}, {25, 10, NaN, true}, {15, 20, 10, false}};
    run(0x43CE0C, 0);
    add_record(1, 1, 2, 3);
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 3; ++k) {
            // Only y varies; x and z stay at 15 between 10 and 20, so the y bounds alone decide
            // the result.
            write_f64(OUT + 8 * k, k == 1 ? c.p : 15);
            write_f64(obstacle_record(0) + OBSTACLE_BOX_MIN + 8 * k, k == 1 ? c.min : 10);
            write_f64(obstacle_record(0) + OBSTACLE_BOX_MAX + 8 * k, k == 1 ? c.max : 20);
            // The routine adds to this vector and does not clear it, so leftovers from the
            // previous case would count.
            write_f64(OUT + 0x40 + 8 * k, 0);
        }
        // Here eax is the slot, edx the sum, ebx the position, and the stack holds the factor 1.0.
        // The record's y value of 2 times 1.0 gives the 2.0 expected at OUT + 0x48.
        const GuestCall r =
            call_lifted(0x43D131, {.eax = 0, .edx = OUT + 0x40, .ebx = OUT, .stack = {0, 0x3FF00000}});
        EXPECT_EQ(r.esp, r.call_esp + 8);
        EXPECT_EQ(read_f64(OUT + 0x48), c.adds ? 2.0 : 0.0) << c.p << " " << c.min << " " << c.max;
    }
    // |s| equal to the threshold adds nothing.
    write_f64(OUT + 8, 15);
    write_f64(obstacle_record(0) + OBSTACLE_BOX_MIN + 8, 10);
    write_f64(obstacle_record(0) + OBSTACLE_BOX_MAX + 8, 20);
    // 0xBFE00000 is the high word of -0.5, whose magnitude equals the 0.5 threshold from SetUp.
    // The position is inside the box again, so the threshold alone keeps the force out. The sum
    // needs no clearing, since the last case above added nothing.
    call_lifted(0x43D131, {.eax = 0, .edx = OUT + 0x40, .ebx = OUT, .stack = {0, 0xBFE00000}});
    EXPECT_EQ(read_f64(OUT + 0x48), 0.0);
}

// --- the integration ----------------------------------------------------------------------

TEST_F(MotionTest, DampingByModeAndTruncatedSteps) {
    const StandIn fatal(fatal_error_box, fake_fatal);
    run(0x43CE0C, 0);
    struct Case {
        uint32_t mode;
        uint8_t flags;
        uint32_t damping;  // f32 bits
    } cases[] = {{1, 0, 0x3F666666}, {2, 0, 0x3F333333}, {3, 0, 0x3F7D70A4}, {1, 1, 0x3F7D70A4}, {7, 0, 0x3F7D70A4}};
    for (const Case& c : cases) {
        write_u32(OBJECT + OBJ_MOTION_MODE, c.mode);
        write_u8(OBJECT + OBJ_FLAGS_278, c.flags);
        write_f64(OBJECT + OBJ_MOTION_VELOCITY, 10.0);
        run(0x43D360, OBJECT);
        float d;
        std::memcpy(&d, &c.damping, 4);
        // The factor is a float widened to double before the multiplication, so mode 1 gives about
        // 8.99999976 and not 9.0. The comparison is exact and would fail against a double literal
        // 0.9.
        EXPECT_EQ(f64(OBJ_MOTION_VELOCITY), static_cast<double>(d) * 10.0) << c.mode;
    }
    // Totals 0.99 and -1.7 truncate toward zero; only whole units move.
    write_u32(OBJECT + OBJ_MOTION_MODE, 3);
    write_f64(OBJECT + OBJ_MOTION_VELOCITY, 0);
    write_f64(OBJECT + OBJ_MOTION_POSITION, 0.25);
    write_f32(OBJECT + OBJ_VELOCITY, 0.99f);
    write_f32(OBJECT + OBJ_VELOCITY + 4, -1.7f);
    run(0x43D360, OBJECT);
    EXPECT_EQ(i32(OBJ_WHOLE_STEP), 0);
    EXPECT_EQ(i32(OBJ_WHOLE_STEP + 4), -1);
    // The fraction 0.25 survives because a whole step is added to the position; the position
    // itself is not truncated.
    EXPECT_EQ(f64(OBJ_MOTION_POSITION), 0.25);
    EXPECT_EQ(f64(OBJ_MOTION_POSITION + 8), -1.0);
}

TEST_F(MotionTest, GravityDriftEditorAndAZeroMass) {
    frame_delta.set(0.5);
    run(0x43CE0C, 0);
    add_record(0, 0, -4, 0);   // gravity: acceleration (0, -4, 0) whatever the mass
    add_record(3, 40, 0, 0);   // drift: 40 x 1 / 10 x t
    write_u32(OBJECT + OBJ_MOTION_MODE, 3);
    write_f64(OBJECT + OBJ_FIELD_FACTOR, 1.0);
    run(0x43D360, OBJECT);
    // Gravity adds -4 x 0.5 = -2 to the velocity and the damping then makes it about -1.98, so
    // damping applies to the new velocity, too.
    const double vy = static_cast<double>(0.99f) * (0.5 * -4.0);
    EXPECT_EQ(f64(OBJ_MOTION_VELOCITY + 8), vy);
    EXPECT_EQ(i32(OBJ_WHOLE_STEP), 2);    // drift 4 x 0.5, not kept
    EXPECT_EQ(f64(OBJ_MOTION_VELOCITY), 0.0);
    // The step is -1.98 cut to -1. The frame time is already in the velocity: multiplied in once
    // more it would give -0.99 and a step of 0.
    EXPECT_EQ(i32(OBJ_WHOLE_STEP + 4), static_cast<int32_t>(vy));

    // With the editor on, the -1.98 left by the previous run must become 0 rather than merely stop
    // growing, while the drift still moves the object by 2.
    editor_active.set(1);
    run(0x43D360, OBJECT);
    EXPECT_EQ(f64(OBJ_MOTION_VELOCITY + 8), 0.0);
    EXPECT_EQ(i32(OBJ_WHOLE_STEP), 2);
    editor_active.set(0);

    // The drift divides by the mass, so a mass of 0 would give 40 x 1 / 0 and no usable whole
    // step. The expected result is no movement.
    write_f64(OBJECT + OBJ_MASS, 0.0);
    run(0x43D360, OBJECT);
    EXPECT_EQ(f64(OBJ_MOTION_VELOCITY + 8), 0.0);
    EXPECT_EQ(i32(OBJ_WHOLE_STEP), 0);
}

// --- the ramps and the motion step ---------------------------------------------------------

TEST_F(MotionTest, AMode2RequestStartsTheRampAndLeavesTheOtherRequest) {
    write_f64(OBJECT + OBJ_MOTION_SPEED, 6.0);
    write_u8(OBJECT + OBJ_FLAGS_278, MOTION_MODE2_REQUEST | MOTION_MODE3_REQUEST | MOTION_OFF_GROUND);
    // A timer of 1000 is past the limit of 10, so the ramp is idle and nothing but the request can
    // restart it from 0.
    write_f32(OBJECT + OBJ_RAMP_TIMER, 1000.0f);
    // One call both starts the ramp and takes its first step: at t = 0 the speed is 6 - 6 x 0 / 4
    // = 6, and the timer then moves on by the frame time to 1. The force is -mass x K = -10 x 3.
    call_lifted(0x43DD3A, {.eax = OBJECT});
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_278), MOTION_MODE3_REQUEST);
    EXPECT_EQ(f64(OBJ_OWN_FORCE + 8), -30.0);
    EXPECT_EQ(f64(OBJ_MOTION_SPEED), 6.0);
    EXPECT_EQ(read_f32(OBJECT + OBJ_RAMP_TIMER), 1.0f);
    // Next steps: 6 - 6 t / 4, until the timer reaches 10.
    call_lifted(0x43DD3A, {.eax = OBJECT});
    EXPECT_EQ(f64(OBJ_MOTION_SPEED), 4.5);
    write_f32(OBJECT + OBJ_RAMP_TIMER, 10.0f);
    call_lifted(0x43DD3A, {.eax = OBJECT});
    // The limit itself is already outside the ramp. A step at t = 10 would have given 6 - 6 x 10 /
    // 4 = -9.
    EXPECT_EQ(f64(OBJ_MOTION_SPEED), 4.5);
    EXPECT_EQ(read_f32(OBJECT + OBJ_RAMP_TIMER), 10.0f);
}

TEST_F(MotionTest, TheStepGatesOnTheFlagWordAndTakesWholeUnits) {
    const StandIn set(node_set_position, fake_set_position);
    run(0x43CE0C, 0);
    write_f64(OBJECT, 12.9);
    write_f64(OBJECT + 8, -7.5);
    write_f64(OBJECT + 16, 0.99);
    // The tests below show that 0x201 does run the step, so it is bit 0x04000000 that stops it
    // here, before even the whole position is taken.
    write_u32(OBJECT + OBJ_FLAGS_A8, 0x04000201);
    run(0x43D83E, OBJECT);
    EXPECT_EQ(i32(OBJ_WHOLE_POSITION), 0);
    // These flags take the position over without moving the object: the whole units are cut toward
    // zero, so -7.5 becomes -7 and not -8, the motion position keeps its fraction, and no node is
    // placed.
    write_u32(OBJECT + OBJ_FLAGS_A8, 0x10001);
    run(0x43D83E, OBJECT);
    EXPECT_EQ(i32(OBJ_WHOLE_POSITION), 12);
    EXPECT_EQ(i32(OBJ_WHOLE_POSITION + 4), -7);
    EXPECT_EQ(i32(OBJ_WHOLE_POSITION + 8), 0);
    EXPECT_EQ(f64(OBJ_MOTION_POSITION + 8), -7.5);
    EXPECT_TRUE(set_positions.empty());

    // Obstacle forces only: placed, measured, no ground record.
    write_u32(OBJECT + OBJ_FLAGS_A8, 0x801);
    write_u32(OBJECT + OBJ_MODEL_NODE, 0x30000);
    write_f32(OBJECT + OBJ_VELOCITY, 3.0f);
    write_f32(OBJECT + OBJ_VELOCITY + 4, 4.0f);
    // The velocity (3, 4, 0) is a step of length 5. The object's own position keeps its fraction,
    // 12.9 + 3 = 15.9, while the collider gets whole units: 15, and -7.5 + 4 = -3.5 cut to -3.
    run(0x43D83E, OBJECT);
    EXPECT_EQ(f64(OBJ_STEP_LENGTH), 5.0);
    EXPECT_EQ(f64(OBJ_POSITION), 15.9);
    EXPECT_EQ(set_positions, std::vector<uint32_t>{0x30000});
    EXPECT_EQ(read_i32(COLLIDER), 15);
    EXPECT_EQ(read_i32(COLLIDER + 4), -3);
}

TEST_F(MotionTest, Mode1HoldsAndLatchesActions) {
    const StandIn set(node_set_position, fake_set_position);
    run(0x43CE0C, 0);
    // A gravity record of zero strength fills a slot without adding a force, so the own force
    // checked below comes from mode 1 alone.
    add_record(0, 0, 0, 0);
    write_u32(OBJECT + OBJ_FLAGS_A8, 0x201);
    write_u32(OBJECT + OBJ_MOTION_MODE, 1);
    struct Step {
        int32_t action;
        bool latch, start;
    } steps[] = {{9, true, true}, {10, true, false}, {11, true, false}, {3, false, false}};
    for (const Step& s : steps) {
        write_i32(OBJECT + OBJ_CURRENT_ACTION, s.action);
        run(0x43D83E, OBJECT);
        const uint16_t flags = read_u16(OBJECT + OBJ_FLAGS_278);
        EXPECT_EQ((flags & MOTION_ACTION_LATCH) != 0, s.latch) << s.action;
        EXPECT_EQ((flags & MOTION_ACTION_START) != 0, s.start) << s.action;
    }
    EXPECT_EQ(f64(OBJ_OWN_FORCE + 8), -20.0);  // -mass x hold factor
    // Off the ground the hold force of -20 must be replaced by 0, not left over from the run
    // before. The byte write clears the other low flags and leaves the high byte alone.
    write_u8(OBJECT + OBJ_FLAGS_278, MOTION_OFF_GROUND);
    run(0x43D83E, OBJECT);
    EXPECT_EQ(f64(OBJ_OWN_FORCE + 8), 0.0);
    EXPECT_EQ(read_u16(OBJECT + OBJ_FLAGS_278) & MOTION_OFF_GROUND_COPY, MOTION_OFF_GROUND_COPY);
}

TEST_F(MotionTest, AnImpossibleModeEndsWith999) {
    const StandIn fatal(fatal_error_box, fake_fatal);
    run(0x43CE0C, 0);
    add_record(0, 0, 0, 0);
    write_u32(OBJECT + OBJ_FLAGS_A8, 0x201);
    write_u32(OBJECT + OBJ_MOTION_MODE, 4);
    run(0x43D83E, OBJECT);
    // SetUp resets the code to 0, so the 999 comes from this step.
    EXPECT_EQ(fatal_code, 999);
}

TEST_F(MotionTest, AZoneCarriesTheObjectToItsCarryHeight) {
    const StandIn get(node_get_position, fake_get_position);
    const StandIn set(node_set_position, fake_set_position);
    run(0x43CE0C, 0);
    write_u32(OBJECT + OBJ_FLAGS_A8, 0x201);
    write_u32(OBJECT + OBJ_MOTION_MODE, 2);
    write_f64(OBJECT, 100.0);
    // A height that must not survive: the zone sets y outright, so neither this 999 nor the zone's
    // y movement of 7 appears in the result.
    write_f64(OBJECT + 8, 999.0);
    write_u16(OBJECT + OBJ_FLAGS_278, MOTION_IN_ZONE | MOTION_OFF_GROUND);
    write_u32(OBJECT + OBJ_ZONE_INDEX, 2);
    write_u32(OBJECT + OBJ_NAMED_PART, 0x50007);
    write_u32(OBJECT + OBJ_GROUND_TRIANGLE, 0x1234);
    node_positions[0x50007] = {0, 40, 0};
    write_i32(attached_zone(2) + ZONE_MOVEMENT, 3);
    write_i32(attached_zone(2) + ZONE_MOVEMENT + 4, 7);
    write_i32(attached_zone(2) + ZONE_MOVEMENT + 8, -2);
    write_i32(attached_zone(2) + ZONE_CARRY_HEIGHT, 500);
    run(0x43D83E, OBJECT);
    // x and z follow the zone's movement, 100 + 3 and 0 - 2. The height is the carry height less
    // the named part's own offset, 500 - 40 = 460, which puts the part and not the object's origin
    // at 500.
    EXPECT_EQ(f64(OBJ_POSITION), 103.0);
    EXPECT_EQ(f64(OBJ_POSITION + 8), 460.0);
    EXPECT_EQ(f64(OBJ_POSITION + 16), -2.0);
    // Being carried replaces the ground contact: the old triangle is dropped, the carry height
    // becomes the ground height, and the off-ground flag is cleared.
    EXPECT_EQ(i32(OBJ_GROUND_TRIANGLE), 0);
    EXPECT_EQ(i32(OBJ_GROUND_HEIGHT), 500);
    EXPECT_EQ(read_u16(OBJECT + OBJ_FLAGS_278) & MOTION_OFF_GROUND, 0);
}

// --- set-up --------------------------------------------------------------------------------

TEST_F(MotionTest, SetUpGivesTheStartStateAndTheEquipment) {
    write_u32(OBJECT + OBJ_FLAGS_A8, 0x801);
    write_f64(OBJECT, 12.9);
    write_f64(OBJECT + 8, -7.5);
    write_f64(OBJECT + OBJ_MOTION_VELOCITY, 5.0);
    write_u16(OBJECT + OBJ_FLAGS_278, 0xFFFF);
    write_u32(OBJECT + OBJ_WHOLE_STEP, 9);
    write_f64(OBJECT + OBJ_MASS, 1.0);
    uint32_t colliders = 0;
    static uint32_t* seen;
    seen = &colliders;
    const StandIn add(create_object_collider, [] {
        ++*seen;
        stand_in_return();
    });
    run(0x43D62C, OBJECT);
    EXPECT_EQ(colliders, 1u);
    EXPECT_EQ(f64(OBJ_MOTION_VELOCITY), 0.0);
    EXPECT_EQ(read_u16(OBJECT + OBJ_FLAGS_278), 0);
    EXPECT_EQ(i32(OBJ_WHOLE_STEP), 0);
    EXPECT_EQ(i32(OBJ_WHOLE_POSITION), 12);
    EXPECT_EQ(i32(OBJ_WHOLE_POSITION + 4), -7);
    EXPECT_EQ(f64(OBJ_MASS), 10.0);
    EXPECT_EQ(f64(OBJ_FIELD_FACTOR), 1.0);
    // 1000 lies beyond both ramp limits, 10 and 20, so a fresh object has no ramp running until a
    // request resets the timer.
    EXPECT_EQ(read_f32(OBJECT + OBJ_RAMP_TIMER), 1000.0f);
    // The sized branch: the player with the option set takes ground kind 2.
    std::memset(guest_ptr(PLAYER_OBJECT), 0, 720);
    write_u32(PLAYER_OBJECT + OBJ_FLAGS_A8, 0x201);
    shadows_option.set(1);
    static uint32_t kind;
    const StandIn sized(create_object_collider_sized, fake_ok);
    const StandIn ground(attach_ground_record, [] {
        // The kind is read from the low byte of edx; the upper bits are not part of the check.
        kind = guest().edx & 0xFF;
        stand_in_return();
    });
    run(0x43D62C, PLAYER_OBJECT);
    EXPECT_EQ(kind, 2u);
}

// --- the attached zones --------------------------------------------------------------------

TEST_F(MotionTest, ZonesLoadFromTheCarrierAndFollowIt) {
    const StandIn get(node_get_position, fake_get_position);
    const StandIn set(node_set_position, fake_set_position);
    const StandIn orient(node_set_orientation, fake_ok);
    static std::vector<uint32_t> hidden;
    hidden.clear();
    const StandIn hide(node_disable_draw, [] {
        hidden.push_back(guest().eax);
        guest().eax = 0;
        stand_in_return();
    });
    // The carrier 0x20000 has two children, 0x20001 and 0x20005. The inner node of each is the
    // handle right after it, which is why 0x20002 and 0x20006 are not reported as children.
    const StandIn child(node_first_child_handle, [] {
        guest().eax = guest().eax == 0x20000 ? 0x20001 : 0xFFFFFFFFu;
        stand_in_return();
    });
    const StandIn sibling(node_next_sibling_handle, [] {
        guest().eax = guest().eax == 0x20001 ? 0x20005 : 0xFFFFFFFFu;
        stand_in_return();
    });
    // Zone 0's inner node 0x20002 has vertices x 10..50, y -20..0, z 0..7;
    // zone 1's inner node 0x20006 ends the file: no count, no position.
    const StandIn count(node_vertex_count, [] {
        guest().eax = guest().eax == 0x20002 ? 2 : 0xFFFFFFFFu;
        stand_in_return();
    });
    // Takes the vertex index in edx and the output pointer in ebx. The index is not checked, but
    // the vertex count of 2 for 0x20002 keeps it within the array.
    const StandIn vertex(node_get_vertex, [] {
        GuestContext& g = guest();
        const int32_t v[2][3] = {{10, -20, 7}, {50, 0, 0}};
        for (uint32_t k = 0; k < 3; ++k) write_i32(g.ebx + 4 * k, v[g.edx][k]);
        g.eax = 0;
        stand_in_return();
    });
    node_positions[0x20001] = {100, 0, 0};
    node_positions[0x20002] = {0, -40, 0};
    node_positions[0x20005] = {0, 0, 0};
    write_u32(OBJECT + OBJ_MODEL_NODE, 0x20000);
    write_f64(OBJECT, 1000.7);
    write_f64(OBJECT + 8, 500.0);
    run(0x43DF1F, OBJECT);
    EXPECT_EQ(attached_zone_count.get(), 2u);
    EXPECT_EQ(attached_zones_enabled.get(), 1u);
    EXPECT_EQ(zone_carrier_object.get(), OBJECT);
    // Each zone's node is hidden, then its inner node, and the carrier last. 0x20006 is hidden
    // too, although its other queries fail.
    EXPECT_EQ(hidden, (std::vector<uint32_t>{0x20001, 0x20002, 0x20005, 0x20006, 0x20000}));
    // The extent starts from 0 and not from the first vertex, so the lowest x of 10 has no effect:
    // (50 - 0) / 2 = 25. Halves are cut to whole units, so z 0..7 gives 3.
    EXPECT_EQ(read_i32(attached_zone(0) + ZONE_HALF_SIZE), 25);  // 0..50
    EXPECT_EQ(read_i32(attached_zone(0) + ZONE_HALF_SIZE + 4), 10);
    EXPECT_EQ(read_i32(attached_zone(0) + ZONE_HALF_SIZE + 8), 3);
    EXPECT_EQ(read_i32(attached_zone(0) + ZONE_REACH), 50);
    EXPECT_EQ(read_i32(attached_zone(1) + ZONE_HALF_SIZE), 0);
    EXPECT_EQ(read_i32(attached_zone(1) + ZONE_REACH), 0);
    EXPECT_EQ(run(0x43E293, 0), OBJECT);

    // Zone 0: node (100, 0, 0), inner node (0, 40, 0), half sizes (30, 10, 20).
    node_positions[0x20002] = {0, 40, 0};
    write_i32(attached_zone(0) + ZONE_HALF_SIZE, 30);
    write_i32(attached_zone(0) + ZONE_HALF_SIZE + 8, 20);
    run(0x43E115, 0);
    const uint32_t z = attached_zone(0);
    // The carrier's position is cut to (1000, 500, 0) first, so adding the node's 100 gives 1100
    // and the 0.7 is lost.
    const int32_t expect[] = {1100, 500, 0, 1100, 500, 0, 1100, 530, 0};
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(read_i32(z + ZONE_POSITION + 4 * k), expect[k]) << k;
    // In x and z the box is the centre plus and minus the half size, 1100 +- 30 and 0 +- 20. In y
    // it reaches 200 to either side of 530, far more than the half height of 10.
    const int32_t box[] = {1070, 1130, 330, 730, -20, 20};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(read_i32(z + ZONE_BOX_X + 4 * k), box[k]) << k;
    EXPECT_EQ(set_positions.back(), 0x20000u);
    // The movement is measured from one update to the next, so a second update with nothing moved
    // must give 0 and not repeat the earlier one.
    run(0x43E115, 0);
    EXPECT_EQ(read_i32(z + ZONE_MOVEMENT), 0);

    // Unloading also clears the zone records, so sizes from this carrier cannot show up in the
    // next one's zones.
    run(0x43DEC5, 0);
    EXPECT_EQ(attached_zone_count.get(), 0u);
    EXPECT_EQ(run(0x43E293, 0), 0u);
    EXPECT_EQ(read_u32(attached_zone(0) + ZONE_HALF_SIZE), 0u);
}

TEST_F(MotionTest, AnObjectMeetsAZoneByItsBoxOrItsReach) {
    const StandIn get(node_get_position, fake_get_position);
    attached_zone_count.set(1);
    const uint32_t z = attached_zone(0);
    const int32_t box[] = {0, 100, 0, 100, 0, 100};
    for (uint32_t k = 0; k < 6; ++k) write_i32(z + ZONE_BOX_X + 4 * k, box[k]);
    write_i32(z + ZONE_POSITION, 1000);
    write_i32(z + ZONE_REACH, 100);
    write_u32(OBJECT + OBJ_MODEL_NODE, 0x1000);
    write_u32(OBJECT + OBJ_NAMED_PART, 0x1001);
    write_u32(OBJECT + OBJ_MOTION_MODE, 1);
    write_u32(OBJECT + OBJ_COLLISION_RADIUS, 20);
    write_f64(OBJECT + OBJ_STEP_LENGTH, 7.9);
    node_positions[0x1000] = {50, 0, 50};
    // The box test uses the model node plus the named part, here (50, 100, 50). The bounds are
    // inclusive, so y = 100 on a box of 0..100 still counts as inside.
    node_positions[0x1001] = {0, 100, 0};  // on the box's top face
    EXPECT_EQ(run(0x43E32E, OBJECT, OUT), 1u);
    EXPECT_EQ(read_u16(OBJECT + OBJ_FLAGS_278), MOTION_IN_ZONE);

    // 30 units along +x from the zone's position, r = 100 + 20: amount 95.
    node_positions[0x1000] = {1030, 0, 0};
    // The amount is r - distance + 5: 120 - 30 + 5 = 95, and 107 - 30 + 5 = 82 further down. The
    // distance comes from the model node alone, without the part's height of 100. The flag word
    // must equal MOTION_REACH exactly, so the in-zone flag of the call before has to be gone.
    EXPECT_EQ(run(0x43E32E, OBJECT, OUT), 2u);
    EXPECT_EQ(read_u16(OBJECT + OBJ_FLAGS_278), MOTION_REACH);
    EXPECT_EQ(read_i32(OUT), 95);
    EXPECT_EQ(read_i32(OUT + 4), 0);
    // A radius of 5 gives way to the step length 7.9 -> 7: r = 107, amount 82.
    write_u32(OBJECT + OBJ_COLLISION_RADIUS, 5);
    EXPECT_EQ(run(0x43E32E, OBJECT, OUT), 2u);
    EXPECT_EQ(read_i32(OUT), 82);
    // At the zone's very position the object is not thrown.
    node_positions[0x1000] = {1000, 0, 0};
    // The distance is 0, so there is no direction to push in. The object still counts as reached,
    // but with a zero vector.
    EXPECT_EQ(run(0x43E32E, OBJECT, OUT), 2u);
    EXPECT_EQ(read_i32(OUT), 0);
    EXPECT_EQ(read_i32(OUT + 8), 0);
    // With r = 107 a distance of exactly 107 is already out of reach, so this limit is exclusive,
    // unlike the box.
    node_positions[0x1000] = {1107, 0, 0};
    EXPECT_EQ(run(0x43E32E, OBJECT, OUT), 0u);
}

// --- the effect lights ---------------------------------------------------------------------

TEST_F(MotionTest, EffectLightsLeakNoSlotsAcrossSceneSetUps) {
    const StandIn orient(node_get_orientation, fake_ok);
    const StandIn nodes(file_node_count, fake_no_nodes);
    std::memset(guest_ptr(LIGHT_RECORDS), 0, 100 * 148);
    light_count.set(0);
    active_object_count.set(0);
    write_f64(OBJECT, -0.7);
    write_f64(OBJECT + 8, 250.5);
    for (int scene = 0; scene < 2; ++scene) {
        // On the second pass the four lights of the first are still held. Scene set-up must give
        // them back, or the shared light list would fill up scene by scene.
        run(0x42BC6B, 0);
        EXPECT_EQ(light_count.get(), 0) << scene;
        // Five requests for four effect light records: the fifth takes no light, so the count
        // stays at 4.
        for (int i = 0; i < 5; ++i) {
            const GuestCall c{.eax = OBJECT, .edx = 1, .ebx = 2000, .ecx = 0xC, .esi = 5, .edi = 0xD, .ebp = 0xB};
            const GuestCall r = call_lifted(0x42BCB9, c);
            expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
        }
        EXPECT_EQ(light_count.get(), 4);
        EXPECT_EQ(effect_lights_active.get(), 1u);
    }
    // The first word of an effect light is its index in the light list, whose records are 148
    // bytes apart. The light's coordinates are cut toward zero, so -0.7 becomes 0 and not -1.
    const uint32_t light = LIGHT_RECORDS + 148 * read_u32(effect_light(0));
    EXPECT_EQ(read_u32(light + 0x8C), 2000u);
    EXPECT_EQ(read_u32(light + 0x90), 31u);
    EXPECT_EQ(read_i32(light + 4), 0);
    EXPECT_EQ(read_i32(light + 8), 250);
    // Releases by owner: one call frees all four lights of this object and clears the active flag.
    run(0x42BFA9, OBJECT);
    EXPECT_EQ(light_count.get(), 0);
    EXPECT_EQ(effect_lights_active.get(), 0u);

    // A full list: the record stays free with index -1, the flag as it was.
    light_count.set(100);
    run(0x42BCB9, OBJECT, 1, 1000);
    EXPECT_EQ(read_u32(effect_light(0)), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(effect_light(0) + EL_FLAGS), 0u);
    EXPECT_EQ(effect_lights_active.get(), 0u);
}

TEST_F(MotionTest, FlickerDrawsForEveryRecordButMovesOnlyLights) {
    const StandIn r(crt_rand, fake_rand);
    static std::vector<uint32_t> moved;
    moved.clear();
    const StandIn set(set_light_position, [] {
        moved.push_back(guest().eax);
        stand_in_return();
    });
    // Three values for three draws per record, so both records get the same sequence: the lowest
    // value for x and the highest for y and z.
    rand_results = {0, 32767, 32767};
    write_f64(OBJECT, 1000.0);
    write_f64(OBJECT + 8, 100.0);
    write_f64(OBJECT + 16, 0.0);
    for (uint32_t i = 0; i < 4; ++i) std::memset(guest_ptr(effect_light(i)), 0, EFFECT_LIGHT_SIZE);
    // Record 1 holds light 7, record 3 is released (its old index 9 now another owner's).
    for (uint32_t i : {1u, 3u}) write_u32(effect_light(i) + EL_OWNER, OBJECT);
    write_u32(effect_light(1), 7);
    write_u32(effect_light(1) + EL_FLAGS, 1);
    write_u32(effect_light(3), 9);
    write_i32(effect_light(1) + EL_FLICKER_POSITION, 200);
    run(0x42BDA3, OBJECT);
    // Two records belong to the object and draw three times each. Records 0 and 2 have another
    // owner and draw nothing.
    EXPECT_EQ(rand_next, 6u);
    EXPECT_EQ(moved, std::vector<uint32_t>{7});
    // x: 200 + ((-400 + 1000) - 200) x 0.5; y: (200 + 100) x 0.5; z: 400 x 0.5.
    EXPECT_EQ(read_i32(effect_light(1) + EL_FLICKER_POSITION), 400);
    EXPECT_EQ(read_i32(effect_light(1) + EL_FLICKER_POSITION + 4), 150);
    EXPECT_EQ(read_i32(effect_light(1) + EL_FLICKER_POSITION + 8), 200);
    // The released record still flickers, from 0 halfway to 600, which keeps the number of draws
    // independent of its state. Light 9 is not moved, because the record no longer holds it.
    EXPECT_EQ(read_i32(effect_light(3) + EL_FLICKER_POSITION), 300);

    moved.clear();
    // This routine follows the same rule: it moves light 7 and leaves the released record's old
    // index alone.
    run(0x42BF20, OBJECT);
    EXPECT_EQ(moved, std::vector<uint32_t>{7});
}

}  // namespace
