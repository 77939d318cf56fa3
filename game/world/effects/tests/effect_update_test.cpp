// The per-frame update (steering, anchor, Escape), the launch direction,
// the energy charges and check, and the motion kind's set-up and fade.
#include "game/world/effects/tests/effects_fixture.h"

namespace {

constexpr uint32_t UPDATE = 0x442E0D, LAUNCH = 0x442786, CHARGE = 0x442178, CHECK = 0x442431;
constexpr uint32_t INIT = 0x441E7D, SPAWN_MOTION = 0x441F31, MOTION = 0x442028, FADE = 0x4420A3;
constexpr uint32_t HITS = 0x444B8F;
// The slot at index 2 of the table. free_slots gives it node handle 0x10000 * 3 = 0x30000, which
// is the handle the node call checks expect.
constexpr uint32_t SLOT = 0x630DB8 + 2 * 0x2D0;
// Object 9 of the table in which OWNER is object 4, so planting a target never overwrites the
// owner.
constexpr uint32_t TARGET = 0x4FB7A8 + 9 * 0x2D0;

class UpdateTest : public EffectTest {
  protected:
    // free_slots zeroes this slot too, so the flags, owner link and type must be written after it.
    void SetUp() override {
        EffectTest::SetUp();
        free_slots();
        plant_owner(0);
        write_u32(SLOT + OBJ_FLAGS_A8, EFFECT_UPDATE_KIND | EFFECT_IN_USE);
        write_u32(SLOT + EFFECT_OWNER, OWNER);
        write_u32(SLOT + EFFECT_TYPE, EFFECT_DEFAULT);
    }
    // Each register gets its own value, so a clobbered or swapped one shows up in the comparison.
    // EAX is exempt by default because it carries the answer, and ESP must come back to its value
    // at the call.
    void call(uint32_t va, uint32_t eax = SLOT, uint32_t changed = KEEP_ALL_BUT_EAX) {
        const GuestCall c{.eax = eax, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, changed);
        EXPECT_EQ(r.esp, r.call_esp);
        result = r.eax;
    }
    static void set_velocity(float x, float y, float z) {
        write_f32(SLOT + OBJ_VELOCITY_X, x);
        write_f32(SLOT + OBJ_VELOCITY_Y, y);
        write_f32(SLOT + OBJ_VELOCITY_Z, z);
    }
    static std::vector<float> velocity() {
        return {read_f32(SLOT + OBJ_VELOCITY_X), read_f32(SLOT + OBJ_VELOCITY_Y), read_f32(SLOT + OBJ_VELOCITY_Z)};
    }
    // EAX after the latest call(); the next call overwrites it, so read it first.
    uint32_t result = 0;
};

// Expected velocity after one update: a quarter of the way from v to the wanted value d. The sum
// is done in double and rounded to float once, because the tests compare for exact equality. With
// d = 50 and v = 1 this is 49 * 0.25 + 1 = 13.25.
float blend(float d, float v) { return static_cast<float>((static_cast<double>(d) - v) * BLEND + v); }

// The wanted velocity is the offset to the target, limited on both sides to 10 * level * frame
// delta. Level 3 with delta 1 cuts 50 and -50 to 30 and -30, delta 2 raises the limit to 60 so
// they pass whole, and level 0 wants a standstill, so 4, 8, -4 decay to 3, 6, -3.
TEST_F(UpdateTest, ListBOwnerSteersWithinTenTimesTheLevel) {
    struct Case {
        int32_t level;
        double delta;
        float v[3];
        float d[3];
    };
    const Case cases[] = {
        {3, 1.0, {0, 0, 0}, {30, -30, 10}},
        {3, 2.0, {1, 2, 3}, {50, -50, 10}},
        {0, 1.0, {4, 8, -4}, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level * 10 + k.delta);
        // The constant-limit test leaves this owner byte at zero and takes its limits from the
        // table of doubles instead.
        write_u8(OWNER + OBJ_FLAGS_AE, 0xC0);
        node_list_b_level.set(k.level);
        frame_delta.set(k.delta);
        plant_object(TARGET, 50.0, -50.0, 10.0, false);
        // The previous case's update moved the slot. Back at the origin, the target's coordinates
        // are again the offsets to steer by.
        for (uint32_t p : {GO_X, GO_Y, GO_Z}) write_f64(SLOT + p, 0.0);
        write_u32(SLOT + OBJ_OTHER_SIDE_COUNT, 1);
        write_u32(SLOT + OBJ_OTHER_SIDE_LIST, TARGET);
        set_velocity(k.v[0], k.v[1], k.v[2]);
        call(UPDATE);
        const std::vector<float> want = {blend(k.d[0], k.v[0]), blend(k.d[1], k.v[1]), blend(k.d[2], k.v[2])};
        EXPECT_EQ(velocity(), want);
        // The frame delta widens the limit but does not scale this step: in the delta 2 case x
        // still moves by exactly 13.25.
        EXPECT_EQ(read_f64(SLOT + GO_X), static_cast<double>(want[0]));  // moved by the new velocity
    }
}

// A limit is a pair: the value tested against and the value put in its place. They differ here so
// that mixing them up would show. The slot stands at the origin, so x = 30 passes 20 and becomes
// 15, giving 3.75 after the blend; y = -6 passes -5 and becomes -8, giving -2; z = 7 equals its
// limit, is kept, and gives 1.75.
TEST_F(UpdateTest, ConstantLimitsClampStrictly) {
    // x: test 20 -> 15; y: lower test -5 -> -8; z exactly at its test value stays.
    const double limits[] = {20, 15, 100, 100, 7, 99,  // upper test, replacement for x, y, z
                             -100, -100, -5, -8, -100, -100};
    // Twelve doubles in a row, in the same order as limits, ending right below the blend factor
    // that the fixture writes at 0x4C58CC.
    const uint32_t at[] = {0x4C586C, 0x4C5874, 0x4C587C, 0x4C5884, 0x4C588C, 0x4C5894,
                           0x4C589C, 0x4C58A4, 0x4C58AC, 0x4C58B4, 0x4C58BC, 0x4C58C4};
    for (int i = 0; i < 12; ++i) write_f64(at[i], limits[i]);
    plant_object(TARGET, 30.0, -6.0, 7.0, false);
    write_u32(SLOT + EFFECT_TYPE, 0x10001);  // steers by the same-side list
    write_u32(SLOT + OBJ_SAME_SIDE_COUNT, 1);
    write_u32(SLOT + OBJ_SAME_SIDE_LIST, TARGET);
    set_velocity(0, 0, 0);
    call(UPDATE);
    EXPECT_EQ(velocity(), (std::vector<float>{blend(15, 0), blend(-8, 0), blend(7, 0)}));
}

// Both target lists hold a far object, so any steering would change the velocity visibly.
TEST_F(UpdateTest, TypesThatDoNotSteerOrMove) {
    plant_object(TARGET, 500.0, 500.0, 500.0, false);
    write_u32(SLOT + OBJ_OTHER_SIDE_COUNT, 1);
    write_u32(SLOT + OBJ_OTHER_SIDE_LIST, TARGET);
    write_u32(SLOT + OBJ_SAME_SIDE_COUNT, 1);
    write_u32(SLOT + OBJ_SAME_SIDE_LIST, TARGET);
    struct Case {
        uint32_t type;
        std::vector<float> v;
        double x;
    };
    // The first two types keep their velocity and still move by it, x going from 0 to 1. Type 0x11
    // has its velocity zeroed and stays where it is.
    const Case cases[] = {{0x1000002, {1, 2, 3}, 1.0}, {0xFFFFFFFF, {1, 2, 3}, 1.0}, {0x11, {0, 0, 0}, 0.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        write_u32(SLOT + EFFECT_TYPE, k.type);
        for (uint32_t p : {GO_X, GO_Y, GO_Z}) write_f64(SLOT + p, 0.0);
        set_velocity(1, 2, 3);
        call(UPDATE);
        EXPECT_EQ(velocity(), k.v);
        EXPECT_EQ(read_f64(SLOT + GO_X), k.x);
    }
}

// An anchored slot takes the anchor's position whatever its type, but Escape ends just the two
// anchored types, by setting life to 0. Both bit 0 and bit 2 of the control word are needed: 0x5
// ends the effect, while 0x1 and 0x6 each lack one of them and leave life at 9.
TEST_F(UpdateTest, AnchorAndEscape) {
    const uint32_t anchor = TARGET;
    plant_object(anchor, -2.7, 3.9, -0.5, false);
    struct Case {
        uint32_t type, escape;
        bool anchored;
        float life;
    };
    const Case cases[] = {
        {EFFECT_ANCHORED_1, 0x5, true, 0.0f}, {EFFECT_ANCHORED_2, 0x5, true, 0.0f},
        {EFFECT_ANCHORED_1, 0x1, true, 9.0f}, {EFFECT_ANCHORED_1, 0x6, true, 9.0f},
        {EFFECT_ANCHORED_2, 0x5, false, 9.0f}, {EFFECT_DEFAULT, 0x5, true, 9.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.type << " " << k.escape << " " << k.anchored);
        // The checks below read entry 0, which must belong to this case.
        node_calls.clear();
        write_u32(SLOT + EFFECT_TYPE, k.type);
        write_u32(SLOT + EFFECT_ANCHOR, k.anchored ? anchor : 0);
        write_f32(SLOT + EFFECT_LIFE, 9.0f);
        escape_control_word.set(k.escape);
        // A large velocity, so that a slot which moved by itself instead of riding the anchor
        // would miss -2.7 by far.
        set_velocity(100, 100, 100);
        call(UPDATE);
        EXPECT_EQ(read_f32(SLOT + EFFECT_LIFE), k.life);
        if (!k.anchored) continue;
        EXPECT_EQ(read_f64(SLOT + GO_X), -2.7);
        const NodeCall& put = node_calls.at(0);
        EXPECT_EQ(put.callee, node_set_position);
        EXPECT_EQ(put.eax, 0x30000u);
        // The node gets integers truncated toward zero, not rounded down: -2.7 gives -2, 3.9 gives
        // 3 and -0.5 gives 0. The slot itself keeps the exact double.
        EXPECT_EQ(put.words, (std::vector<uint32_t>{0xFFFFFFFEu, 3u, 0u}));
    }
}

// The owner's size of 100 comes out as the speed along +x. The start is the owner's position plus
// that velocity, with the raise of 5 added to y: 1000 + 100, 2000 + 5, 3000. Output goes to the
// record in EDX, here scratch memory instead of a slot.
TEST_F(UpdateTest, LaunchAlongTheHeading) {
    scratch();
    const GuestCall c{.eax = OWNER, .edx = TEST_SCRATCH, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6};
    const GuestCall r = call_lifted(LAUNCH, c);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(read_f32(TEST_SCRATCH + OBJ_VELOCITY_X), 100.0f);
    EXPECT_EQ(read_f32(TEST_SCRATCH + OBJ_VELOCITY_Y), 0.0f);
    EXPECT_EQ(read_f32(TEST_SCRATCH + OBJ_VELOCITY_Z), 0.0f);
    EXPECT_EQ(read_f64(TEST_SCRATCH + GO_X), 1100.0);
    EXPECT_EQ(read_f64(TEST_SCRATCH + GO_Y), 2005.0);
    EXPECT_EQ(read_f64(TEST_SCRATCH + GO_Z), 3000.0);
}

// Pins the order of the additions. From 2^53 on, neighbouring doubles are 2 apart, so adding 1 and
// then 1 again rounds back to 2^53 both times, while adding the finished sum of 2 gives the next
// double.
TEST_F(UpdateTest, LaunchUpwardAddsTheRaiseWithTheVelocityFirst) {
    scratch();
    write_f32(0x4C585C, 1.0f);
    write_i32(OWNER + OBJ_PITCH, 1024);
    write_i32(OWNER + GO_SIZE, 1);
    write_f64(OWNER + GO_Y, 9007199254740992.0);  // 2^53
    const GuestCall c{.eax = OWNER, .edx = TEST_SCRATCH, .ebx = 3, .esi = 5};
    const GuestCall r = call_lifted(LAUNCH, c);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    // Half a turn over two, computed with the same grouping as the constants are stored. Its
    // cosine is a tiny nonzero number, so x is compared with the computed value and not with 0.
    const double p = (1024.0 * K1) * K2;
    EXPECT_EQ(read_f32(TEST_SCRATCH + OBJ_VELOCITY_Y), 1.0f);
    EXPECT_EQ(read_f32(TEST_SCRATCH + OBJ_VELOCITY_X), static_cast<float>(std::cos(p)));
    EXPECT_EQ(read_f64(TEST_SCRATCH + GO_Y), 9007199254740994.0);  // 2^53 + (1 + 1), not 2^53 + 1 + 1
}

TEST_F(UpdateTest, ChargesFloorTheEnergyAtZero) {
    struct Case {
        float energy;
        uint32_t type;
        float left;
        uint32_t answer;
    };
    // The answer is 1 when the energy covers the price, and a shortfall leaves 0 energy and
    // answers 0. Type 2 costs 20, so 25 leaves 5 and 15 falls short; type 7 costs 60, and landing
    // exactly on zero still counts as paid. Type 0x10 is free yet still lifts -3 to 0, whereas
    // type 0x13 leaves even a negative energy alone.
    const Case cases[] = {
        {25.0f, 2, 5.0f, 1}, {60.0f, 7, 0.0f, 1},      {15.0f, 2, 0.0f, 0},  {10.25f, 4, 0.25f, 1},
        {-3.0f, 0x10, 0.0f, 0}, {7.0f, 0x10, 7.0f, 1}, {-3.0f, 0x13, -3.0f, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.energy << " " << k.type);
        write_f32(OWNER + OBJECT_ENERGY, k.energy);
        write_u32(SLOT + EFFECT_TYPE, k.type);
        call(CHARGE);
        EXPECT_EQ(read_f32(OWNER + OBJECT_ENERGY), k.left);
        EXPECT_EQ(result, k.answer);
    }
    // NaN does not compare as below zero, so it is neither floored nor refused.
    write_f32(OWNER + OBJECT_ENERGY, NAN);
    write_u32(SLOT + EFFECT_TYPE, 2);
    call(CHARGE);
    EXPECT_TRUE(std::isnan(read_f32(OWNER + OBJECT_ENERGY)));
    EXPECT_EQ(result, 1u);
}

// The answer is the energy truncated to an integer minus the price, so a negative margin means too
// little. 49.9 against a price of 50 gives 49 - 50 = -1, and -0.5 truncates to 0.
TEST_F(UpdateTest, AttackCheckPricesTheArmedType) {
    struct Case {
        float energy;
        uint32_t key1, key2, key3;
        int32_t margin;
    };
    // With 0x12 as the first key the price comes from the other keys: 7 in the third gives 30 - 60
    // = -30, and 4 in the second gives 30 - 10 = 20. Type 0x13 and three empty keys answer a flat
    // 1, whatever the energy in these rows.
    const Case cases[] = {
        {49.9f, 0x1000002, 0, 0, -1}, {10.7f, 4, 0, 0, 0}, {-0.5f, 0x10, 0, 0, 0},  {0.0f, 0x13, 0, 0, 1},
        {30.0f, 0x12, 0, 7, -30},     {30.0f, 0x12, 4, 0, 20}, {30.0f, 0, 0, 0, 1},
        // A damaged gauge: NaN and out-of-range energies saturate instead of wrapping.
        {NAN, 4, 0, 0, INT32_MIN},    {-3e9f, 4, 0, 0, INT32_MIN}, {3e9f, 4, 0, 0, INT32_MAX - 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.energy << " " << k.key1 << " " << k.key2 << " " << k.key3);
        write_f32(OWNER + OBJECT_ENERGY, k.energy);
        write_u32(OWNER + OBJ_ATTACK_1_TYPE, k.key1);
        write_u32(OWNER + OBJ_ATTACK_2_TYPE, k.key2);
        write_u32(OWNER + OBJ_ATTACK_3_TYPE, k.key3);
        call(CHECK, OWNER);
        EXPECT_EQ(static_cast<int32_t>(result), k.margin);
    }
    // Created after the loop so that the first recorded check belongs to the call right below.
    const StackChecks checks;
    call(CHECK, OWNER);
    EXPECT_EQ(checks.seen().at(0).frame, 0x2Cu);
}

TEST_F(UpdateTest, SetUpGivesEverySlotAHiddenCopy) {
    static uint32_t next_handle;
    next_handle = 0x50000;
    const StandIn load(load_file_by_name, [] { guest().eax = 0x40000; stand_in_return(); });
    const StandIn clone(clone_model, [] {
        EXPECT_EQ(guest().eax, 0x40000u);
        guest().eax = next_handle;
        next_handle += 0x10000;
        stand_in_return();
    });
    const StandIn attach(node_attach, record_call<node_attach, 0>);
    // Leftover contents in one slot show what set-up keeps: flag bits 0x3 survive with 0x80 added,
    // and the life is not cleared.
    write_u32(slot_va(4) + OBJ_FLAGS_AC, 0x3);
    write_f32(slot_va(4) + EFFECT_LIFE, 6.0f);
    call(INIT, 0);
    EXPECT_EQ(effect_model_handle.get(), 0x40000u);
    EXPECT_EQ(read_u32(EFFECT_SLOTS_END), 0x40000u);  // right behind the table
    for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read_u32(slot_va(i) + OBJ_FLAGS_A8), 0u);
        EXPECT_EQ(read_u32(slot_va(i) + OBJ_MODEL_NODE), 0x50000u + 0x10000u * i);
        // Set-up makes two node calls per slot, attach and then hide, so slot i owns entries 2i
        // and 2i + 1 of the log.
        EXPECT_EQ(node_calls.at(2 * i).callee, node_attach);
        EXPECT_EQ(node_calls.at(2 * i).edx, 0u);
        EXPECT_EQ(node_calls.at(2 * i + 1).callee, node_hide);
        EXPECT_EQ(node_calls.at(2 * i + 1).eax, 0x50000u + 0x10000u * i);
    }
    EXPECT_EQ(read_u32(slot_va(4) + OBJ_FLAGS_AC), 0x83u);
    EXPECT_EQ(read_f32(slot_va(4) + EFFECT_LIFE), 6.0f);
}

