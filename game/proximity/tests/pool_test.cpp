// The pool: its blocks, registration by key, removal, the node operations
// and switching single pairs off and on.
#include <gtest/gtest.h>

#include "game/crt/crt.h"
#include "game/proximity/tests/prox_fixture.h"

namespace {
std::vector<uint32_t> malloc_sizes, freed;
int refuse_malloc = -1;  // the request (0 the first) that fails

// Records each request, fails the chosen one, fills the others with 0xA5
// so that a missing clear shows.
void malloc_spy() {
    // Saved first, because the real allocator replaces the size in eax with the block's address.
    const uint32_t n = guest().eax;
    malloc_sizes.push_back(n);
    // The index counts from the last clear of malloc_sizes, and the refused request is itself
    // logged. The default of -1 matches no request.
    if (static_cast<int>(malloc_sizes.size()) - 1 == refuse_malloc) {
        guest().eax = 0;
        return stand_in_return(0);
    }
    sub_004602D5();
    for (uint32_t i = 0; guest().eax != 0 && i < n; ++i) write_u8(guest().eax + i, 0xA5);
}
void free_spy() {
    // Logged before the real routine runs, while eax still holds the block's address.
    freed.push_back(guest().eax);
    sub_00460589();
}
}  // namespace

// Calls the pool routines by guest address with spies on the allocator and the release routine, so
// tests can check block sizes, forced failures and the order of release.
class ProxPool : public ProxTest {
  protected:
    void SetUp() override {
        ProxTest::SetUp();
        // Cleared after the base set-up, so that requests made there do not count towards a test's
        // sizes or its refusal index.
        malloc_sizes.clear();
        freed.clear();
        refuse_malloc = -1;
    }
    GuestCall init(uint32_t capacity) {
        // A different value in each register, so that a lost or swapped register shows.
        const GuestCall c{.eax = capacity, .edx = 0x22, .ebx = 0x33, .ecx = 0x44, .esi = 0x55, .edi = 0x66, .ebp = 0x77};
        const GuestCall r = call_lifted(0x464188, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        return r;
    }
    // Every global, in address order.
    static std::vector<uint32_t> globals() {
        // Twelve words, so entry k stands for address 0x66E460 + 4 * k; entry 4, for example, is
        // 0x66E470.
        std::vector<uint32_t> out;
        for (uint32_t va = 0x66E460; va < 0x66E490; va += 4) out.push_back(read_u32(va));
        return out;
    }
    static void plant_globals(uint32_t v) {
        // Adding the address makes each word's value unique: with v = 0x3000, the word at 0x66E464
        // becomes 0x671464. An untouched global can then be told from one written or copied from a
        // neighbour.
        for (uint32_t va = 0x66E460; va < 0x66E490; va += 4) write_u32(va, v + va);
    }
    uint32_t enable(uint32_t h1, uint32_t p1, uint32_t h2, uint32_t p2) { return call(0x464904, h1, p1, h2, p2); }
    uint32_t disable(uint32_t h1, uint32_t p1, uint32_t h2, uint32_t p2) { return call(0x46496C, h1, p1, h2, p2); }
    uint32_t remove(uint32_t h, uint32_t p) { return call(0x464540, h, p); }
    // Takes pool indices rather than keys, and the tests also list indices under which no object
    // was registered.
    void node_add(uint32_t i, uint32_t j) { call(0x46483C, i, j); }
    static void fill_status(uint8_t v) {
        const uint32_t c = prox_capacity.get();
        // One byte per unordered pair. The pair (i, j) with i > j sits at i * (i - 1) / 2 + j, so
        // (4, 3) is byte 6 + 3 = 9.
        for (uint32_t i = 0; i < c * (c - 1) / 2; ++i) write_u8(prox_pair_status.get() + i, v);
    }
    const StandIn malloc_{crt_malloc, malloc_spy}, free_{crt_free, free_spy};
};

TEST_F(ProxPool, InitTakesFiveBlocksAndChainsTheFreeList) {
    plant_globals(0x1000);
    const GuestCall r = init(256);
    EXPECT_EQ(r.eax, 0u);
    // For 256 objects: 256 * 20 bytes of records, three axes of 256 * 2 entries of 2 bytes, and
    // 256 * 255 / 2 = 32640 status bytes.
    EXPECT_EQ(malloc_sizes, (std::vector<uint32_t>{5120, 1024, 1024, 1024, 32640}));
    EXPECT_EQ(prox_capacity.get(), 256u);
    EXPECT_EQ(prox_free_head.get(), 0u);
    EXPECT_EQ(prox_used_head.get(), PROX_NONE);
    EXPECT_EQ(prox_used_tail.get(), PROX_NONE);
    EXPECT_EQ(prox_object_count.get(), 0u);
    EXPECT_EQ(prox_pair_list.get(), 0u);
    EXPECT_EQ(prox_pair_count.get(), 0u);
    // The last record's next is 256, the capacity itself, so the free list ends with that value
    // and not with PROX_NONE.
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t o = prox_objects.get() + PROX_OBJECT_SIZE * i;
        ASSERT_EQ(read_u32(o + PROX_OBJ_NEXT), i + 1);
        ASSERT_EQ(read_u32(o + PROX_OBJ_PREV), PROX_NONE);
        ASSERT_EQ(read_u32(o + PROX_OBJ_SHAPE), 0u);
    }
    // The spy filled the block with 0xA5, so zeros here prove that init cleared it.
    for (uint32_t i = 0; i < 32640; ++i) ASSERT_EQ(read_u8(prox_pair_status.get() + i), 0u) << i;
}

