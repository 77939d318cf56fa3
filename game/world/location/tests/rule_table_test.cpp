// The rule table built from a planted Project, and the load steps that hide
// actors and hold back region obstacles for the rules.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t PROJECT = TEST_SCRATCH + 0x10000;
constexpr uint32_t OBJECT = TEST_SCRATCH + 0x20000;

uint32_t rule(uint32_t i) { return RULE_TABLE + RULE_SIZE * i; }
// The entries, actors and regions lie in the planted Project. Actors and regions are named by
// index in a rule but by address in the calls, so these helpers must use the same sizes as the
// routines.
uint32_t entry(uint32_t i) { return PROJECT + PROJECT_RULES + PROJECT_RULE_SIZE * i; }
uint32_t actor(uint32_t i) { return PROJECT + PROJECT_ACTORS + PROJECT_ACTOR_SIZE * i; }
uint32_t region(uint32_t i) { return PROJECT + PROJECT_REGIONS + PROJECT_REGION_SIZE * i; }

std::vector<uint32_t> hidden_nodes;
// Logs the node passed in eax; the test compares the whole list, so a node hidden twice shows as
// an extra element.
void see_hide() {
    hidden_nodes.push_back(guest().eax);
    guest().eax = 0;
    stand_in_return();
}

// Covers two stages that meet in the rule table. put_entry and build go from the Project's entries
// to the table; put_rule writes the table directly, so that apply and unclaimed can be tested
// without a build. Both stages need current_project to point at the planted Project.
class RuleTableTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x614000, 0x2000);
        commit(0x661000, 0x1000);
        scratch();
        current_project.set(PROJECT);
        hidden_nodes.clear();
    }
    static void put_entry(uint32_t i, uint32_t flags, int32_t seconds, const std::string& movie = "") {
        // Each field gets a base of its own plus the entry's index, so a value copied to the wrong
        // field or the wrong rule is recognisable.
        write_u32(entry(i) + PRULE_ACTOR_A, 0xA0 + i);
        write_u32(entry(i) + PRULE_REGION_A, 0xB0 + i);
        write_u32(entry(i) + PRULE_ACTOR_B, 0xC0 + i);
        write_u32(entry(i) + PRULE_REGION_B, 0xD0 + i);
        write_u32(entry(i) + PRULE_EVENT, 0xE0 + i);
        write_u32(entry(i) + PRULE_CONDITIONS, 0x1111 * i);
        write_u32(entry(i) + PRULE_ACTIONS, 0x2222 * i);
        write_u32(entry(i) + PRULE_FLAGS, flags);
        // The text at the start of an entry has no counterpart in the table; the build test checks
        // that it is still there afterwards.
        put_guest_string(entry(i) + 0, "EDITOR");
        put_guest_string(entry(i) + PRULE_MOVIE, movie);
        write_u32(entry(i) + PRULE_SECONDS, static_cast<uint32_t>(seconds));
    }
    GuestCall build() {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x4288C6, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    static bool all_zero(uint32_t va, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k)
            if (read_u8(va + k)) return false;
        return true;
    }
    // A rule as build_rule_table leaves it, written straight into the table.
    static void put_rule(uint32_t i, uint32_t actions, int32_t actor_b, int32_t region_b, uint32_t flags = 1) {
        // The whole rule is zeroed first, so nothing from an earlier case remains in the fields
        // that are not set here.
        for (uint32_t k = 0; k < RULE_SIZE; k += 4) write_u32(rule(i) + k, 0);
        write_u32(rule(i) + RULE_ACTIONS, actions);
        write_u32(rule(i) + RULE_ACTOR_B, static_cast<uint32_t>(actor_b));
        write_u32(rule(i) + RULE_REGION_B, static_cast<uint32_t>(region_b));
        write_u32(rule(i) + RULE_FLAGS, flags);
    }
    static void clear_rules() {
        for (uint32_t i = 0; i < RULE_COUNT; ++i) put_rule(i, 0, 0, 0, 0);
    }
    static void put_object(uint32_t o, uint32_t actor_entry, uint32_t flags = 0x1) {
        write_u32(o + OBJ_ACTOR_ENTRY, actor_entry);
        write_u32(o + OBJ_FLAGS_A8, flags);
        // The node is derived from the low twelve bits of the object's address, so the two test
        // objects, 0x400 apart, get different nodes.
        write_u32(o + OBJ_MODEL_NODE, 0x30000 + (o & 0xFFF));
    }
    void apply(uint32_t o) {
        const GuestCall c{.eax = o, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x428A50, c);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    // Passes the address of a region and gets 1 when no armed rule claims it, 0 when it is left to
    // the rules.
    uint32_t unclaimed(uint32_t va) {
        const GuestCall c{.eax = va, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x428B34, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
};

TEST_F(RuleTableTest, CopiesInUseEntriesAndClearsTheRest) {
    // Filled with junk so that each zero found later must have been written by the build.
    for (uint32_t k = 0; k < RULE_COUNT * RULE_SIZE; k += 4) write_u32(RULE_TABLE + k, 0xCDCDCDCDu);  // the last location's
    rule_state.set(1);
    put_entry(0, 0x5, 2, "INTRO.MOV");
    put_entry(1, 0x1, 0);
    put_entry(2, 0x1, -1);
    put_entry(3, 0x1, 100000000);
    put_entry(4, 0x1, 7, "");
    // Three bytes into the field, behind the terminator. Copying the field whole would carry it
    // into the table, where the rule's name must be all zero.
    write_u8(entry(4) + PRULE_MOVIE + 3, 'X');  // bytes after an empty name
    // Entry 5 is skipped but keeps its place: rule 5 is all zero and entry 6 still becomes rule 6,
    // so the rules are not closed up.
    put_entry(5, 0x6, 9, "UNUSED");             // bit 0 clear: not in use
    put_entry(6, 0x1, 1, "ABCDEFGHIJKL");       // 12 characters
    build();
    EXPECT_EQ(rule_state.get(), 0u);
    EXPECT_EQ(call_lifted(0x428A24, {.edx = 9}).eax, 0u);
    EXPECT_EQ(read_u32(rule(0) + RULE_ACTOR_A), 0xA0u);
    EXPECT_EQ(read_u32(rule(0) + RULE_REGION_A), 0xB0u);
    EXPECT_EQ(read_u32(rule(0) + RULE_ACTOR_B), 0xC0u);
    EXPECT_EQ(read_u32(rule(0) + RULE_REGION_B), 0xD0u);
    EXPECT_EQ(read_u32(rule(0) + RULE_EVENT), 0xE0u);
    EXPECT_EQ(read_u32(rule(3) + RULE_CONDITIONS), 0x3333u);
    EXPECT_EQ(read_u32(rule(3) + RULE_ACTIONS), 0x6666u);
    EXPECT_EQ(read_u32(rule(0) + RULE_FLAGS), 0x5u);  // the whole word
    EXPECT_EQ(guest_string(rule(0) + RULE_MOVIE), "INTRO.MOV");
    EXPECT_EQ(read_f32(rule(0) + RULE_SECONDS), 2.0f);
    // The timer is the seconds times 30: 2 gives 60.
    EXPECT_EQ(read_f32(rule(0) + RULE_TIMER), 60.0f);
    EXPECT_EQ(read_u32(rule(1) + RULE_SECONDS), 0u);
    EXPECT_EQ(read_u32(rule(1) + RULE_TIMER), 0u);
    EXPECT_EQ(read_f32(rule(2) + RULE_SECONDS), -1.0f);
    EXPECT_EQ(read_f32(rule(2) + RULE_TIMER), -30.0f);
    EXPECT_EQ(read_f32(rule(3) + RULE_SECONDS), 100000000.0f);
    // The product is formed in 32-bit integers before the conversion to float: 100000000 * 30 =
    // 3000000000, and less 2^32 that is -1294967296. The seconds field is converted on its own and
    // keeps its value.
    EXPECT_EQ(read_f32(rule(3) + RULE_TIMER), -1294967296.0f);  // 3000000000 wraps first
    EXPECT_TRUE(all_zero(rule(4) + RULE_MOVIE, RULE_MOVIE_SIZE));
    EXPECT_TRUE(all_zero(rule(5), RULE_SIZE));
    EXPECT_EQ(guest_string(rule(6) + RULE_MOVIE), "ABCDEFGHIJKL");
    // Twelve characters and the NUL take 13 of the field's 16 bytes; the last three must have been
    // cleared.
    EXPECT_TRUE(all_zero(rule(6) + RULE_MOVIE + 13, 3));
    for (uint32_t i = 7; i < RULE_COUNT; ++i) EXPECT_TRUE(all_zero(rule(i), RULE_SIZE)) << i;
    EXPECT_EQ(guest_string(entry(0)), "EDITOR");  // the entries stay as they are
}

TEST_F(RuleTableTest, AnUnterminatedMovieNameStaysInItsField) {
    put_entry(0, 0x1, 1);
    // Sixteen letters, A to P, fill the field without a terminator. The copy keeps fifteen, A to
    // O, and ends the name in the sixteenth byte.
    for (uint32_t k = 0; k < 16; ++k) write_u8(entry(0) + PRULE_MOVIE + k, 'A' + k);
    write_u32(rule(0) + RULE_SECONDS + 0, 0);
    build();
    EXPECT_EQ(guest_string(rule(0) + RULE_MOVIE), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(read_f32(rule(0) + RULE_SECONDS), 1.0f);  // the field after the name
}

TEST_F(RuleTableTest, GetRuleStateAnswersTheGlobal) {
    rule_state.set(1);
    const GuestCall c{.eax = 9, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x428A24, c);
    EXPECT_EQ(r.eax, 1u);
    expect_registers_kept(c, r, CHANGES_EAX);
}

TEST_F(RuleTableTest, ActorsStartHiddenForTheRulesThatBringThemIn) {
    const StandIn s(node_hide, see_hide);
    const uint32_t o2 = OBJECT, o3 = OBJECT + 0x400;
    // Bit 0 of the actions hides the one actor named by actor_b, where -1 names none; bit 1 hides
    // every object whatever actor_b says. Neither has an effect unless the rule's flags arm it.
    struct Case {
        uint32_t actions;
        int32_t actor_b;
        uint32_t flags;
        std::vector<uint32_t> hidden;  // objects whose nodes are hidden
    } cases[] = {
        {0x1, 2, 1, {o2}},      // only the object of entry 2
        {0x1, -1, 1, {}},       // no actor
        {0x2, 9, 1, {o2, o3}},  // every object
        {0x3, 2, 1, {o2, o3}},  // entry 2's object once
        {0x3, 2, 0, {}},        // not armed
    };
    for (const Case& k : cases) {
        clear_rules();
        hidden_nodes.clear();
        put_rule(4, k.actions, k.actor_b, -1, k.flags);
        // Both rules match the same object, yet its node must be hidden once, because the flag set
        // for the first rule stops the second.
        put_rule(9, k.actions, k.actor_b, -1, k.flags);  // a second rule naming the same object
        // The top bit shows that hiding adds its flag to the word and does not replace it.
        put_object(o2, actor(2), 0x80000001u);
        put_object(o3, actor(3));
        apply(o2);
        apply(o3);
        std::vector<uint32_t> expect_nodes;
        for (uint32_t o : k.hidden) expect_nodes.push_back(read_u32(o + OBJ_MODEL_NODE));
        EXPECT_EQ(hidden_nodes, expect_nodes) << k.actions << " " << k.actor_b;
        const bool h2 = !k.hidden.empty() && k.hidden[0] == o2;
        // The flag and the call go together: an object has GO_NODE_HIDDEN exactly when its node is
        // in the expected list.
        EXPECT_EQ(read_u32(o2 + OBJ_FLAGS_A8), 0x80000001u | (h2 ? GO_NODE_HIDDEN : 0u));
        EXPECT_EQ(read_u32(o3 + OBJ_FLAGS_A8), 0x1u | (k.hidden.size() == 2 ? GO_NODE_HIDDEN : 0u));
    }
    // An object already hidden is not hidden again.
    clear_rules();
    hidden_nodes.clear();
    put_rule(0, 0x2, -1, -1);
    // The object has the flag from the start, so even a rule for every object leaves its node
    // alone.
    put_object(o2, actor(2), GO_NODE_HIDDEN);
    apply(o2);
    EXPECT_TRUE(hidden_nodes.empty());
}

TEST_F(RuleTableTest, RegionsOfArmedBringInRulesAreLeftToThem) {
    clear_rules();
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(unclaimed(region(i)), 1u);
    // A region is claimed by an armed rule with action bit 0 and its index in region_b. The next
    // three rules each miss one part, so only region 3 is held back.
    put_rule(6, 0x1, -1, 3);
    put_rule(7, 0x4, -1, 5);     // bit 0 clear
    put_rule(8, 0x1, -1, 7, 0);  // not armed
    put_rule(9, 0x1, -1, -1);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(unclaimed(region(i)), i == 3 ? 0u : 1u) << i;
    // The claim follows the index to whatever address it gives; region 11 shows that the wide
    // index does not spill over to others.
    put_rule(10, 0x1, -1, 13);  // inside the rule entries: never a region
    EXPECT_EQ(unclaimed(region(13)), 0u);
    EXPECT_EQ(unclaimed(region(11)), 1u);
}

}  // namespace
