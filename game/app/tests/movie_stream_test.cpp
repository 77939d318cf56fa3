// The movie stream's fills, peeks and advances over files in a read root.
#include <cstring>

#include "game/app/tests/app_fixture.h"

namespace {

uint8_t pattern(uint32_t i) { return static_cast<uint8_t>(i * 31 + i / 256); }
std::vector<uint8_t> file_of(uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = pattern(i);
    return v;
}

constexpr uint32_t RING = 0x58000, GRANULE = 0x8000;

class MovieStream : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        pool = call_lifted(0x43B026, {.eax = APPLICATION_POOL_SIZE}).eax;
        ASSERT_NE(pool, 0u);
        application_pool.set(pool);
        stream = call_lifted(0x415201, {.eax = 0x57800, .edx = 0x57800, .ebx = GRANULE}).eax;
        ASSERT_NE(stream, 0u);
    }
    uint32_t field(uint32_t offset) const { return read_u32(stream + offset); }
    uint8_t flags() const { return read_u8(stream + STREAM_FLAGS); }
    uint8_t open(const std::string& name) {
        put_guest_string(NAMES, name);
        const GuestCall c{.eax = stream, .edx = NAMES, .ebx = 0xB, .ecx = 0xC, .esi = 0x5, .edi = 0xD};
        const GuestCall r = call_lifted(0x4152F2, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        return static_cast<uint8_t>(r.eax);
    }
    void fill(int times = 1) {
        for (int i = 0; i < times; ++i) call_lifted(0x4153FE, {.eax = stream});
    }
    uint32_t peek(uint32_t n) { return call_lifted(0x4154DB, {.eax = stream, .edx = n}).eax; }
    void advance() { call_lifted(0x4155A2, {.eax = stream}); }
    // Whether the n bytes at va are the file's bytes from offset on.
    bool holds(uint32_t va, uint32_t offset, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (read_u8(va + i) != pattern(offset + i)) return false;
        return true;
    }
    uint32_t pool = 0, stream = 0;
};

TEST_F(MovieStream, CreateRaisesTheSizesAndOpenTakesTheRing) {
    EXPECT_EQ(field(STREAM_SIZE), RING);
    EXPECT_EQ(field(STREAM_BLOCK_LIMIT), RING);
    EXPECT_EQ(field(STREAM_FREE), RING);
    EXPECT_EQ(field(STREAM_FILLED), 0u);
    EXPECT_EQ(flags(), 0);
    write_file("MOVIE.MVX", file_of(0x70000));
    const uint32_t top = read_u32(pool + POOL_TOP);
    EXPECT_EQ(open("MOVIE.MVX"), 1);
    EXPECT_EQ(field(STREAM_BUFFER), top);
    EXPECT_EQ(read_u32(pool + POOL_TOP), top + 2 * RING + 4);
    EXPECT_EQ(flags(), MOVIE_STREAM_OPEN);
}

TEST_F(MovieStream, FillsUntilFullThenWrapsThroughTheOverflowArea) {
    write_file("MOVIE.MVX", file_of(0x70000));
    ASSERT_EQ(open("MOVIE.MVX"), 1);
    fill(11);
    EXPECT_EQ(field(STREAM_FILLED), RING);
    EXPECT_EQ(field(STREAM_FREE), 0u);
    EXPECT_EQ(field(STREAM_WRITE_OFFSET), 0u);
    fill();
    EXPECT_EQ(flags(), MOVIE_STREAM_OPEN | MOVIE_STREAM_FULL);
    fill(3);
    EXPECT_EQ(field(STREAM_FILLED), RING);

    const uint32_t buffer = field(STREAM_BUFFER);
    const uint32_t first = peek(RING - 100);
    EXPECT_EQ(first, buffer);  // in place, no copy
    EXPECT_TRUE(holds(first, 0, RING - 100));
    advance();
    EXPECT_EQ(flags(), MOVIE_STREAM_OPEN);
    EXPECT_EQ(field(STREAM_READ_OFFSET), RING - 100);
    fill();  // one granule at ring offset 0
    EXPECT_EQ(field(STREAM_FILLED), 100 + GRANULE);
    EXPECT_EQ(field(STREAM_WRITE_OFFSET), GRANULE);
    // 300 bytes from 100 before the ring's end: 200 copied behind it.
    const uint32_t block = peek(300);
    EXPECT_EQ(block, buffer + RING - 100);
    EXPECT_TRUE(holds(block, RING - 100, 300));
    EXPECT_EQ(field(STREAM_PEEK_SIZE), 300u);
    advance();
    EXPECT_EQ(field(STREAM_READ_OFFSET), 200u);
    EXPECT_EQ(field(STREAM_PEEK_SIZE), 0u);
    // A second advance consumes nothing.
    advance();
    EXPECT_EQ(field(STREAM_READ_OFFSET), 200u);
    // A peek of more than is buffered answers 0 and keeps the last size.
    write_u32(stream + STREAM_PEEK_SIZE, 7);
    EXPECT_EQ(peek(GRANULE), 0u);
    EXPECT_EQ(field(STREAM_PEEK_SIZE), 7u);
    // A peek of 0 is the read position itself.
    EXPECT_EQ(peek(0), buffer + 200);
}

