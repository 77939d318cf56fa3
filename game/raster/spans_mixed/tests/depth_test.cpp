// The depth-tested spans, one table over the three members: the signed
// 16-bit test, the conversion and shift, the start column, transparency,
// the guards; the image is never written.
#include <string>
#include <vector>

#include "game/raster/spans_mixed/tests/mixed_fixture.h"

namespace mixed_test {
namespace {

constexpr uint16_t FLAT = 0x4321;
constexpr uint8_t BANK = 3;

struct Member {
    uint32_t va, block;
    bool textured;
};
constexpr Member MEMBERS[] = {
    {0x495720, RASTER_DEPTH_FLAT_BLOCK, false},
    {0x4957E0, RASTER_DEPTH_TEXTURED_BLOCK, true},
    {0x495A60, RASTER_DEPTH_TRANSPARENT_BLOCK, true},
};

class Depth : public MixedTest {
  protected:
    void SetUp() override {
        MixedTest::SetUp();
        affine(0, 0x00020000, 0x00030000, 0x10000, 0, BANK);  // pixel i: column 2 + (x - x0) , row 3
        write_u16(RECORD + SURFACE_FLAT_COLOUR, FLAT);
    }
    static void depth(float z, float dz) {
        write_f32(RECORD + SURFACE_DEPTH, z);
        write_f32(RECORD + SURFACE_DEPTH_STEP, dz);
    }
    // What a drawn pixel at span offset i (start column x) receives.
    static uint16_t drawn(const Member& m, int32_t x, int32_t i) {
        if (!m.textured) return FLAT;
        return colour(256 * BANK + texel(2 + static_cast<uint32_t>(x + i), 3));
    }
    std::vector<uint16_t> image_samples() const {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < 40; ++i) out.push_back(read_u16(IMAGE + DEPTH_SAMPLES + 2 * (PITCH * IMAGE_ROW + i)));
        return out;
    }
};

TEST_F(Depth, DrawsWhereNearerThanTheImage) {
    const struct {
        const char* name;
        float z, dz;
        uint32_t shift;
        int32_t start;
        std::vector<uint16_t> samples;
        std::vector<bool> drawn;
    } cases[] = {
        {"equal kept, one below drawn", 200.0f, 0.0f, 0, 4, {200, 199}, {false, true}},
        {"Z 0x0100 over negatives", 256.0f, 0.0f, 0, 4, {0x8000, 0xFFFF, 0x00FF, 0x0100}, {true, true, true, false}},
        {"Z 0xFF00 over none of 0..0x7FFF", 65280.0f, 0.0f, 0, 4, {0x0000, 0x7FFF, 0x7000}, {false, false, false}},
        {"Z wraps at 16 bits", 32767.0f, 1.0f, 0, 4, {0x8000, 0x8000}, {true, false}},
        {"shift 16 floors", 1234567.0f, -100000.0f, 16, 4, {0x0011, 0x000F, 0x000E}, {true, true, false}},
        {"shift 33 acts as 1", 1000.0f, 0.0f, 33, 4, {499, 500}, {true, false}},
        {"start right of the origin keeps Z0", 300.0f, -10.0f, 0, 9, {299, 289, 280}, {true, true, false}},
    };
    for (const Member& m : MEMBERS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << " " << c.name);
            SetUp();
            write_u32(IMAGE + DEPTH_RAMP_SHIFT, c.shift);
            depth(c.z, c.dz);
            for (size_t i = 0; i < c.samples.size(); ++i) sample(c.start + static_cast<int32_t>(i), c.samples[i]);
            const std::vector<uint16_t> before = image_samples();
            const int32_t n = static_cast<int32_t>(c.samples.size());
            const GuestCall r = span(m.va, c.start, n, {1.25, 7.5});
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(pixel(c.start + i), c.drawn[i] ? drawn(m, c.start, i) : GUARD) << i;
            EXPECT_EQ(pixel(c.start - 1), GUARD);
            EXPECT_EQ(pixel(c.start + n), GUARD);
            EXPECT_EQ(image_samples(), before);
            EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(c.start + n));
            EXPECT_EQ(r.esp, r.call_esp);
            // Two pushed and popped: the caller's values stay, ST6 and ST7 become 0.0.
            ASSERT_EQ(r.fpu.size(), 2u);
            EXPECT_EQ(r.fpu[0], 1.25);
            EXPECT_EQ(r.fpu[1], 7.5);
            EXPECT_EQ(guest().fpu_stack[6], 0.0);
            EXPECT_EQ(guest().fpu_stack[7], 0.0);
            EXPECT_EQ(raster_span_count.get(), 0);
            EXPECT_EQ(read_u32(m.block + DEPTH_BLOCK_X), static_cast<uint32_t>(c.start));
            EXPECT_EQ(read_u32(m.block + DEPTH_BLOCK_SAMPLE),
                      IMAGE + DEPTH_SAMPLES + 2 * (PITCH * IMAGE_ROW + static_cast<uint32_t>(c.start + n)));
        }
    }
}

