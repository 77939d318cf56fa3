// Action codes: steering steps, banking, the pitch window, the turn gate and
// the stored request.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/app/app_globals.h"
#include "game/engine3d/poses/tests/animation_fixture.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t OBJECT = TEST_SCRATCH + 0x3000;
constexpr uint32_t APPLY = 0x405118;
constexpr uint32_t OBJECT_SIZE = 720;

// Plants the constants the action code reads and a cleared object in motion mode 1. Several tests
// call SetUp again for each case, because apply adds to the rates already in the record.
class ActionTest : public AnimationTest {
  protected:
    void SetUp() override {
        AnimationTest::SetUp();
        commit(0x4C3000, 0x1000);
        commit(0x5E5000, 0x1000);
        write_f64(0x4C3328, 0.5);
        for (uint32_t va : {0x4C3330u, 0x4C3334u, 0x4C333Cu, 0x4C3374u}) write_f32(va, 1.0f);
        // These two are the vertical speeds that BankRows expects for the two turn directions.
        write_f32(0x4C3338, 0.25f);
        write_f32(0x4C3370, -0.25f);
        // Limits paired with the values a rate takes on reaching them. The set values differ
        // between pairs of the same sign, so a mix-up would show.
        const std::pair<uint32_t, double> limits[] = {
            {0x4C3340, 1000}, {0x4C3348, 500},  {0x4C3350, 1000}, {0x4C3358, 400},  {0x4C3360, 1000},
            {0x4C3368, 300},  {0x4C3378, -1000}, {0x4C3380, -500}, {0x4C3388, -1000}, {0x4C3390, -400},
            {0x4C3398, -1000}, {0x4C33A0, -300}, {0x4C33A8, 1000}, {0x4C33B0, 200},  {0x4C33B8, -1000},
            {0x4C33C0, -200}};
        for (const auto& [va, v] : limits) write_f64(va, v);
        // At 1.0 the increments come out as whole steps, which keeps the expected numbers simple.
        frame_delta.set(1.0);
        std::memset(guest_ptr(OBJECT), 0, OBJECT_SIZE);
        write_u32(OBJECT + OBJ_MOTION_MODE, 1);
        // The cleared record would otherwise hold a request for action 0.
        write_u32(OBJECT + OBJ_REQUESTED_ACTION, NO_ACTION);
    }
    void apply(uint32_t code) {
        const GuestCall c{.eax = OBJECT, .edx = code, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(APPLY, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    static int32_t at(uint32_t field) { return read_i32(OBJECT + field); }
    static void put(uint32_t field, int32_t v) { write_i32(OBJECT + field, v); }
    // Only adds bits, so flags pile up within a test until SetUp clears the record.
    static void flag(uint32_t byte, uint8_t mask) { write_u8(OBJECT + byte, read_u8(OBJECT + byte) | mask); }
    static std::vector<uint8_t> bytes() {
        const uint8_t* p = guest_ptr(OBJECT);
        return {p, p + OBJECT_SIZE};
    }
};

TEST_F(ActionTest, APlainCodeIsOnlyRequested) {
    const std::vector<uint8_t> before = bytes();
    apply(2);
    EXPECT_EQ(at(OBJ_REQUESTED_ACTION), 2);
    std::vector<uint8_t> after = bytes();
    // Puts the old request back into the copy, so the comparison covers every other byte of the
    // record.
    std::memcpy(after.data() + OBJ_REQUESTED_ACTION, before.data() + OBJ_REQUESTED_ACTION, 4);
    EXPECT_EQ(after, before);
}

TEST_F(ActionTest, StepsOfThirtySixAndFortyEight) {
    struct Case {
        bool full;
        uint32_t mode, code, field;
        int32_t want;
    };
    // The yaw step is (36 x 12) sar 5 = 13, or (48 x 12) sar 5 = 18 with the full step. Roll and
    // pitch come to half of that, rounded down: 6 and 9. The left and right results mirror each
    // other, where shifting -432 would give -14. In mode 2 the roll step is 1 whichever step is
    // used.
    const Case cases[] = {
        {false, 3, 0x3C, OBJ_YAW_RATE, 13},    {false, 3, 0x3C, OBJ_ROLL_RATE, 6},
        {false, 2, 0x3C, OBJ_ROLL_RATE, 1},    {false, 2, 0x3D, OBJ_YAW_RATE, -13},
        {false, 3, 0x3D, OBJ_ROLL_RATE, -6},   {false, 1, 0x24, OBJ_PITCH_RATE, 6},
        {false, 1, 0x26, OBJ_PITCH_RATE, -6},  {true, 3, 0x3C, OBJ_YAW_RATE, 18},
        {true, 3, 0x3C, OBJ_ROLL_RATE, 9},     {true, 2, 0x3C, OBJ_ROLL_RATE, 1},
        {true, 1, 0x24, OBJ_PITCH_RATE, 9},    {false, 1, 0x3C, OBJ_ROLL_RATE, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << k.code << " mode " << k.mode << " full " << k.full);
        SetUp();
        write_u32(OBJECT + OBJ_MOTION_MODE, k.mode);
        if (k.full) flag(OBJ_FLAGS_AC, FULL_STEERING_STEP);
        apply(k.code);
        EXPECT_EQ(at(k.field), k.want);
    }
}

TEST_F(ActionTest, TheOwnStepTheLockAndTheDisabledStep) {
    flag(OBJ_FLAGS_AA, OWN_STEERING_STEP);
    put(OBJ_STEERING_STEP, 64);
    // The object's own step wins over this flag, which would give 18.
    flag(OBJ_FLAGS_AC, FULL_STEERING_STEP);
    apply(0x3C);
    EXPECT_EQ(at(OBJ_YAW_RATE), 24);  // (64 x 12) sar 5
    put(OBJ_YAW_RATE, 0);
    // The own step still applies: 64 is halved to 32, and (32 x 12) sar 5 = 12.
    flag(OBJ_FLAGS_AA, ANIMATION_LOCKED);
    apply(0x3C);
    EXPECT_EQ(at(OBJ_YAW_RATE), 12);  // the step halved while locked
    put(OBJ_YAW_RATE, 0);
    flag(OBJ_FLAGS_B1, STEERING_DISABLED);
    apply(0x3C);
    EXPECT_EQ(at(OBJ_YAW_RATE), 0);
}

TEST_F(ActionTest, BankRows) {
    struct Case {
        uint32_t current;
        bool banks;
        uint32_t code;
        uint32_t roll;
    };
    // The roll moves by a fraction of its distance to the target, cut toward zero and kept to 12
    // bits: -68 / 8 is -8, stored as 0x1000 - 8 = 0xFF8. In the last row both steps run, and the
    // second starts from the 8 left by the first, so 168 - 8 = 160 remains.
    const Case cases[] = {
        {4, false, 0x3C, 8},          // 67 / 8
        {5, false, 0x3D, 0xFF8},      // -68 / 8
        {0, true, 0x3C, 10},          // 168 / 16
        {0, true, 0x3D, 0xFF6},       // -169 / 16
        {4, true, 0x3C, 18},          // 8, then 8 + 160 / 16
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "current " << k.current << " code " << k.code);
        SetUp();
        put(OBJ_CURRENT_ACTION, static_cast<int32_t>(k.current));
        if (k.banks) flag(OBJ_FLAGS_AD, BANKS_WHEN_TURNING);
        apply(k.code);
        EXPECT_EQ(read_u32(OBJECT + OBJ_ROLL), k.roll);
        EXPECT_EQ(read_f32(OBJECT + OBJ_VELOCITY_Y), k.banks ? (k.code == 0x3C ? 0.25f : -0.25f) : 0.0f);
    }
}

TEST_F(ActionTest, ADisabledStepEasesTheRollBackToLevel) {
    flag(OBJ_FLAGS_AD, BANKS_WHEN_TURNING);
    flag(OBJ_FLAGS_B1, STEERING_DISABLED);
    flag(OBJ_FLAGS_278, VERTICAL_HOLD);
    // 0xFF0 stands for -16 in 12 bits. With steering disabled the target is level, so the roll
    // gains 16 / 16 = 1.
    put(OBJ_ROLL, 0xFF0);
    apply(0x3C);
    EXPECT_EQ(read_u32(OBJECT + OBJ_ROLL), 0xFF1u);  // -16 + 16 / 16
    EXPECT_EQ(read_f32(OBJECT + OBJ_VELOCITY_Y), 0.0f);  // held
}

TEST_F(ActionTest, RatesAtTheirLimitsTakeTheSetValue) {
    // A rate exactly at the limit counts as having reached it, and drops to the set value instead
    // of being clamped.
    put(OBJ_YAW_RATE, 1000);
    apply(0x3C);
    EXPECT_EQ(at(OBJ_YAW_RATE), 500);
    // The limit is compared before the increment is added, so 995 passes and becomes 995 + 13 =
    // 1008.
    put(OBJ_YAW_RATE, 995);  // below the limit: passes it by one increment
    apply(0x3C);
    EXPECT_EQ(at(OBJ_YAW_RATE), 1008);
    put(OBJ_YAW_RATE, -1000);
    apply(0x3D);
    EXPECT_EQ(at(OBJ_YAW_RATE), -500);
    frame_delta.set(0.5);  // limit 500, set value 250, with frame_delta itself
    put(OBJ_YAW_RATE, 600);
    apply(0x3C);
    EXPECT_EQ(at(OBJ_YAW_RATE), 250);
}

TEST_F(ActionTest, TheStepSumIsRoundedToF32BeforeTheTruncation) {
    write_u32(OBJECT + OBJ_MOTION_MODE, 2);
    // The largest f32 below 1. Mode 2 adds a roll step of 1 x this to 2, and without the rounding
    // to f32 the sum would be cut to 2.
    frame_delta.set(static_cast<double>(0.99999994f));
    put(OBJ_ROLL_RATE, 2);
    apply(0x3C);
    EXPECT_EQ(at(OBJ_ROLL_RATE), 3);  // 2.99999994 is 3.0 in f32
}

TEST_F(ActionTest, TheTimeModifierScalesOnlyTheIncrements) {
    write_f32(OBJECT + OBJ_MODIFIER_TIME, 1.0f);
    write_f32(OBJECT + OBJ_MODIFIER_FACTOR, 2.0f);
    apply(0x3C);
    // The step is cut to 13 before the factor applies, giving 26; doubling 13.5 would give 27.
    EXPECT_EQ(at(OBJ_YAW_RATE), 26);
    // A limit scaled by the factor would be 2000, and the rate would go on to 1026.
    put(OBJ_YAW_RATE, 1000);
    apply(0x3C);
    EXPECT_EQ(at(OBJ_YAW_RATE), 500);
    put(OBJ_YAW_RATE, 0);
    write_f32(OBJECT + OBJ_MODIFIER_TIME, -0.0f);  // zero without its sign
    apply(0x3C);
    EXPECT_EQ(at(OBJ_YAW_RATE), 13);
    put(OBJ_YAW_RATE, 0);
    write_f32(OBJECT + OBJ_MODIFIER_TIME, 1.0f);
    // Time and factor are still set, so the flag alone brings the increment back to 13.
    flag(OBJ_FLAGS_A8, MODIFIER_EXEMPT);
    apply(0x3C);
    EXPECT_EQ(at(OBJ_YAW_RATE), 13);
}

TEST_F(ActionTest, ThePitchWindowOfModeTwo) {
    write_u32(OBJECT + OBJ_MOTION_MODE, 2);
    struct Case {
        uint32_t code;
        int32_t pitch, rate, want;
    };
    // The new rate is worked out first, then added to the pitch. If the sum lands in the window
    // the rate becomes 0, otherwise it stays. For example 14 + 6 = 20 and 990 + 20 = 1010, which
    // is inside.
    const Case cases[] = {
        {0x24, 990, -1, 5},      // 995: outside
        {0x24, 990, 14, 0},      // 1010: inside
        {0x24, 4000, 194, 200},  // 4200: not wrapped
        {0x26, 2080, 0, 0},      // 2074: inside
        {0x26, 2080, -10, -16},  // 2064: outside
    };
    for (const Case& k : cases) {
        put(OBJ_PITCH, k.pitch);
        put(OBJ_PITCH_RATE, k.rate);
        apply(k.code);
        EXPECT_EQ(at(OBJ_PITCH_RATE), k.want) << k.pitch << " " << k.rate;
        // Pitch codes steer only and are not stored as a request.
        EXPECT_EQ(at(OBJ_REQUESTED_ACTION), -1);
    }
    // Mode 1 has no such window: the inputs of the second case now keep their rate of 20.
    write_u32(OBJECT + OBJ_MOTION_MODE, 1);
    put(OBJ_PITCH, 990);
    put(OBJ_PITCH_RATE, 14);
    apply(0x24);
    EXPECT_EQ(at(OBJ_PITCH_RATE), 20);
}

TEST_F(ActionTest, ActionThirtyTwoAndTheLastTwoStopEverything) {
    // Either a pending request for 0x32 or one of the three current actions is enough to block
    // steering and new requests alike.
    for (const auto& [current, requested] : {std::pair<int32_t, int32_t>{0, 0x32}, {0x32, -1}, {0x3E, -1}, {0x3F, -1}}) {
        SetUp();
        put(OBJ_CURRENT_ACTION, current);
        put(OBJ_REQUESTED_ACTION, requested);
        // This flag opens the turn gate in TheTurnGate, so the unchanged record shows that the
        // stop comes before it.
        flag(OBJ_FLAGS_B0, TURN_CLIP_ANY_MODE);
        const std::vector<uint8_t> before = bytes();
        apply(0x3C);
        apply(0x32);
        apply(5);
        EXPECT_EQ(bytes(), before) << current;
    }
    // 0x33 does not stop it.
    SetUp();
    put(OBJ_CURRENT_ACTION, 0x33);
    // The lock halves the step from 36 to 18, so the yaw rate is (18 x 12) sar 5 = 6. It also
    // refuses plain codes such as 7, but 0x32 still gets through.
    flag(OBJ_FLAGS_AA, ANIMATION_LOCKED);
    apply(0x3C);
    EXPECT_EQ(at(OBJ_YAW_RATE), 6);
    apply(7);
    EXPECT_EQ(at(OBJ_REQUESTED_ACTION), -1);
    apply(0x32);
    EXPECT_EQ(at(OBJ_REQUESTED_ACTION), 0x32);
}

TEST_F(ActionTest, TheTurnGate) {
    struct Case {
        uint8_t b0, af;
        uint32_t mode;
        int32_t current;
        bool stored;
    };
    // A turn is stored with TURN_CLIP_ANY_MODE, or with SPLINE_ANIMATION in mode 1 but not in mode
    // 2. The current action matters too: 0 or the turn itself lets it through, 5 does not.
    const Case cases[] = {
        {0, 0, 2, 0, false},
        {TURN_CLIP_ANY_MODE, 0, 2, 0, true},
        {0, SPLINE_ANIMATION, 1, 0, true},
        {0, SPLINE_ANIMATION, 2, 0, false},
        {TURN_CLIP_ANY_MODE, 0, 3, 0x3D, true},
        {TURN_CLIP_ANY_MODE, 0, 3, 5, false},
        {0, 0, 2, 0x3C, false},
    };
    for (const Case& k : cases) {
        SetUp();
        write_u8(OBJECT + OBJ_FLAGS_B0, k.b0);
        write_u8(OBJECT + OBJ_FLAGS_AF, k.af);
        write_u32(OBJECT + OBJ_MOTION_MODE, k.mode);
        put(OBJ_CURRENT_ACTION, k.current);
        apply(0x3D);
        EXPECT_EQ(at(OBJ_REQUESTED_ACTION), k.stored ? 0x3D : -1) << int(k.b0) << " " << k.mode << " " << k.current;
        // The gate holds back only the request; the yaw rate changes in every case.
        EXPECT_EQ(at(OBJ_YAW_RATE), -13);
    }
}

}  // namespace
