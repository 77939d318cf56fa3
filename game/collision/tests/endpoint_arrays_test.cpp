// Entering and removing meshes and the order the sort leaves.
#include "game/collision/tests/collision_fixture.h"

namespace {
using End = std::pair<uint32_t, uint8_t>;
// Counts triangles, not entries: each axis array holds two entries per triangle, so it is 2 *
// triangles() long.
uint32_t triangles() { return read_u32(COLLISION_WORLD + WORLD_TRIANGLES); }
uint32_t array(uint32_t axis) { return read_u32(COLLISION_WORLD + WORLD_ARRAYS + 4 * axis); }
// A mesh's triangles lie in one block, TRIANGLE_SIZE bytes apart, so an index is enough to find
// the address an entry should hold.
uint32_t tri(uint32_t mesh, uint32_t i) { return read_u32(mesh + CMESH_TRIANGLES) + TRIANGLE_SIZE * i; }
}  // namespace

class EndpointArrays : public CollisionTest {
  protected:
    // Compares neighbouring keys on each axis. Equal keys pass in either order, so ties need the
    // exact lists other tests spell out; an empty world passes without a comparison.
    void expect_sorted() {
        for (uint32_t a = 0; a < 3; ++a)
            for (uint32_t i = 1; i < 2 * triangles(); ++i) EXPECT_LE(key(a, i - 1), key(a, i)) << "axis " << a;
    }
};

