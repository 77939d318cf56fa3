// The activity tests and the switches: activation of A and B (each putting
// the other away), the switch-offs, and C's empty switch-off.
#include <gtest/gtest.h>

#include <bit>

#include "game/loading/accessories/tests/accessory_fixture.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t ACTIVATE_A = 0x4411BE, ACTIVATE_B = 0x441784;
constexpr uint32_t DEACTIVATE_A = 0x4412B6, DEACTIVATE_B = 0x44187C;

// SetUp prepares the three models and the saved vertices, but it sets no flags. Each test plants
// the flag bytes of PLAYER it needs before it calls a routine.
class AccessorySwitch : public AccessoryTest {
  protected:
    uint32_t a = 0, b = 0, c = 0;
    // A fifth of these shows truncation toward zero for both signs: 7 gives 1.4 and becomes 1, -7
    // becomes -1, 4 becomes 0. In double arithmetic the 5 just reaches 1, as the float nearest 0.2
    // lies slightly above 0.2.
    const std::vector<Vec> v = {{5, 7, -7}, {4, -4, 0}, {123457, -98765, 3}};
    void SetUp() override {
        AccessoryTest::SetUp();
        a = accessory_model(NAME_A, v);
        b = accessory_model(NAME_B, v);
        c = accessory_model(NAME_C, {}, 2);
        accessory_a_model.set(a);
        accessory_b_model.set(b);
        accessory_c_model.set(c);
        // The same vertices go into the models and into the saved records, which lie 12 bytes
        // apart. The scaled results in the tests are worked out from these numbers.
        for (uint32_t i = 0; i < 3; ++i) {
            put_vec(ACCESSORY_A_VERTICES + 12 * i, v[i]);
            put_vec(ACCESSORY_B_VERTICES + 12 * i, v[i]);
        }
    }
    uint32_t test(uint32_t va, uint32_t object) { return run(va, object).eax; }
};

TEST_F(AccessorySwitch, ActiveMeansMountedAndOn) {
    struct Case {
        uint32_t va, byte;
        uint8_t mounted, active, hidden;
    };
    // B has 0 in the hidden column because its hidden bit sits in OBJ_FLAGS_AF, outside the byte
    // its row writes. The lines after the loop cover that bit.
    const Case cases[] = {
        {0x441160, OBJ_FLAGS_AE, ACCESSORY_A_MOUNTED, ACCESSORY_A_ACTIVE, ACCESSORY_A_HIDDEN},
        {0x441726, OBJ_FLAGS_AE, ACCESSORY_B_MOUNTED, ACCESSORY_B_ACTIVE, 0},
        {0x441CB2, OBJ_FLAGS_B0, ACCESSORY_C_MOUNTED, ACCESSORY_C_ACTIVE, ACCESSORY_C_HIDDEN},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.va);
        EXPECT_EQ(test(k.va, 0), 0u);
        write_u8(PLAYER + k.byte, k.mounted);
        EXPECT_EQ(test(k.va, PLAYER), 0u);
        write_u8(PLAYER + k.byte, k.active);
        EXPECT_EQ(test(k.va, PLAYER), 0u);
        // With every bit but these two set the answer is still 0, so no other bit can stand in for
        // them. The cast cuts the int that ~ yields back to a byte.
        write_u8(PLAYER + k.byte, static_cast<uint8_t>(~(k.mounted | k.active)));
        EXPECT_EQ(test(k.va, PLAYER), 0u);
        write_u8(PLAYER + k.byte, k.mounted | k.active);
        EXPECT_EQ(test(k.va, PLAYER), 1u);
        write_u8(PLAYER + k.byte, k.mounted | k.active | k.hidden);  // a blink frame; C out of mode 1
        EXPECT_EQ(test(k.va, PLAYER), 1u);
        write_u8(PLAYER + k.byte, 0);
    }
    write_u8(PLAYER + OBJ_FLAGS_AF, ACCESSORY_B_HIDDEN);
    write_u8(PLAYER + OBJ_FLAGS_AE, ACCESSORY_B_MOUNTED | ACCESSORY_B_ACTIVE);
    EXPECT_EQ(test(0x441726, PLAYER), 1u);
}