TEST_F(ProxPool, InitOfTwoAndOne) {
    EXPECT_EQ(init(2).eax, 0u);
    EXPECT_EQ(malloc_sizes, (std::vector<uint32_t>{40, 8, 8, 8, 1}));
    EXPECT_EQ(read_u8(prox_pair_status.get()), 0u);
    malloc_sizes.clear();
    const size_t blocks = held().size();
    // Plants a nonzero status pointer, so that the 0 expected below must have been written by
    // init.
    write_u32(0x66E474, 0x1234);
    EXPECT_EQ(init(1).eax, PROX_NONE);
    // One object has 1 * 0 / 2 = 0 pairs. The request for 0 bytes leaves a null pointer, which
    // init reports as a failure even though the four blocks before it were granted.
    EXPECT_EQ(malloc_sizes, (std::vector<uint32_t>{20, 4, 4, 4, 0}));
    EXPECT_EQ(prox_pair_status.get(), 0u);
    EXPECT_EQ(held().size(), blocks + 4);  // nothing released
}

TEST_F(ProxPool, InitFailuresWriteOnlyWhatTheyReached) {
    plant_globals(0x2000);
    std::vector<uint32_t> before = globals();
    // The record request is for 0 bytes and fails, so init stops after storing the capacity and
    // the null record pointer.
    EXPECT_EQ(init(0).eax, PROX_NONE);
    EXPECT_EQ(malloc_sizes, (std::vector<uint32_t>{0}));
    before[4] = 0;  // prox_capacity
    before[0] = 0;  // prox_objects
    EXPECT_EQ(globals(), before);

    // The second axis request refused: no further request; z and the status
    // bytes keep their values.
    plant_globals(0x3000);
    // The refusal index counts from an empty log; request 2 is then the y axis, after the records
    // and the x axis.
    malloc_sizes.clear();
    refuse_malloc = 2;
    EXPECT_EQ(init(3).eax, PROX_NONE);
    EXPECT_EQ(malloc_sizes.size(), 3u);
    EXPECT_EQ(prox_axis_y.get(), 0u);
    EXPECT_NE(prox_axis_x.get(), 0u);
    EXPECT_EQ(prox_axis_z.get(), 0x3000u + 0x66E464);
    EXPECT_EQ(prox_pair_status.get(), 0x3000u + 0x66E474);
    EXPECT_EQ(prox_pair_list.get(), 0x3000u + 0x66E488);
    // Already 0 although the rest is unfinished: the free list head is set before the axis
    // requests, while the pair list head is set after them.
    EXPECT_EQ(prox_free_head.get(), 0u);
}

TEST_F(ProxPool, InitRefusesACapacityAboveTheEntriesIndexRoom) {
    plant_globals(0x4000);
    // Axis entries are 16 bits wide and use 0x8000 as a flag, which leaves 15 bits for an index;
    // 40000 does not fit. The capacity is stored even so, but no block is requested.
    EXPECT_EQ(init(40000).eax, PROX_NONE);
    EXPECT_TRUE(malloc_sizes.empty());
    EXPECT_EQ(prox_capacity.get(), 40000u);
    EXPECT_EQ(prox_objects.get(), 0x4000u + 0x66E460);
}

