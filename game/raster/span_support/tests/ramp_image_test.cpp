// The ramp-image unpacker: literal runs as block moves through their sites,
// ramp runs value by value, the value count ending the decode.
#include <gtest/gtest.h>

#include <vector>

#include "game/raster/span_support/span_support.h"
#include "tests/guest_fixture.h"
#include "runtime/cpu/lifted.h"

namespace {

// The direction argument of a hook call is not recorded. The count is in the site's own unit: 11
// at the header's first site stands for 11 dwords, the whole 44-byte header.
struct Move {
    uint32_t site, source, destination, count, size;
};
std::vector<Move> moves;
// While set, the hook answers 1 for the dword part of literal runs, and those bytes then stay out
// of guest memory. reset() clears it so that one case cannot carry it into the next.
bool take_transfers = false;

}  // namespace

static int recording_block_copy(uint32_t site, uint32_t source, uint32_t destination, uint32_t count,
                                uint32_t size, int32_t direction) {
    moves.push_back({site, source, destination, count, size});
    if (take_transfers && site == 0x486990) return 1;
    return 0;
}
// The comma expression installs the hook during static initialisation, before a test body runs;
// the bool only gives the call an initialiser to sit in.
static const bool block_copy_hooked = (set_block_copy_hook(recording_block_copy), true);

