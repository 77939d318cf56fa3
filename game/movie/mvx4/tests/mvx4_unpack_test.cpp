/*
 * Feeds LZ streams to the unpacker at 0x44D9C1 and compares the output bytes and final registers
 * with known results. The streams are written out as bytes or built with LzStream, and longer
 * outputs are modelled in a vector that copies matches byte by byte. Each stream is planted
 * against the end of the scratch area with the payload extent set to it, so running past the body
 * shows.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/movie/mvx4/tests/mvx4_fixture.h"
#include "tests/differential.h"

namespace {

// A 64 KB output area with uncommitted pages on both sides.
constexpr uint32_t OUT = 0x900000;

class Mvx4Unpack : public Mvx4Test {
  protected:
    void SetUp() override {
        Mvx4Test::SetUp();
        commit(OUT, 0x10000);
    }
    // EDX is not used by the unpacker and must come back as given; of EBX only the low byte
    // changes, and only when a match is copied.
    GuestCall unpack(const std::vector<uint8_t>& stream) {
        in = plant_at_end(stream);
        return call_lifted(0x44D9C1, {.eax = 0x11111111, .edx = 0xD0D0D0D0, .ebx = 0xABCDEF99, .ecx = 5,
                                      .esi = in, .edi = OUT, .ebp = 0x77});
    }
    std::vector<uint8_t> out(uint32_t n) {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = read_u8(OUT + i);
        return v;
    }
    // Start of the stream planted last; each call to unpack replaces it, so compare ESI with it
    // before the next call.
    uint32_t in = 0;
};

TEST_F(Mvx4Unpack, ShortestStreamWritesNothing) {
    // The control word is 0x40000000, whose first bits 0, 1 announce a far match. W = 0x1230 has
    // low bits 0 and the count byte is 0, which ends the stream before the distance is looked at.
    const GuestCall r = unpack({0, 0, 0, 0x40, 0x30, 0x12, 0});
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(r.esi, in + 7);
    EXPECT_EQ(r.edi, OUT);
    EXPECT_EQ(r.edx, 0xD0D0D0D0u);
    EXPECT_EQ(r.ebx, 0xABCDEF99u);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(Mvx4Unpack, NearMatchRepeatsItsOwnOutput) {
    // 0xCD is 11001101 in bits: two literals, then 0, 0, 1, 1 for a near match of 2 + 3 = 5 bytes,
    // then 0, 1 for the end marker. Byte 0xFE means distance 256 - 254 = 2, so the match reads
    // bytes it has just written.
    const GuestCall r = unpack({0x00, 0x00, 0x00, 0xCD, 0x61, 0x62, 0xFE, 0x00, 0x00, 0x00});
    EXPECT_EQ(out(7), (std::vector<uint8_t>{0x61, 0x62, 0x61, 0x62, 0x61, 0x62, 0x61}));
    EXPECT_EQ(r.ecx, 7u);
    EXPECT_EQ(r.esi, in + 10);
    EXPECT_EQ(r.edi, OUT);
    EXPECT_EQ(r.ebx & 0xFFFFFF00u, 0xABCDEF00u);
}

TEST_F(Mvx4Unpack, ThirtyThreeBitsTakeASecondWord) {
    LzStream s;
    for (int i = 0; i < 32; ++i) s.literal(static_cast<uint8_t>(i * 7 + 1));
    s.literal(0xEE);
    s.end();
    ASSERT_EQ(s.bytes.size(), 4u + 32 + 4 + 1 + 3);
    // The second word holds the bits 1, 0, 1, which is 0xA0000000; stored low byte first, it
    // begins with 0.
    ASSERT_EQ(s.bytes[36], 0u);  // the second word sits after the 32 data bytes
    const GuestCall r = unpack(s.bytes);
    EXPECT_EQ(r.ecx, 33u);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(read_u8(OUT + i), static_cast<uint8_t>(i * 7 + 1));
    EXPECT_EQ(read_u8(OUT + 32), 0xEEu);
}

TEST_F(Mvx4Unpack, FarMatches) {
    LzStream s;
    for (uint32_t i = 0; i < 8192; ++i) s.literal(static_cast<uint8_t>(i * 13 + (i >> 8)));
    s.far(0xFFFA);     // 4 bytes from distance 1
    s.far(0x0001);     // 3 bytes from distance 8192
    s.far(0x0000, 0xFF);  // 257 bytes from distance 8192
    s.far(0x0018, 3);  // count byte 3: 5 bytes from distance 8192 - 3
    s.far(0x0008, 0);  // ends like W = 0
    s.literal(0x55);   // never reached
    const GuestCall r = unpack(s.bytes);
    auto lit = [](uint32_t i) { return static_cast<uint8_t>(i * 13 + (i >> 8)); };
    std::vector<uint8_t> want;
    for (uint32_t i = 0; i < 8192; ++i) want.push_back(lit(i));
    // The vector grows with each push, so the source index moves along with it and a distance
    // shorter than the length repeats the new bytes.
    auto copy = [&](uint32_t n, uint32_t d) {
        for (uint32_t k = 0; k < n; ++k) want.push_back(want[want.size() - d]);
    };
    copy(4, 1), copy(3, 8192), copy(257, 8192), copy(5, 8189);
    EXPECT_EQ(r.ecx, want.size());
    // One byte more than expected is read: it must still be 0, whereas a stream that ran past the
    // marker would have put 0x55 there.
    EXPECT_EQ(out(static_cast<uint32_t>(want.size() + 1)), [&] {
        auto w = want;
        w.push_back(0);
        return w;
    }());
}

// Random streams of literals, near and far matches (both count forms),
// ending in the marker, against a decoder of the item list itself.
TEST_F(Mvx4Unpack, RandomStreamsDecodeAsTheirItems) {
    Seeded rng(0x4D565834);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        LzStream s;
        std::vector<uint8_t> want;
        const auto copy = [&](uint32_t n, uint32_t d) {
            for (uint32_t k = 0; k < n; ++k) want.push_back(want[want.size() - d]);
        };
        const int items = rng.i32_in(1, 400);
        // One item adds at most 257 bytes, so the output stays at or below 59999 + 257 = 60256 and
        // the 64 KB limit is not met here.
        for (int i = 0; i < items && want.size() < 60000; ++i) {
            // The first item has to be a literal, since a match needs earlier output. For the same
            // reason the distances below are capped by the bytes made so far.
            const int kind = want.empty() ? 0 : rng.i32_in(0, 3);
            if (kind == 0) {
                const uint8_t v = static_cast<uint8_t>(rng.next());
                s.literal(v);
                want.push_back(v);
            } else if (kind == 1) {
                const uint32_t d = static_cast<uint32_t>(rng.i32_in(1, static_cast<int32_t>(std::min<size_t>(256, want.size()))));
                const unsigned h = rng.i32_in(0, 1), l = rng.i32_in(0, 1);
                s.near(h, l, static_cast<uint8_t>(256 - d));
                copy(2 + 2 * h + l, d);
            } else {
                const uint32_t d = static_cast<uint32_t>(rng.i32_in(1, static_cast<int32_t>(std::min<size_t>(8192, want.size()))));
                const uint32_t high = (8192 - d) << 3;
                if (kind == 2) {
                    const uint32_t low = static_cast<uint32_t>(rng.i32_in(1, 7));
                    s.far(static_cast<uint16_t>(high | low));
                    copy(2 + low, d);
                } else {
                    // The count starts at 1 because a count byte of 0 would end the stream early.
                    const uint8_t n = static_cast<uint8_t>(rng.i32_in(1, 255));
                    s.far(static_cast<uint16_t>(high), n);
                    copy(2u + n, d);
                }
            }
        }
        s.end();
        ASSERT_LE(want.size(), 0x10000u);
        const GuestCall r = unpack(s.bytes);
        ASSERT_EQ(r.ecx, want.size());
        EXPECT_EQ(r.esi, in + s.bytes.size());
        EXPECT_EQ(r.edi, OUT);
        ASSERT_EQ(out(static_cast<uint32_t>(want.size())), want);
    }
}

// Limits the guest never tests: each stops the frame as the end marker does.
TEST_F(Mvx4Unpack, BackReferenceBeforeTheStartEnds) {
    write_u8(OUT + 1, 0x99);
    LzStream s;
    s.literal(0x42);
    // Distance 2 is more than the 1 byte written, so the match is refused before it copies
    // anything and the literal after it is not reached.
    s.near(0, 0, 0xFE);  // distance 2 with one byte written
    s.literal(0x43);
    s.end();
    const GuestCall r = unpack(s.bytes);
    EXPECT_EQ(r.ecx, 1u);
    EXPECT_EQ(read_u8(OUT + 1), 0x99u);
    EXPECT_EQ(r.edi, OUT);
}

TEST_F(Mvx4Unpack, OutputStopsAt64K) {
    LzStream s;
    s.literal(1);
    // 255 matches after the literal make 1 + 255 * 257 = 65536 bytes, exactly the full buffer, so
    // the next one finds no room.
    for (int i = 0; i < 256; ++i) s.far(0xFFF8, 0xFF);  // 257 bytes from distance 1
    s.end();
    const GuestCall r = unpack(s.bytes);  // the 256th match would pass the buffer's end
    EXPECT_EQ(r.ecx, 1u + 255u * 257u);
    EXPECT_EQ(r.ecx, 0x10000u);
}

TEST_F(Mvx4Unpack, StreamWithoutEndMarkerStopsAtItsEnd) {
    LzStream s;
    // The second control word has 8 bits set and zeros after them. Those zeros read as a near
    // match after the 40th literal, and its missing distance byte stops the decoder with ESI at
    // the end of the body.
    for (int i = 0; i < 40; ++i) s.literal(static_cast<uint8_t>(i));
    const GuestCall r = unpack(s.bytes);  // the body ends on the page's last byte
    EXPECT_EQ(r.ecx, 40u);
    EXPECT_EQ(r.esi, TEST_SCRATCH + TEST_SCRATCH_SIZE);

    LzStream half;  // a far match whose W is cut by the body's end
    half.literal(7);
    half.far(0xFFF8);
    // Leaves one of the two bytes of W; the decoder wants both present before it reads, so only
    // the literal counts.
    half.bytes.pop_back();
    EXPECT_EQ(unpack(half.bytes).ecx, 1u);
}

}  // namespace