TEST_F(AccessorySwitch, ActivatingAShowsItAtAFifthAndPutsBAway) {
    // The 0x03 plants bits that the switches must leave alone, and the later checks of this byte
    // expect them back. A starts mounted, off and hidden; B starts mounted and on.
    write_u8(PLAYER + OBJ_FLAGS_AE, 0x03 | ACCESSORY_A_MOUNTED | ACCESSORY_A_HIDDEN | ACCESSORY_B_MOUNTED |
                                        ACCESSORY_B_ACTIVE);
    write_u8(PLAYER + OBJ_FLAGS_B0, ACCESSORY_C_ENABLED | ACCESSORY_C_MOUNTED | ACCESSORY_C_ACTIVE);
    write_u8(PLAYER + OBJ_FLAGS_B1, ACCESSORY_C_PART_SHOWN);
    call_lifted(0x45741C, {.eax = a});  // hidden, as mounted
    // 0.9 is far from the starting scale of 0.2, so the check below can tell that activation reset
    // it.
    accessory_a_scale.set(0.9f);
    run(ACTIVATE_A, PLAYER);
    // A gains its active bit and loses its hidden bit, while B loses only its active bit here. B's
    // hidden bit appears in the other byte, hence the next check.
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), 0x03 | ACCESSORY_A_MOUNTED | ACCESSORY_A_ACTIVE | ACCESSORY_B_MOUNTED);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AF), ACCESSORY_B_HIDDEN);
    EXPECT_FALSE(hidden(a));
    EXPECT_TRUE(hidden(b));
    // 0x3E4CCCCD is the float nearest 0.2. Comparing the bits demands exactly that value, with no
    // tolerance.
    EXPECT_EQ(std::bit_cast<uint32_t>(accessory_a_scale.get()), 0x3E4CCCCDu);
    EXPECT_EQ(vertex(a, 0), (Vec{1, 1, -1}));
    EXPECT_EQ(vertex(a, 1), (Vec{0, 0, 0}));
    // 123457 / 5 is 24691.4 and loses its fraction, -98765 / 5 is -19753, and 3 / 5 drops to 0.
    EXPECT_EQ(vertex(a, 2), (Vec{24691, -19753, 0}));
    // C stays on and shown.
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_B0), ACCESSORY_C_ENABLED | ACCESSORY_C_MOUNTED | ACCESSORY_C_ACTIVE);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_B1), ACCESSORY_C_PART_SHOWN);
    EXPECT_FALSE(hidden(c));
    EXPECT_EQ(calls_of("deactivate_accessory_b").size(), 1u);
    EXPECT_TRUE(calls_of("deactivate_accessory_a").empty());

    // Again while on: B is put away (already), A keeps its scale and vertices.
    accessory_a_scale.set(0.7f);
    // The log is emptied so that the counts below cover the second activation alone.
    calls.clear();
    run(ACTIVATE_A, PLAYER);
    // A restart would have put 0.2 here; 0.7 surviving shows that an accessory already on is left
    // as it is.
    EXPECT_EQ(accessory_a_scale.get(), 0.7f);
    EXPECT_TRUE(calls_of("node_set_vertex").empty());
    EXPECT_TRUE(calls_of("node_show").empty());
    EXPECT_TRUE(calls_of("node_hide").empty());  // B already hidden
    // B's switch-off is called even when B is already off. Its hidden bit then keeps the model
    // from being hidden again.
    EXPECT_EQ(calls_of("deactivate_accessory_b").size(), 1u);

    // Activating B puts A away and starts B.
    run(ACTIVATE_B, PLAYER);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE),
              0x03 | ACCESSORY_A_MOUNTED | ACCESSORY_A_HIDDEN | ACCESSORY_B_MOUNTED | ACCESSORY_B_ACTIVE);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AF), 0);
    EXPECT_TRUE(hidden(a));
    EXPECT_FALSE(hidden(b));
    EXPECT_EQ(vertex(b, 0), (Vec{1, 1, -1}));
    EXPECT_EQ(std::bit_cast<uint32_t>(accessory_b_scale.get()), 0x3E4CCCCDu);
}

