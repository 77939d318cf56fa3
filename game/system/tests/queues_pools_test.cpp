// Event queues, the LIFO pool and the catalogue release.
#include "game/system/tests/system_fixture.h"
#include "tests/stand_ins.h"

namespace {

class QueuesPools : public SystemTest {};

GuestCall post(uint32_t queue, uint32_t code, uint32_t a, uint32_t b) {
    GuestCall c{.eax = queue, .edx = code, .ebx = a, .ecx = b, .esi = 0x5151};
    return c;
}

TEST_F(QueuesPools, QueueFillsDropsWhenFullAndWraps) {
    const uint32_t q = make_queue(TEST_QUEUES, 3);
    for (uint32_t i = 0; i < 4; ++i) {
        GuestCall c = post(q, 0x40 + i, i, 100 + i);
        const GuestCall r = call_lifted(0x43B31A, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);  // ebx, ecx, esi, edi, ebp kept
        EXPECT_EQ(r.esp, c.esp);  // ret
    }
    // The fourth was dropped; write wrapped from the last slot to base.
    EXPECT_EQ(entries(q), (std::vector<Entry>{{0x40, 0, 100}, {0x41, 1, 101}, {0x42, 2, 102}}));
    EXPECT_EQ(read_u32(q + QUEUE_WRITE), read_u32(q + QUEUE_BASE));
    EXPECT_EQ(read_u32(q + QUEUE_READ), read_u32(q + QUEUE_BASE));
}

// A queue not made yet (0) drops the event as a full one does: nothing at
// guest address 0 is read or written, and the registers come back alike.
TEST_F(QueuesPools, PostToNoQueueDropsTheEvent) {
    const uint32_t full = make_queue(TEST_QUEUES, 1);
    call_lifted(0x43B31A, post(full, 0x40, 0, 0));
    const std::vector<Entry> before = entries(full);
    GuestCall to_full = post(full, 0x45, 7, 8), to_none = post(0, 0x45, 7, 8);
    const GuestCall r_full = call_lifted(0x43B31A, to_full);
    const GuestCall r_none = call_lifted(0x43B31A, to_none);
    EXPECT_EQ(entries(full), before);
    expect_registers_kept(to_none, r_none, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r_none.eax, 0u);
    EXPECT_EQ(r_none.edx, r_full.edx);
    EXPECT_EQ(r_none.esp, to_none.esp);
}

TEST_F(QueuesPools, PostKeepsTheEntryPadding) {
    const uint32_t q = make_queue(TEST_QUEUES, 2);
    write_u32(read_u32(q + QUEUE_BASE), 0xAABBCCDD);
    GuestCall c = post(q, 0x1233, 1, 2);  // only dl counts
    call_lifted(0x43B31A, c);
    EXPECT_EQ(read_u32(read_u32(q + QUEUE_BASE)), 0xAABBCC33u);
}

TEST_F(QueuesPools, CreateEventQueue) {
    GuestCall c{.eax = 50, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4};
    const GuestCall r = call_lifted(0x43B23E, c);
    ASSERT_NE(r.eax, 0u);
    const uint32_t base = read_u32(r.eax + QUEUE_BASE);
    EXPECT_EQ(read_u32(r.eax + QUEUE_READ), base);
    EXPECT_EQ(read_u32(r.eax + QUEUE_WRITE), base);
    EXPECT_EQ(read_u32(r.eax + QUEUE_END), base + 600);
    EXPECT_EQ(read_u32(r.eax + QUEUE_COUNT), 0u);
    EXPECT_EQ(read_u32(r.eax + QUEUE_CAPACITY), 50u);
    expect_registers_kept(c, r, CHANGES_EAX);
}

// A queue whose entries cannot be had gives its header back.
TEST_F(QueuesPools, CreateEventQueueFailureHoldsNoMemory) {
    const uint32_t room = leave_room_for(QUEUE_HEADER_SIZE);  // the header fits, its entries not
    const std::vector<uint32_t> before = held();
    GuestCall c{.eax = 50};
    EXPECT_EQ(call_lifted(0x43B23E, c).eax, 0u);
    EXPECT_EQ(held(), before);
    EXPECT_EQ(guest_malloc(QUEUE_HEADER_SIZE), room);  // the header's block is free again
    // Nothing left at all: no header, nothing given back.
    const std::vector<uint32_t> full = held();
    EXPECT_EQ(call_lifted(0x43B23E, c).eax, 0u);
    EXPECT_EQ(held(), full);
}

// The header holds the entries' address: it goes back last.
TEST_F(QueuesPools, DestroyEventQueueFreesEntriesFirst) {
    GuestCall c{.eax = 4};
    const uint32_t q = call_lifted(0x43B23E, c).eax;
    ASSERT_NE(q, 0u);
    EXPECT_EQ(held(), (std::vector<uint32_t>{q, read_u32(q + QUEUE_BASE)}));
    GuestCall d{.eax = q, .edx = 9};
    const GuestCall r = call_lifted(0x43B2E4, d);
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(r.edx, 9u);
}

// --- the pool ------------------------------------------------------------------

constexpr uint32_t POOL = TEST_QUEUES;
constexpr uint32_t POOL_BLOCK = TEST_QUEUES + 0x100;

class Pool : public SystemTest {
  protected:
    void make_pool(uint32_t size) {
        write_u32(POOL + POOL_BASE, POOL_BLOCK);
        write_u32(POOL + POOL_TOP, POOL_BLOCK);
        write_u32(POOL + POOL_SIZE, size);
    }
    uint32_t alloc(uint32_t n) {
        GuestCall c{.eax = POOL, .edx = n, .ebx = 0xB, .ecx = 0xC};
        const GuestCall r = call_lifted(0x43B111, c);
        EXPECT_EQ(r.ebx, 0xBu);
        EXPECT_EQ(r.ecx, 0xCu);
        return r.eax;
    }
    uint32_t release(uint32_t p) {
        GuestCall c{.eax = POOL, .edx = p};
        return call_lifted(0x43B192, c).eax;
    }
    uint32_t top() { return read_u32(POOL + POOL_TOP); }
    uint32_t free_bytes() {
        GuestCall c{.eax = POOL};
        return call_lifted(0x43B1FD, c).eax;
    }
};

TEST_F(Pool, PiecesKeepBackLinksAndComeBackInReverseOrder) {
    put_guest_string(0x4C5534, "refused;");
    make_pool(100);
    const uint32_t a = alloc(3), b = alloc(5);
    EXPECT_EQ(a, POOL_BLOCK);
    EXPECT_EQ(b, POOL_BLOCK + 7);
    EXPECT_EQ(read_u32(POOL_BLOCK + 3), a);
    EXPECT_EQ(read_u32(POOL_BLOCK + 12), b);
    EXPECT_EQ(top(), POOL_BLOCK + 16);
    EXPECT_EQ(free_bytes(), 84u);

    EXPECT_EQ(release(a), 0u);  // not the most recent: refused with the message
    EXPECT_EQ(top(), POOL_BLOCK + 16);
    EXPECT_EQ(release(b), 1u);
    EXPECT_EQ(top(), b);
    EXPECT_EQ(release(b), 0u);  // twice
    EXPECT_EQ(release(a), 1u);
    EXPECT_EQ(top(), POOL_BLOCK);
    EXPECT_EQ(release(a), 0u);  // empty pool
    EXPECT_EQ(fake.out, "refused;refused;refused;");  // printf of the text at 0x4C5534
}

TEST_F(Pool, GrantsExactlyWhenThePieceAndItsLinkFit) {
    struct Case {
        uint32_t size, n, granted;
    };
    const Case cases[] = {
        {100, 96, 1}, {100, 97, 0}, {100, 0, 1}, {3, 0, 0}, {4, 0, 1},
        // Sizes near 2^32 must not wrap the room test into a grant.
        {100, 0xFFFFFFFF, 0}, {100, 0xFFFFFFFD, 0}, {2, 0xFFFFFFFE, 0},
    };
    for (const Case& k : cases) {
        make_pool(k.size);
        const uint32_t p = alloc(k.n);
        EXPECT_EQ(p != 0, k.granted == 1) << k.size << " " << k.n;
        EXPECT_EQ(top(), k.granted ? POOL_BLOCK + k.n + 4 : POOL_BLOCK) << k.size << " " << k.n;
    }
    make_pool(100);
    alloc(96);
    EXPECT_EQ(free_bytes(), 0u);
    EXPECT_EQ(alloc(0), 0u);
}

TEST_F(Pool, ResetDropsEveryPiece) {
    make_pool(64);
    const uint32_t a = alloc(8);
    GuestCall c{.eax = POOL, .edx = 0xD};
    const GuestCall r = call_lifted(0x43B0E2, c);
    EXPECT_EQ(r.edx, 0xDu);
    EXPECT_EQ(free_bytes(), 64u);
    EXPECT_EQ(release(a), 0u);
}

TEST_F(Pool, CreateAndDestroy) {
    GuestCall c{.eax = 0x4000};
    const uint32_t pool = call_lifted(0x43B026, c).eax;
    ASSERT_NE(pool, 0u);
    EXPECT_EQ(read_u32(pool + POOL_TOP), read_u32(pool + POOL_BASE));
    EXPECT_EQ(read_u32(pool + POOL_SIZE), 0x4000u);
    EXPECT_EQ(held(), (std::vector<uint32_t>{pool, read_u32(pool + POOL_BASE)}));
    GuestCall d{.eax = pool};
    call_lifted(0x43B0AC, d);
    EXPECT_TRUE(held().empty());

    // The block cannot be had: the header goes back.
    const uint32_t room = leave_room_for(POOL_HEADER_SIZE);
    const std::vector<uint32_t> before = held();
    EXPECT_EQ(call_lifted(0x43B026, c).eax, 0u);
    EXPECT_EQ(held(), before);
    EXPECT_EQ(guest_malloc(POOL_HEADER_SIZE), room);
}

// The second release finds the pointer cleared, so it cannot free the block
// that took the catalogue's place.
TEST_F(QueuesPools, FreeFileCatalogTwice) {
    const uint32_t catalog = guest_malloc(7 * 4);
    write_u32(0x4A2F94, catalog);
    write_u32(0x4A2F98, 7);
    GuestCall c{.edx = 2, .ebx = 1};
    call_lifted(0x43AEFC, c);
    EXPECT_EQ(read_u32(0x4A2F94), 0u);
    EXPECT_EQ(read_u32(0x4A2F98), 7u);
    EXPECT_FALSE(heap_has_pages());  // freed, then the heap trimmed
    const uint32_t successor = guest_malloc(7 * 4);
    ASSERT_EQ(successor, catalog);
    const GuestCall r = call_lifted(0x43AEFC, c);
    EXPECT_EQ(held(), std::vector<uint32_t>{successor});
    EXPECT_EQ(r.edx, 2u);
    EXPECT_EQ(r.ebx, 1u);
}


// The frame sizes these two push for their stack check.
TEST_F(QueuesPools, PostEventAndPoolResetCheckTheirFrames) {
    const StackChecks checks;
    const uint32_t q = make_queue(TEST_QUEUES, 4);
    call_lifted(0x43B31A, {.eax = q, .edx = 5});
    write_u32(TEST_SCRATCH + POOL_BASE, TEST_SCRATCH + 0x100);
    call_lifted(0x43B0E2, {.eax = TEST_SCRATCH});
    ASSERT_EQ(checks.seen().size(), 2u);
    EXPECT_EQ(checks.seen()[0].frame, 0x28u);
    EXPECT_EQ(checks.seen()[0].return_va, 0x43B31Au + 7);
    EXPECT_EQ(checks.seen()[1].frame, 36u);
    EXPECT_EQ(checks.seen()[1].return_va, 0x43B0E2u + 7);
    EXPECT_EQ(entries(q).size(), 1u);  // both ran on past the check
    EXPECT_EQ(read_u32(TEST_SCRATCH + POOL_TOP), TEST_SCRATCH + 0x100);
}

}  // namespace