TEST_F(ProxPool, SecondInitTakesNewBlocksAndEmptiesTheList) {
    pool(4);
    add(0x10001, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    node_add(1, 0);
    // Kept to show that the second init does not reuse the first record block.
    const uint32_t objects = prox_objects.get();
    EXPECT_EQ(init(4).eax, 0u);
    EXPECT_NE(prox_objects.get(), objects);
    EXPECT_EQ(prox_pair_list.get(), 0u);
    EXPECT_EQ(prox_object_count.get(), 0u);
}

TEST_F(ProxPool, ShutdownFreesTheNodesThenTheBlocksAndKeepsTheGlobals) {
    pool(4);
    node_add(1, 0);
    node_add(2, 0);
    node_add(3, 2);
    std::vector<uint32_t> order;
    // The expected order is collected beforehand, since the links cannot be relied on once the
    // nodes are freed. The blocks follow with the axes ahead of the records, unlike the order in
    // which init requests them.
    for (uint32_t n = prox_pair_list.get(); n; n = read_u32(n + PROX_NODE_NEXT)) order.push_back(n);
    for (const auto g : {prox_axis_x, prox_axis_y, prox_axis_z, prox_objects, prox_pair_status}) order.push_back(g.get());
    const std::vector<uint32_t> before = globals();
    prox_pair_cursor.set(order[1]);  // a held node is freed: the cursor empties
    prox_pair_cursor_index.set(1);
    const GuestCall c{.eax = 9, .edx = 0x22, .ebx = 0x33, .ecx = 0x44, .esi = 0x55, .edi = 0x66, .ebp = 0x77};
    const GuestCall r = call_lifted(0x4642E0, c);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(freed, order);
    // The block pointers and the list head still hold the freed addresses, so a new init must come
    // before the pool is used again.
    EXPECT_EQ(globals(), before);
    EXPECT_EQ(prox_pair_cursor.get(), 0u);
    EXPECT_EQ(prox_pair_cursor_index.get(), PROX_CURSOR_EMPTY_INDEX);
}

TEST_F(ProxPool, RegistersAtTheTailAndAppendsTheEntries) {
    pool(256);
    EXPECT_EQ(find(0x10001, 0), PROX_NONE);
    EXPECT_EQ(add(0x10001, 0, {0.1f, 0.2f, 0.3f}, {1.1f, 1.2f, 1.3f}), 0u);
    EXPECT_EQ(find(0x10001, 0), 0u);
    EXPECT_EQ(prox_used_head.get(), 0u);
    EXPECT_EQ(prox_used_tail.get(), 0u);
    EXPECT_EQ(prox_free_head.get(), 1u);
    const uint32_t o0 = prox_objects.get(), o1 = o0 + PROX_OBJECT_SIZE;
    EXPECT_EQ(read_u32(o0 + PROX_OBJ_PREV), PROX_NONE);
    EXPECT_EQ(read_u32(o0 + PROX_OBJ_NEXT), PROX_NONE);
    EXPECT_EQ(read_u32(o0 + PROX_OBJ_HANDLE), 0x10001u);
    // A second part of one handle is another key; its box is 280 bytes on.
    const uint32_t n = node(0x10002, 3);
    put_box(box_of(n, 1), {0.1f, 0.2f, 0.3f}, {1.1f, 1.2f, 1.3f});
    // The byte of pair (1, 0): registering index 1 has to clear what an earlier user of that index
    // may have left.
    write_u8(prox_pair_status.get(), 0xFF);
    const GuestCall c{.eax = 0x10002, .edx = 1, .ebx = 0x33, .ecx = 0x44, .esi = 0x55, .edi = 0x66, .ebp = 0x77};
    const GuestCall r = call_lifted(0x46437C, c);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(read_u32(o1 + PROX_OBJ_SHAPE), read_u32(n + NODE_ATTACHMENTS) + 280);
    EXPECT_EQ(read_u32(o0 + PROX_OBJ_NEXT), 1u);
    EXPECT_EQ(read_u32(o1 + PROX_OBJ_PREV), 0u);
    EXPECT_EQ(read_u8(prox_pair_status.get()), 0u);
    // Each object adds two entries per axis, its index with 0x8000 and the plain index. The boxes
    // are equal, yet object 1's entries both follow object 0's: registration appends and does not
    // sort.
    EXPECT_EQ(axis(prox_axis_x), (std::vector<uint16_t>{0x8000, 0, 0x8001, 1}));
    EXPECT_EQ(axis(prox_axis_y), axis(prox_axis_x));
    EXPECT_EQ(axis(prox_axis_z), axis(prox_axis_x));
    EXPECT_EQ(prox_object_count.get(), 2u);
    // The same key again: refused, nothing changes.
    EXPECT_EQ(call(0x46437C, 0x10002, 1), PROX_NONE);
    EXPECT_EQ(prox_object_count.get(), 2u);
    EXPECT_EQ(prox_free_head.get(), 2u);
}

TEST_F(ProxPool, ClearsTheNewIndexsStatusBytes) {
    pool(5);
    for (uint32_t k = 0; k < 3; ++k) add(0x10000 + k, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    fill_status(0xFF);
    add(0x10003, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    // Index 3 owns bytes 3 to 5 for its pairs with 0, 1 and 2, and byte 6 + 3 = 9 for its pair
    // with 4. The other bytes must keep 0xFF.
    for (uint32_t b = 0; b < 10; ++b)
        EXPECT_EQ(read_u8(prox_pair_status.get() + b), (b >= 3 && b <= 5) || b == 9 ? 0u : 0xFFu) << b;
    // Index 1 freed last comes back: bytes 0, 2, 4 (and 7, its pair with 4).
    remove(0x10001, 0);
    // Refilled between the removal and the new registration, so that the zeros found below come
    // from the registration alone.
    fill_status(0xFF);
    add(0x10009, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    EXPECT_EQ(find(0x10009, 0), 1u);
    for (uint32_t b = 0; b < 10; ++b)
        EXPECT_EQ(read_u8(prox_pair_status.get() + b), b == 0 || b == 2 || b == 4 || b == 7 ? 0u : 0xFFu) << b;
}

TEST_F(ProxPool, RefusesAFullPoolAndKeysThatNameNoBox) {
    pool(2);
    const uint32_t n = node(0x20001, 2);
    // Raising the count puts parts 40000 and 32768 inside it, so their refusal must come from a
    // separate limit on the part number.
    write_u32(n + NODE_ATTACHMENT_COUNT, 50000);
    for (const uint32_t part : {50000u, 40000u, 32768u, 0xFFFFFFFFu})
        EXPECT_EQ(call(0x46437C, 0x20001, part), PROX_NONE) << part;
    write_u32(n + NODE_ATTACHMENT_COUNT, 2);
    EXPECT_EQ(call(0x46437C, 0x20001, 2), PROX_NONE);  // past attachment_count
    EXPECT_EQ(call(0x46437C, 0x20999, 0), PROX_NONE);  // node_from_handle answers 0
    // A refusal must leave the pool as it was: no slot taken from the free list and no shape
    // stored.
    EXPECT_EQ(prox_object_count.get(), 0u);
    EXPECT_EQ(prox_free_head.get(), 0u);
    EXPECT_EQ(read_u32(prox_objects.get() + PROX_OBJ_SHAPE), 0u);
    EXPECT_EQ(add(0x10001, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f}), 0u);
    EXPECT_EQ(add(0x10002, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f}), 0u);
    // Both slots are in use, so a valid new key is refused too.
    EXPECT_EQ(add(0x10003, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f}), PROX_NONE);
}

TEST_F(ProxPool, RemovesTheOnlyObject) {
    pool(4);
    add(0x10001, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    EXPECT_EQ(remove(0x10007, 0), 0u);  // not registered: nothing changes
    EXPECT_EQ(prox_object_count.get(), 1u);
    const GuestCall c{.eax = 0x10001, .edx = 0, .ebx = 0x33, .ecx = 0x44, .esi = 0x55, .edi = 0x66, .ebp = 0x77};
    const GuestCall r = call_lifted(0x464540, c);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(prox_used_head.get(), PROX_NONE);
    EXPECT_EQ(prox_used_tail.get(), PROX_NONE);
    EXPECT_EQ(prox_object_count.get(), 0u);
    // The freed slot goes to the front of the free list and links to the former head, 1. Its key
    // is overwritten, so a later lookup cannot match it.
    EXPECT_EQ(prox_free_head.get(), 0u);
    const uint32_t o = prox_objects.get();
    EXPECT_EQ(read_u32(o + PROX_OBJ_HANDLE), PROX_NONE);
    EXPECT_EQ(read_u16(o + PROX_OBJ_PART), 0xFFFFu);
    EXPECT_EQ(read_u32(o + PROX_OBJ_NEXT), 1u);
    // Removing a key twice is harmless to the caller: an unknown key also answers 0.
    EXPECT_EQ(remove(0x10001, 0), 0u);
    add(0x10002, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    EXPECT_EQ(find(0x10002, 0), 0u);
    EXPECT_EQ(prox_used_head.get(), 0u);
    EXPECT_EQ(prox_used_tail.get(), 0u);
}

TEST_F(ProxPool, RemovesEntriesWhereverTheyStand) {
    pool(4);
    for (uint32_t k = 0; k < 4; ++k) add(0x10000 + k, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    // x: object 2 at both ends; y: object 1's entries side by side; z: object 3 last.
    const std::vector<uint16_t> x{0x8002, 0x8000, 0x8001, 1, 0x8003, 0, 3, 2};
    const std::vector<uint16_t> y{0x8000, 0x8002, 0x8001, 1, 2, 0x8003, 3, 0};
    const std::vector<uint16_t> z{0x8000, 0x8001, 0x8002, 0, 1, 2, 0x8003, 3};
    // Writes the entries straight into the axis block, 2 bytes each. The orders are made up to
    // cover positions and need not match the boxes.
    const auto plant = [](GuestGlobal<uint32_t> a, const std::vector<uint16_t>& e) {
        for (uint32_t i = 0; i < e.size(); ++i) write_u16(a.get() + 2 * i, e[i]);
    };
    plant(prox_axis_x, x);
    plant(prox_axis_y, y);
    plant(prox_axis_z, z);
    remove(0x10002, 0);
    // Both entries of object 2 go and the rest close up in their old order, so the gap at the
    // front shifts each remaining entry down.
    EXPECT_EQ(axis(prox_axis_x), (std::vector<uint16_t>{0x8000, 0x8001, 1, 0x8003, 0, 3}));
    EXPECT_EQ(axis(prox_axis_y), (std::vector<uint16_t>{0x8000, 0x8001, 1, 0x8003, 3, 0}));
    remove(0x10001, 0);
    EXPECT_EQ(axis(prox_axis_y), (std::vector<uint16_t>{0x8000, 0x8003, 3, 0}));
    remove(0x10003, 0);
    EXPECT_EQ(axis(prox_axis_z), (std::vector<uint16_t>{0x8000, 0}));
    // The in-use list: 0 alone, middle and tail unlinked on the way.
    EXPECT_EQ(prox_used_head.get(), 0u);
    EXPECT_EQ(prox_used_tail.get(), 0u);
    EXPECT_EQ(read_u32(prox_objects.get() + PROX_OBJ_NEXT), PROX_NONE);
    // Slots were freed in the order 2, 1, 3, and the latest one freed is the next to be handed
    // out.
    EXPECT_EQ(prox_free_head.get(), 3u);
}

TEST_F(ProxPool, RemovalDropsEveryPairOfTheObject) {
    pool(6);
    for (uint32_t k = 0; k < 6; ++k) add(0x10000 + k, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    for (const auto& [i, j] : std::vector<std::pair<uint32_t, uint32_t>>{{5, 4}, {4, 0}, {3, 1}, {4, 2}, {4, 3}, {5, 2}})
        node_add(i, j);
    // List, newest first: (5,2) (4,3) (4,2) (3,1) (4,0) (5,4).
    const uint8_t byte_4_3 = status(4, 3);
    // Drops (5,2), which moves the list head, and (4,2), which needs its predecessor relinked.
    remove(0x10002, 0);  // the first node and one further on
    EXPECT_EQ(pairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{4, 3}, {3, 1}, {4, 0}, {5, 4}}));
    // Drops (4,3), (4,0) and (5,4). The last two are neighbours, so the walk must keep its
    // predecessor in place after an unlink or it would miss one.
    remove(0x10004, 0);  // as index_a and index_b, consecutive nodes
    EXPECT_EQ(pairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}}));
    EXPECT_EQ(prox_pair_count.get(), 1u);
    EXPECT_EQ(status(4, 3), byte_4_3);  // the dropped pairs' bytes stay
}

