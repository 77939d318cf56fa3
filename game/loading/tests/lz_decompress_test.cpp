// The LZ unpacker: the worked streams, each token's limits, where flag
// words stand, and the bounded failures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "game/loading/loading.h"
#include "game/loading/tests/lz_stream.h"
#include "tests/guest_fixture.h"

namespace {

inline constexpr uint32_t SOURCE = TEST_SCRATCH;
inline constexpr uint32_t DEST = TEST_SCRATCH + 0x40000;

class LzTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        scratch();
        commit(0x4F7000, 0x1000);
        lz_unpacked_size.set(0xDEAD);
    }
    void plant(const std::vector<uint8_t>& stream) { std::memcpy(guest_ptr(SOURCE), stream.data(), stream.size()); }
    // Unpacks the planted stream; checks the interface each time.
    uint32_t run(uint32_t dest = DEST) {
        const GuestCall c{.edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC, .esi = 0x5151, .edi = 0xD1D1, .ebp = 0xB9B9,
                          .stack = {SOURCE, dest}};
        const GuestCall r = call_lifted(0x49AFD1, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);  // the caller removes the arguments
        EXPECT_EQ(lz_unpacked_size.get(), r.eax);
        return r.eax;
    }
    std::vector<uint8_t> out(uint32_t n, uint32_t dest = DEST) {
        return {guest_ptr(dest), guest_ptr(dest) + n};
    }
};

TEST_F(LzTest, WorkedStreams) {
    plant({0x00, 0x00, 0x00, 0xE8, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00});
    ASSERT_EQ(run(), 3u);
    EXPECT_EQ(out(3), (std::vector<uint8_t>{0x61, 0x62, 0x63}));
    plant({0x00, 0x00, 0x00, 0xEA, 0x61, 0x62, 0x63, 0xEC, 0xFF, 0x00, 0x00, 0x00});
    ASSERT_EQ(run(), 9u);
    EXPECT_EQ(out(9), (std::vector<uint8_t>{0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62, 0x63}));
}

TEST_F(LzTest, EndMarkerAloneUnpacksNothing) {
    plant({0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00});
    write_u8(DEST, 0x77);
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(read_u8(DEST), 0x77);
}

TEST_F(LzTest, CopyLimits) {
    std::vector<uint8_t> seed(8192);
    for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(i * 7 + i / 256);
    std::vector<uint8_t> alternating;
    for (int i = 0; i < 257; ++i) alternating.push_back(seed[static_cast<size_t>(i % 2)]);
    struct Case {
        const char* what;
        uint32_t seed_bytes;
        std::function<void(LzStream&)> copy;
        std::vector<uint8_t> copied;  // the bytes after the seed
    };
    const Case cases[] = {
        {"distance 1 x 5", 1, [](LzStream& s) { s.near_copy(5, 1); }, std::vector<uint8_t>(5, seed[0])},
        {"D = 0 reaches 256 back", 256, [](LzStream& s) { s.near_copy(2, 256); }, {seed[0], seed[1]}},
        {"field 0 reaches 8192 back", 8192, [](LzStream& s) { s.far_copy(3, 8192); }, {seed[0], seed[1], seed[2]}},
        {"E = 1 copies 3", 4, [](LzStream& s) { s.far_copy(3, 3, true); }, {seed[1], seed[2], seed[3]}},
        {"E = 0xFF copies 257", 2, [](LzStream& s) { s.far_copy(257, 2); }, alternating},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LzStream s;
        s.literals({seed.begin(), seed.begin() + k.seed_bytes});
        k.copy(s);
        s.end();
        plant(s.bytes);
        ASSERT_EQ(run(), k.seed_bytes + k.copied.size());
        EXPECT_EQ(out(static_cast<uint32_t>(k.copied.size()), DEST + k.seed_bytes), k.copied);
    }
    // The two ways of a far copy's length 3 are one stream apart.
    LzStream coded, long_form;
    coded.literals({1, 2}).far_copy(3, 2).end();
    long_form.literals({1, 2}).far_copy(3, 2, true).end();
    EXPECT_EQ(coded.bytes[6], 0xF1);  // field 8190, code 1, low byte first
    EXPECT_EQ(coded.bytes[7], 0xFF);
    EXPECT_EQ(long_form.bytes[6], 0xF0);
    EXPECT_EQ(long_form.bytes[8], 0x01);
}

TEST_F(LzTest, FlagWordStandsBeforeTheNearCopysDistance) {
    // 31 literals use bits 31..1; the near copy's first flag is bit 0 and
    // its other three come from the next word, read before the distance.
    std::vector<uint8_t> s = {0xFE, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 31; ++i) s.push_back(static_cast<uint8_t>(0x30 + i));
    for (uint8_t b : {0x00, 0x00, 0x00, 0x68}) s.push_back(b);  // 0, 1, 1 (near, h, l); 0, 1 (far form)
    s.push_back(0xFF);                                            // distance 1
    for (uint8_t b : {0x00, 0x00, 0x00}) s.push_back(b);         // the end
    plant(s);
    ASSERT_EQ(run(), 36u);
    EXPECT_EQ(out(5, DEST + 31), std::vector<uint8_t>(5, 0x30 + 30));
    // The same from the builder, which places words where they are needed.
    LzStream b;
    for (int i = 0; i < 31; ++i) b.literal(static_cast<uint8_t>(0x30 + i));
    b.near_copy(5, 1).end();
    EXPECT_EQ(b.bytes, s);
    // A literal after 32 flags takes its flag from a new word before it.
    LzStream l;
    for (int i = 0; i < 33; ++i) l.literal(static_cast<uint8_t>(i));
    l.end();
    ASSERT_EQ(l.bytes.size(), 4u + 32 + 4 + 1 + 3);
    EXPECT_EQ(l.bytes[39], 0xA0);  // the second word: 1 (literal), 0, 1 (end)
    plant(l.bytes);
    ASSERT_EQ(run(), 33u);
    EXPECT_EQ(read_u8(DEST + 32), 32);
}

TEST_F(LzTest, BrokenStreamsStopWithZero) {
    // A copy before the destination's start, unbounded as the stream
    // readers call.
    LzStream early;
    early.literal(1).near_copy(3, 2).end();
    plant(early.bytes);
    EXPECT_EQ(run(), 0u);
    LzStream s;
    s.literals({1, 2, 3, 4}).far_copy(6, 4).end();  // 10 bytes
    plant(s.bytes);
    const uint32_t stream_end = SOURCE + static_cast<uint32_t>(s.bytes.size());
    lz_bound_next_call(stream_end, DEST + 10);
    EXPECT_EQ(run(), 10u);  // both bounds exact: the end marker's byte is the last read
    lz_bound_next_call(stream_end - 1, DEST + 10);
    EXPECT_EQ(run(), 0u);
    lz_bound_next_call(stream_end, DEST + 9);
    EXPECT_EQ(run(), 0u);
    lz_bound_next_call(stream_end, DEST + 3);  // the literals overrun
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(run(), 10u);  // the bounds held for one call only
}

}  // namespace
