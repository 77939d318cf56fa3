// Mount nodes, the special node's search and its turn.
#include <gtest/gtest.h>

#include <cmath>

#include "game/loading/objects/tests/objects_node_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t OBJECT = NODE_TEST_OBJECT;

struct Turn {
    uint32_t a, b, c, node;
};
std::vector<Turn> turns;
void record_euler() {
    turns.push_back({guest().eax, guest().edx, guest().ebx, 0});
    stand_in_return();
}
void record_orientation() {
    // Completes the record begun by record_euler, which must have run first: back() on an empty
    // vector is undefined.
    turns.back().node = guest().eax;
    stand_in_return();
}

class MountNodeTest : public ObjectNodeTest {
  protected:
    void SetUp() override {
        ObjectNodeTest::SetUp();
        put_guest_string(MOUNT_A_PREFIX, "GUN");
        // The first prefix is contained in this one, so a name that matches B matches A as well.
        put_guest_string(MOUNT_B_PREFIX, "GUNB");
        write_u32(OBJECT + OB_FLAGS, OB_IN_USE | OB_ANIMATED);
        // The four mount fields get distinct non-zero marks, which tell a field left alone from
        // one reset to 0.
        write_u32(OBJECT + OB_MOUNT_A, 0x77);
        write_u32(OBJECT + OB_MOUNT_A_TURN, 5);
        write_u32(OBJECT + OB_MOUNT_B, 0x88);
        write_u32(OBJECT + OB_MOUNT_B_TURN, 6);
    }
    void find() {
        // The other registers get different small values, so a lost or swapped one is noticed.
        const GuestCall c{.eax = OBJECT, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x41CCB9, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
};

TEST_F(MountNodeTest, WithoutAModelSetNothingIsLookedAt) {
    const uint32_t h = named_model({"body", "gunb"});
    // Dropping OB_ANIMATED is enough to stop the search: "gunb" would match both prefixes, and it
    // is not even upper-cased.
    write_u32(OBJECT + OB_FLAGS, OB_IN_USE);
    find();
    EXPECT_EQ(read_u32(OBJECT + OB_MOUNT_A), 0x77u);
    EXPECT_EQ(read_u32(OBJECT + OB_MOUNT_B_TURN), 6u);
    EXPECT_EQ(name(h + 1), "gunb");
}

TEST_F(MountNodeTest, NoMatchKeepsTheFieldsButUpperCasesEveryName) {
    const uint32_t h = named_model({"body", "legs", "Arm"});
    find();
    EXPECT_EQ(read_u32(OBJECT + OB_MOUNT_A), 0x77u);
    EXPECT_EQ(read_u32(OBJECT + OB_MOUNT_A_TURN), 5u);
    EXPECT_EQ(read_u32(OBJECT + OB_MOUNT_B), 0x88u);
    // The names are changed in the nodes themselves, and they stay upper-case after the search.
    EXPECT_EQ(name(h), "BODY");
    EXPECT_EQ(name(h + 2), "ARM");
}

TEST_F(MountNodeTest, TheLastMatchWinsAndANodeCanBeBoth) {
    // GUNBARREL fits both prefixes. For A it replaces gun1 and is then replaced by gun2; for B it
    // is the only match.
    const uint32_t h = named_model({"gun1", "body", "gunbarrel", "gun2"});
    find();
    EXPECT_EQ(read_u32(OBJECT + OB_MOUNT_A), h + 3);  // gun2, after gunbarrel
    EXPECT_EQ(read_u32(OBJECT + OB_MOUNT_A_TURN), 0u);
    EXPECT_EQ(read_u32(OBJECT + OB_MOUNT_B), h + 2);
    EXPECT_EQ(read_u32(OBJECT + OB_MOUNT_B_TURN), 0u);
}

TEST_F(MountNodeTest, AnInvalidModelSearchesNothing) {
    write_u32(OBJECT + OB_MODEL, 0xFFFFFFFF);
    find();
    EXPECT_EQ(read_u32(OBJECT + OB_MOUNT_A), 0x77u);
}

class SpecialNodeTest : public ObjectNodeTest {
  protected:
    void SetUp() override {
        ObjectNodeTest::SetUp();
        put_guest_string(SPECIAL_NODE_NAME, "FAN");
        // Neither mark is a result the search can leave: it ends with a node's handle or with 0.
        special_node.set(0x1234);
        special_node_angle.set(77.7f);
    }
    void tag() {
        const GuestCall c{.eax = OBJECT, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x41D2CF, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // Bit 0x80 of the flag byte, which the search sets on the node it found when the project has a
    // far distance.
    bool far_flag(uint32_t handle) { return read_u8(node_of(handle) + NODE_FLAGS) & 0x80; }
};

TEST_F(SpecialNodeTest, APrefixAnywhereInTheModelWinsOverAnInnerMatch) {
    // Node 2 holds the text inside its name and comes first, but node 7 begins with it and wins.
    const uint32_t h = named_model({"a", "b", "xfanx", "c", "d", "e", "f", "fan7"});
    write_u32(NODE_TEST_PROJECT + PJ_FAR_DISTANCE, 9000);
    tag();
    EXPECT_EQ(special_node.get(), h + 7);
    EXPECT_EQ(special_node_angle.get(), 0.0f);
    EXPECT_TRUE(far_flag(h + 7));
    EXPECT_EQ(name(h + 2), "xfanx");  // the copy is upper-cased, not the node
}

TEST_F(SpecialNodeTest, InnerMatchesOnlyInNamesOfFiveToNineCharacters) {
    struct Case {
        const char* name;
        // The lengths are 4, 5, 9, 10 and 2, so the cases sit on both sides of each limit.
        bool found;
    } cases[] = {{"xfan", false}, {"xxfan", true}, {"xxxxxxfan", true}, {"xxxxxxxfan", false}, {"fa", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const uint32_t h = named_model({"body", k.name});
        tag();
        // A search without a match writes 0, so neither the mark nor the handle from the case
        // before survives.
        EXPECT_EQ(special_node.get(), k.found ? h + 1 : 0u);
    }
}

TEST_F(SpecialNodeTest, NoFarDistanceNoFlag) {
    const uint32_t h = named_model({"Fan"});
    tag();
    EXPECT_EQ(special_node.get(), h);
    EXPECT_FALSE(far_flag(h));
}

TEST_F(SpecialNodeTest, ALongNameIsCutToTheBuffer) {
    // The name has 40 characters. The match is at its start, so cutting the working copy does not
    // lose it, and the node's own text must stay whole.
    const uint32_t h = named_model({"fan_with_a_name_of_forty_characters_long"});
    tag();
    EXPECT_EQ(special_node.get(), h);
    EXPECT_EQ(name(h), "fan_with_a_name_of_forty_characters_long");
}

TEST_F(SpecialNodeTest, AReplacementRunsInsteadOfTheBody) {
    named_model({"fan"});
    // A static can be used in the lambda without a capture. It outlives the test, so it is reset
    // before use.
    static bool ran;
    ran = false;
    ASSERT_TRUE(replacement_install(0x41D2CF, [] {
        ran = true;
        // Takes the return address off the stack as the body's own return would; without it the
        // stack check in tag fails.
        guest().esp += 4;
    }));
    tag();
    // Removed before the checks, so that later tests get the game's own body again.
    replacements_clear();
    EXPECT_TRUE(ran);
    EXPECT_EQ(special_node.get(), 0x1234u);
}

class SpinTest : public ObjectNodeTest {
  protected:
    void SetUp() override {
        ObjectNodeTest::SetUp();
        turns.clear();
        write_f64(SPIN_RATE_SCALE, 0.1);
        // Both wrap values are added to the angle, hence the negative one for the high end.
        write_f32(SPIN_WRAP_HIGH, -4096.0f);
        write_f32(SPIN_WRAP_LOW, 4096.0f);
        frame_delta.set(0.3);
        special_node.set(0x50003);
    }
    // The routine takes the rate from the project and the node and angle from globals, so eax
    // carries just another marker value.
    void spin(int32_t rate) {
        write_i32(NODE_TEST_PROJECT + PJ_SPIN_RATE, rate);
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x41D47F, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    const StandIn euler_{euler_to_matrix, record_euler}, orientation_{node_set_orientation, record_orientation};
};

TEST_F(SpinTest, TheAngleStepsByRateTimesScaledDelta) {
    special_node_angle.set(100.3f);
    spin(7);
    // The step is worked out in double and rounded to float once, when stored: 100.3 + 7 x 0.03 is
    // about 100.51, and the angles passed on are cut to 100.
    const float expected = static_cast<float>(static_cast<double>(100.3f) + 7.0 * (0.3 * 0.1));
    EXPECT_EQ(special_node_angle.get(), expected);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].a, 0u);
    EXPECT_EQ(turns[0].b, 100u);
    EXPECT_EQ(turns[0].c, 100u);
    EXPECT_EQ(turns[0].node, 0x50003u);
}

TEST_F(SpinTest, RateZeroStillWritesAndANegativeRateTurnsAboutYOnly) {
    special_node_angle.set(4094.9f);
    spin(0);
    spin(0);
    ASSERT_EQ(turns.size(), 2u);
    // 4094.9 is still below the point where the high wrap sets in, so two runs at rate 0 leave it
    // as it was.
    EXPECT_EQ(special_node_angle.get(), 4094.9f);
    EXPECT_EQ(turns[1].b, 4094u);
    EXPECT_EQ(turns[1].c, 4094u);
    special_node_angle.set(0.5f);
    spin(-1);
    EXPECT_EQ(turns[2].b, 0u);
    EXPECT_EQ(turns[2].c, 0u);
    // At 0.47 both angles were cut to 0 and proved little. At 200.67 the first is 200 while the
    // second is 0 because the rate is negative.
    special_node_angle.set(200.7f);
    spin(-1);
    EXPECT_EQ(turns[3].b, 200u);
    EXPECT_EQ(turns[3].c, 0u);
}

TEST_F(SpinTest, EachWrapOnceAndTheSecondSeesTheFirst) {
    special_node_angle.set(4095.0f);
    // The high wrap already acts at 4095.3, short of a full turn of 4096. That leaves about -0.7,
    // which the low wrap lifts again.
    spin(10);  // 4095.3, wrapped to -0.7..., then back up
    const float stepped = static_cast<float>(4095.0 + 10.0 * (0.3 * 0.1));
    // The expected value passes through float after each step, as the stored angle does.
    const float high = static_cast<float>(static_cast<double>(stepped) - 4096.0);
    const float low = static_cast<float>(static_cast<double>(high) + 4096.0);
    EXPECT_EQ(special_node_angle.get(), low);
    EXPECT_EQ(turns[0].b, static_cast<uint32_t>(std::trunc(low)));
}

TEST_F(SpinTest, AnAngleLeftOutsideATurnIsMaskedForTheTables) {
    special_node_angle.set(9000.25f);
    spin(0);  // one wrap: 4904.25 stays above a turn
    EXPECT_EQ(special_node_angle.get(), 4904.25f);
    // 4904 & 0xFFF is 808; the mask applies to the angles passed on, not to the stored one.
    EXPECT_EQ(turns[0].b, 4904u & 0xFFF);
    EXPECT_EQ(turns[0].c, 4904u & 0xFFF);
}

TEST_F(SpinTest, NoSpecialNodeNoTurn) {
    special_node.set(0);
    special_node_angle.set(3.3f);
    spin(50);
    EXPECT_TRUE(turns.empty());
    // With no node the angle is not advanced either, even at a rate of 50.
    EXPECT_EQ(special_node_angle.get(), 3.3f);
}

}  // namespace
