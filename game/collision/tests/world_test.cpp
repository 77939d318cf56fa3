// The world record, its colliders and the allocators.
#include "game/collision/tests/collision_fixture.h"

namespace {
uint32_t count() { return read_u32(COLLISION_WORLD + WORLD_COLLIDERS); }
uint32_t slot(uint32_t i) { return read_u32(COLLISION_WORLD + WORLD_SLOTS + 4 * i); }
}  // namespace

class World : public CollisionTest {};

// Every word of the record starts as a nonzero pattern and the two byte counters as 48 and 12, so
// a word that init skips, or a counter that it clears, shows up in the checks.
TEST_F(World, InitEmptiesAStaleRecordAndLeavesTheCounters) {
    for (uint32_t i = 0; i < 0x410; i += 4) write_u32(COLLISION_WORLD + i, 0x5A5A5A5Au);
    collision_pair_bytes.set(48);
    collision_link_bytes.set(12);
    const GuestCall c{.eax = 0, .edx = 0x11, .ebx = 0x22, .ecx = 0x33, .esi = 0x44, .edi = 0x55, .ebp = 0x66};
    const GuestCall r = call_lifted(0x45F430, c);  // collision_init
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX);
    for (uint32_t i = 0; i < 0x410; i += 4) EXPECT_EQ(read_u32(COLLISION_WORLD + i), 0u) << "at +" << i;
    EXPECT_EQ(collision_pair_bytes.get(), 48u);
    EXPECT_EQ(collision_link_bytes.get(), 12u);
}

TEST_F(World, AddsUpTo255CollidersInTheResetState) {
    // These calls take slots 0 to 253, which leaves one place for the register-checked call below.
    for (uint32_t i = 0; i < 254; ++i) ASSERT_NE(call(0x45F490, 7), 0u);
    // Zeroed first, so that a value already in slot 254 cannot pass for the new pointer.
    write_u32(COLLISION_WORLD + WORLD_SLOTS + 4 * 254, 0);
    // Only the low byte of eax is the kind: 0xFFFFFF0F must be stored as 0x0F.
    const GuestCall in{.eax = 0xFFFFFF0Fu, .edx = 0x1234, .ebx = 0xB, .ecx = 0xC};
    const GuestCall r = call_lifted(0x45F490, in);  // collision_add_collider
    ASSERT_NE(r.eax, 0u);
    expect_registers_kept(in, r, CHANGES_EAX);
    EXPECT_EQ(slot(254), r.eax);
    EXPECT_EQ(count(), 255u);
    EXPECT_EQ(read_u8(r.eax + COLL_KIND), 0x0Fu);
    for (uint32_t at = COLL_LOW; at <= COLL_WALL; at += 4) EXPECT_EQ(read_u32(r.eax + at), 0u) << at;

    EXPECT_EQ(call(0x45F490, 7), 0u);  // full
    EXPECT_EQ(count(), 255u);
    call(0x45F4A4, slot(3));
    EXPECT_EQ(count(), 254u);
    EXPECT_NE(call(0x45F490, 7), 0u);  // the freed place is taken again
    EXPECT_EQ(count(), 255u);
}

TEST_F(World, RemovalMovesTheLastSlotAndIgnoresStrangers) {
    const uint32_t a = call(0x45F490, 7), b = call(0x45F490, 7), c = call(0x45F490, 7);
    call(0x45F4A4, 0x12345678);  // not in the world
    EXPECT_EQ(count(), 3u);
    // With a, b, c in slots 0 to 2, removing slot 0 copies c down, so the order becomes c, b. Slot
    // numbers are therefore not stable across a removal, and only slots below the count are live.
    call(0x45F4A4, a);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(slot(0), c);
    EXPECT_EQ(slot(1), b);
    EXPECT_EQ(slot(2), c);  // the former last slot keeps its value
    call(0x45F4A4, b);      // the last live slot: nothing moves
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(slot(0), c);
    EXPECT_EQ(held().size(), 1u) << "a and b went back to the heap";
}

TEST_F(World, AColliderTheHeapCannotHoldIsNone) {
    exhaust_heap();
    EXPECT_EQ(call(0x45F490, 7), 0u);
    EXPECT_EQ(count(), 0u);
}

TEST_F(World, AllocatorsCountEvenWhenMallocFails) {
    const uint32_t p = call(0x45CCC0), l = call(0x45CCE0);
    EXPECT_NE(p, 0u);
    EXPECT_NE(l, 0u);
    EXPECT_EQ(collision_pair_bytes.get(), 24u);
    EXPECT_EQ(collision_link_bytes.get(), 12u);
    call(0x45CCD4, p);
    call(0x45CCF4, l);
    EXPECT_EQ(collision_pair_bytes.get(), 0u);
    EXPECT_EQ(collision_link_bytes.get(), 0u);
    EXPECT_TRUE(held().empty());
    // The counter is raised by 24 even though the call returns 0, so after a failed allocation it
    // stands above the bytes really held.
    exhaust_heap();
    EXPECT_EQ(call(0x45CCC0), 0u);
    EXPECT_EQ(collision_pair_bytes.get(), 24u);
}

TEST_F(World, ClearFreesEverythingAndInitMakesItUsableAgain) {
    add_mesh(mesh({{{0, 0, 0}, {10, 10, 10}}, {{5, 5, 5}, {20, 20, 20}}}));
    // The collider spans 3 to 9 on each axis and so overlaps both triangles, 0 to 10 and 5 to 20.
    // The sweep then builds pairs and floor links, without which the checks after the clear would
    // prove little.
    const uint32_t c = collider(0x0F, {6, 6, 6}, 3);
    sweep(c);
    ASSERT_FALSE(list(c, COLL_FLOOR).empty());
    call(0x45F440);  // collision_clear
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(collision_pair_bytes.get(), 0u);
    EXPECT_EQ(collision_link_bytes.get(), 0u);
    call(0x45F430);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(read_u32(COLLISION_WORLD + WORLD_TRIANGLES), 0u);
}
