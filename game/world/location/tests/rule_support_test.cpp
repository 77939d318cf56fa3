// The rules' questions about the listed objects and their two object actions.
#include <gtest/gtest.h>

#include <vector>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t GROUPED = 0x200, SIDE = 0x2000;
uint32_t object(uint32_t i) { return GAME_OBJECTS + GAME_OBJECT_SIZE * i; }

std::vector<std::pair<const char*, uint32_t>> calls;
struct Placed {
    uint32_t node, x, y, z;
};
std::vector<Placed> placed;
void see_show() {
    calls.push_back({"show", guest().eax});
    guest().eax = 0;
    stand_in_return();
}
// What place_object_from_entry does for a shown object: health from its
// actor entry, 100.0 when that holds 0.
void see_place() {
    const uint32_t o = guest().eax;
    // The label depends on the flag at the moment of the call: "place hidden" in the log would
    // mean that the caller placed the object before clearing GO_NODE_HIDDEN.
    calls.push_back({(read_u32(o + GO_FLAGS) & GO_NODE_HIDDEN) ? "place hidden" : "place", o});
    if (!(read_u32(o + GO_FLAGS) & GO_NODE_HIDDEN)) {
        const float h = read_f32(read_u32(o + OBJ_ACTOR_ENTRY) + ACTOR_HEALTH);
        write_f32(o + OBJECT_HEALTH, h == 0.0f ? 100.0f : h);
    }
    stand_in_return();
}
// Takes the node in eax and a pointer to three coordinate words in edx. The words are copied
// during the call, so later writes to that memory cannot change the record.
void see_set_position() {
    const GuestContext& g = guest();
    placed.push_back({g.eax, read_u32(g.edx), read_u32(g.edx + 4), read_u32(g.edx + 8)});
    guest().eax = 0;
    stand_in_return();
}

