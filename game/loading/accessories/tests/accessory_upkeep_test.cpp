// The upkeep of A and B: the switch-offs at 10.0 energy and on Escape, the
// placement, the growth up to full size, the drain, the blink and A's scale
// from the energy.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "game/app/app_globals.h"
#include "game/loading/accessories/tests/accessory_fixture.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t UPDATE_A = 0x441310, UPDATE_B = 0x4418D6;
constexpr uint8_t A_ON = ACCESSORY_A_MOUNTED | ACCESSORY_A_ACTIVE;
constexpr uint8_t B_ON = ACCESSORY_B_MOUNTED | ACCESSORY_B_ACTIVE;

// Gives the smallest float above x, used to try a limit one step past its edge.
float next_up(float x) { return std::nextafter(x, INFINITY); }
int32_t chop(double x) { return static_cast<int32_t>(x); }

// Both accessories start from the same saved vertices and the same scale. A test switches one on
// with on_a() or on_b(), sets the energy, runs one upkeep and reads back the flags, scale and
// recorded calls.
class AccessoryUpkeep : public AccessoryTest {
  protected:
    uint32_t a = 0, b = 0;
    const std::vector<Vec> v = {{123457, -98765, 7}, {-30001, 1, 40000}, {9, -9, 0}};
    void SetUp() override {
        AccessoryTest::SetUp();
        a = accessory_model(NAME_A, v);
        b = accessory_model(NAME_B, v);
        accessory_a_model.set(a);
        accessory_b_model.set(b);
        for (uint32_t i = 0; i < 3; ++i) {
            put_vec(ACCESSORY_A_VERTICES + 12 * i, v[i]);
            put_vec(ACCESSORY_B_VERTICES + 12 * i, v[i]);
        }
        // Starting at 0.3 leaves room for a whole growth step below the clamp at 1.0.
        accessory_a_scale.set(0.3f);
        accessory_b_scale.set(0.3f);
    }
    float energy() { return read_f32(PLAYER + OBJ_ENERGY); }
    void set_energy(float e, uint32_t object = PLAYER) { write_f32(object + OBJ_ENERGY, e); }
    // This writes the whole byte, so it also clears A's hidden bit and switches B off.
    void on_a() { write_u8(PLAYER + OBJ_FLAGS_AE, A_ON); }
    // B's hidden bit is not in OBJ_FLAGS_AE, so a second byte must be cleared for B to count as
    // shown. The first write also switches A off.
    void on_b() {
        write_u8(PLAYER + OBJ_FLAGS_AE, B_ON);
        write_u8(PLAYER + OBJ_FLAGS_AF, 0);
    }
    // The subtraction is done in double and rounded to float once. The tests compare for equality,
    // so float arithmetic here could miss by the last bit.
    static float drained(float e, double rate) { return static_cast<float>(static_cast<double>(e) - FRAME_DELTA * rate); }
};

TEST_F(AccessoryUpkeep, AnOnAccessoryIsPlacedGrownAndDrained) {
    on_a();
    // 47.3 lies above the limits for the switch-off (10.0) and for low energy (20.0 for A, 15.0
    // for B), so neither disturbs the placement, growth and drain.
    set_energy(47.3f);
    run(UPDATE_A, PLAYER);
    const float s = static_cast<float>(static_cast<double>(0.3f) * GROWTH_A);
    EXPECT_EQ(accessory_a_scale.get(), s);
    ASSERT_EQ(calls_of("node_set_position").size(), 1u);
    EXPECT_EQ(calls_of("node_set_position")[0].eax, a);
    EXPECT_EQ(calls_of("node_set_position")[0].vec, (Vec{92, 7, -12}));
    // The position is checked in the recorded call and in the node itself, so the call must also
    // have taken effect.
    EXPECT_EQ(get_vec(node_of(a) + NODE_POSITION), (Vec{92, 7, -12}));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(vertex(a, i), (Vec{chop(v[i][0] * static_cast<double>(s)), chop(v[i][1] * static_cast<double>(s)),
                                     chop(v[i][2] * static_cast<double>(s))}))
            << i;
    // The same result in plain numbers: the scale is now about 0.39, and 123457, -98765 and 7
    // times that are 48148.2, -38518.4 and 2.73 before the fraction is dropped.
    EXPECT_EQ(vertex(a, 0), (Vec{48148, -38518, 2}));
    EXPECT_EQ(energy(), drained(47.3f, DRAIN_A));
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), A_ON);
    EXPECT_TRUE(calls_of("deactivate_accessory_a").empty());

    on_b();
    set_energy(47.3f);
    calls.clear();
    run(UPDATE_B, PLAYER);
    EXPECT_EQ(accessory_b_scale.get(), static_cast<float>(static_cast<double>(0.3f) * GROWTH_B));
    EXPECT_EQ(calls_of("node_set_position")[0].vec, (Vec{0, 8, 10}));
    EXPECT_EQ(energy(), drained(47.3f, DRAIN_B));
    // Each upkeep looks at its own bits only.
    calls.clear();
    // on_b() has overwritten the shared byte, so A is off here and its upkeep must not place the
    // model.
    run(UPDATE_A, PLAYER);
    EXPECT_TRUE(calls_of("node_set_position").empty());
}

