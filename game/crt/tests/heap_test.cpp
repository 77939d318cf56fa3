// The heap: conventions, limits, realloc and calloc, the heap walk, a long
// random sequence that checks every block's contents, and grow-and-shrink
// cycles that must not use up the region table.
#include <random>

#include "game/crt/tests/crt_fixture.h"
#include "runtime/memory/arena.h"

namespace {

class Heap : public CrtTest {
  protected:
    uint32_t malloc_(uint32_t n) { return call_keeping(CRT_MALLOC, {.eax = n, .edx = 0xD, .ebx = 0xB, .ecx = 0xC}, 0).eax; }
    void free_(uint32_t p) { call_keeping(CRT_FREE, {.eax = p, .edx = 0xD, .ebx = 0xB, .ecx = 0xC}, CHANGES_EAX); }
    uint32_t realloc_(uint32_t p, uint32_t n) {
        return call_keeping(CRT_REALLOC, {.eax = p, .edx = n, .ebx = 0xB, .ecx = 0xC}, 0).eax;
    }
    uint32_t calloc_(uint32_t count, uint32_t size) {
        return call_keeping(CRT_CALLOC, {.eax = count, .edx = size, .ebx = 0xB, .ecx = 0xC}, 0).eax;
    }
    void heapmin() { call_keeping(CRT_HEAPMIN, {.edx = 0xD, .ebx = 0xB, .ecx = 0xC}, CHANGES_EAX); }
    uint32_t walk(uint32_t record) { return call_keeping(CRT_HEAPWALK, {.eax = record, .edx = 0xD, .ebx = 0xB}, 0).eax; }

