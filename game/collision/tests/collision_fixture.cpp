/*
 * Builds the guest memory that the collision tests run on and reads the results back. SetUp
 * commits the memory, plants the sweep's case table and has the game initialise the world; after
 * that the builders carve triangles, meshes and vectors from next_free, which only moves upward.
 * Colliders are made through the lifted routines, while the readers walk the endpoint arrays, pair
 * trees and contact lists directly in guest memory.
 */
#include "game/collision/tests/collision_fixture.h"

#include <functional>

void CollisionTest::SetUp() {
    SystemTest::SetUp();
    commit(0x661000, 0x10000);  // the scene globals and the world
    commit(TEST_AREA, 0x100000);
    // The index is the sweep case: bit 0 for the low end moving up, bit 1 for the high end.
    // sub_0045D420 switches on the address it reads here, so the order must be neither, low, high,
    // both.
    static const uint32_t cases[4] = {0x45D4F9, 0x45D777, 0x45D8FC, 0x45DABE};
    for (uint32_t i = 0; i < 4; ++i) write_u32(SWEEP_CASE_TABLE + 4 * i, cases[i]);
    // The world as the image leaves it: anything; the game initialises it.
    for (uint32_t i = 0; i < 0x410; i += 4) write_u32(COLLISION_WORLD + i, 0xA5A5A5A5u);
    call(0x45F430);
    next_free = TEST_AREA;
}

uint32_t CollisionTest::call(uint32_t va, uint32_t eax, uint32_t edx, uint32_t ebx, uint32_t ecx) {
    return call_lifted(va, {.eax = eax, .edx = edx, .ebx = ebx, .ecx = ecx}).eax;
}

uint32_t CollisionTest::triangle(std::array<int32_t, 3> min, std::array<int32_t, 3> max, uint32_t owner) {
    const uint32_t t = next_free;
    next_free += TRIANGLE_SIZE;
    // Clearing the whole record leaves the corner pointers at 0; a test that needs corners writes
    // them itself.
    for (uint32_t i = 0; i < TRIANGLE_SIZE; i += 4) write_u32(t + i, 0);
    write_u32(t + TRI_OWNER, owner);
    for (uint32_t a = 0; a < 3; ++a) {
        write_u32(t + TRI_MIN + 4 * a, static_cast<uint32_t>(min[a]));
        write_u32(t + TRI_MAX + 4 * a, static_cast<uint32_t>(max[a]));
    }
    return t;
}

uint32_t CollisionTest::mesh(const std::vector<std::pair<std::array<int32_t, 3>, std::array<int32_t, 3>>>& bounds) {
    const uint32_t m = next_free;
    next_free += 0x20;
    for (uint32_t i = 0; i < 0x20; i += 4) write_u32(m + i, 0);
    write_u32(m + CMESH_TRIANGLE_COUNT, static_cast<uint32_t>(bounds.size()));
    // The address is taken before any triangle exists, so nothing else may be allocated between
    // here and the loop's end, or the triangles would not start where the header says.
    write_u32(m + CMESH_TRIANGLES, next_free);
    for (const auto& [lo, hi] : bounds) triangle(lo, hi, m);
    return m;
}

uint32_t CollisionTest::collider(uint8_t kind, std::array<int32_t, 3> position, int32_t radius) {
    const uint32_t c = call(0x45F490, kind);
    EXPECT_NE(c, 0u);
    place(c, position);
    // The radius call ignores values of 0 or less, so such a collider keeps the radius it was
    // created with.
    call(0x45F520, c, static_cast<uint32_t>(radius));
    return c;
}

void CollisionTest::place(uint32_t c, std::array<int32_t, 3> position) {
    const uint32_t v = next_free;
    next_free += 12;
    for (uint32_t a = 0; a < 3; ++a) write_u32(v + 4 * a, static_cast<uint32_t>(position[a]));
    call(0x45F518, c, v);
}

std::vector<std::pair<uint32_t, uint8_t>> CollisionTest::entries(uint32_t axis) {
    std::vector<std::pair<uint32_t, uint8_t>> out;
    const uint32_t base = read_u32(COLLISION_WORLD + WORLD_ARRAYS + 4 * axis);
    // Each triangle has two entries on an axis, one for its minimum and one for its maximum.
    for (uint32_t i = 0; i < 2 * read_u32(COLLISION_WORLD + WORLD_TRIANGLES); ++i)
        out.push_back({read_u32(base + END_SIZE * i), read_u8(base + END_SIZE * i + END_IS_MAX)});
    return out;
}

// The index is not checked and must be below twice the triangle count.
int32_t CollisionTest::key(uint32_t axis, uint32_t index) {
    const auto e = entries(axis)[index];
    return static_cast<int32_t>(read_u32(e.first + (e.second ? TRI_MAX : TRI_MIN) + 4 * axis));
}

uint32_t CollisionTest::pair_of(uint32_t c, uint32_t t) {
    uint32_t node = read_u32(c + COLL_PAIRS);
    // The tree is ordered by triangle address, compared unsigned; a missing key ends the descent
    // at 0.
    while (node && read_u32(node + PAIR_KEY) != t)
        node = read_u32(node + (t > read_u32(node + PAIR_KEY) ? PAIR_GREATER : PAIR_LESSER));
    return node;
}

uint8_t CollisionTest::bits_of(uint32_t c, uint32_t t) {
    const uint32_t p = pair_of(c, t);
    // A result of 0 can mean no pair at all or a pair without axis bits; pair_of tells them apart.
    return p ? read_u8(p + PAIR_AXES) : 0;
}

std::vector<uint32_t> CollisionTest::list(uint32_t c, uint32_t head) {
    std::vector<uint32_t> out;
    uint32_t previous = 0;
    for (uint32_t link = read_u32(c + head); link; link = read_u32(link + LINK_NEXT)) {
        EXPECT_EQ(read_u32(link + LINK_PREVIOUS), previous) << "broken back link";
        previous = link;
        out.push_back(read_u32(read_u32(link + LINK_PAIR) + PAIR_KEY));
        // Stops a list that loops back on itself from hanging the test.
        if (out.size() > 10000) break;
    }
    return out;
}

std::vector<uint32_t> CollisionTest::pairs(uint32_t c) {
    std::vector<uint32_t> out;
    // The lambda calls itself, which it can do only through a named std::function. Visiting
    // lesser, node, greater gives ascending keys.
    std::function<void(uint32_t)> walk = [&](uint32_t node) {
        if (!node || out.size() > 10000) return;
        walk(read_u32(node + PAIR_LESSER));
        out.push_back(node);
        walk(read_u32(node + PAIR_GREATER));
    };
    walk(read_u32(c + COLL_PAIRS));
    return out;
}
