// Spawning: the slot taken, type, life and start from the owner's action
// and attack slots, the light, the charge and the full table.
#include "game/world/effects/tests/effects_fixture.h"

namespace {

// Runs the lifted spawn routine for a planted owner and checks the slot it fills, the owner's
// energy and the logged node and light calls. The owner's action, attack keys and flags choose the
// effect's type, and the type goes with its life, price, visibility and light. Spawning also runs
// the new effect's first update, so expected positions include whatever that update does. A test
// plants its owner before calling spawn(), since SetUp prepares just the slots.
constexpr uint32_t SPAWN = 0x442944;

class SpawnTest : public EffectTest {
  protected:
    void SetUp() override {
        EffectTest::SetUp();
        free_slots();
    }
    // The owner goes in EAX and no answer is read; everything is checked through memory and the
    // log.
    void spawn() {
        const GuestCall c{.eax = OWNER, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(SPAWN, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    static uint32_t type(uint32_t slot) { return read_u32(slot + EFFECT_TYPE); }
    static float life(uint32_t slot) { return read_f32(slot + EFFECT_LIFE); }
};

TEST_F(SpawnTest, CloseRangeStepAheadStaysHidden) {
    plant_owner(0x17);
    spawn();
    const uint32_t s = slot_va(0);
    // The side bit comes along from the owner, which plant_owner puts on that side.
    EXPECT_EQ(read_u32(s + OBJ_FLAGS_A8), EFFECT_UPDATE_KIND | EFFECT_IN_USE | OBJ_SIDE);
    EXPECT_EQ(type(s), EFFECT_CLOSE_RANGE);
    EXPECT_EQ(life(s), 1.0f);
    // P + 2v + L, and type 0x10 does not move in its first update.
    EXPECT_EQ(read_f64(s + GO_X), 1200.0);
    EXPECT_EQ(read_f64(s + GO_Y), 2005.0);
    EXPECT_EQ(read_f64(s + GO_Z), 3000.0);
    EXPECT_EQ(count_of(node_show), 0u);
    EXPECT_EQ(count_of(attach_effect_light), 0u);
    // plant_owner sets this to 1; a spawn uses it up.
    EXPECT_EQ(read_u32(OWNER + OBJ_CLIP_EVENTS_ARMED), 0u);
    EXPECT_EQ(read_u32(s + EFFECT_OWNER), OWNER);
    EXPECT_EQ(read_f32(OWNER + OBJECT_ENERGY), 100.0f);  // type 0x10 costs 0
    ASSERT_EQ(count_of(node_set_position), 1u);           // the first update placed it
    EXPECT_EQ(node_calls.back().callee, node_set_orientation);
}

TEST_F(SpawnTest, ProjectileOwnerLaunchesAShownLitEffect) {
    plant_owner(0x17);
    write_u32(OWNER + OBJ_FLAGS_AC, OBJ_LAUNCHES_PROJECTILE);
    // Taken by hand so that the search has to pass over a live slot.
    write_u32(slot_va(0) + OBJ_FLAGS_A8, EFFECT_IN_USE);  // slot 0 is live, slot 1 is taken
    spawn();
    const uint32_t s = slot_va(1);
    EXPECT_EQ(type(s), EFFECT_PROJECTILE);
    EXPECT_EQ(life(s), 32.0f);
    // The launch speed of 100 is halved for a projectile. The start still uses the full speed,
    // 1000 + 2 * 100 = 1200, and the first update adds 50.
    EXPECT_EQ(read_f32(s + OBJ_VELOCITY_X), 50.0f);
    // Started at P + 2v + L with the unscaled velocity, then moved once by the scaled one.
    EXPECT_EQ(read_f64(s + GO_X), 1250.0);
    EXPECT_EQ(read_f64(s + GO_Y), 2005.0);
    EXPECT_EQ(read_u32(s + OBJ_FLAGS_AC) & EFFECT_NODE_HIDDEN, 0u);
    ASSERT_EQ(count_of(node_show), 1u);
    EXPECT_EQ(node_calls[0].eax, 0x20000u);
    ASSERT_EQ(count_of(attach_effect_light), 1u);
    // The node is shown before the light is attached, so the light is the second entry.
    const NodeCall& light = node_calls[1];
    EXPECT_EQ(light.callee, attach_effect_light);
    EXPECT_EQ(light.eax, s);  // the GPU path knows an effect's light by the slot's address
    EXPECT_EQ(light.edx, 1u);
    EXPECT_EQ(light.ebx, 1000u);
    // A projectile costs 2.
    EXPECT_EQ(read_f32(OWNER + OBJECT_ENERGY), 98.0f);
}

// With both the first and the third attack key filled, the third wins, and its parameter comes
// with it, turned from the integer -4 into a float. Type 5 costs 40, is shown and gets no light.
TEST_F(SpawnTest, AttackSlotsChooseTheType) {
    plant_owner(0x1C);
    write_u32(OWNER + OBJ_ATTACK_1_TYPE, 1);
    write_i32(OWNER + OBJ_ATTACK_1_PARAMETER, 9);
    write_u32(OWNER + OBJ_ATTACK_3_TYPE, 5);
    write_i32(OWNER + OBJ_ATTACK_3_PARAMETER, -4);
    spawn();
    const uint32_t s = slot_va(0);
    EXPECT_EQ(type(s), 5u);
    EXPECT_EQ(read_f32(s + EFFECT_PARAMETER), -4.0f);
    EXPECT_EQ(life(s), 128.0f);
    EXPECT_EQ(count_of(node_show), 1u);
    EXPECT_EQ(count_of(attach_effect_light), 0u);
    EXPECT_EQ(read_f32(OWNER + OBJECT_ENERGY), 60.0f);
}

TEST_F(SpawnTest, EmptyAttackSlotsGiveTheDefaultEffect) {
    plant_owner(0x1D);
    // A leftover value: the default effect does not write the parameter, so it must still be 7
    // afterwards.
    write_f32(slot_va(0) + EFFECT_PARAMETER, 7.0f);
    spawn();
    const uint32_t s = slot_va(0);
    EXPECT_EQ(type(s), EFFECT_DEFAULT);
    EXPECT_EQ(life(s), 128.0f);
    EXPECT_EQ(read_f32(s + EFFECT_PARAMETER), 7.0f);
    EXPECT_EQ(count_of(node_show), 1u);
    EXPECT_EQ(count_of(attach_effect_light), 1u);
    EXPECT_EQ(read_f32(OWNER + OBJECT_ENERGY), 99.0f);
}

TEST_F(SpawnTest, AFullTableChangesNothing) {
    plant_owner(0x1D);
    for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) write_u32(slot_va(i) + OBJ_FLAGS_A8, EFFECT_IN_USE);
    const std::vector<uint8_t> before(guest_ptr(EFFECT_SLOTS), guest_ptr(EFFECT_SLOTS_END));
    // The owner is compared as well, because a failed spawn must neither charge energy nor use up
    // the armed event.
    const std::vector<uint8_t> owner(guest_ptr(OWNER), guest_ptr(OWNER) + GAME_OBJECT_SIZE);
    spawn();
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(EFFECT_SLOTS), guest_ptr(EFFECT_SLOTS_END)), before);
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(OWNER), guest_ptr(OWNER) + GAME_OBJECT_SIZE), owner);
    EXPECT_TRUE(node_calls.empty());
}