TEST_F(AccessoryUpkeep, SwitchOffAtTenEnergyOrBelowBeforeAnythingElse) {
    // The limit belongs to the switch-off: exactly 10.0 is already too low, and a negative energy
    // is treated alike.
    for (const float e : {10.0f, -3.0f}) {
        SCOPED_TRACE(e);
        on_a();
        set_energy(e);
        calls.clear();
        run(UPDATE_A, PLAYER);
        EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), ACCESSORY_A_MOUNTED | ACCESSORY_A_HIDDEN);
        EXPECT_EQ(calls_of("node_hide").size(), 1u);
        // After the switch-off the accessory counts as off within the same upkeep, so there is no
        // placement and, as the next check shows, no drain.
        EXPECT_TRUE(calls_of("node_set_position").empty());
        EXPECT_EQ(energy(), e);  // no drain
    }
    // Just above 10.0 it stays on for the frame, however low the drain takes it.
    on_a();
    set_energy(next_up(10.0f));
    calls.clear();
    run(UPDATE_A, PLAYER);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE) & ACCESSORY_A_ACTIVE, ACCESSORY_A_ACTIVE);
    // The energy is compared before the drain. This frame ends below 10.0 with A still on, and
    // only the next upkeep sees the low value and switches A off.
    EXPECT_LT(energy(), 10.0f);
    run(UPDATE_A, PLAYER);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE) & ACCESSORY_A_ACTIVE, 0);
}

TEST_F(AccessoryUpkeep, EscapeSwitchesOffInTheFrameItGoesDown) {
    struct Case {
        uint32_t word;
        bool off;
    };
    // Of these words only 0x05 has both bit 0 and bit 2 set. 0x01 lacks bit 2 and 0x06 lacks bit
    // 0, and neither switches B off.
    const Case cases[] = {{0x05, true}, {0x01, false}, {0x06, false}, {0x02, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word);
        on_b();
        set_energy(47.3f);
        escape_control_word.set(k.word);
        run(UPDATE_B, PLAYER);
        EXPECT_EQ((read_u8(PLAYER + OBJ_FLAGS_AE) & ACCESSORY_B_ACTIVE) == 0, k.off);
        // The upkeep reads the word without consuming it.
        EXPECT_EQ(escape_control_word.get(), k.word);
    }
    // Both switch-offs in one frame: two calls, one hide.
    on_a();
    set_energy(10.0f);
    escape_control_word.set(0x05);
    calls.clear();
    run(UPDATE_A, PLAYER);
    // The energy and the Escape checks each call the switch-off. The second call finds the hidden
    // bit set and leaves the node alone.
    EXPECT_EQ(calls_of("deactivate_accessory_a").size(), 2u);
    EXPECT_EQ(calls_of("node_hide").size(), 1u);
    // Escape down with A off and mounted: nothing.
    calls.clear();
    run(UPDATE_A, PLAYER);
    EXPECT_TRUE(calls_of("node_hide").empty());
}