namespace {

constexpr uint32_t SOURCE = TEST_SCRATCH;
constexpr uint32_t DEST = TEST_SCRATCH + 0x40000;
// No value encoded in these tests is 0xEEEE, so a guard still in place means that nothing was
// stored there.
constexpr uint16_t GUARD = 0xEEEE;

// A RampImage under construction.
struct Packed {
    std::vector<uint8_t> bytes;
    // The filler gives each of the 44 header bytes its own value, 0xA0 to 0xCB, so a short or
    // shifted header copy shows. Width, height and the shift word then replace bytes 0 to 11.
    Packed(int32_t width, int32_t height, uint32_t shift_word) {
        bytes.resize(44);
        for (uint32_t i = 0; i < 44; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
        put32(0, static_cast<uint32_t>(width));
        put32(4, static_cast<uint32_t>(height));
        put32(8, shift_word);
    }
    // Overwrites in place, low byte first, so the four bytes at the offset must exist already; u16
    // and u32 append instead.
    void put32(uint32_t at, uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void u16(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // A literal run is tag 1, a 16-bit count and the values, 3 + 2n bytes in all: three values
    // take 9.
    Packed& literal(const std::vector<uint16_t>& values) {
        bytes.push_back(1);
        u16(static_cast<uint32_t>(values.size()));
        for (uint16_t v : values) u16(v);
        return *this;
    }
    // A ramp run takes 11 bytes whatever n is. Value k is the low 16 bits of start + k * step
    // after the header's right shift.
    Packed& ramp(uint32_t n, uint32_t start, uint32_t step, uint8_t tag = 0) {
        bytes.push_back(tag);
        u16(n);
        u32(start);
        u32(step);
        return *this;
    }
};

class RampImage : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        scratch();
        reset();
    }
    // Tests that loop over cases call this before each one, since both the recorded moves and the
    // destination words would otherwise hold the previous case's results.
    void reset() {
        moves.clear();
        take_transfers = false;
        for (uint32_t i = 0; i < 0x2000; ++i) write_u16(DEST + 2 * i, GUARD);
    }
    // The routine takes the destination in eax and the packed image in edx, and leaves edx at the
    // first source byte it did not consume. The other registers hold distinct small numbers so
    // that a clobbered or swapped one is noticed.
    GuestCall unpack(const Packed& p) {
        for (size_t i = 0; i < p.bytes.size(); ++i) write_u8(SOURCE + static_cast<uint32_t>(i), p.bytes[i]);
        const GuestCall c{.eax = DEST, .edx = SOURCE, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
        const GuestCall r = call_lifted(0x4868CC, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    static uint16_t value(uint32_t k) { return read_u16(DEST + 44 + 2 * k); }
    // The word just past the expected values must still be the guard, so a decode that runs one
    // value too far fails here.
    void expect_values(const std::vector<uint16_t>& want) {
        for (uint32_t k = 0; k < want.size(); ++k) EXPECT_EQ(value(k), want[k]) << k;
        EXPECT_EQ(value(static_cast<uint32_t>(want.size())), GUARD);
    }
    void expect_header(const Packed& p) {
        for (uint32_t i = 0; i < 44; ++i) ASSERT_EQ(read_u8(DEST + i), p.bytes[i]) << i;
    }
};

TEST_F(RampImage, NoValuesCopiesOnlyTheHeader) {
    // The products are 0, -12 and 0x80000000, which is negative as a signed 32-bit number; none of
    // them leaves a value to decode.
    for (const auto& [w, h] : {std::pair{0, 5}, std::pair{4, -3}, std::pair{0x10000, 0x8000}}) {
        reset();
        Packed p(w, h, 0);
        p.literal({1, 2, 3});
        const GuestCall r = unpack(p);
        expect_header(p);
        EXPECT_EQ(value(0), GUARD);
        // The literal run after the header is not even read.
        EXPECT_EQ(r.edx, SOURCE + 44);
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves[0].site, 0x4868FCu);
        EXPECT_EQ(moves[0].count, 11u);
        EXPECT_EQ(moves[1].site, 0x486903u);
        EXPECT_EQ(moves[1].count, 0u);
    }
}

TEST_F(RampImage, LiteralRunsMoveThroughTheirSites) {
    Packed p(3, 3, 0);
    p.literal({}).literal({11, 12, 13}).ramp(0, 5, 5).literal({14, 15, 16, 17, 18, 19});
    const GuestCall r = unpack(p);
    expect_header(p);
    expect_values({11, 12, 13, 14, 15, 16, 17, 18, 19});
    EXPECT_EQ(r.edx, SOURCE + static_cast<uint32_t>(p.bytes.size()));
    // Each literal run makes two moves, whole dwords and then the 0 to 3 bytes left, even when
    // both counts are 0. Three values are 6 bytes, so 1 dword and 2 bytes; six values are 3 dwords
    // and 0 bytes. The empty ramp makes no move.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {0x4868FC, 11}, {0x486903, 0}, {0x486990, 0}, {0x486997, 0},
        {0x486990, 1},  {0x486997, 2}, {0x486990, 3}, {0x486997, 0}};
    ASSERT_EQ(moves.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(moves[i].site, want[i].first) << i;
        EXPECT_EQ(moves[i].count, want[i].second) << i;
    }
    EXPECT_EQ(moves[4].destination, DEST + 44);
    EXPECT_EQ(moves[5].destination, DEST + 48);
    EXPECT_EQ(moves[6].destination, DEST + 50);
}

TEST_F(RampImage, RampValues) {
    struct Case {
        uint32_t shift_word, start, step;
        std::vector<uint16_t> want;
    };
    const std::vector<Case> cases = {
        {0, 0x12345, 0, {0x2345, 0x2345, 0x2345}},
        {0, 0xFFFE, 1, {0xFFFE, 0xFFFF, 0x0000}},
        {0xFFFFFF21, 0x7, 0xFFFFFFFD, {3, 2, 0}},  // shift 33 acts as 1; bytes 9..11 ignored; 7, 4, 1
        {16, 0xFFFF0000, 0x18000, {0xFFFF, 0x0000, 0x0002}},
        {4, 0x7FFFFFF0, 0x20, {0xFFFF, 0x0001, 0x0003}},  // the running value wraps
    };
    for (const Case& k : cases) {
        reset();
        Packed p(3, 1, k.shift_word);
        p.ramp(3, k.start, k.step);
        unpack(p);
        expect_values(k.want);
    }
}

TEST_F(RampImage, EveryTagButOneIsARamp) {
    for (const uint8_t tag : {0, 2, 0x7F, 0xFF}) {
        reset();
        Packed p(2, 1, 0);
        p.ramp(2, 40, 2, tag);
        unpack(p);
        expect_values({40, 42});
    }
}

TEST_F(RampImage, RampStopsAtTheValueCount) {
    Packed p(2, 2, 1);
    p.literal({9}).ramp(100, 20, 2).literal({77, 78});
    // The literal fills one of the four places, so the ramp of 100 stores only three values: 20,
    // 22 and 24 shifted right by 1.
    const GuestCall r = unpack(p);
    expect_values({9, 10, 11, 12});
    // The literal's 5 bytes and the ramp's 11 are consumed; the last literal run is left unread.
    EXPECT_EQ(r.edx, SOURCE + 44 + 5 + 11);
}

TEST_F(RampImage, TransferTakenByTheGpuPath) {
    take_transfers = true;
    Packed p(5, 1, 0);
    // Three values are 6 bytes: the dword holding 1 and 2 is claimed by the hook, and the 2-byte
    // remainder holding 3 is copied as usual.
    p.literal({1, 2, 3}).ramp(2, 50, 1);
    unpack(p);
    // The dword part went to the GPU path; the odd value's bytes and the ramp
    // land in guest memory at the advanced positions.
    EXPECT_EQ(value(0), GUARD);
    EXPECT_EQ(value(1), GUARD);
    expect_values({GUARD, GUARD, 3, 50, 51});
}

TEST_F(RampImage, OverlongLiteralRunLeavesTheGuard) {
    for (const uint32_t before : {0u, 1u}) {
        reset();
        Packed p(5, 1, 0);
        if (before) p.literal({7});
        p.literal({21, 22, 23, 24, 25, 26, 27, 28}).ramp(3, 1, 1);
        const GuestCall r = unpack(p);
        std::vector<uint16_t> want;
        if (before) want.push_back(7);
        for (uint16_t v = 21; want.size() < 5; ++v) want.push_back(v);
        expect_values(want);
        EXPECT_EQ(value(6), GUARD);
        // Only the values that still fit are moved. With nothing before, 5 values are 10 bytes, so
        // 2 dwords and 2 bytes; with one before, 4 values are 2 dwords and 0 bytes.
        const uint32_t fit = 5 - before;
        EXPECT_EQ(moves[moves.size() - 2].site, 0x486990u);
        EXPECT_EQ(moves[moves.size() - 2].count, (2 * fit) >> 2);
        EXPECT_EQ(moves.back().site, 0x486997u);
        EXPECT_EQ(moves.back().count, (2 * fit) & 3);
        // The source still moves past all 16 bytes of the run, not just the part that was stored,
        // and the ramp behind it is not read.
        EXPECT_EQ(r.edx, SOURCE + 44 + 3 * (1 + before) + 2 * before + 16);
    }
}

}  // namespace