TEST_F(ProxPool, SwitchesAPairOffAndOnInEitherKeyOrder) {
    pool(4);
    add(0x10001, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    add(0x10002, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    write_u8(prox_pair_status.get(), PROX_PAIR_OVERLAPS);
    node_add(1, 0);
    // A bystander pair that must stay listed through the switching below.
    node_add(3, 2);
    // The low three bits are the axis overlaps; listing the pair adds 0x08.
    EXPECT_EQ(status(1, 0), 0x0Fu);
    const GuestCall c{.eax = 0x10001, .edx = 0, .ebx = 0x10002, .ecx = 0, .esi = 0x55, .edi = 0x66, .ebp = 0x77};
    const GuestCall r = call_lifted(0x46496C, c);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
    // Switching off clears 0x08 and sets 0x10, turning 0x0F into 0x17. The overlap bits stay, so
    // switching on can tell whether to list the pair again.
    EXPECT_EQ(status(1, 0), 0x17u);
    EXPECT_EQ(pairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 2}}));
    EXPECT_EQ(prox_pair_count.get(), 1u);
    EXPECT_EQ(enable(0x10002, 0, 0x10001, 0), 0u);
    EXPECT_EQ(status(1, 0), 0x0Fu);
    // Switching on adds a fresh node at the head, so (1,0) now stands before (3,2) and its
    // features start from 0.
    EXPECT_EQ(pairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {3, 2}}));
    EXPECT_EQ(read_u32(prox_pair_list.get() + PROX_NODE_FEATURE_A), 0u);
    EXPECT_EQ(read_u32(prox_pair_list.get() + PROX_NODE_FEATURE_B), 0u);
    // Overlapping on two axes: only the bit goes. Not listed: only the bit comes.
    write_u8(prox_pair_status.get(), 0x13);
    EXPECT_EQ(enable(0x10001, 0, 0x10002, 0), 0u);
    EXPECT_EQ(status(1, 0), 0x03u);
    EXPECT_EQ(disable(0x10002, 0, 0x10001, 0), 0u);
    EXPECT_EQ(status(1, 0), 0x13u);
    // The node of (1,0) is still listed although the planted byte lacks 0x08: switching off goes
    // by the byte and does not search the list.
    EXPECT_EQ(prox_pair_count.get(), 2u);
}