TEST_F(AccessoryUpkeep, GrowthStopsAtFullSize) {
    // Exactly 1.0 still grows: clamped back and every vertex rewritten.
    on_a();
    // The step is taken while the scale is not above 1.0, so 1.0 grows past it and is clamped
    // back. Vertex 0 then equals its saved record exactly.
    accessory_a_scale.set(1.0f);
    run(UPDATE_A, PLAYER);
    EXPECT_EQ(accessory_a_scale.get(), 1.0f);
    EXPECT_EQ(calls_of("node_set_vertex").size(), 3u);
    EXPECT_EQ(vertex(a, 0), v[0]);
    // Above 1.0 (only A's scale from energy gets there) the step is skipped.
    set_vertices(a, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // The planted vertices differ from the saved records, so a rewrite would show even if the
    // scale stayed the same.
    accessory_a_scale.set(1.5f);
    calls.clear();
    run(UPDATE_A, PLAYER);
    EXPECT_EQ(accessory_a_scale.get(), 1.5f);
    EXPECT_TRUE(calls_of("node_set_vertex").empty());
    EXPECT_EQ(vertex(a, 0), (Vec{1, 2, 3}));
    // The count comes from the node each time.
    write_u32(node_of(a) + NODE_VERTEX_COUNT, 2);
    // Back below 1.0, growth runs again. The clamp keeps the scale from passing 1.0 in the runs
    // that follow, so each of them still reaches the growth step without another reset.
    accessory_a_scale.set(0.5f);
    calls.clear();
    run(UPDATE_A, PLAYER);
    EXPECT_EQ(calls_of("node_set_vertex").size(), 2u);
    write_u32(node_of(a) + NODE_VERTEX_COUNT, 0);
    calls.clear();
    run(UPDATE_A, PLAYER);
    EXPECT_TRUE(calls_of("node_set_vertex").empty());
    // More vertices than were saved: only the saved records are used.
    write_u32(node_of(a) + NODE_VERTEX_COUNT, 40);
    calls.clear();
    run(UPDATE_A, PLAYER);
    // The node asks for 40 vertices but only 32 are written: the count is capped by the room for
    // saved records, not by the three that SetUp filled.
    EXPECT_EQ(calls_of("node_set_vertex").size(), 32u);
}

TEST_F(AccessoryUpkeep, LowEnergyBlinksAndSetsAsScale) {
    struct Case {
        uint32_t update;
        float energy;
        uint32_t tick;
        bool low;
    };
    // With no drain the energy stays where it was planted.
    write_f64(ACCESSORY_A_DRAIN, 0.0);
    write_f64(ACCESSORY_B_DRAIN, 0.0);
    // Each limit is tried at its exact value, which still counts as low, and one float above,
    // which does not. The rows with tick 0 are low too but must not blink.
    const Case cases[] = {
        {UPDATE_A, 20.0f, 1, true}, {UPDATE_A, next_up(20.0f), 1, false}, {UPDATE_A, 13.7f, 0, true},
        {UPDATE_B, 15.0f, 1, true}, {UPDATE_B, next_up(15.0f), 1, false}, {UPDATE_B, 12.9f, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.energy);
        const bool is_a = k.update == UPDATE_A;
        is_a ? on_a() : on_b();
        // An earlier row may have left the node hidden, while on_a() and on_b() clear only the
        // bits. Node and bits must agree before the upkeep, and this comes before the log is
        // cleared so that it is not counted.
        call_lifted(0x457434, {.eax = is_a ? a : b});  // shown, as the bits say
        set_energy(k.energy);
        slow_tick.set(k.tick);
        accessory_a_scale.set(0.3f);
        accessory_b_scale.set(0.3f);
        calls.clear();
        run(k.update, PLAYER);
        const uint32_t m = is_a ? a : b;
        // A blink needs both low energy and a nonzero tick. At tick 0 the model stays shown.
        const bool blink = k.low && k.tick != 0;
        EXPECT_EQ(hidden(m), blink);
        EXPECT_EQ(calls_of("node_hide").size(), blink ? 1u : 0u);
        const uint8_t hidden_bits = is_a ? read_u8(PLAYER + OBJ_FLAGS_AE) & ACCESSORY_A_HIDDEN
                                         : read_u8(PLAYER + OBJ_FLAGS_AF) & ACCESSORY_B_HIDDEN;
        EXPECT_EQ(hidden_bits != 0, blink);
        const float grown = static_cast<float>(static_cast<double>(0.3f) * (is_a ? GROWTH_A : GROWTH_B));
        // At low energy A's scale is computed from the energy and replaces the grown one, whatever
        // the tick. B has no such rule and keeps the grown scale.
        if (is_a && k.low)
            EXPECT_EQ(accessory_a_scale.get(),
                      static_cast<float>((static_cast<double>(k.energy) + OFFSET_A) / DIVISOR_A));
        else
            EXPECT_EQ(is_a ? accessory_a_scale.get() : accessory_b_scale.get(), grown);
    }
    // The blink frame ends at the next upkeep, which shows the model again.
    calls.clear();
    on_b();
    // This must follow on_b(), which clears the byte. 40.0 is above B's limit, so the upkeep shows
    // the model without starting another blink.
    write_u8(PLAYER + OBJ_FLAGS_AF, ACCESSORY_B_HIDDEN);
    set_energy(40.0f);
    run(UPDATE_B, PLAYER);
    EXPECT_EQ(calls_of("node_show").size(), 1u);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AF), 0);
}

