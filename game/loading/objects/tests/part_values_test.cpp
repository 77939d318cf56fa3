// The built-in part values on hand-built models.
#include <gtest/gtest.h>

#include "game/loading/objects/tests/objects_node_fixture.h"

namespace {

constexpr uint32_t OBJECT = NODE_TEST_OBJECT;

// The table's object names and the part names the tests use.
struct Text {
    uint32_t va;
    const char* text;
};
constexpr Text TEXTS[] = {
    {0x4C44E4, "TEST1"}, {0x4C44ED, "PART1A"}, {0x4C44F8, "PART1B"}, {0x4C450A, "GLASS"}, {0x4C4520, "TEST4"},
    {0x4C4529, "P4A"},   {0x4C4531, "P4B"},    {0x4C4539, "P4C"},    {0x4C4541, "P4D"},   {0x4C4549, "TEST5"},
    {0x4C457D, "TEST8"}, {0x4C45B8, "TEST11"}, {0x4C45C1, "LENS"},   {0x4C4641, "TEST18"},
};

class PartValueTest : public ObjectNodeTest {
  protected:
    void SetUp() override {
        ObjectNodeTest::SetUp();
        // Every other text of the table stays empty: a name never equals it.
        for (const Text& t : TEXTS) put_guest_string(t.va, t.text);
    }
    void apply(const char* object_name) {
        put_guest_string(OBJECT + OB_NAME, object_name);
        const GuestCall c{.eax = OBJECT, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x41CE67, c);
        // The GPU path runs it through call_guest: a plain ret, every
        // register the game passed but eax as it was.
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
};

TEST_F(PartValueTest, TheNameOfTwoTestsGetsBoth) {
    const uint32_t h = named_model({"ROOT", "GLASS", "LENS", "BODY"});
    const uint32_t glass = block(h + 1, 3), lens = block(h + 2, 3), body = block(h + 3, 3), root = block(h, 3);
    apply("TEST11");
    EXPECT_EQ(type(glass), PART_TRANSLUCENT);
    EXPECT_EQ(type(lens), PART_TRANSLUCENT);
    EXPECT_EQ(type(body), 3);
    EXPECT_EQ(type(root), 3);
}

TEST_F(PartValueTest, TheLowerOfEqualNamesAndEverythingBelowIt) {
    // 0 -> {1 GLASS -> {2 child}, 3 GLASS}
    const uint32_t h = named_model({"ROOT", "GLASS", "CHILD", "GLASS"}, {{0, 1}, {1, 2}, {0, 3}});
    const uint32_t first = block(h + 1, 3), child = block(h + 2, 3), second = block(h + 3, 3);
    apply("TEST11");
    EXPECT_EQ(type(first), PART_TRANSLUCENT);
    EXPECT_EQ(type(child), PART_TRANSLUCENT);
    EXPECT_EQ(type(second), 3);
}

TEST_F(PartValueTest, LaterActionsWinWhereTheyMeet) {
    // 0 -> {1 PART1A -> {2 PART1B -> {3}}}
    const uint32_t h = named_model({"ROOT", "PART1A", "PART1B", "LEAF"}, {{0, 1}, {1, 2}, {2, 3}});
    const uint32_t a = block(h + 1, 3), b = block(h + 2, 3), leaf = block(h + 3, 3);
    apply("TEST1");
    EXPECT_EQ(type(a), PART_TRANSLUCENT);
    EXPECT_EQ(type(b), PART_OPAQUE);
    EXPECT_EQ(type(leaf), PART_OPAQUE);
}

TEST_F(PartValueTest, TwoObjectNamesShareTheFourActions) {
    for (const char* object_name : {"TEST4", "TEST5"}) {
        SCOPED_TRACE(object_name);
        const uint32_t h = named_model({"ROOT", "P4A", "P4B", "P4C", "P4D"});
        uint32_t b[5];
        for (uint32_t i = 0; i < 5; ++i) b[i] = block(h + i, 2);
        apply(object_name);
        EXPECT_EQ(type(b[0]), 2);
        for (uint32_t i = 1; i < 5; ++i) EXPECT_EQ(type(b[i]), PART_TRANSLUCENT) << i;
    }
}

TEST_F(PartValueTest, WholeModelTestsReachEveryNode) {
    for (const char* object_name : {"TEST8", "TEST18"}) {
        SCOPED_TRACE(object_name);
        const uint32_t h = named_model({"ROOT", "A", "B"}, {{0, 1}, {1, 2}});
        const uint32_t r = block(h, -7), a = block(h + 1, 2), b = block(h + 2, 2);
        apply(object_name);
        EXPECT_EQ(type(r), PART_OPAQUE);
        EXPECT_EQ(type(a), PART_OPAQUE);
        EXPECT_EQ(type(b), PART_OPAQUE);
    }
}

TEST_F(PartValueTest, NoMatchOrNoModelChangesNothing) {
    const uint32_t h = named_model({"ROOT", "GLASS"});
    const uint32_t glass = block(h + 1, 3);
    apply("test11");  // case counts
    EXPECT_EQ(type(glass), 3);
    write_u32(OBJECT + OB_MODEL, 0xFFFFFFFF);
    apply("TEST11");
    apply("TEST8");
    EXPECT_EQ(type(glass), 3);
}

}  // namespace

namespace {

// The GPU path's replacement of tag_special_nodes as its description has
// it: the table through a guest call returning to 0x41D2CF, the stack
// checked, eax given back, then the game's own body.
uint32_t unbalanced = 0;
void replace_tag_special_nodes() {
    GuestContext& g = guest();
    const uint32_t kept = g.eax, esp = g.esp;
    g.esp -= 4;
    write_u32(g.esp, 0x41D2CF);
    lookup_lifted_function(0x41CE67)();
    if (g.esp != esp) ++unbalanced;
    g.eax = kept;
    reference_call(original_body_for(0x41D2CF));
}

TEST_F(PartValueTest, TheGpuPathRunsTheTableBeforeTheOwnBody) {
    put_guest_string(SPECIAL_NODE_NAME, "FAN");
    const uint32_t h = named_model({"ROOT", "GLASS", "FAN"});
    const uint32_t glass = block(h + 1, 3);
    put_guest_string(OBJECT + OB_NAME, "TEST11");
    unbalanced = 0;
    ASSERT_TRUE(replacement_install(0x41D2CF, replace_tag_special_nodes));
    const GuestCall c{.eax = OBJECT, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x41D2CF, c);
    replacements_clear();
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(unbalanced, 0u);
    EXPECT_EQ(type(glass), PART_TRANSLUCENT);
    EXPECT_EQ(special_node.get(), h + 2);  // the own body saw the object in eax
}

}  // namespace
