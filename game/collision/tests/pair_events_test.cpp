// Begin and end events on a collider's pairs and contact lists.
#include "game/collision/tests/collision_fixture.h"

namespace {
constexpr uint32_t READD = 0x45D10C, UPDATE = 0x45D25C;
constexpr uint8_t X = 1, Y = 2, Z = 4;
uint32_t axis_of(uint8_t bit) { return bit == X ? 0 : bit == Y ? 1 : 2; }
}  // namespace

class PairEvents : public CollisionTest {
  protected:
    void begin(uint32_t c, uint32_t t, uint8_t bit) { call(READD, c, axis_of(bit), t); }
    void end(uint32_t c, uint32_t t, uint8_t bit) { call(UPDATE, c, axis_of(bit), t); }
    void begin_all(uint32_t c, uint32_t t, uint8_t bits) {
        for (const uint8_t b : {X, Y, Z})
            if (bits & b) begin(c, t, b);
    }
};

TEST_F(PairEvents, ListsFollowTheBitsAndTheKind) {
    struct Case {
        uint8_t kind, before;
        bool is_begin;
        uint8_t axis, after;
        size_t floor, wall;
    };
    const Case cases[] = {
        {0x04, X | Y, true, Z, 7, 1, 0},      // floor completed
        {0x08, Z, true, X, 5, 0, 1},          // wall completed on x
        {0x08, X | Z, true, Y, 7, 0, 1},      // y adds nothing, the wall link stays
        {0x0C, Y | Z, true, X, 7, 1, 1},      // both at once
        {0x03, X | Y, true, Z, 7, 0, 0},      // a kind that keeps no list
        {0x0C, X | Y | Z, false, X, 6, 0, 0},  // an end on x takes both links
        {0x0C, X | Y | Z, false, Y, 5, 0, 1},  // an end on y keeps the wall link
        {0x08, X | Z, false, Z, 1, 0, 0},
        {0x04, X | Z, false, X, 4, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(k.kind) << " bits " << int(k.before) << " axis "
                                          << int(k.axis) << (k.is_begin ? " begin" : " end"));
        const uint32_t c = call(0x45F490, k.kind);
        const uint32_t t = triangle({0, 0, 0}, {1, 1, 1});
        begin_all(c, t, k.before);
        if (k.is_begin)
            begin(c, t, k.axis);
        else
            end(c, t, k.axis);
        EXPECT_EQ(bits_of(c, t), k.after);
        EXPECT_EQ(list(c, COLL_FLOOR).size(), k.floor);
        EXPECT_EQ(list(c, COLL_WALL).size(), k.wall);
        const uint32_t p = pair_of(c, t);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(read_u32(p + PAIR_FLOOR_LINK) != 0, k.floor == 1);
        EXPECT_EQ(read_u32(p + PAIR_WALL_LINK) != 0, k.wall == 1);
        EXPECT_EQ(collision_link_bytes.get(), 12 * (k.floor + k.wall));
        call(0x45DD80, c);  // collider_reset
        EXPECT_EQ(collision_link_bytes.get(), 0u);
        EXPECT_EQ(collision_pair_bytes.get(), 0u);
    }
}

TEST_F(PairEvents, ARepeatedBeginKeepsOneLinkOfEachKind) {
    const uint32_t c = call(0x45F490, 0x0F);
    const uint32_t t = triangle({0, 0, 0}, {1, 1, 1});
    begin_all(c, t, X | Y | Z);
    sweep_add_count.set(0);
    sweep_balance.set(0);
    for (int i = 0; i < 5; ++i) begin(c, t, X);
    EXPECT_EQ(bits_of(c, t), 7);
    EXPECT_EQ(list(c, COLL_FLOOR), std::vector<uint32_t>{t});
    EXPECT_EQ(list(c, COLL_WALL), std::vector<uint32_t>{t});
    EXPECT_EQ(sweep_add_count.get(), 5u);  // still counted
    EXPECT_EQ(sweep_balance.get(), 5u);
    EXPECT_EQ(collision_link_bytes.get(), 24u);
    end(c, t, X);
    EXPECT_TRUE(list(c, COLL_FLOOR).empty());
    EXPECT_TRUE(list(c, COLL_WALL).empty());
    EXPECT_EQ(collision_link_bytes.get(), 0u);
}

