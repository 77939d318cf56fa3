// Grouping the object table by side into the three lists, the bounds of
// the group and list appends, and removal from groups and lists.
#include <gtest/gtest.h>

#include <vector>

#include "game/world/groups/tests/groups_fixture.h"

namespace {

class ListsTest : public GroupTest {
  protected:
    // An object in play with a model set, on a side.
    static uint32_t creature(uint32_t i, bool side1 = false) {
        const uint32_t o = object_at(i);
        write_u8(o + OBJ_FLAGS_A9, static_cast<uint8_t>(DYNAMIC_ACTOR | (side1 ? SIDE_ONE : 0)));
        return o;
    }
    static std::vector<uint32_t> list(uint32_t base, GuestGlobal<uint32_t> count) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < count.get(); ++i) v.push_back(read_u32(base + 4 * i));
        return v;
    }
    static std::vector<uint32_t> members(uint32_t g) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < read_u32(g + OBJ_MEMBER_COUNT); ++i) v.push_back(read_u32(g + OBJ_MEMBERS + 4 * i));
        return v;
    }
    using V = std::vector<uint32_t>;
};

TEST_F(ListsTest, RebuildGroupsBySideInThrees) {
    const uint32_t a = creature(0), b = creature(2), s = creature(3, true), c = creature(4), d = creature(6),
                   e = creature(9);
    // Left out: out of play, no model set, the player's taken-over object;
    // each keeps its group part. One with NO_GROUP is cleared only.
    const uint32_t hidden = creature(10), taken = creature(12), loner = creature(13);
    write_u8(hidden + OBJ_FLAGS_AB, OUT_OF_PLAY);
    write_u32(object_at(11) + OBJ_GROUP_STATE, 0x10);
    player_taken_over.set(taken);
    write_u8(loner + OBJ_FLAGS_A9, DYNAMIC_ACTOR | NO_GROUP);
    for (uint32_t o : {hidden, taken, loner}) {
        write_u32(o + OBJ_GROUP_STATE, 0x10);
        write_u32(o + OBJ_PARENT_GROUP, 0x1234);
    }
    write_u32(a + OBJ_GROUP_STATE, 4);
    run(0x4115A1, 0);

    const uint32_t g16 = group_node(16), g17 = group_node(17), g7 = group_node(7);
    EXPECT_EQ(members(g16), (V{a, b, c}));
    EXPECT_EQ(members(g17), (V{d, e}));
    EXPECT_EQ(members(g7), (V{g16, g17}));
    EXPECT_EQ(members(group_node(0)), V{s});
    EXPECT_EQ(members(group_node(12)), V{group_node(0)});
    EXPECT_EQ(list(LIST_C, list_c_count), (V{a, b, c, d, e, s}));
    EXPECT_EQ(list(LIST_B, list_b_count), (V{g16, g17, group_node(0)}));
    EXPECT_EQ(list(LIST_A, list_a_count), (V{g7, group_node(12)}));
    EXPECT_EQ(read_u32(a + OBJ_GROUP_STATE), 0u);
    EXPECT_EQ(read_u32(e + OBJ_PARENT_GROUP), g17);
    EXPECT_EQ(read_u32(g17 + OBJ_PARENT_GROUP), g7);
    for (uint32_t o : {hidden, taken, object_at(11)}) EXPECT_EQ(read_u32(o + OBJ_GROUP_STATE), 0x10u);
    EXPECT_EQ(read_u32(loner + OBJ_GROUP_STATE), 0u);
    EXPECT_EQ(read_u32(loner + OBJ_PARENT_GROUP), 0x1234u);
}

TEST_F(ListsTest, LeadersGroupingPutsSideOneFirst) {
    const uint32_t a = creature(1, true), b = creature(2, true), c = creature(3, true), d = creature(5, true);
    const uint32_t x = creature(7), y = creature(8);
    run(0x410F55, 0);
    EXPECT_EQ(members(d), (V{a, b, c}));
    EXPECT_EQ(members(group_node(6)), V{});
    EXPECT_EQ(members(group_node(10)), V{d});
    EXPECT_EQ(members(group_node(11)), (V{x, y}));
    EXPECT_EQ(members(group_node(15)), V{group_node(11)});
    EXPECT_EQ(list(LIST_C, list_c_count), (V{a, b, c, x, y}));
    EXPECT_EQ(list(LIST_B, list_b_count), (V{d, d, group_node(11)}));
    EXPECT_EQ(list(LIST_A, list_a_count), (V{group_node(10), group_node(15)}));
}

