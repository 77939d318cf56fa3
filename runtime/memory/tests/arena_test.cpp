/*
 * Exercises the arena's page bookkeeping, top allocator, guest strings and address descriptions
 * against real reserved memory. The tests work on guest addresses and compare exact bases and run
 * lengths, so they depend on the fixture giving them an arena with nothing but the main TEB and
 * stack committed. Where vm_commit or arena_decommit is called directly, the test takes the [vm]
 * lock around it, as their contract asks.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/guest_fixture.h"

using ArenaTest = GuestTest;

struct PageRun {
    uint32_t base, length, state;
};

// Steps from each run to the address just after it, so the runs cover the arena without gaps and
// neighbours differ in state. A zero length would never advance, hence the break.
static std::vector<PageRun> walk_arena() {
    std::vector<PageRun> runs;
    uint32_t va = 0;
    while (va < ARENA_SIZE) {
        uint32_t base, length;
        const uint32_t state = arena_page_state(va, &base, &length);
        if (length == 0) break;
        runs.push_back({base, length, state});
        va = base + length;
    }
    return runs;
}

TEST_F(ArenaTest, TopAllocatorAlignsCommitsAndZeroes) {
    // The alignment of 4 is raised to 16, so the block lands at 0x30FFFFF0, in the arena's last
    // page. The run is one page long because it stops at the arena's end.
    const uint32_t a = arena_alloc_top(5, 4);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_LT(a, ARENA_SIZE);
    EXPECT_GE(a, ARENA_SIZE - 16);
    uint32_t base, length;
    EXPECT_EQ(arena_page_state(a, &base, &length), MEM_COMMIT);
    EXPECT_EQ(base, ARENA_SIZE - 4096);
    EXPECT_EQ(length, 4096u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u8(a + i), 0);
    // 100 bytes below 0x30FFFFF0 is 0x30FFFF8C, which aligns down to 0x30FFFF80. The block ends at
    // 0x30FFFFE4, below the first one.
    const uint32_t b = arena_alloc_top(100, 64);
    EXPECT_LT(b + 100, a + 1);
    EXPECT_EQ(b % 64, 0u);
    const uint32_t s = arena_strdup("TS=1");
    EXPECT_STREQ(reinterpret_cast<const char*>(guest_ptr(s)), "TS=1");
}

TEST_F(ArenaTest, PageStateAtTheEdges) {
    uint32_t base, length;
    EXPECT_EQ(arena_page_state(0x30FFFFFF, &base, &length), MEM_RESERVE);
    EXPECT_EQ(base, 0x30FFF000u);
    EXPECT_EQ(length, 4096u);
    EXPECT_EQ(arena_page_state(0x31000000, &base, &length), MEM_FREE);
    // 4 GiB less 0x31000000; the last guest address below has only its own page left.
    EXPECT_EQ(length, 0xCF000000u);
    EXPECT_EQ(arena_page_state(0xFFFFFFFF, &base, &length), MEM_FREE);
    EXPECT_EQ(length, 0x1000u);
}

// A range is committed when every page it touches is: across whole bitmap
// words and their edges, with one hole anywhere, and up to the arena's end.
TEST_F(ArenaTest, RangeCommittedPageByPage) {
    const uint32_t at = 0x2000000 - 0x3000;  // three pages below a word's first page
    arena_commit(at, 0x45000);               // 69 pages: two whole words and parts
    EXPECT_TRUE(arena_range_committed(at, 0x45000));
    // Two bytes across a page border miss the one-page shortcut and take the general walk.
    EXPECT_TRUE(arena_range_committed(at + 0xFFF, 2));
    EXPECT_TRUE(arena_range_committed(at + 5, 0));
    // An empty range is committed even where its address is not.
    EXPECT_TRUE(arena_range_committed(at - 7, 0));
    EXPECT_FALSE(arena_range_committed(at - 1, 2));
    // One byte more reaches a 70th page, which was never committed.
    EXPECT_FALSE(arena_range_committed(at, 0x45001));
    // The holes are pages 0x1FFD, 0x1FFF, 0x2000, 0x201F, 0x2020 and 0x2041: the two ends of the
    // range and both sides of the word borders at 0x2000 and 0x2020.
    for (const uint32_t hole : {0u, 0x2000u, 0x3000u, 0x22000u, 0x23000u, 0x44000u}) {
        vm_lock();
        arena_decommit(at + hole, uint64_t{at} + hole + 0x1000);
        vm_unlock();
        EXPECT_FALSE(arena_range_committed(at, 0x45000)) << std::hex << hole;
        EXPECT_FALSE(arena_range_committed(at + hole + 0xFFF, 1)) << std::hex << hole;
        // This inner range leaves out the first and last page, so only holes at those two offsets
        // do not affect it.
        EXPECT_EQ(arena_range_committed(at + 0x1000, 0x43000) != 0, hole == 0 || hole == 0x44000) << std::hex << hole;
        // Fills the hole again, so that each pass tests a single one.
        arena_commit(at + hole, 0x1000);
    }
    arena_commit(ARENA_SIZE - 0x2000, 0x2000);
    EXPECT_TRUE(arena_range_committed(ARENA_SIZE - 0x2000, 0x2000));
    EXPECT_FALSE(arena_range_committed(ARENA_SIZE - 0x2000, 0x2001));
    EXPECT_FALSE(arena_range_committed(ARENA_SIZE, 1));
    EXPECT_FALSE(arena_range_committed(0xFFFFFFFF, 0x100000000ull));
}

TEST_F(ArenaTest, WalkAfterMainThreadSetUp) {
    // The fixture commits the main TEB and stack; add an image span.
    arena_commit(IMAGE_BASE, 0x3000);
    const std::vector<PageRun> runs = walk_arena();
    const PageRun expected[] = {
        {0, 0x10000, MEM_RESERVE},
        {0x10000, 0x1000, MEM_COMMIT},
        {0x11000, 0x100000 - 0x11000, MEM_RESERVE},
        {0x100000, 0x200000, MEM_COMMIT},
        {0x300000, 0x100000, MEM_RESERVE},
        {0x400000, 0x3000, MEM_COMMIT},
        {0x403000, ARENA_SIZE - 0x403000, MEM_RESERVE},
    };
    // Stops the test on a mismatch, because the loop below indexes expected by the number of runs
    // found.
    ASSERT_EQ(runs.size(), std::size(expected));
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].base, expected[i].base) << i;
        EXPECT_EQ(runs[i].length, expected[i].length) << i;
        EXPECT_EQ(runs[i].state, expected[i].state) << i;
    }
}

TEST_F(ArenaTest, DecommittedPagesReadZeroAgain) {
    arena_commit(0x1000000, 0x2000);
    write_u32(0x1000000, 0xDEADBEEF);
    vm_lock();
    EXPECT_EQ(arena_decommit(0x1000000, 0x1002000), 1);
    EXPECT_EQ(arena_decommit(0x1000000, 0x31001000), 0);  // past the arena
    vm_unlock();
    uint32_t base, length;
    EXPECT_EQ(arena_page_state(0x1000000, &base, &length), MEM_RESERVE);
    // Four bytes commit the whole page, which must not show the old 0xDEADBEEF.
    arena_commit(0x1000000, 4);
    EXPECT_EQ(read_u32(0x1000000), 0u);
    capture_stderr_begin();
    vm_lock();
    // The end 0x31000001 rounds up to 0x31001000, past the arena. The message shows the rounded
    // range, hence +2000.
    EXPECT_EQ(vm_commit(0x30FFF000, 0x31000001), 0);
    vm_unlock();
    EXPECT_EQ(capture_stderr_end(), "[vm] commit 30FFF000+2000 failed\n");
}

TEST_F(ArenaTest, GuestStrings) {
    arena_commit(0x600000, 4096);
    // With room for one byte only the terminator is written.
    write_guest_string(0x600000, 1, "abc");
    EXPECT_EQ(read_u8(0x600000), 0);
    write_guest_string(0x600000, 3, "abcdef");
    EXPECT_STREQ(reinterpret_cast<const char*>(guest_ptr(0x600000)), "ab");
    write_guest_string(0, 10, "x");  // nothing
    char buffer[4];
    write_guest_string(0x600000, 100, "longer text");
    // A 4-byte buffer holds three characters and the terminator.
    EXPECT_EQ(read_guest_string(0x600000, buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "lon");
    write_guest_string(0x600000, 100, "hi");
    EXPECT_EQ(read_guest_string(0x600000, buffer, sizeof buffer), 2u);
    EXPECT_STREQ(buffer, "hi");
    EXPECT_EQ(read_guest_string(0, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST_F(ArenaTest, DescribeAddress) {
    set_guest_image_span(0x1000);
    // Offset 0xFFF is the last byte of a 0x1000 span; the next address belongs to nothing.
    EXPECT_STREQ(describe_guest_address(0x400FFF), "(image)");
    EXPECT_STREQ(describe_guest_address(0x401000), "");
    EXPECT_STREQ(describe_guest_address(0x2FFFFF), "(main stack)");
    EXPECT_STREQ(describe_guest_address(0x300000), "");
    EXPECT_STREQ(describe_guest_address(0xDEAD0000), "(dummy return address)");
    // Only the prefix is compared, as the rest depends on the region table.
    EXPECT_EQ(std::strncmp(describe_guest_address(0x1000000), "(heap:", 6), 0);
}

// The reservation spans 4 GiB plus a page, so even the last guest address is inside it. The
// volatile read keeps the compiler from dropping the access.
TEST_F(ArenaTest, WholeGuestSpaceIsReserved) {
    // Addresses past the arena still lie inside our own reservation: touching
    // them faults instead of reaching other host memory.
    EXPECT_DEATH({ volatile uint8_t v = *guest_ptr(0xFFFFFFFF); (void)v; }, "");
}