// The key's type costs 50 and the owner has 10. The effect still takes a slot, but as the inert
// type with a life of 1, and the owner is left with nothing.
TEST_F(SpawnTest, AnOwnerShortOfEnergyGetsAnInertEffect) {
    plant_owner(0x1C);
    write_u32(OWNER + OBJ_ATTACK_2_TYPE, 0x1000002);
    write_f32(OWNER + OBJECT_ENERGY, 10.0f);
    spawn();
    EXPECT_EQ(type(slot_va(0)), EFFECT_INERT);
    EXPECT_EQ(life(slot_va(0)), 1.0f);
    // Read as raw bits, so this demands positive zero; a float comparison would accept -0.0 too.
    EXPECT_EQ(read_u32(OWNER + OBJECT_ENERGY), 0u);
    EXPECT_EQ(count_of(node_set_position), 1u);  // updated all the same
}

TEST_F(SpawnTest, AnchoredTypeWithoutSpecialObjectFliesFree) {
    plant_owner(0x1E);
    write_u32(OWNER + OBJ_ATTACK_1_TYPE, EFFECT_ANCHORED_1);
    write_f32(OWNER + OBJECT_ENERGY, 100.0f);
    // The hook's answer alone: it moves and shows the special object itself.
    const StandIn hook(special_object_on_spawn, [] {
        guest().eax = special_object.get();
        stand_in_return();
    });
    // First without a special object, then with the object right after the owner, of which just x
    // is filled in.
    for (uint32_t special : {0u, OWNER + 0x2D0}) {
        SCOPED_TRACE(special);
        free_slots();
        node_calls.clear();
        // The spawn of the previous pass cleared it.
        write_u32(OWNER + OBJ_CLIP_EVENTS_ARMED, 1);
        special_object.set(special);
        if (special) write_f64(special + GO_X, -7.0);
        spawn();
        const uint32_t s = slot_va(0);
        EXPECT_EQ(read_u32(s + EFFECT_ANCHOR), special);
        EXPECT_EQ(life(s), 512.0f);
        EXPECT_EQ(count_of(node_show), 0u);
        EXPECT_EQ(count_of(attach_effect_light), 0u);
        EXPECT_EQ(read_f64(s + GO_X), special ? -7.0 : 1200.0);  // rides the anchor, or flies on
    }
}

TEST_F(SpawnTest, StackCheckFrame) {
    plant_owner(0x1D);
    const StackChecks checks;
    spawn();
    ASSERT_FALSE(checks.seen().empty());
    EXPECT_EQ(checks.seen()[0].frame, 0x38u);
    // The first check recorded returns to just past the routine's first seven bytes, so it is the
    // spawn routine's own and not that of something it calls.
    EXPECT_EQ(checks.seen()[0].return_va, SPAWN + 7);
}

}  // namespace
