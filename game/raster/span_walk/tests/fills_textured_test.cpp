// The skip, the two fills (with the sites they offer the GPU path) and the
// affinely textured span against the texel formula.
#include <tuple>

#include "game/raster/span_walk/tests/span_fixture.h"
#include "runtime/cpu/lifted.h"

namespace {

struct Fill {
    uint32_t site, destination, value, count, size;
};
std::vector<Fill> fills;

}  // namespace

static int recording_block_fill(uint32_t site, uint32_t destination, uint32_t value, uint32_t count,
                                uint32_t size, int32_t direction) {
    fills.push_back({site, destination, value, count, size});
    return 0;
}
static const bool block_fill_hooked = (set_block_fill_hook(recording_block_fill), true);

namespace {

class Fills : public SpanTest {
  protected:
    void SetUp() override {
        SpanTest::SetUp();
        fills.clear();
    }
};

TEST_F(Fills, SkipMovesEdiOnlyThroughSkipPixels) {
    const uint32_t before = indirect_call_ring.total.load();
    const GuestCall r = span(0x48A640, 0, 10, 7);
    EXPECT_EQ(r.edi, ROW + 2 * 17);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(pixel(10), ROW_GUARD);
    EXPECT_EQ(indirect_call_ring.total.load(), before + 1);
    EXPECT_EQ(indirect_call_ring.targets[(indirect_call_ring.index.load() - 1) & 127u].load(), 0x48A646u);
}

TEST_F(Fills, ClearBufferByAlignmentAndCount) {
    const uint32_t record = surface(0, 0, 0, 0, 0, 0, 0xABCD1234);  // +46, +47 play no part
    const struct {
        int32_t start, count;
        std::vector<std::tuple<uint32_t, int32_t, uint32_t>> runs;  // site, first column, dwords
    } cases[] = {
        {2, 1, {{0x48A669, 2, 0}}},
        {2, 2, {{0x48A666, 2, 1}}},
        {2, 5, {{0x48A669, 2, 2}}},
        {1, 1, {}},
        {1, 2, {{0x48A677, 2, 0}}},
        {1, 5, {{0x48A67E, 2, 2}}},
        {1, 8, {{0x48A677, 2, 3}}},
    };
    for (const auto& c : cases) {
        fill_row(ROW_GUARD, ROW - 16, 64);
        fills.clear();
        const GuestCall r = span(0x48A64A, record, c.start, c.count);
        for (int32_t x = c.start; x < c.start + c.count; ++x) EXPECT_EQ(pixel(x), 0x1234) << c.start << " " << c.count;
        EXPECT_TRUE(row_guards_kept(c.start, c.count)) << c.start << " " << c.count;
        EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(c.start + c.count));
        EXPECT_EQ(r.ecx, 0u);
        EXPECT_EQ(r.eax, 0x12341234u);
        EXPECT_EQ(r.ebx, 0x1234u);
        ASSERT_EQ(fills.size(), c.runs.size()) << c.start << " " << c.count;
        for (size_t i = 0; i < fills.size(); ++i) {
            EXPECT_EQ(fills[i].site, std::get<0>(c.runs[i]));
            EXPECT_EQ(fills[i].destination, ROW + 2 * static_cast<uint32_t>(std::get<1>(c.runs[i])));
            EXPECT_EQ(fills[i].count, std::get<2>(c.runs[i]));
            EXPECT_EQ(fills[i].size, 4u);
            EXPECT_EQ(fills[i].value, 0x12341234u);
        }
    }
}

// Mended: a count below 1 draws nothing at either alignment.
TEST_F(Fills, ClearBufferWithNoPixelsDrawsNothing) {
    const uint32_t record = surface(0, 0, 0, 0, 0, 0, 0x1234);
    for (int32_t start : {1, 2})
        for (int32_t count : {0, -1}) {
            span(0x48A64A, record, start, count);
            EXPECT_EQ(pixel(start), ROW_GUARD);
            EXPECT_TRUE(fills.empty());
        }
}

