// The damage routines and the modifiers on other objects.
#include "game/world/hits/tests/hits_fixture.h"

namespace {

constexpr uint32_t BY_ATTACKER = 0x443619, DAMAGE = 0x443853, DAMAGE_B = 0x443948;
constexpr uint32_t SET_MODIFIER = 0x443A01, CLEAR_MODIFIER = 0x443A77;

// Slot 3 is the target and slot 4 the attacker. Recorded calls pile up within a test unless it
// clears them, so later counts include earlier steps.
class DamageTest : public HitTest {
  protected:
    void SetUp() override {
        HitTest::SetUp();
        t = plant(3);
        a = plant(4);
        // A recognisable address: the test with the player as attacker expects it back in eax of
        // post_event.
        game_event_queue.set(0x626800);
    }
    void by_attacker(int32_t amount) {
        call(BY_ATTACKER, {.eax = t, .edx = a, .ebx = static_cast<uint32_t>(amount)},
             CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
    }
    // Keeps the order of the calls, so comparing the result with a one-element vector also proves
    // that no second action was applied to that object.
    std::vector<uint32_t> actions_of(uint32_t object) const {
        std::vector<uint32_t> out;
        for (const HitCall& c : calls_of(object_apply_action))
            if (c.eax == object) out.push_back(c.edx);
        return out;
    }
    // Needs at least one recorded play_sound, since back() of an empty list is undefined.
    uint32_t last_sound() const { return calls_of(play_sound).back().extra; }
    uint32_t t = 0, a = 0;
};

TEST_F(DamageTest, AnEighthOfTheAmountWhileGuarding) {
    // The eighth is cut toward zero: 50 / 8 = 6.25 takes 6 and 7 takes nothing. For -9 the
    // quotient -1.125 becomes -1, raising the health to 101; rounding down would give -2.
    const struct { int32_t amount, taken; } cases[] = {{10, 1}, {50, 6}, {100, 12}, {7, 0}, {-9, -1}};
    for (const auto& k : cases) {
        write_f32(t + OBJECT_HEALTH, 100.0f);
        write_u32(t + OBJ_CURRENT_ACTION, 0x2B);
        by_attacker(k.amount);
        EXPECT_EQ(read_f32(t + OBJECT_HEALTH), static_cast<float>(100 - k.taken)) << k.amount;
    }
    EXPECT_EQ(read_u32(t + OBJ_PROVOKER), a);
    EXPECT_EQ(read_u32(t + OBJ_STEERING_RANGE), 50000u);
    EXPECT_EQ(read_u32(t + OBJ_RANGE), 2000u);
    EXPECT_EQ(last_sound(), SOUND_HIT);
}

TEST_F(DamageTest, ADeadTargetStillPassesDamageBackAndSounds) {
    write_f32(t + OBJECT_HEALTH, 0.0f);
    write_u32(t + OBJ_FLAGS_AC, OBJ_REFLECTS);
    write_u32(a + OBJ_FLAGS_A8, read_u32(a + OBJ_FLAGS_A8) | OBJ_PLAYER);
    // A marker value: it must outlast the hit while the attacker is the player, and be zeroed once
    // the flag is gone.
    write_f32(a + OBJ_MODIFIER_TIME, 40.0f);
    by_attacker(30);
    EXPECT_EQ(read_f32(t + OBJECT_HEALTH), 0.0f);
    EXPECT_TRUE(actions_of(t).empty());
    EXPECT_EQ(read_f32(a + OBJECT_HEALTH), 70.0f);
    EXPECT_EQ(read_u32(a + OBJ_PROVOKER), t);
    EXPECT_EQ(actions_of(a), std::vector<uint32_t>{DAMAGE_ACTION_HIT});
    EXPECT_EQ(read_f32(a + OBJ_MODIFIER_TIME), 40.0f);  // the player posts instead
    ASSERT_EQ(calls_of(post_event).size(), 1u);
    EXPECT_EQ(calls_of(post_event)[0].eax, 0x626800u);
    EXPECT_EQ(calls_of(post_event)[0].edx & 0xFF, 0x45u);
    EXPECT_EQ(last_sound(), SOUND_HIT);
    // Not the player: the attacker's modifier ends; -0.0 counts as none.
    write_u32(a + OBJ_FLAGS_A8, read_u32(a + OBJ_FLAGS_A8) & ~OBJ_PLAYER);
    by_attacker(0);
    EXPECT_EQ(read_u32(a + OBJ_MODIFIER_TIME), 0u);
    // The bit pattern of -0.0. It is compared as an integer because a float comparison holds -0.0
    // and 0.0 equal and would miss a needless write.
    write_u32(a + OBJ_MODIFIER_TIME, 0x80000000u);
    by_attacker(0);
    EXPECT_EQ(read_u32(a + OBJ_MODIFIER_TIME), 0x80000000u);
}

TEST_F(DamageTest, NamedDeathThenAReflectThatKillsTheAttacker) {
    // Only three characters are compared: "ghoul" and "gho_7" differ from the fourth on, yet the
    // named death sound is expected.
    put_guest_string(DEATH_SOUND_NAME_PREFIX, "ghoul");
    put_guest_string(t + OBJ_NAME, "gho_7");
    write_f32(t + OBJECT_HEALTH, 5.0f);
    write_u32(t + OBJ_MOTION_MODE, 2);
    write_u8(t + OBJ_FLAGS_AA, ANIMATION_LOCKED);
    write_u8(a + OBJ_FLAGS_AA, ANIMATION_LOCKED);
    by_attacker(10);
    EXPECT_EQ(read_u32(t + OBJECT_HEALTH), 0u);
    EXPECT_EQ(read_u8(t + OBJ_FLAGS_AA) & ANIMATION_LOCKED, 0);
    EXPECT_EQ(actions_of(t), std::vector<uint32_t>{DAMAGE_ACTION_DEATH_MODE2});
    EXPECT_EQ(last_sound(), SOUND_DEATH_NAMED);
    // The target dies again, but now reflects the 10 onto an attacker with 10 health, and an
    // amount equal to the health kills. The attacker's lock survives this death, whereas the
    // target's was cleared by its own.
    write_f32(t + OBJECT_HEALTH, 5.0f);
    write_u32(t + OBJ_FLAGS_AC, OBJ_REFLECTS);
    write_f32(a + OBJECT_HEALTH, 10.0f);
    by_attacker(10);
    EXPECT_EQ(read_u32(a + OBJECT_HEALTH), 0u);
    EXPECT_EQ(actions_of(a), std::vector<uint32_t>{DAMAGE_ACTION_DEATH});
    EXPECT_EQ(read_u8(a + OBJ_FLAGS_AA) & ANIMATION_LOCKED, ANIMATION_LOCKED);
    EXPECT_EQ(last_sound(), SOUND_DEATH);
}

TEST_F(DamageTest, FixedDamage) {
    // Of these two factors only 0.5 fits the guarded case below: 30 - 10 * 0.5 = 25, while 0.25
    // would leave 27.5.
    write_f32(0x4C58D4, 0.5f);
    write_f32(0x4C58D8, 0.25f);
    // Used up already: nothing at all.
    write_f32(t + OBJECT_HEALTH, 0.0f);
    // 0x41200000 is 10.0f. The callee pops its one argument, hence esp ends 4 above its value at
    // the call.
    GuestCall r = call(DAMAGE, {.eax = t, .stack = {0x41200000}});
    EXPECT_EQ(r.esp, r.call_esp + 4);
    EXPECT_TRUE(hit_calls.empty());
    // Guarding halves 10.0; particles, sound, range.
    write_f32(t + OBJECT_HEALTH, 30.0f);
    write_u32(t + OBJ_CURRENT_ACTION, 0x2B);
    call(DAMAGE, {.eax = t, .stack = {0x41200000}});
    EXPECT_EQ(read_f32(t + OBJECT_HEALTH), 25.0f);
    EXPECT_EQ(calls_of(spawn_hit_effect).size(), 4u);
    EXPECT_EQ(last_sound(), SOUND_HIT);
    EXPECT_EQ(read_u32(t + OBJ_STEERING_RANGE), 50000u);
    // The amount equal to the health kills: 0x33 in motion mode 2, but
    // always 0x32 for the twin, which throws no particles.
    write_u32(t + OBJ_CURRENT_ACTION, 0);
    write_u32(t + OBJ_MOTION_MODE, 2);
    write_f32(t + OBJ_MODIFIER_TIME, 9.0f);
    call(DAMAGE, {.eax = t, .stack = {0x41C80000}});  // 25.0
    EXPECT_EQ(read_u32(t + OBJECT_HEALTH), 0u);
    EXPECT_EQ(read_u32(t + OBJ_MODIFIER_TIME), 0u);
    EXPECT_EQ(last_sound(), SOUND_HIT);
    write_f32(a + OBJECT_HEALTH, 3.0f);
    // Motion mode 2 is set here too, to show that the twin ignores it when choosing the death
    // action.
    write_u32(a + OBJ_MOTION_MODE, 2);
    r = call(DAMAGE_B, {.eax = a, .stack = {0x41200000}});
    EXPECT_EQ(r.esp, r.call_esp + 4);
    EXPECT_EQ(read_u32(a + OBJECT_HEALTH), 0u);
    EXPECT_EQ(actions_of(t), std::vector<uint32_t>{DAMAGE_ACTION_DEATH_MODE2});
    EXPECT_EQ(actions_of(a), std::vector<uint32_t>{DAMAGE_ACTION_DEATH});
    // Four from the guarded hit and four from the killing one; the twin adds none.
    EXPECT_EQ(calls_of(spawn_hit_effect).size(), 8u);
}

TEST_F(DamageTest, ModifiersOnEveryListedObjectButOne) {
    const uint32_t c = plant(5);
    // Lists slots 3, 4 and 5, which are t, a and c, so the object left out is itself in the list.
    for (uint32_t i = 0; i < 3; ++i) write_u32(ACTIVE_OBJECT_LIST + 4 * i, object_va(3 + i));
    active_object_count.set(3);
    write_f32(a + OBJ_MODIFIER_TIME, 500.0f);
    // The arguments are 2000.0f and 0.3f. The 500.0 already on the attacker is replaced, not added
    // to.
    GuestCall r = call(SET_MODIFIER, {.eax = t, .stack = {0x44FA0000, 0x3E99999A}});
    EXPECT_EQ(r.esp, r.call_esp + 8);
    EXPECT_EQ(read_u32(t + OBJ_MODIFIER_TIME), 0u);
    for (uint32_t o : {a, c}) {
        EXPECT_EQ(read_u32(o + OBJ_MODIFIER_TIME), 0x44FA0000u);
        EXPECT_EQ(read_u32(o + OBJ_MODIFIER_FACTOR), 0x3E99999Au);
    }
    // With eax 0 no listed object is left out. The values 1 and 2 are popped but reach no object:
    // the time becomes zero and the factor stays 0.3.
    r = call(CLEAR_MODIFIER, {.eax = 0, .stack = {1, 2}});
    EXPECT_EQ(r.esp, r.call_esp + 8);
    EXPECT_EQ(read_u32(a + OBJ_MODIFIER_TIME), 0u);
    EXPECT_EQ(read_u32(a + OBJ_MODIFIER_FACTOR), 0x3E99999Au);
    active_object_count.set(0);
    call(SET_MODIFIER, {.eax = 0, .stack = {0x44FA0000, 0x3E99999A}});
    EXPECT_EQ(read_u32(c + OBJ_MODIFIER_TIME), 0u);
}

}  // namespace