TEST_F(ProxPool, SwitchingRefusesUnknownKeysAndIgnoresOneRecord) {
    pool(4);
    add(0x10001, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    add(0x10002, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    // Both switches treat bad keys alike: an unknown handle or part answers PROX_NONE, while the
    // same object given twice answers 0 and does nothing.
    for (const uint32_t va : {0x464904u, 0x46496Cu}) {
        EXPECT_EQ(call(va, 0x10009, 0, 0x10002, 0), PROX_NONE);
        EXPECT_EQ(call(va, 0x10001, 0, 0x10002, 1), PROX_NONE);
        EXPECT_EQ(call(va, 0x10001, 0, 0x10001, 0), 0u);
    }
    EXPECT_EQ(status(1, 0), 0u);
}

TEST_F(ProxPool, AFailedNodeAllocationLeavesThePairUnlisted) {
    pool(4);
    add(0x10001, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    add(0x10002, 0, {0.1f, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
    write_u8(prox_pair_status.get(), 0x17);
    // Fails the next request, however many have been logged so far.
    refuse_malloc = static_cast<int>(malloc_sizes.size());
    EXPECT_EQ(enable(0x10001, 0, 0x10002, 0), 0u);
    // 0x17 becomes 0x07: the pair is switched on, but 0x08 stays clear because no node exists. The
    // call still answers 0, so only the byte or the list shows the failed allocation.
    EXPECT_EQ(status(1, 0), 0x07u);
    EXPECT_EQ(prox_pair_count.get(), 0u);
    EXPECT_EQ(prox_pair_list.get(), 0u);
}