TEST_F(Fills, FixedColour) {
    const GuestCall r = span(0x48A681, 0, 3, 5);
    for (int32_t x = 3; x < 8; ++x) EXPECT_EQ(pixel(x), 0x0101);
    EXPECT_TRUE(row_guards_kept(3, 5));
    EXPECT_EQ(r.edi, ROW + 16);
    EXPECT_EQ(r.ecx, 0u);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].site, 0x48A68Bu);
    EXPECT_EQ(fills[0].size, 2u);
    for (int32_t count : {0, -3}) {
        const GuestCall z = span(0x48A681, 0, 20, count);
        EXPECT_EQ(pixel(20), ROW_GUARD);
        EXPECT_EQ(z.ecx, static_cast<uint32_t>(count));
        EXPECT_EQ(z.edi, ROW + 40);
        EXPECT_EQ(z.eax, 0x101u);
    }
}

class Textured : public SpanTest {
  protected:
    void SetUp() override {
        SpanTest::SetUp();
        for (uint32_t v = 0; v < 256; ++v)
            for (uint32_t u = 0; u < 256; ++u) set_texel(u, v, static_cast<uint8_t>(u * 3 + v * 5 + 1));
    }
    // The pixel at column `start + k` from the Part's formula.
    static uint16_t expected(int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t palette, int32_t k) {
        const int32_t uk = static_cast<int32_t>(static_cast<uint32_t>(u) + static_cast<uint32_t>(k) * static_cast<uint32_t>(du));
        const int32_t vk = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(k) * static_cast<uint32_t>(dv));
        const uint8_t t = read_u8(PAGE + static_cast<uint32_t>(256 * (vk >> 16) + (uk >> 16)));
        return colour_for(palette * 256u + t);
    }
    void expect_span(int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t palette, int32_t start, int32_t count) {
        for (int32_t k = 0; k < count; ++k)
            EXPECT_EQ(pixel(start + k), expected(u, v, du, dv, palette, k)) << "pixel " << k << " of " << count;
        EXPECT_TRUE(row_guards_kept(start, count));
    }
};

TEST_F(Textured, StepOfOneAndAHalfReadsColumnsZeroOneThreeFour) {
    const uint32_t record = surface(0, 0, 0x30000, 0x18000, 0, 4);
    span(0x48A690, record, 0, 4);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(pixel(k), colour_for(4 * 256 + read_u8(PAGE + 3 * 256 + (k * 3) / 2)));
}

TEST_F(Textured, PrestepOnlyRightOfTheReferenceColumn) {
    const int32_t u = 0x50000 + 0x4CCC, v = 0x200000 + 0x1999, du = 0x13333, dv = -0x0B333;
    for (int32_t start : {17, 20}) {  // left of and at the reference column: the record's own u and v
        fill_row(ROW_GUARD, ROW - 16, 64);
        span(0x48A690, surface(20, u, v, du, dv, 1), start, 6);
        expect_span(u, v, du, dv, 1, start, 6);
    }
    fill_row(ROW_GUARD, ROW - 16, 64);
    span(0x48A690, surface(20, u, v, du, dv, 1), 21, 6);  // one right: du and dv added once
    expect_span(u + du, v + dv, du, dv, 1, 21, 6);
}

TEST_F(Textured, CountsAndAlignments) {
    const int32_t u = 0x20000 + 0xB00D, v = 0x40000 + 0x3A5F, du = 0x1999A, dv = 0x0C0DE;
    const struct {
        int32_t start, count;
    } cases[] = {{0, 8}, {0, 9}, {1, 1}, {1, 2}, {1, 3}, {0, 1}, {0, 7}, {1, 17}, {0, 640}};
    for (const auto& c : cases) {
        fill_row(ROW_GUARD, ROW - 16, 700);
        const uint32_t record = surface(c.start, u, v, du, dv, 3);
        const GuestCall r = span(0x48A690, record, c.start, c.count);
        expect_span(u, v, du, dv, 3, c.start, c.count);
        EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(c.start + c.count)) << c.count;
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(raster_span_count.get(), 0) << c.count;
        EXPECT_EQ(r.ebp, COLOURS);
    }
}

TEST_F(Textured, NegativeDvStepsBackByWholeRows) {
    const int32_t u = 0x10000, v = 0x800000 + 0x7777, du = -0x0C000, dv = -0x14000;  // -0.75, -1.25
    const uint32_t record = surface(0, u, v, du, dv, 0);
    span(0x48A690, record, 0, 12);
    EXPECT_EQ(static_cast<int32_t>(read_u32(RASTER_TEXEL_STEPS)), -2 * 256 - 1);
    EXPECT_EQ(static_cast<int32_t>(read_u32(RASTER_TEXEL_STEPS - 4)), -2 * 256 - 1 + 256);
    EXPECT_EQ(raster_du_fraction.get(), 0x4000);
    EXPECT_EQ(raster_dv_fraction.get(), 0xC0000000u);
    expect_span(u, v, du, dv, 0, 0, 12);
}

