// The push and turn of a struck object, and the per-frame push.
#include "game/world/hits/tests/hits_fixture.h"

namespace {

// Runs three lifted routines by guest address on a planted struck object and checks the push, turn
// and flag fields they leave in its record. The fixture writes the tuning constants, slot velocity
// and owner into guest memory, so each expected number follows from values set here. Two routines
// take the slot and the struck object and build up a push; the third takes the object alone, adds
// its push to its velocity and decays it. State carries over inside a test, so pushes are zeroed
// wherever a clean start matters.
constexpr uint32_t PUSH_AND_TURN = 0x443AE2, PUSH_ONLY = 0x443E17, APPLY_PUSH = 0x443F55;
constexpr uint32_t SLOT = 0x630DB8;

class PushTest : public HitTest {
  protected:
    // The base SetUp comes first because it commits guest pages and empties the call log. The
    // object planted here has mass 80, so the mass constants 40 and 20 become factors of 0.5 for
    // the push with turn and 0.25 for the plain push.
    void SetUp() override {
        HitTest::SetUp();
        free_slots();
        h = plant(3);
        write_u32(SLOT + EFFECT_OWNER, OWNER);
        plant_owner(0);
        write_f32(SLOT + OBJ_VELOCITY_X, 10.0f);
        write_f32(SLOT + OBJ_VELOCITY_Z, -5.0f);
        write_f32(0x4C58DC, 8.0f);   // strength from 25.0 on
        write_f64(0x4C58E4, 40.0);   // mass constants
        write_f64(0x4C594C, 20.0);
        write_f64(0x4C58EC, 3.0);    // action 43
        write_f64(0x4C5954, 3.0);
        write_f64(0x4C58F4, 0.5);    // damping
        write_f64(0x4C5964, 0.25);
        write_f64(0x4C595C, 4.0);    // scale cap
        write_f32(0x4C58FC, -135.0f);
        write_f32(0x4C5904, -135.0f);
        write_f64(0x4C590C, 2.0);    // big object, big slot
        write_f64(0x4C5914, 3.0);
        write_f64(0x4C591C, 0.5);    // rise above, by 2.9 / 4.0 a frame
        write_f64(0x4C5924, 2.9);
        write_f64(0x4C592C, 4.0);
        write_f64(0x4C5934, -0.5);   // fall below
        write_f64(0x4C593C, 2.9);
        write_f64(0x4C5944, 4.0);
    }
    void push(uint32_t va) { call(va, {.eax = SLOT, .edx = h}); }
    uint32_t h = 0;
};

TEST_F(PushTest, StrengthMassAndLimits) {
    // s = f32(0.125 k), then f32((40 / 80) s); push = s v + 0.5 push.
    for (float k : {24.5f, 25.0f}) {
        // Strength 24.5 is used as it stands: s = 3.0625 * 0.5 = 1.53125, giving x = 15.3125. At
        // 25.0 the planted 8.0 replaces it: s = 0.5, giving x = 5.
        write_f32(OWNER + OBJ_STRENGTH, k);
        write_f32(h + OBJ_PUSH_X, 0.0f);
        write_f32(h + OBJ_PUSH_Y, 7.0f);
        // Half of the old push is kept, so 10 contributes the 5.0 in the expected z.
        write_f32(h + OBJ_PUSH_Z, 10.0f);
        push(PUSH_AND_TURN);
        // The inner cast rounds to float before the mass factor is applied; the exact comparisons
        // below depend on rounding at the same steps.
        const float s = static_cast<float>(0.5 * static_cast<double>(static_cast<float>(0.125 * (k < 25.0f ? k : 8.0f))));
        EXPECT_EQ(read_f32(h + OBJ_PUSH_X), static_cast<float>(s * 10.0));
        EXPECT_EQ(read_f32(h + OBJ_PUSH_Z), static_cast<float>(s * -5.0 + 5.0));
        EXPECT_EQ(read_u32(h + OBJ_PUSH_Y), 0u);
    }
    EXPECT_EQ(calls_of(spawn_hit_effect).size(), 16u);
    // 200 comes out as 135 with the limits; below the lower limit -135.
    write_f32(OWNER + OBJ_STRENGTH, 16.0f);  // s = 1.0
    write_f32(SLOT + OBJ_VELOCITY_X, 200.0f);
    write_f32(SLOT + OBJ_VELOCITY_Z, -300.0f);
    // Zeroed because half of any earlier push would be added to the result and hide the limit.
    write_f32(h + OBJ_PUSH_X, 0.0f);
    write_f32(h + OBJ_PUSH_Z, 0.0f);
    push(PUSH_AND_TURN);
    EXPECT_EQ(read_f32(h + OBJ_PUSH_X), 135.0f);
    EXPECT_EQ(read_f32(h + OBJ_PUSH_Z), -135.0f);
    // The plain push: any strength, no limits, the scale capped at 0.5.
    write_f32(OWNER + OBJ_STRENGTH, 32.0f);  // s = 0.125 * 32 * 20 / 80 = 1.0
    write_f32(h + OBJ_PUSH_X, 0.0f);
    write_f32(h + OBJ_PUSH_Z, 0.0f);
    push(PUSH_ONLY);
    // 200 shows that neither the limit of 135 nor the replacement strength applies here: strength
    // 8 would give s = 0.25 and a push of 50.
    EXPECT_EQ(read_f32(h + OBJ_PUSH_X), 200.0f);
    write_u32(h + OBJ_CURRENT_ACTION, 43);  // s = 3.0, below the cap
    write_f32(OWNER + OBJ_STRENGTH, 80.0f);  // s = 2.5 * 3 = 7.5: capped
    write_f32(h + OBJ_PUSH_X, 0.0f);
    push(PUSH_ONLY);
    // A scale over the planted 4.0 drops to 0.5 instead of stopping at 4.0: 200 * 0.5 = 100.
    EXPECT_EQ(read_f32(h + OBJ_PUSH_X), 100.0f);
}

TEST_F(PushTest, TurnByBearingAndSize) {
    write_f32(OWNER + OBJ_STRENGTH, 16.0f);
    planted_bearings[h] = 0.3;  // rises only above 0.5
    write_i32(h + OBJ_YAW_RATE, 5);
    push(PUSH_AND_TURN);
    EXPECT_EQ(read_i32(h + OBJ_YAW_RATE), 5);
    // The size test is strict: at 140 the bearing stays 0.3, while at 141 it is doubled to 0.6 and
    // passes the 0.5 threshold.
    write_i32(h + GO_SIZE, 140);
    push(PUSH_AND_TURN);
    EXPECT_EQ(read_i32(h + OBJ_YAW_RATE), 5);
    write_i32(h + GO_SIZE, 141);  // 0.6: 5 + 2.9 = 7 toward zero
    push(PUSH_AND_TURN);
    EXPECT_EQ(read_i32(h + OBJ_YAW_RATE), 7);
    planted_bearings[h] = -0.3;  // -0.6 falls: 7 - 2.9
    push(PUSH_AND_TURN);
    EXPECT_EQ(read_i32(h + OBJ_YAW_RATE), 4);
    write_u32(h + OBJ_FLAGS_A8, read_u32(h + OBJ_FLAGS_A8) | OBJ_PLAYER);
    // The player turns by 4.0 instead of 2.9: -5 - 4 = -9, where 2.9 would truncate to -7.
    write_i32(h + OBJ_YAW_RATE, -5);
    push(PUSH_AND_TURN);
    EXPECT_EQ(read_i32(h + OBJ_YAW_RATE), -9);
    // Pinned: nothing at all.
    write_u32(h + OBJ_FLAGS_AC, OBJ_PINNED);
    // A nonzero marker: a push that ran would clear the y field, as the first test shows.
    write_f32(h + OBJ_PUSH_Y, 7.0f);
    // The log still holds the spawns of the earlier pushes, so the check compares against this
    // count and not against zero.
    const size_t particles = calls_of(spawn_hit_effect).size();
    push(PUSH_AND_TURN);
    push(PUSH_ONLY);
    EXPECT_EQ(read_f32(h + OBJ_PUSH_Y), 7.0f);
    EXPECT_EQ(read_i32(h + OBJ_YAW_RATE), -9);
    EXPECT_EQ(calls_of(spawn_hit_effect).size(), particles);
}

TEST_F(PushTest, PerFramePushDecaysAndFlags) {
    write_f64(0x4C596C, 0.25);  // decay rate
    write_f64(0x4C5974, 5.0);   // flag threshold
    write_f64(0x4C597C, 10.5);  // turn rate
    // With rate 0.25 and delta 2.0 one call removes half of the push, and a turn is 10.5 * 2 = 21,
    // taking heading 100 to 121.
    frame_delta.set(2.0);
    const struct { float px, pz; int32_t action; bool pushed; int32_t heading; } cases[] = {
        {12.0f, -1.9f, 0, true, 100},        // 6 and -0.95: 6 > 5
        {10.0f, 0.0f, 0, false, 100},        // 5 is not above 5
        {12.0f, 0.0f, 0x32, true, 121},      // turns in action 0x32
        {1.8f, -1.8f, 0x32, false, 100},     // 0.9 and -0.9: size 0
    };
    for (const auto& k : cases) {
        write_f32(h + OBJ_VELOCITY_X, 1.0f);
        write_f32(h + OBJ_VELOCITY_Y, 1.0f);
        write_f32(h + OBJ_PUSH_X, k.px);
        write_f32(h + OBJ_PUSH_Y, 10.0f);
        write_f32(h + OBJ_PUSH_Z, k.pz);
        write_u32(h + OBJ_CURRENT_ACTION, k.action);
        write_i32(h + OBJECT_YAW, 100);
        // Starts the flag at the opposite of the expected value, so the routine has to set it in
        // some cases and clear it in others.
        write_u8(h + OBJ_FLAGS_B1, k.pushed ? 0 : OBJ_PUSHED);
        call(APPLY_PUSH, {.eax = h});
        // The velocity gains the whole push as it was before the decay.
        EXPECT_EQ(read_f32(h + OBJ_VELOCITY_X), 1.0f + k.px);
        EXPECT_EQ(read_f32(h + OBJ_VELOCITY_Y), 11.0f);
        EXPECT_EQ(read_f32(h + OBJ_PUSH_X), static_cast<float>(k.px - (k.px * 0.25) * 2.0));
        EXPECT_EQ(read_u32(h + OBJ_PUSH_Y), 0u);
        EXPECT_EQ((read_u8(h + OBJ_FLAGS_B1) & OBJ_PUSHED) != 0, k.pushed) << k.px;
        EXPECT_EQ(read_i32(h + OBJECT_YAW), k.heading) << k.px;
    }
    // The player is never flagged and never turns.
    write_u32(h + OBJ_FLAGS_A8, read_u32(h + OBJ_FLAGS_A8) | OBJ_PLAYER);
    // Action 0x32 and heading 100 remain from the last case, and the decayed push of 50 is well
    // above 5, so the player bit is what holds back the flag and the turn.
    write_f32(h + OBJ_PUSH_X, 100.0f);
    call(APPLY_PUSH, {.eax = h});
    EXPECT_EQ(read_u8(h + OBJ_FLAGS_B1) & OBJ_PUSHED, 0);
    EXPECT_EQ(read_i32(h + OBJECT_YAW), 100);
    EXPECT_EQ(read_f32(h + OBJ_PUSH_X), 50.0f);
}

}  // namespace