// The block's words: the conversions before the shift, then 16 bits of the shifted values.
TEST_F(Depth, ConversionAndShift) {
    const struct {
        float z, dz;
        uint32_t shift;
        uint32_t z_integer, dz_integer;
        uint16_t z16, dz16;
    } cases[] = {
        {1234567.0f, -100000.0f, 16, 1234567, 0xFFFE7960u, 0x0012, 0xFFFE},
        {1000000.0f, 8.0f, 3, 1000000, 8, 0xE848, 1},
        {2.5f, 3.5f, 0, 2, 4, 2, 4},
        {-2.5f, 0.3f, 0, 0xFFFFFFFEu, 0, 0xFFFE, 0},
    };
    for (const Member& m : MEMBERS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << " " << c.z);
            SetUp();
            write_u32(IMAGE + DEPTH_RAMP_SHIFT, c.shift | 0xFFFFFF00u);  // only bits 0..4 count
            depth(c.z, c.dz);
            span(m.va, 4, 1, {1.25});
            EXPECT_EQ(read_u32(m.block + DEPTH_BLOCK_Z_INTEGER), c.z_integer);
            EXPECT_EQ(read_u32(m.block + DEPTH_BLOCK_DZ_INTEGER), c.dz_integer);
            EXPECT_EQ(read_u16(m.block + DEPTH_BLOCK_Z), static_cast<uint16_t>(c.z16 + c.dz16));  // after one pixel
            EXPECT_EQ(read_u16(m.block + DEPTH_BLOCK_DZ), c.dz16);
        }
    }
}

TEST_F(Depth, TransparentTexelsSkipTheTestButNotTheColumn) {
    // Texels 5, 0, 7 at columns 2 + 4 .. 2 + 6 of row 3; every sample below Z.
    write_u8(PAGE + 256 * 3 + 6, 5);
    write_u8(PAGE + 256 * 3 + 7, 0);
    write_u8(PAGE + 256 * 3 + 8, 7);
    depth(100.0f, 0.0f);
    sample(4, 10);
    sample(5, 10);
    sample(6, 200);  // the third pixel is tested against the sample of its own column
    span(0x495A60, 4, 3);
    EXPECT_EQ(pixel(4), colour(256 * BANK + 5));
    EXPECT_EQ(pixel(5), GUARD);
    EXPECT_EQ(pixel(6), GUARD);
    sample(6, 10);
    span(0x495A60, 4, 3);
    EXPECT_EQ(pixel(6), colour(256 * BANK + 7));
    // The plain textured member draws texel 0 like any other.
    span(0x4957E0, 4, 3);
    EXPECT_EQ(pixel(5), colour(256 * BANK + 0));
}

// Mended: counts below 1 and a missing image return at once; the image is
// not read (page 0 is not committed).
TEST_F(Depth, GuardsDrawNothing) {
    depth(100.0f, 0.0f);
    for (const Member& m : MEMBERS) {
        for (const int32_t n : {0, -1, 3}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << std::dec << " n " << n);
            SetUp();
            depth(100.0f, 0.0f);
            if (n > 0) current_depth_image.set(0);
            write_u32(m.block + DEPTH_BLOCK_X, 0xABCD);
            raster_span_count.set(55);
            const GuestCall r = span(m.va, 4, n, {1.25, 7.5});
            for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(pixel(x), GUARD);
            EXPECT_EQ(read_u32(m.block + DEPTH_BLOCK_X), 0xABCDu);
            EXPECT_EQ(raster_span_count.get(), 55);
            EXPECT_EQ(r.fpu.size(), 2u);
            EXPECT_EQ(r.esp, r.call_esp);
        }
    }
}

// The unit's only warning test: a depth that does not fit stores the
// integer indefinite and names its store.
TEST_F(Depth, DepthOutOfRangeWarns) {
    depth(3.0e10f, 0.0f);
    testing::internal::CaptureStderr();
    span(0x495720, 4, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_u32(RASTER_DEPTH_FLAT_BLOCK + DEPTH_BLOCK_Z_INTEGER), 0x80000000u);
    EXPECT_NE(err.find("[fpu] fistp m32 of 3e+10 at 0x00495738: integer indefinite"), std::string::npos) << err;
    EXPECT_EQ(read_u16(RASTER_DEPTH_FLAT_BLOCK + DEPTH_BLOCK_Z), 0);
}

}  // namespace
}  // namespace mixed_test