TEST_F(Textured, RightEntrysLowerHalfReachesTheLeftPixel) {
    const uint32_t record = surface(0, 0, 0, 0x10000, 0, 0);
    const uint8_t t1 = read_u8(PAGE + 1);
    write_u32(COLOURS + 4 * t1, (static_cast<uint32_t>(colour_for(t1)) << 16) | 0x0003);
    span(0x48A690, record, 0, 2);
    EXPECT_EQ(pixel(0), colour_for(read_u8(PAGE)) | 0x0003);
    EXPECT_EQ(pixel(1), colour_for(t1));
}

// A row over the step ahead: the pair stores 2 over it (texel (4, 3)'s
// entry is colour 0 with a lower half of 2), and the advance after the
// store reads it, so the last pixel takes the texel two columns on.
TEST_F(Textured, ARowOverTheStepAheadWalksOnTheStoredStep) {
    write_u32(COLOURS + 4 * read_u8(PAGE + 3 * 256 + 4), 0x00000002);
    const GuestCall r = span(0x48A690, surface(0, 0x40000, 0x30000, 0, 0, 0), 0, 3, RASTER_TEXEL_STEPS);
    EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS), 2u);
    EXPECT_EQ(read_u16(RASTER_TEXEL_STEPS + 4), colour_for(read_u8(PAGE + 3 * 256 + 6)));
    EXPECT_EQ(r.esi, PAGE + 3 * 256 + 6);
    EXPECT_EQ(r.edi, RASTER_TEXEL_STEPS + 6);
    EXPECT_EQ(raster_span_count.get(), 0);
}

// Rows over the guarded range's first and last bytes, from texel (4, 3)
// with a u step of one half and no v step. Each store changes a word the
// next advance reads: the u fraction (a pair at it, a lone pixel ending on
// its first byte) and the step ahead's top byte (a lone pixel on it sends
// the advance 2^24 bytes on, to a texel planted there).
TEST_F(Textured, RowsOverTheGuardedRangesEndsWalkOnWhatTheyStore) {
    const uint32_t texel = PAGE + 3 * 256 + 4, entry = COLOURS + 4 * read_u8(texel);
    const uint32_t far = texel + 0x01000000u;
    commit(far & ~0xFFFu, 0x1000);
    write_u8(far, 0x77);
    const struct Case {
        const char* what;
        uint32_t at, entry;
        int32_t count;
        uint32_t ecx, esi, bl;
    } cases[] = {
        // The pair stores colour 0 | 2 over the u fraction: 0x8000 + 2, no u carry.
        {"a pair at the u fraction", raster_du_fraction.va, 0x00000002, 2, 0x8002, texel, read_u8(texel)},
        // Colour 0x0500 puts 5 on the fraction's first byte: 0x8005.
        {"a pixel ending on the u fraction", raster_du_fraction.va - 1u, 0x05000000, 1, 0x8005, texel, read_u8(texel)},
        // Colour 0x0001 puts 1 on the step ahead's top byte.
        {"a pixel on the step ahead's last byte", RASTER_TEXEL_STEPS + 3, 0x00010000, 1, 0x8000, far, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_u32(entry, c.entry);
        const GuestCall r = span(0x48A690, surface(0, 0x40000, 0x30000, 0x8000, 0, 0), 0, c.count, c.at);
        EXPECT_EQ(r.ecx, c.ecx);
        EXPECT_EQ(r.esi, c.esi);
        EXPECT_EQ(r.edx, 0u);
        EXPECT_EQ(r.ebx & 0xFFu, c.bl);
        EXPECT_EQ(r.edi, c.at + 2 * static_cast<uint32_t>(c.count));
        EXPECT_EQ(raster_span_count.get(), 0);
    }
}

// Mended: no pixels, nothing drawn (at 2 mod 4 the guest runs on).
TEST_F(Textured, NoPixelsDrawsNothing) {
    const uint32_t record = surface(0, 0, 0, 0x10000, 0, 0);
    for (int32_t count : {0, -1}) span(0x48A690, record, 1, count);
    EXPECT_EQ(pixel(1), ROW_GUARD);
    EXPECT_EQ(pixel(2), ROW_GUARD);
}

}  // namespace
