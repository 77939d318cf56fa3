// The four transition conditions over their edge cases.
#include <gtest/gtest.h>

#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

// Calls four guest predicates that answer 0 or 1 in eax and tries the inputs on either side of
// each decision. The object table and the active list are filled by hand, and the inventory lookup
// is replaced by a fake with a planted answer. A last test looks at how each routine enters its
// stack check. The player's record comes directly before OBJECTS, one stride lower.
inline constexpr uint32_t PLAYER = 0x4FBA78, OBJECTS = 0x4FBD48, STRIDE = 0x2D0;
inline uint32_t object(uint32_t i) { return OBJECTS + STRIDE * i; }

class TransitionConditions : public AppTest {
  protected:
    // Runs one predicate and returns its answer. eax may always change; `changes` names further
    // registers a case allows to be lost.
    uint32_t call(uint32_t va, uint32_t eax, uint32_t edx = 0xD, uint32_t ebx = 0xB, uint32_t changes = 0) {
        const GuestCall c{.eax = eax, .edx = edx, .ebx = ebx, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX | changes);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
    // Active object i: side bit, model bit, hidden bit, health.
    void active(uint32_t i, bool other_side, bool model, bool hidden, float health) {
        // 0x2000 and 0x0200 both fall in byte +0xA9 and 0x04000000 in byte +0xAB. 0x10000004 is
        // set whatever the arguments, so a test of the whole word would give wrong answers.
        const uint32_t o = object(i);
        // Side 0x2000, byte +0xA9 bit 0x02, byte +0xAB bit 0x04 of one word.
        write_u32(o + OBJ_FLAGS_A8, (other_side ? 0x2000u : 0u) | (model ? 0x0200u : 0u) |
                                        (hidden ? 0x04000000u : 0u) | 0x10000004u);
        write_f32(o + OBJECT_HEALTH, health);
        write_u32(ACTIVE_OBJECT_LIST + 4 * i, o);
        // The count becomes i + 1, so objects must be added in rising order, and adding object 0
        // again drops the later ones from the list.
        active_object_count.set(i + 1);
    }
};

TEST_F(TransitionConditions, OpponentsDefeated) {
    write_u32(PLAYER + OBJ_FLAGS_A8, 0x4);  // side 0
    active_object_count.set(0);
    // With nobody active there is no opponent left, which counts as defeated.
    EXPECT_EQ(call(0x42098E, PLAYER), 1u);
    struct Row {
        bool other_side, model, hidden;
        float health;
        uint32_t want;
    };
    const Row rows[] = {
        {true, true, false, 0.5f, 0},   {true, true, false, 0.0f, 1},  {true, true, false, -0.0f, 1},
        {true, true, true, 80.3f, 1},   {true, false, false, 80.3f, 1}, {false, true, false, 80.3f, 1},
    };
    for (const Row& row : rows) {
        // A living object of the player's own side must not hold the condition back.
        active(0, false, true, false, 30.1f);  // one of its own side first
        active(1, row.other_side, row.model, row.hidden, row.health);
        // Only the first row gives 0: other side, model bit set, not hidden, health above 0.
        // Changing any one of these gives 1, and a health of -0.0 counts as defeated like 0.0.
        EXPECT_EQ(call(0x42098E, PLAYER), row.want) << row.health << row.model << row.hidden;
    }
    // The object of the other side itself counts for a player of side 0x2000.
    write_u32(PLAYER + OBJ_FLAGS_A8, 0x2000);
    // Sides are compared, not fixed: for a player with 0x2000 the object without that bit is the
    // opponent. The count is back to 1, so this object alone decides.
    active(0, false, true, false, 30.1f);
    EXPECT_EQ(call(0x42098E, PLAYER), 0u);
}

TEST_F(TransitionConditions, LastAttackerFlagged) {
    const uint32_t attacker = object(3);
    write_u32(PLAYER + 0x1D4, 0);
    EXPECT_EQ(call(0x420A44, PLAYER), 0u);
    write_u32(PLAYER + 0x1D4, attacker);
    // Every bit but 0x10, the one the condition looks at; the next write sets that bit alone.
    write_u8(attacker + 0xAC, 0xEF);
    EXPECT_EQ(call(0x420A44, PLAYER), 0u);
    write_u8(attacker + 0xAC, 0x10);
    write_f32(attacker + OBJECT_HEALTH, 0.0f);  // dead: still 1
    EXPECT_EQ(call(0x420A44, PLAYER), 1u);
}

uint32_t has_item_answer;
std::vector<uint32_t> has_item_sites;
// Notes which call site asked and spoils edx on purpose, as a callee may. The rows that reach it
// therefore pass CHANGES_EDX, while the calls without an inventory must keep edx.
void fake_has_item() {
    has_item_sites.push_back(read_u32(guest().esp));
    guest().eax = has_item_answer;
    guest().edx = 0x5EED;
    stand_in_return();
}

TEST_F(TransitionConditions, ItemConditionInBothModes) {
    const StandIn has{inventory_has_item, fake_has_item};
    // No inventory: met in both modes, no call.
    write_u32(PLAYER + OBJECT_INVENTORY, 0);
    EXPECT_EQ(call(0x420A99, PLAYER, NAMES, 0), 1u);
    EXPECT_EQ(call(0x420A99, PLAYER, NAMES, 8), 1u);
    EXPECT_TRUE(has_item_sites.empty());
    write_u32(PLAYER + OBJECT_INVENTORY, TEST_SCRATCH);
    struct Row {
        uint32_t mode, answer, want, site;
    };
    // Mode 0 asks for the item and mode 8 for its absence, each from its own call site. The answer
    // 7 still gives exactly 1.
    const Row rows[] = {{0, 0, 0, 0x420AD2}, {0, 7, 1, 0x420AD2}, {8, 0, 1, 0x420AF3}, {8, 1, 0, 0x420AF3}};
    for (const Row& row : rows) {
        has_item_sites.clear();
        has_item_answer = row.answer;
        EXPECT_EQ(call(0x420A99, PLAYER, NAMES, row.mode, CHANGES_EDX), row.want);
        EXPECT_EQ(has_item_sites, std::vector<uint32_t>{row.site});
    }
}

TEST_F(TransitionConditions, CtrlPressedThisFrame) {
    // Met when bits 0 and 2 are both set, as in 0x05 and 0xFD; either bit alone gives 0, and so
    // does 0x06.
    const uint8_t bytes[] = {0x05, 0x01, 0x06, 0x02, 0x04, 0xFD};
    const uint32_t want[] = {1, 0, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 6; ++i) {
        // The set bits above the low byte must not influence the answer.
        write_u32(CONTROL_CTRL, 0xAB00u | bytes[i]);
        EXPECT_EQ(call(0x420B1A, 0), want[i]) << int(bytes[i]);
    }
}

// Each pushes its frame in the wide form (a 5-byte push), so the check
// returns 10 bytes past the entry, not 7.
TEST_F(TransitionConditions, StackCheckReturnsPastTheWidePush) {
    struct Row {
        uint32_t va, frame, return_va;
    };
    const Row rows[] = {{0x42098E, 0x38, 0x420998}, {0x420A44, 0x24, 0x420A4E},
                        {0x420A99, 0x24, 0x420AA3}, {0x420B1A, 0x20, 0x420B24}};
    // Without an inventory the item condition returns before it would call the real
    // inventory_has_item, which is not replaced here.
    write_u32(PLAYER + OBJECT_INVENTORY, 0);
    write_u32(PLAYER + 0x1D4, 0);
    active_object_count.set(0);
    for (const Row& row : rows) {
        // A new recorder for each row, so exactly one check is expected every time.
        const StackChecks checks;
        // The same registers suit all four: those that take an object find the player in eax.
        call_lifted(row.va, GuestCall{.eax = PLAYER, .edx = NAMES});
        ASSERT_EQ(checks.seen().size(), 1u) << std::hex << row.va;
        EXPECT_EQ(checks.seen()[0].frame, row.frame) << std::hex << row.va;
        EXPECT_EQ(checks.seen()[0].return_va, row.return_va) << std::hex << row.va;
    }
}

}  // namespace