TEST_F(EndpointArrays, ThreeTrianglesGiveSixSortedEntriesPerAxis) {
    const uint32_t m = mesh({{{30, 5, 0}, {40, 9, 1}}, {{0, 1, 2}, {10, 3, 4}}, {{15, 0, -4}, {35, 2, 8}}});
    // Each register gets a different value, so one that is changed or swapped shows; only eax and
    // edx may differ afterwards.
    const GuestCall in{.eax = COLLISION_WORLD, .edx = m, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
    expect_registers_kept(in, call_lifted(0x45CF2C, in), CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(triangles(), 3u);
    expect_sorted();
    for (uint32_t a = 0; a < 3; ++a) {
        const auto e = entries(a);
        ASSERT_EQ(e.size(), 6u);
        // Sorted keys alone would not reveal a lost or doubled entry, so each triangle must appear
        // once with flag 0, its minimum, and once with flag 1, its maximum.
        for (uint32_t t = 0; t < 3; ++t) {
            EXPECT_EQ(std::count(e.begin(), e.end(), End{tri(m, t), 0}), 1);
            EXPECT_EQ(std::count(e.begin(), e.end(), End{tri(m, t), 1}), 1);
        }
    }
}

// On axis 1 both keys are 10 and the equal pair ends with flag 1 in front; on axis 0 the keys 0
// and 5 differ, so the minimum leads.
TEST_F(EndpointArrays, AFlatTrianglesMaximumComesFirst) {
    const uint32_t m = mesh({{{0, 10, 0}, {5, 10, 5}}});
    add_mesh(m);
    EXPECT_EQ(entries(1), (std::vector<End>{{tri(m, 0), 1}, {tri(m, 0), 0}}));
    EXPECT_EQ(entries(0), (std::vector<End>{{tri(m, 0), 0}, {tri(m, 0), 1}}));
}

TEST_F(EndpointArrays, QuicksortOrderOfEqualEntries) {
    // Three entries with equal keys in a hand-made array, sorted as one
    // range: A, B, C become B, A, C.
    const uint32_t t = triangle({5, 5, 5}, {5, 5, 5});
    const uint32_t a = next_free;
    // Takes 24 bytes for three 8-byte entries: the triangle's address at +0, the flag at +4.
    next_free += 24;
    for (uint32_t i = 0; i < 3; ++i) {
        write_u32(a + 8 * i, t);
        write_u8(a + 8 * i + 4, 0);
        write_u8(a + 8 * i + 5, static_cast<uint8_t>('A' + i));  // a spare byte names the entry
    }
    write_u32(COLLISION_WORLD + WORLD_ARRAYS, a);
    // The last argument is the index of the last entry, inclusive: 2 sorts three entries, and 1
    // below sorts two and leaves C out.
    call(0x45CDE0, COLLISION_WORLD, 0, 0, 2);
    EXPECT_EQ(read_u8(a + 5), 'B');
    EXPECT_EQ(read_u8(a + 13), 'A');
    EXPECT_EQ(read_u8(a + 21), 'C');
    call(0x45CDE0, COLLISION_WORLD, 0, 0, 1);
    EXPECT_EQ(read_u8(a + 5), 'A');  // two: B, A -> A, B
    EXPECT_EQ(read_u8(a + 13), 'B');
}

TEST_F(EndpointArrays, TouchingTrianglesAndRemoval) {
    const uint32_t m = mesh({{{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {20, 0, 0}}});
    add_mesh(m);
    const uint32_t t1 = tri(m, 0), t2 = tri(m, 1);
    // The maximum of t1 and the minimum of t2 are both 10, and here the minimum comes first, so
    // the two spans overlap in the list.
    EXPECT_EQ(entries(0), (std::vector<End>{{t1, 0}, {t2, 0}, {t1, 1}, {t2, 1}}));
    call(0x45D014, COLLISION_WORLD, m);
    EXPECT_EQ(triangles(), 0u);
    for (uint32_t axis = 0; axis < 3; ++axis) EXPECT_EQ(array(axis), 0u);
    EXPECT_TRUE(held().empty());
}

TEST_F(EndpointArrays, RemovalKeepsTheOtherMeshInOrderAndTakesEveryCopy) {
    const uint32_t keep = mesh({{{0, 4, 8}, {50, 5, 9}}, {{20, -3, 1}, {30, 7, 2}}});
    const uint32_t go = mesh({{{10, 0, 0}, {25, 6, 3}}, {{-5, 1, 1}, {60, 2, 2}}});
    add_mesh(keep);
    add_mesh(go);
    add_mesh(go);  // entered twice
    EXPECT_EQ(triangles(), 6u);
    // The surviving entries are picked by owner before the removal, in array order, so the later
    // comparison checks their order as well as their presence.
    std::vector<std::vector<End>> kept(3);
    for (uint32_t a = 0; a < 3; ++a)
        for (const End& e : entries(a))
            if (read_u32(e.first + TRI_OWNER) == keep) kept[a].push_back(e);
    call(0x45D014, COLLISION_WORLD, go);
    EXPECT_EQ(triangles(), 2u);
    for (uint32_t a = 0; a < 3; ++a) EXPECT_EQ(entries(a), kept[a]) << "axis " << a;
    call(0x45D014, COLLISION_WORLD, go);  // no longer there: nothing changes
    EXPECT_EQ(triangles(), 2u);
    for (uint32_t a = 0; a < 3; ++a) EXPECT_EQ(entries(a), kept[a]);
}

TEST_F(EndpointArrays, MeshesThatCannotBeEnteredLeaveTheWorldAlone) {
    const uint32_t first = mesh({{{0, 0, 0}, {1, 1, 1}}});
    add_mesh(first);
    const auto before = entries(0);
    // A negative count, and one whose arrays would pass 4 GiB.
    for (const uint32_t m : {0xFFFFFFFFu, 0x10000000u}) {
        const uint32_t bad = mesh({});
        // Only the count is overwritten; the mesh itself has no triangles. With 0x10000000 of
        // them, two 8-byte entries each make 2^32 bytes per axis, which is 0 in 32 bits.
        write_u32(bad + CMESH_TRIANGLE_COUNT, m);
        add_mesh(bad);
        EXPECT_EQ(triangles(), 1u) << m;
        EXPECT_EQ(entries(0), before);
    }
    // An array that cannot grow: the count and the entries stay.
    std::vector<std::pair<std::array<int32_t, 3>, std::array<int32_t, 3>>> many(4000, {{0, 0, 0}, {3, 3, 3}});
    const uint32_t big = mesh(many);
    // Comes after the first mesh is entered and the big one built, so the full heap is met only
    // when the arrays must grow to 4,001 triangles.
    exhaust_heap();
    add_mesh(big);
    EXPECT_EQ(triangles(), 1u);
    EXPECT_EQ(entries(0), before);
    EXPECT_EQ(entries(2), (std::vector<End>{{tri(first, 0), 0}, {tri(first, 0), 1}}));
}