// Without A's mounted bit, activation does no more than switch B off: A gets no active bit, no new
// scale and no show.
TEST_F(AccessorySwitch, ActivatingAnUnmountedAOnlyPutsBAway) {
    write_u8(PLAYER + OBJ_FLAGS_AE, ACCESSORY_B_MOUNTED | ACCESSORY_B_ACTIVE);
    accessory_a_scale.set(0.7f);
    run(ACTIVATE_A, PLAYER);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), ACCESSORY_B_MOUNTED);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AF), ACCESSORY_B_HIDDEN);
    EXPECT_EQ(accessory_a_scale.get(), 0.7f);
    EXPECT_TRUE(calls_of("node_show").empty());
    EXPECT_EQ(calls_of("node_hide").size(), 1u);
    // The recorded eax names the model, so the single hide is B's and not A's.
    EXPECT_EQ(calls_of("node_hide")[0].eax, b);
}

TEST_F(AccessorySwitch, AModelWithoutVerticesIsShownAndOn) {
    // This replaces the model from SetUp with one that has no vertices. Showing it and setting the
    // active bit must not depend on there being a vertex to scale.
    accessory_a_model.set(accessory_model("EMPTY", {}));
    write_u8(PLAYER + OBJ_FLAGS_AE, ACCESSORY_A_MOUNTED | ACCESSORY_A_HIDDEN);
    write_u8(PLAYER + OBJ_FLAGS_AF, ACCESSORY_B_HIDDEN);
    run(ACTIVATE_A, PLAYER);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), ACCESSORY_A_MOUNTED | ACCESSORY_A_ACTIVE);
    EXPECT_EQ(calls_of("node_show").size(), 1u);
    EXPECT_TRUE(calls_of("node_set_vertex").empty());
}

TEST_F(AccessorySwitch, SwitchOffsHideOnce) {
    for (const uint32_t va : {DEACTIVATE_A, DEACTIVATE_B}) {
        SCOPED_TRACE(va);
        const bool is_a = va == DEACTIVATE_A;
        const uint32_t m = is_a ? a : b;
        // A's hidden bit shares a byte with its active bit, but B's lies in a different byte, so
        // both the byte and the bit depend on the routine.
        const uint32_t hidden_byte = is_a ? OBJ_FLAGS_AE : OBJ_FLAGS_AF;
        const uint8_t hidden_bit = is_a ? ACCESSORY_A_HIDDEN : ACCESSORY_B_HIDDEN;
        // Unmounted and never hidden: the first switch-off hides the model.
        write_u8(PLAYER + OBJ_FLAGS_AE, 0x07);
        write_u8(PLAYER + OBJ_FLAGS_AF, 0x06);
        calls.clear();
        run(va, PLAYER);
        EXPECT_TRUE(hidden(m));
        EXPECT_EQ(read_u8(PLAYER + hidden_byte) & hidden_bit, hidden_bit);
        // The planted bits 0x07 and 0x06 must survive the switch-off. The masks leave out the bits
        // it is expected to change.
        EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE) & 0x07, 0x07);
        EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AF) & 0x06, 0x06);
        // The hidden bit set by the first call makes this one skip the hide, so the total stays at
        // one.
        run(va, PLAYER);
        EXPECT_EQ(calls_of("node_hide").size(), 1u);
        // On in a blink frame: cleared without a second hide.
        write_u8(PLAYER + OBJ_FLAGS_AE, is_a ? ACCESSORY_A_MOUNTED | ACCESSORY_A_ACTIVE | ACCESSORY_A_HIDDEN
                                             : ACCESSORY_B_MOUNTED | ACCESSORY_B_ACTIVE);
        write_u8(PLAYER + OBJ_FLAGS_AF, is_a ? 0 : ACCESSORY_B_HIDDEN);
        calls.clear();
        run(va, PLAYER);
        EXPECT_TRUE(calls_of("node_hide").empty());
        // Only the active bit goes. A's hidden bit is expected as well because it lies in this
        // byte.
        EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE),
                  is_a ? ACCESSORY_A_MOUNTED | ACCESSORY_A_HIDDEN : ACCESSORY_B_MOUNTED);
    }
}

TEST_F(AccessorySwitch, CsSwitchOffIsEmpty) {
    // With all bits set, clearing even one would show in the checks below.
    write_u8(PLAYER + OBJ_FLAGS_B0, 0xFF);
    write_u8(PLAYER + OBJ_FLAGS_B1, 0xFF);
    const GuestCall r = run(0x441D7A, PLAYER);
    // eax holds the object that was passed in, not a result.
    EXPECT_EQ(r.eax, PLAYER);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_B0), 0xFF);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_B1), 0xFF);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