TEST_F(ListsTest, GroupingsStayWithinTheirRecords) {
    // Twenty side-0 creatures: the rebuild groups the first sixteen (six
    // first-level groups, two top groups) and leaves the rest in no group.
    for (uint32_t i = 0; i < 20; ++i) creature(i);
    run(0x4115A1, 0);
    EXPECT_EQ(list_c_count.get(), 16u);
    EXPECT_EQ(list_b_count.get(), 6u);
    EXPECT_EQ(list_a_count.get(), 2u);
    EXPECT_EQ(members(group_node(21)), (V{object_at(15)}));
    EXPECT_EQ(read_u32(object_at(16) + OBJ_PARENT_GROUP), 0u);
    EXPECT_EQ(list(LIST_A, list_a_count), (V{group_node(7), group_node(8)}));

    // The leaders' grouping takes twelve of a side: three full groups.
    run(0x410F55, 0);
    EXPECT_EQ(list_c_count.get(), 9u);
    EXPECT_EQ(list_b_count.get(), 6u);
    EXPECT_EQ(members(group_node(15)), (V{object_at(3), object_at(7), object_at(11)}));
    EXPECT_EQ(read_u32(group_node(15) + OBJ_PARENT_GROUP), 0u);
}

TEST_F(ListsTest, AppendsRefuseBeyondCapacity) {
    const uint32_t g = group_node(3), m = object_at(4);
    write_u32(g + OBJ_MEMBER_COUNT, 3);
    write_u32(g + OBJ_PARENT_GROUP, 0x777);
    run(0x410F03, g, m, false);
    EXPECT_EQ(read_u32(g + OBJ_MEMBER_COUNT), 3u);
    EXPECT_EQ(read_u32(g + OBJ_PARENT_GROUP), 0x777u);
    EXPECT_EQ(read_u32(m + OBJ_PARENT_GROUP), 0u);
    write_u32(g + OBJ_MEMBER_COUNT, 2);
    run(0x410F03, g, m, false);
    EXPECT_EQ(read_u32(g + OBJ_MEMBER_COUNT), 3u);
    EXPECT_EQ(read_u32(g + OBJ_MEMBERS + 8), m);
    EXPECT_EQ(read_u32(m + OBJ_PARENT_GROUP), g);

    list_c_count.set(15);
    run(0x411565, m);
    EXPECT_EQ(list_c_count.get(), 16u);
    EXPECT_EQ(read_u32(LIST_C + 60), m);
    run(0x411565, 0x999);
    EXPECT_EQ(list_c_count.get(), 16u);
}

TEST_F(ListsTest, RemovalLeavesGroupAndLists) {
    const uint32_t a = creature(0), b = creature(1), c = creature(2), d = creature(3);
    run(0x4115A1, 0);
    const uint32_t g = group_node(16);
    const GuestCall r = run(0x411A6F, b);
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(members(g), (V{a, c}));
    EXPECT_EQ(read_u32(g + OBJ_MEMBERS + 8), c);  // the stale slot keeps the last
    EXPECT_EQ(read_u32(b + OBJ_PARENT_GROUP), 0u);
    EXPECT_EQ(list(LIST_C, list_c_count), (V{a, c, d}));
    EXPECT_EQ(read_u32(LIST_C + 12), d);

    // The only member of a group: the group stays in list B with no members.
    run(0x411A6F, d);
    EXPECT_EQ(read_u32(group_node(17) + OBJ_MEMBER_COUNT), 0u);
    EXPECT_EQ(list(LIST_B, list_b_count), (V{g, group_node(17)}));

    // A record that is no member lowers no count; one in no list keeps its group.
    write_u32(d + OBJ_PARENT_GROUP, g);
    EXPECT_EQ(run(0x4119B0, d).eax, 1u);
    EXPECT_EQ(members(g), (V{a, c}));
    write_u32(b + OBJ_PARENT_GROUP, g);
    run(0x411A6F, b);
    EXPECT_EQ(read_u32(b + OBJ_PARENT_GROUP), g);
}

TEST_F(ListsTest, RemovingATwiceListedLeaderKeepsTheRest) {
    for (uint32_t i = 0; i < 4; ++i) creature(i, true);
    run(0x410F55, 0);
    run(0x411A6F, object_at(3));
    EXPECT_EQ(list(LIST_B, list_b_count), V{});
    EXPECT_EQ(list(LIST_A, list_a_count), V{group_node(10)});
    EXPECT_EQ(members(group_node(10)), V{});
}

}  // namespace