TEST_F(MovieStream, AnAdvanceToTheRingsEndLeavesTheOffsetThere) {
    write_file("MOVIE.MVX", file_of(0x70000));
    ASSERT_EQ(open("MOVIE.MVX"), 1);
    fill(11);
    ASSERT_NE(peek(RING), 0u);
    advance();
    EXPECT_EQ(field(STREAM_READ_OFFSET), RING);
    fill();
    const uint32_t block = peek(64);
    EXPECT_EQ(block, field(STREAM_BUFFER) + RING);
    EXPECT_TRUE(holds(block, RING, 64));
    advance();
    EXPECT_EQ(field(STREAM_READ_OFFSET), 64u);
}

TEST_F(MovieStream, TheFileClosesAtItsEndAndItsBytesStay) {
    write_file("SHORT.MVX", file_of(0x9000));
    write_file("EXACT.MVX", file_of(GRANULE));
    ASSERT_EQ(open("SHORT.MVX"), 1);
    fill();
    EXPECT_EQ(flags(), MOVIE_STREAM_OPEN);
    fill();
    EXPECT_EQ(flags(), 0);
    EXPECT_EQ(field(STREAM_FILLED), 0x9000u);
    fill(2);
    EXPECT_EQ(field(STREAM_FILLED), 0x9000u);
    EXPECT_TRUE(holds(peek(0x9000), 0, 0x9000));

    ASSERT_EQ(open("EXACT.MVX"), 1);
    EXPECT_EQ(field(STREAM_FILLED), 0u);  // a new open empties the ring
    fill();
    EXPECT_EQ(flags(), MOVIE_STREAM_OPEN);  // a whole granule: still open
    fill();
    EXPECT_EQ(flags(), 0);  // 0 bytes read: closed
    EXPECT_EQ(field(STREAM_FILLED), GRANULE);
}

TEST_F(MovieStream, FailedOpensLeaveTheStreamClosed) {
    write_file("MOVIE.MVX", file_of(0x100));
    ASSERT_EQ(open("MOVIE.MVX"), 1);
    const uint32_t handle = field(STREAM_FILE);
    EXPECT_EQ(open("MISSING.MVX"), 0);
    EXPECT_EQ(flags(), 0);
    // The pool without room for the ring: the file is closed again, so that
    // no fill reads into a ring at 0.
    write_u32(pool + POOL_TOP, read_u32(pool + POOL_BASE) + APPLICATION_POOL_SIZE - 0x1000);
    EXPECT_EQ(open("MOVIE.MVX"), 0);
    EXPECT_EQ(field(STREAM_BUFFER), 0u);
    EXPECT_EQ(flags(), 0);
    fill();
    EXPECT_EQ(field(STREAM_FILLED), 0u);
    // Both files were closed: the runtime hands out the same handle again.
    put_guest_string(NAMES, "MOVIE.MVX");
    EXPECT_EQ(call_lifted(0x45C420, {.stack = {NAMES, 0x200}}).eax, handle);
}

TEST_F(MovieStream, DestroyClosesTheFileAndFreesTheRecord) {
    write_file("MOVIE.MVX", file_of(0x100));
    ASSERT_EQ(open("MOVIE.MVX"), 1);
    const uint32_t handle = field(STREAM_FILE);
    const uint32_t top = read_u32(pool + POOL_TOP);
    call_lifted(0x4152BE, {.eax = stream});
    EXPECT_EQ(read_u32(pool + POOL_TOP), top);  // the ring stays in the pool
    put_guest_string(NAMES, "MOVIE.MVX");
    EXPECT_EQ(call_lifted(0x45C420, {.stack = {NAMES, 0x200}}).eax, handle);
    EXPECT_EQ(guest_malloc(STREAM_RECORD_SIZE), stream);  // the record's block is free again
}

}  // namespace
