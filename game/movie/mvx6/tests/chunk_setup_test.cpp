// Quality scaling with planted base and weight tables, and the nibble
// spreading of stream 4.
#include "game/movie/mvx6/tests/mvx6_fixture.h"

namespace {
class Mvx6Chunk : public Mvx6Test {
  protected:
    void SetUp() override {
        Mvx6Test::SetUp();
        plant_scan(false);
        for (uint32_t i = 0; i < 64; ++i) {
            write_u32(MVX6_LUMA_QUANT_BASE + 4 * i, 16 + i);
            write_u32(MVX6_CHROMA_QUANT_BASE + 4 * i, 100 + i);
            write_u32(MVX6_QUANT_WEIGHT_TABLE + 4 * i, 8192);
        }
    }
    static int32_t luma(uint32_t p) { return s32(MVX6_LUMA_QUANT_TABLE + 4 * p); }
    static int32_t chroma(uint32_t p) { return s32(MVX6_CHROMA_QUANT_TABLE + 4 * p); }
};

TEST_F(Mvx6Chunk, QualityScalesClampsAndWeights) {
    struct Case {
        int32_t q, base, step;
    };
    const Case cases[] = {{50, 3, 8},    {50, 300, 255}, {50, 0, 8},      {75, 16, 8},    {75, 17, 9},
                          {40, 17, 21},  {10, 16, 80},   {10, 100, 255},  {1, 1, 50},     {1, 6, 255},
                          {49, 100, 102}, {51, 100, 98}, {33, 100, 151},  {0, 100, 8},    {100, 100, 8},
                          {1000, 100, 8}, {INT32_MIN, 100, 8}, {-5, 200, 8}};
    for (const Case& c : cases) {
        write_u32(MVX6_LUMA_QUANT_BASE + 4 * 5, static_cast<uint32_t>(c.base));
        write_u32(MVX6_CHROMA_QUANT_BASE + 4 * 9, static_cast<uint32_t>(c.base));
        call_lifted(0x47ED94, {.eax = static_cast<uint32_t>(c.q)});
        EXPECT_EQ(luma(5), c.step) << c.q << " " << c.base;
        EXPECT_EQ(chroma(9), c.step) << c.q << " " << c.base;
    }
    // A base entry past 429496 wraps its product with the scale 5000.
    write_u32(MVX6_LUMA_QUANT_BASE + 4 * 5, 900000);  // 4.5e9 wraps to 205032704
    call_lifted(0x47ED94, {.eax = 1});
    EXPECT_EQ(luma(5), 255);
    write_u32(MVX6_LUMA_QUANT_BASE + 4 * 5, 430000);  // 2.15e9 wraps negative
    call_lifted(0x47ED94, {.eax = 1});
    EXPECT_EQ(luma(5), 8);

    // Weights with 13 fraction bits, shifted toward minus infinity.
    write_u32(MVX6_LUMA_QUANT_BASE + 4 * 3, 10);
    write_u32(MVX6_QUANT_WEIGHT_TABLE + 4 * 3, 12288);
    write_u32(MVX6_CHROMA_QUANT_BASE + 4 * 7, 250);
    write_u32(MVX6_QUANT_WEIGHT_TABLE + 4 * 7, static_cast<uint32_t>(-200));
    write_u32(MVX6_LUMA_QUANT_BASE + 4 * 7, 250);
    const GuestCall in{.eax = 50, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x47ED94, in);
    expect_registers_kept(in, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(luma(3), 15);
    EXPECT_EQ(chroma(7), -7);  // -50000 >> 13
    EXPECT_EQ(chroma(3), (103 * 12288) >> 13);
    // Coding order: luma, then the chroma step twice, each with its negation.
    for (uint32_t k = 0; k < 64; ++k) {
        const uint32_t p = scan(k);
        EXPECT_EQ(s32(MVX6_DEQUANT_TABLE + 4 * k), luma(p));
        EXPECT_EQ(s32(MVX6_DEQUANT_NEG_TABLE + 4 * k), -luma(p));
        for (uint32_t b = 1; b < 3; ++b) {
            EXPECT_EQ(s32(MVX6_DEQUANT_TABLE + 4 * (64 * b + k)), chroma(p));
            EXPECT_EQ(s32(MVX6_DEQUANT_NEG_TABLE + 4 * (64 * b + k)), -chroma(p));
        }
    }
    EXPECT_EQ(r.eax, static_cast<uint32_t>(-chroma(scan(63))));
}

class Mvx6Nibbles : public Mvx6Test {
  protected:
    // Stream 4 at `start`, `length` bytes long (negative: the end below it).
    GuestCall unpack(uint32_t start, int32_t length) {
        mvx6_nibble_stream.set(start);
        mvx6_nibble_stream_end.set(start + static_cast<uint32_t>(length));
        const GuestCall r = call_lifted(0x47EECC, {.ebp = 9});
        EXPECT_EQ(mvx6_nibble_base.get(), MVX6_NIBBLE_BUFFER);
        EXPECT_EQ(mvx6_nibble_read.get(), MVX6_NIBBLE_BUFFER);
        EXPECT_EQ(mvx6_nibble_refill_limit.get(), MVX6_NIBBLE_BUFFER + 0x3E00);
        EXPECT_EQ(r.esi, mvx6_nibble_source.get());
        EXPECT_EQ(r.ebp, 0u);
        return r;
    }
    static uint8_t buffer(uint32_t i) { return read_u8(MVX6_NIBBLE_BUFFER + i); }
    static void mark_buffer() {
        for (uint32_t i = 0; i < MVX6_NIBBLE_BUFFER_SIZE + 16; ++i) write_u8(MVX6_NIBBLE_BUFFER + i, 0xEE);
    }
};

TEST_F(Mvx6Nibbles, SpreadsWholeGroups) {
    mark_buffer();
    const uint8_t bytes[] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    for (uint32_t i = 0; i < 8; ++i) write_u8(CHUNK + i, bytes[i]);
    GuestCall r = unpack(CHUNK, 8);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(buffer(i), i);
    EXPECT_EQ(buffer(16), 0xEE);
    EXPECT_EQ(r.edi, MVX6_NIBBLE_BUFFER + 16);
    EXPECT_EQ(mvx6_nibble_source.get(), CHUNK + 8);

    // One byte: its group takes the seven bytes behind it.
    write_u8(CHUNK, 0xA5);
    for (uint32_t i = 1; i < 8; ++i) write_u8(CHUNK + i, 0);
    unpack(CHUNK, 1);
    EXPECT_EQ(buffer(0), 0x05);
    EXPECT_EQ(buffer(1), 0x0A);
    for (uint32_t i = 2; i < 16; ++i) EXPECT_EQ(buffer(i), 0);
    EXPECT_EQ(mvx6_nibble_source.get(), CHUNK + 8);

    // Nine bytes are two groups.
    mark_buffer();
    unpack(CHUNK, 9);
    EXPECT_NE(buffer(31), 0xEE);
    EXPECT_EQ(buffer(32), 0xEE);

    // Empty: nothing spread, the source is the start.
    mark_buffer();
    r = unpack(CHUNK + 3, 0);
    EXPECT_EQ(buffer(0), 0xEE);
    EXPECT_EQ(r.edi, MVX6_NIBBLE_BUFFER);
    EXPECT_EQ(mvx6_nibble_source.get(), CHUNK + 3);
    unpack(CHUNK + 3, -7);
    EXPECT_EQ(buffer(0), 0xEE);
}

TEST_F(Mvx6Nibbles, FillsAtMostTheBuffer) {
    for (uint32_t i = 0; i < 9000; ++i) write_u8(CHUNK + i, static_cast<uint8_t>(i * 37 + i / 256));
    mark_buffer();
    unpack(CHUNK, 8192);
    EXPECT_EQ(mvx6_nibble_source.get(), CHUNK + 8192);
    for (uint32_t i = 0; i < 8192; ++i) {
        const uint8_t b = read_u8(CHUNK + i);
        ASSERT_EQ(buffer(2 * i), b & 15) << i;
        ASSERT_EQ(buffer(2 * i + 1), b >> 4) << i;
    }
    EXPECT_EQ(buffer(MVX6_NIBBLE_BUFFER_SIZE), 0xEE);  // the word behind the buffer
    unpack(CHUNK, 9000);
    EXPECT_EQ(mvx6_nibble_source.get(), CHUNK + 8192);
    EXPECT_EQ(buffer(MVX6_NIBBLE_BUFFER_SIZE), 0xEE);
}

TEST_F(Mvx6Nibbles, ReadsOnlyInsideThePayload) {
    // The stream's last group reaches past the payload: those bytes read as 0.
    for (uint32_t i = 0; i < 16; ++i) write_u8(CHUNK + i, 0x77);
    payload_set_extent(CHUNK, CHUNK + 3);
    mark_buffer();
    unpack(CHUNK, 3);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(buffer(i), 7) << i;
    for (uint32_t i = 6; i < 16; ++i) EXPECT_EQ(buffer(i), 0) << i;
    // An end 8 bytes below the start: the count wraps and the limit takes
    // 1024 groups, all from outside the payload.
    mark_buffer();
    unpack(CHUNK + 64, -8);
    EXPECT_EQ(mvx6_nibble_source.get(), CHUNK + 64 + 8192);
    for (uint32_t i = 0; i < MVX6_NIBBLE_BUFFER_SIZE; ++i) ASSERT_EQ(buffer(i), 0) << i;
    EXPECT_EQ(buffer(MVX6_NIBBLE_BUFFER_SIZE), 0xEE);
}
}  // namespace