TEST_F(PairEvents, EventsWithoutAPairOrABitOnlyCount) {
    const uint32_t c = call(0x45F490, 0x0F);
    const uint32_t t = triangle({0, 0, 0}, {1, 1, 1});
    const GuestCall in{.eax = c, .edx = 2, .ebx = t, .ecx = 0xC, .esi = 0x5, .edi = 0xD, .ebp = 0xB};
    const GuestCall r = call_lifted(UPDATE, in);
    expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(sweep_remove_count.get(), 1u);
    EXPECT_EQ(sweep_balance.get(), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(c + COLL_PAIRS), 0u);
    begin(c, t, X);
    end(c, t, Y);  // bit clear: nothing
    EXPECT_EQ(bits_of(c, t), X);
    end(c, t, X);  // the last bit: the node goes
    EXPECT_EQ(read_u32(c + COLL_PAIRS), 0u);
    EXPECT_EQ(collision_pair_bytes.get(), 0u);
    EXPECT_TRUE(held().size() == 1) << "only the collider stays";
}

TEST_F(PairEvents, DeletingANodeWithBothSubtreesKeepsTheOrder) {
    const uint32_t c = call(0x45F490, 0);
    uint32_t t[8];
    for (uint32_t i = 0; i < 8; ++i) t[i] = triangle({0, 0, 0}, {1, 1, 1});  // ascending addresses
    for (const int i : {4, 2, 6, 5, 7, 1, 3}) begin(c, t[i], X);
    const uint32_t root = read_u32(c + COLL_PAIRS), lesser = read_u32(root + PAIR_LESSER);
    const uint32_t greater = read_u32(root + PAIR_GREATER);
    end(c, t[4], X);
    EXPECT_EQ(read_u32(c + COLL_PAIRS), greater);          // t6 takes the place
    EXPECT_EQ(read_u32(pair_of(c, t[5]) + PAIR_LESSER), lesser);  // t2's subtree below t5
    std::vector<uint32_t> keys;
    for (const uint32_t p : pairs(c)) keys.push_back(read_u32(p + PAIR_KEY));
    EXPECT_EQ(keys, (std::vector<uint32_t>{t[1], t[2], t[3], t[5], t[6], t[7]}));
    // A middle link of a list: its neighbours are joined.
    const uint32_t d = call(0x45F490, 0x04);
    for (const int i : {1, 2, 3}) begin_all(d, t[i], X | Y | Z);
    EXPECT_EQ(list(d, COLL_FLOOR), (std::vector<uint32_t>{t[3], t[2], t[1]}));
    end(d, t[2], Z);
    EXPECT_EQ(list(d, COLL_FLOOR), (std::vector<uint32_t>{t[3], t[1]}));
    end(d, t[3], Y);  // the head
    EXPECT_EQ(list(d, COLL_FLOOR), (std::vector<uint32_t>{t[1]}));
}

TEST_F(PairEvents, NoRoomMeansNoPairOrNoLink) {
    const uint32_t c = call(0x45F490, 0x04);
    const uint32_t t = triangle({0, 0, 0}, {1, 1, 1}), u = triangle({0, 0, 0}, {1, 1, 1});
    begin_all(c, u, X | Y);
    leave_room_for(24);  // room for one pair node, none for a link
    begin_all(c, t, X | Y | Z);
    EXPECT_EQ(bits_of(c, t), 7);
    EXPECT_TRUE(list(c, COLL_FLOOR).empty());
    EXPECT_EQ(read_u32(pair_of(c, t) + PAIR_FLOOR_LINK), 0u);
    begin(c, u, Z);  // heap empty now: bits set, no link
    EXPECT_EQ(bits_of(c, u), 7);
    EXPECT_TRUE(list(c, COLL_FLOOR).empty());
    end(c, t, X);  // a pair without its link ends cleanly
    EXPECT_EQ(bits_of(c, t), 6);
    const uint32_t v = triangle({0, 0, 0}, {1, 1, 1});
    begin(c, v, X);  // no node can be made
    EXPECT_EQ(pair_of(c, v), 0u);
}