// A result below 0.3 is not raised to 0.3 but replaced by 0.2. The second row gives (11.1 - 8.9) /
// 7.1, about 0.31, which is kept. 11.1 lies between the switch-off limit and A's low limit, so
// this path is reached.
TEST_F(AccessoryUpkeep, AsScaleFromEnergyHasAFloor) {
    write_f64(ACCESSORY_A_DRAIN, 0.0);
    struct Case {
        double offset;
        float energy, scale;
    };
    // (11.1 - 9.0) / 7.1 is about 0.296, below the floor 0.3; 0.2 then.
    const Case cases[] = {
        {-9.0, 11.1f, std::bit_cast<float>(0x3E4CCCCDu)},
        {-8.9, 11.1f, static_cast<float>((static_cast<double>(11.1f) - 8.9) / DIVISOR_A)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.offset);
        // The offset is read from guest memory, so the test can move the result across the floor
        // without changing the energy.
        write_f64(ACCESSORY_A_ENERGY_OFFSET, k.offset);
        on_a();
        set_energy(k.energy);
        run(UPDATE_A, PLAYER);
        EXPECT_EQ(accessory_a_scale.get(), k.scale);
    }
    // The next frame grows from there: one step of the growth.
    calls.clear();
    write_f64(ACCESSORY_A_ENERGY_OFFSET, 100.0);  // the scale from energy now above 1.0
    set_energy(11.1f);
    run(UPDATE_A, PLAYER);
    const float above = accessory_a_scale.get();
    // (11.1 + 100) / 7.1 is about 15.6: the clamp at 1.0 belongs to the growth step and does not
    // apply to the scale from energy.
    EXPECT_GT(above, 1.0f);
    calls.clear();
    run(UPDATE_A, PLAYER);
    EXPECT_TRUE(calls_of("node_set_vertex").empty());  // above 1.0: no growth step
}

TEST_F(AccessoryUpkeep, AnotherControlledObjectOnlyPutsTheModelsAway) {
    on_a();
    set_energy(5.0f, OTHER_OBJECT);
    run(UPDATE_A, OTHER_OBJECT);
    EXPECT_TRUE(hidden(a));
    // The hidden bit is written to the object passed in, whose other bits in this byte stay clear.
    // The model is shared, so it is hidden although the player's bits still say on.
    EXPECT_EQ(read_u8(OTHER_OBJECT + OBJ_FLAGS_AE), ACCESSORY_A_HIDDEN);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), A_ON);  // the player's bits unchanged
    EXPECT_TRUE(calls_of("node_set_position").empty());
    calls.clear();
    // The bit set on OTHER_OBJECT by the first run prevents a second hide.
    run(UPDATE_A, OTHER_OBJECT);
    EXPECT_TRUE(calls_of("node_hide").empty());
}

}  // namespace