TEST_F(UpdateTest, SetUpWithoutTheModelIsFatal) {
    static uint32_t message;
    message = 0;
    const StandIn load(load_file_by_name, [] { guest().eax = 0xFFFFFFFF; stand_in_return(); });
    const StandIn fatal(fatal_error_999, [] { message = guest().eax; stand_in_return(); });
    const std::vector<uint8_t> before(guest_ptr(EFFECT_SLOTS), guest_ptr(EFFECT_SLOTS_END));
    call(INIT, 0);
    EXPECT_EQ(message, 0x4C576Eu);
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(EFFECT_SLOTS), guest_ptr(EFFECT_SLOTS_END)), before);
}

TEST_F(UpdateTest, MotionKindTakesTheLowestFreeSlot) {
    static uint32_t started;
    started = 0;
    const StandIn init(init_object_motion, [] { started = guest().eax; stand_in_return(); });
    // Slots 0 to 2 are live, which makes slot 3 the lowest free one.
    for (uint32_t i = 0; i < 3; ++i) write_u32(slot_va(i) + OBJ_FLAGS_A8, EFFECT_IN_USE);
    call(SPAWN_MOTION, OWNER);
    const uint32_t s = slot_va(3);
    EXPECT_EQ(started, s);
    EXPECT_EQ(read_u32(s + OBJ_FLAGS_A8), 0x801u);
    EXPECT_EQ(read_f64(s + GO_Y), 2040.0);
    EXPECT_EQ(read_f64(s + GO_Z), 3000.0);
    EXPECT_EQ(read_f32(s + EFFECT_LIFE), 100.0f);
    EXPECT_EQ(count_of(node_show), 1u);
    // Slot 3 is live from the first spawn, so filling starts at 4. With the table full, no motion
    // may be started and no slot byte may change.
    for (uint32_t i = 4; i < EFFECT_SLOT_COUNT; ++i) write_u32(slot_va(i) + OBJ_FLAGS_A8, EFFECT_IN_USE);
    started = 0;
    const std::vector<uint8_t> before(guest_ptr(EFFECT_SLOTS), guest_ptr(EFFECT_SLOTS_END));
    call(SPAWN_MOTION, OWNER);
    EXPECT_EQ(started, 0u);
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(EFFECT_SLOTS), guest_ptr(EFFECT_SLOTS_END)), before);
}