    // The heap total as the game's heap_used_total takes it; also counts
    // the allocated entries.
    uint32_t used_total(uint32_t* used_entries = nullptr) {
        const uint32_t rec = TEST_SCRATCH + 0xF000;
        write_u32(rec, 0);
        write_u16(rec + 4, 0);
        uint32_t total = 0, entries = 0;
        while (walk(rec) == 0) {
            if (read_u32(rec + 10) == 0) total += read_u32(rec + 6), ++entries;
        }
        if (used_entries) *used_entries = entries;
        return total;
    }
};

uint32_t block_bytes(uint32_t n) {
    const uint32_t b = (n + 4 + 7) & ~7u;
    return b < 16 ? 16 : b;
}

TEST_F(Heap, MallocLimitsAndAlignment) {
    EXPECT_EQ(malloc_(0), 0u);
    EXPECT_EQ(malloc_(0xFFFFFFD5), 0u);
    EXPECT_EQ(malloc_(0xFFFFFFFF), 0u);
    for (uint32_t n : {1u, 3u, 8u, 13u, 100u, 4096u}) {
        const uint32_t p = malloc_(n);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(p % 8, 0u);
        EXPECT_GE(p, 0x1000000u);  // from VirtualAlloc
    }
    EXPECT_EQ(fake.vm_rows, 1u);
    // A request that no region can hold answers 0 instead of failing hard.
    EXPECT_EQ(malloc_(0xFFFFFFD4), 0u);
    fake.vm_row_limit = fake.vm_rows;
    EXPECT_EQ(malloc_(0x20000), 0u);  // needs a new segment: none to be had
    EXPECT_NE(malloc_(64), 0u);        // the first segment still serves
    free_(0);                          // ignored
}

TEST_F(Heap, ReallocAndCalloc) {
    EXPECT_EQ(realloc_(0, 0), 0u);
    const uint32_t a = realloc_(0, 40);  // null block: allocates
    ASSERT_NE(a, 0u);
    for (uint32_t i = 0; i < 40; ++i) write_u8(a + i, static_cast<uint8_t>(i + 1));
    EXPECT_EQ(realloc_(a, 100), a);  // room behind it: grows in place
    const uint32_t wall = malloc_(8);
    const uint32_t b = realloc_(a, 5000);  // blocked by the wall: moves
    ASSERT_NE(b, a);
    for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(read_u8(b + i), i + 1);
    EXPECT_EQ(realloc_(b, 10), b);  // shrinking stays in place
    for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(read_u8(b + i), i + 1);
    fake.vm_row_limit = fake.vm_rows;
    EXPECT_EQ(realloc_(b, 0x100000), 0u);  // cannot grow: 0, block untouched
    for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(read_u8(b + i), i + 1);
    EXPECT_EQ(realloc_(b, 0), 0u);  // frees
    free_(wall);
    uint32_t entries = 0;
    EXPECT_EQ(used_total(&entries), 0u);
    EXPECT_EQ(entries, 0u);

    const uint32_t dirty = malloc_(256);
    std::memset(guest_ptr(dirty), 0xEE, 256);
    free_(dirty);
    const uint32_t z = calloc_(16, 16);
    ASSERT_NE(z, 0u);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(read_u8(z + i), 0u);
    EXPECT_EQ(calloc_(0x10000, 0x10001), 0u);  // the product does not fit
}

TEST_F(Heap, WalkReportsEveryBlockWithItsHeader) {
    const uint32_t rec = TEST_SCRATCH;
    write_u32(rec, 0);
    EXPECT_NE(walk(rec), 0u);  // no segment yet
    const uint32_t a = malloc_(10), b = malloc_(100), c = malloc_(1000);
    free_(b);
    uint32_t entries = 0;
    EXPECT_EQ(used_total(&entries), block_bytes(10) + block_bytes(1000));
    EXPECT_EQ(entries, 2u);
    // Walking by hand: a, then the free b, then c, then free space.
    write_u32(rec, 0);
    ASSERT_EQ(walk(rec), 0u);
    EXPECT_EQ(read_u32(rec), a);
    EXPECT_EQ(read_u16(rec + 4), 0u);
    EXPECT_EQ(read_u32(rec + 6), block_bytes(10));
    EXPECT_EQ(read_u32(rec + 10), 0u);
    ASSERT_EQ(walk(rec), 0u);
    EXPECT_EQ(read_u32(rec), b);
    EXPECT_EQ(read_u32(rec + 10), 1u);
    ASSERT_EQ(walk(rec), 0u);
    EXPECT_EQ(read_u32(rec), c);
    // A pointer that is no entry is a damaged walk, not a crash.
    write_u32(rec, a + 4);
    EXPECT_NE(walk(rec), 0u);
    write_u32(rec, 0x12345678);
    EXPECT_NE(walk(rec), 0u);
}

TEST_F(Heap, FreeJoinsBothNeighboursAndIgnoresASecondFree) {
    const uint32_t a = malloc_(100), b = malloc_(100), c = malloc_(100), d = malloc_(100);
    free_(a);
    free_(c);
    free_(b);  // joins a, b and c
    free_(b);  // a second free changes nothing
    const uint32_t rec = TEST_SCRATCH;
    write_u32(rec, 0);
    ASSERT_EQ(walk(rec), 0u);
    EXPECT_EQ(read_u32(rec), a);
    EXPECT_EQ(read_u32(rec + 6), 3 * block_bytes(100));
    EXPECT_EQ(read_u32(rec + 10), 1u);
    ASSERT_EQ(walk(rec), 0u);
    EXPECT_EQ(read_u32(rec), d);
    EXPECT_EQ(malloc_(3 * block_bytes(100) - 4), a);  // the joined block serves whole
}

TEST_F(Heap, LongRandomSequenceKeepsEveryBlock) {
    struct Block {
        uint32_t p, n;
        uint8_t tag;
    };
    std::vector<Block> live;
    std::mt19937 rng(1234);
    auto fill = [](const Block& b) {
        for (uint32_t i = 0; i < b.n; ++i) write_u8(b.p + i, static_cast<uint8_t>(b.tag + i * 7));
    };
    auto intact = [](const Block& b) {
        for (uint32_t i = 0; i < b.n; ++i)
            if (read_u8(b.p + i) != static_cast<uint8_t>(b.tag + i * 7)) return false;
        return true;
    };
    auto size = [&]() -> uint32_t {
        const uint32_t r = rng() % 100;
        return r < 70 ? 1 + rng() % 200 : r < 97 ? 1 + rng() % 8000 : 60000 + rng() % 200000;
    };
    for (int step = 0; step < 4000; ++step) {
        const uint32_t op = rng() % 10;
        if (op < 4 || live.empty()) {
            Block b{0, size(), static_cast<uint8_t>(rng())};
            b.p = malloc_(b.n);
            ASSERT_NE(b.p, 0u) << "step " << step;
            ASSERT_EQ(b.p % 8, 0u);
            fill(b);
            live.push_back(b);
        } else if (op < 7) {
            const size_t i = rng() % live.size();
            ASSERT_TRUE(intact(live[i])) << "step " << step;
            free_(live[i].p);
            live.erase(live.begin() + static_cast<long>(i));
        } else if (op < 9) {
            const size_t i = rng() % live.size();
            Block& b = live[i];
            const uint32_t n = size();
            const uint32_t q = realloc_(b.p, n);
            ASSERT_NE(q, 0u);
            const uint32_t keep = n < b.n ? n : b.n;
            b.p = q;
            b.n = keep;
            ASSERT_TRUE(intact(b)) << "realloc lost data at step " << step;
            b.n = n;
            fill(b);
        } else {
            heapmin();
        }
        if (step % 250 == 0) {
            uint32_t total = 0, entries = 0;
            for (const Block& b : live) {
                ASSERT_TRUE(intact(b)) << "step " << step;
                total += block_bytes(b.n);
            }
            // realloc may leave a block larger than asked; never smaller.
            EXPECT_GE(used_total(&entries), total);
            EXPECT_EQ(entries, live.size());
        }
    }
    for (const Block& b : live) {
        ASSERT_TRUE(intact(b));
        free_(b.p);
    }
    EXPECT_EQ(used_total(), 0u);
}

TEST_F(Heap, GrowShrinkCyclesReuseTheirRegions) {
    for (int i = 0; i < 6000; ++i) {
        const uint32_t p = malloc_(300000 + (i % 3) * 1000);
        ASSERT_NE(p, 0u) << "cycle " << i;
        write_u32(p + 299996, static_cast<uint32_t>(i));
        const uint32_t q = malloc_(100);
        ASSERT_NE(q, 0u);
        free_(q);
        free_(p);
        heapmin();
        uint32_t base = 0, run = 0;
        ASSERT_NE(arena_page_state(p + 0x10000, &base, &run), MEM_COMMIT) << "pages were not given back";
    }
    EXPECT_LE(fake.vm_rows, 3u);
    EXPECT_EQ(fake.vm_release_calls, 0u);
    EXPECT_GT(fake.vm_decommit_calls, 0u);
}

}  // namespace