// Plants objects directly in guest memory, lists the wanted ones and asks one routine at a time
// about them. An object that is planted but not passed to list() stays outside the routines' view,
// which some tests rely on.
class RuleSupportTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        // Holds the double at 0x4C4DF4 that the move test plants.
        commit(0x4C4000, 0x1000);
        commit(0x4FB000, 0x7000);  // GameObjects, ActiveObjectList and its count
        scratch();
        active_object_count.set(0);
        calls.clear();
        placed.clear();
    }
    // Replaces the list by overwriting it from the start and setting the count; older entries past
    // the new count are left in memory.
    static void list(const std::vector<uint32_t>& objects) {
        for (uint32_t i = 0; i < objects.size(); ++i) write_u32(ACTIVE_OBJECT_LIST + 4 * i, objects[i]);
        active_object_count.set(static_cast<uint32_t>(objects.size()));
    }
    // The size goes back to 0 unless it is given, so moving an object with this call also drops a
    // size set earlier.
    static void at(uint32_t o, double x, double y, double z, int32_t size = 0) {
        write_f64(o + GO_X, x), write_f64(o + GO_Y, y), write_f64(o + GO_Z, z);
        write_i32(o + GO_SIZE, size);
    }
    // Puts the two arguments in eax and edx and insists that everything but eax survives, edx
    // included.
    uint32_t ask(uint32_t va, uint32_t a = 0, uint32_t b = 0) {
        const GuestCall c{.eax = a, .edx = b, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
};

TEST_F(RuleSupportTest, AnEmptyListAnswersNothingThere) {
    // With nothing listed the search answers 0 for no object, while the three yes-or-no questions
    // below answer 1.
    EXPECT_EQ(ask(0x428BCA, TEST_SCRATCH), 0u);
    EXPECT_EQ(ask(0x428DA1, object(1)), 1u);
    EXPECT_EQ(ask(0x428E57), 1u);
    EXPECT_EQ(ask(0x428EDA), 1u);
    const StandIn s(node_show, see_show);
    ask(0x428F5D);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RuleSupportTest, FindsTheFirstListedObjectOfAnEntryHiddenOrNot) {
    write_u32(object(3) + OBJ_ACTOR_ENTRY, 0x720600);
    write_u32(object(5) + OBJ_ACTOR_ENTRY, 0x720600);
    write_u32(object(4) + OBJ_ACTOR_ENTRY, 0x7206C0);
    // The earlier of the two objects sharing an entry is the hidden one, so a search that skipped
    // hidden objects would answer object 5 instead.
    write_u32(object(3) + GO_FLAGS, GO_NODE_HIDDEN);
    list({object(1), object(3), object(4), object(5)});
    EXPECT_EQ(ask(0x428BCA, 0x720600), object(3));
    EXPECT_EQ(ask(0x428BCA, 0x7206C0), object(4));
    EXPECT_EQ(ask(0x428BCA, 0x720780), 0u);
}

TEST_F(RuleSupportTest, DistancesAreStrictAndTheSizeWidensTheLimit) {
    const uint32_t a = object(1), b = object(2);
    at(a, 10.0, -3.0, 7.0);
    at(b, 410.0, -3.0, 7.0);  // 400 apart on x: d2 = 160000 exactly
    // The compare is strict: 400 squared is 160000, which is not below the limit of 160000.
    EXPECT_EQ(ask(0x428C3E, a, b), 0u);
    EXPECT_EQ(ask(0x428CD5, a, b), 0u);  // sizes 0
    // Sizes up to 200 add nothing, even when both objects have them. A single 201 on either side
    // is enough to let the pair at exactly 400 pass.
    write_i32(a + GO_SIZE, 200), write_i32(b + GO_SIZE, 200);
    EXPECT_EQ(ask(0x428CD5, a, b), 0u);
    write_i32(b + GO_SIZE, 201);
    EXPECT_EQ(ask(0x428CD5, a, b), 1u);
    write_i32(b + GO_SIZE, 0), write_i32(a + GO_SIZE, 201);
    EXPECT_EQ(ask(0x428CD5, a, b), 1u);
    // 399.9 squared is about 159920, just inside the limit.
    at(b, 409.9, -3.0, 7.0);
    EXPECT_EQ(ask(0x428C3E, a, b), 1u);
    // The three squares are 0.09, 159201 and 533.61, about 159735 together, so all three axes
    // count and the sum still passes.
    at(b, 10.3, 396.0, 30.1);  // dy 399, dx, dz odd: below 160000
    EXPECT_EQ(ask(0x428C3E, a, b), 1u);
    at(b, 10.0, 547.0, 7.0);  // 550 apart
    // The sizes are now 201 and 300. The larger one is not added whole, since 400 + 300 would take
    // in a distance of 550.
    write_i32(b + GO_SIZE, 300);
    EXPECT_EQ(ask(0x428CD5, a, b), 0u);
}

// A's coordinates are narrowed before the differences: the pair is not
// symmetric in its last bits.
TEST_F(RuleSupportTest, TheSubjectIsNarrowedFirst) {
    const uint32_t a = object(1), b = object(2);
    // A at 0.1 (not exact in f32); B placed so that d2 lands on the limit
    // only when A is narrowed first.
    const double ax = static_cast<float>(0.1);
    at(a, 0.1, 0.0, 0.0);
    at(b, ax + 400.0, 0.0, 0.0);
    const float dx = static_cast<float>(ax - (ax + 400.0));
    // Checks the planted numbers themselves: the squared distance is exactly the limit, which the
    // strict compare leaves out.
    EXPECT_EQ(static_cast<float>(static_cast<double>(dx) * dx), 160000.0f);
    EXPECT_EQ(ask(0x428C3E, a, b), 0u);
    const float dx2 = static_cast<float>(static_cast<double>(static_cast<float>(ax + 400.0)) - 0.1);
    // The expected answer for the exchanged pair is computed with the same narrowing steps: first
    // the subject's coordinate, then the difference, then the square.
    const uint32_t swapped = static_cast<float>(static_cast<double>(dx2) * dx2) < 160000.0f ? 1u : 0u;
    EXPECT_EQ(ask(0x428C3E, b, a), swapped);
}

TEST_F(RuleSupportTest, OnlyShownGroupedOpponentsWithHealthCount) {
    const uint32_t subject = object(1);
    // The subject carries neither GROUPED nor SIDE. An object counts as an opponent when its SIDE
    // bit differs, so the subject, though listed, does not count against itself.
    write_u32(subject + GO_FLAGS, GO_IN_USE);
    struct Case {
        uint32_t flags;
        float health;
        uint32_t result;
    } cases[] = {
        {GO_IN_USE | GROUPED | SIDE, 0.5f, 0},
        {GO_IN_USE | GROUPED | SIDE, 0.0f, 1},
        {GO_IN_USE | GROUPED | SIDE, -1.0f, 1},
        {GO_IN_USE | GROUPED | SIDE | GO_NODE_HIDDEN, 50.0f, 1},
        {GO_IN_USE | SIDE, 50.0f, 1},     // not grouped
        {GO_IN_USE | GROUPED, 50.0f, 1},  // same side
    };
    for (const Case& k : cases) {
        // The answer is 0 as soon as one listed object meets all the conditions at once; each
        // later case breaks one of them and gets 1. Health must be above zero: 0.5 counts, 0.0
        // does not.
        write_u32(object(4) + GO_FLAGS, k.flags);
        write_f32(object(4) + OBJECT_HEALTH, k.health);
        list({object(4), subject});
        EXPECT_EQ(ask(0x428DA1, subject), k.result) << k.flags << " " << k.health;
    }
}

TEST_F(RuleSupportTest, HiddenCountsOfListedObjects) {
    for (uint32_t i = 1; i <= 5; ++i) write_u32(object(i) + GO_FLAGS, GO_IN_USE | (i <= 3 ? GO_NODE_HIDDEN : 0));
    write_u32(object(7) + GO_FLAGS, GO_NODE_HIDDEN);  // not listed
    list({object(1), object(2), object(3), object(4), object(5)});
    EXPECT_EQ(ask(0x428E57), 0u);
    EXPECT_EQ(ask(0x428EDA), 0u);
    // Two listed objects are hidden now, and 0x428E57 turns to 1 while 0x428EDA stays 0. Counting
    // the unlisted object 7 would make three again and keep the first answer at 0.
    write_u32(object(3) + GO_FLAGS, GO_IN_USE);
    EXPECT_EQ(ask(0x428E57), 1u);
    EXPECT_EQ(ask(0x428EDA), 0u);
}

TEST_F(RuleSupportTest, RestoreShowsClearsThenPlaces) {
    const StandIn s(node_show, see_show), p(place_object_from_entry, see_place);
    const uint32_t entry = TEST_SCRATCH + 0x600;
    write_f32(entry + ACTOR_HEALTH, 0.0f);
    for (uint32_t i : {1u, 2u}) {
        write_u32(object(i) + OBJ_ACTOR_ENTRY, entry);
        write_u32(object(i) + GO_NODE, 0x10000 + i);
        write_f32(object(i) + OBJECT_HEALTH, 0.0f);
    }
    // The top bit is there to show that only GO_NODE_HIDDEN is cleared and the rest of the word is
    // kept.
    write_u32(object(1) + GO_FLAGS, GO_IN_USE | GO_NODE_HIDDEN | 0x80000000u);
    write_u32(object(2) + GO_FLAGS, GO_IN_USE);
    list({object(1), object(2)});
    ask(0x428F5D);
    EXPECT_EQ(calls, (std::vector<std::pair<const char*, uint32_t>>{{"show", 0x10001}, {"place", object(1)}}));
    EXPECT_EQ(read_u32(object(1) + GO_FLAGS), GO_IN_USE | 0x80000000u);
    EXPECT_EQ(read_f32(object(1) + OBJECT_HEALTH), 100.0f);
    // Object 2 was already shown, so it is neither shown nor placed again and its health stays at
    // 0.
    EXPECT_EQ(read_f32(object(2) + OBJECT_HEALTH), 0.0f);
}

TEST_F(RuleSupportTest, MoveShiftsThePositionAndPutsTheNodeAtTheReference) {
    const StandIn s(node_set_position, see_set_position);
    // The shift is read from guest memory. It is added to x and z, while y is taken over as it is.
    write_f64(0x4C4DF4, 0.3);
    const uint32_t m = object(1), r = object(2);
    write_u32(m + GO_NODE, 0x20000);
    at(m, 1.0, 2.0, 3.0);
    at(r, -12.7, 5.9, 7.1);
    const GuestCall c{.eax = m, .edx = r, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall res = call_lifted(0x428FD7, c);
    expect_registers_kept(c, res, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(res.esp, res.call_esp);
    EXPECT_EQ(read_f64(m + GO_X), -12.7 + 0.3);
    EXPECT_EQ(read_f64(m + GO_Y), 5.9);
    EXPECT_EQ(read_f64(m + GO_Z), 7.1 + 0.3);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].node, 0x20000u);
    // The conversion to whole numbers cuts toward zero: -12.7 gives -12, where rounding down would
    // give -13, and 5.9 gives 5 rather than 6.
    EXPECT_EQ(static_cast<int32_t>(placed[0].x), -12);
    EXPECT_EQ(placed[0].y, 5u);
    EXPECT_EQ(placed[0].z, 7u);
    // Onto itself: the shifted position is what the node gets.
    placed.clear();
    at(m, -12.7, 5.9, 7.8);
    call_lifted(0x428FD7, {.eax = m, .edx = m});
    EXPECT_EQ(static_cast<int32_t>(placed[0].x), -12);  // -12.4
    // With one object in both roles, the new position is stored before the reference is read for
    // the node: 7.8 + 0.3 = 8.1 gives 8, where the old value would have given 7.
    EXPECT_EQ(placed[0].z, 8u);                         // 8.1
}

}  // namespace