TEST_F(UpdateTest, MotionTurnsWithTheCameraAndStandsAtTheTruncatedPosition) {
    write_f64(SLOT + GO_X, -2.7);
    write_f64(SLOT + GO_Y, 0.5);
    write_f64(SLOT + GO_Z, 2.7);
    call(MOTION);
    // Reading the camera's orientation is answered but not logged, which leaves the two writes:
    // orientation first, then position.
    ASSERT_EQ(node_calls.size(), 2u);
    EXPECT_EQ(node_calls[0].callee, node_set_orientation);
    EXPECT_EQ(node_calls[0].eax, 0x30000u);
    EXPECT_EQ(node_calls[0].words, (std::vector<uint32_t>{0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108}));
    EXPECT_EQ(node_calls[1].words, (std::vector<uint32_t>{0xFFFFFFFEu, 0u, 2u}));
}

// Life drops by 1 per call here and is tested after the drop: 1 becomes 0 and stays live, then 0
// becomes -1 and the slot is freed and its node hidden.
TEST_F(UpdateTest, FadeFreesOnlyBelowZero) {
    write_u32(SLOT + OBJ_FLAGS_A8, 0x801);
    write_u32(SLOT + OBJ_FLAGS_AC, 0);
    write_f32(SLOT + EFFECT_LIFE, 1.0f);
    call(FADE);
    EXPECT_EQ(read_f32(SLOT + EFFECT_LIFE), 0.0f);
    EXPECT_EQ(read_u32(SLOT + OBJ_FLAGS_A8), 0x801u);  // exactly 0.0 lives one more frame
    call(FADE);
    EXPECT_EQ(read_u32(SLOT + OBJ_FLAGS_A8), 0u);
    EXPECT_EQ(read_u32(SLOT + OBJ_FLAGS_AC), EFFECT_NODE_HIDDEN);
    EXPECT_EQ(count_of(node_hide), 1u);
    // NaN never ends; a hidden slot below zero is not freed.
    write_u32(SLOT + OBJ_FLAGS_A8, 0x801);
    write_f32(SLOT + EFFECT_LIFE, NAN);
    write_u32(SLOT + OBJ_FLAGS_AC, 0);
    call(FADE);
    EXPECT_EQ(read_u32(SLOT + OBJ_FLAGS_A8), 0x801u);
    // The hidden flag blocks the freeing but not the countdown, hence -6 with the slot still in
    // use.
    write_f32(SLOT + EFFECT_LIFE, -5.0f);
    write_u32(SLOT + OBJ_FLAGS_AC, EFFECT_NODE_HIDDEN);
    call(FADE);
    EXPECT_EQ(read_u32(SLOT + OBJ_FLAGS_A8), 0x801u);
    EXPECT_EQ(read_f32(SLOT + EFFECT_LIFE), -6.0f);
}

// Unlike the fade, this routine ends a slot whose life is already 0, and NaN ends it as well. A
// life of 2 just ages to 1.
TEST_F(UpdateTest, HitResolutionEndsSpentSlotsAndAgesTheRest) {
    write_f32(SLOT + EFFECT_LIFE, 2.0f);
    call(HITS);
    EXPECT_EQ(read_f32(SLOT + EFFECT_LIFE), 1.0f);
    EXPECT_NE(read_u32(SLOT + OBJ_FLAGS_A8), 0u);
    for (float life : {0.0f, NAN}) {
        // The previous pass freed the slot and set its hidden flag, so both flag words are
        // restored.
        write_u32(SLOT + OBJ_FLAGS_A8, EFFECT_UPDATE_KIND | EFFECT_IN_USE);
        write_u32(SLOT + OBJ_FLAGS_AC, 0);
        write_f32(SLOT + EFFECT_LIFE, life);
        call(HITS);
        EXPECT_EQ(read_u32(SLOT + OBJ_FLAGS_A8), 0u);
        EXPECT_EQ(read_u32(SLOT + OBJ_FLAGS_AC), EFFECT_NODE_HIDDEN);
    }
    EXPECT_EQ(count_of(node_hide), 2u);
}

}  // namespace
