// The shading-row perspective spans against a model written from their
// formulas: boundaries every 16 pixels, the 8-bit walk over rows of the
// texture's own length, and the store layout at both alignments.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "game/raster/raster.h"
#include "tests/differential.h"
#include "tests/guest_fixture.h"

namespace {

// Checks the two shading-row perspective spans against an independent model of their arithmetic.
// The fixture plants textures, shading entries and a surface record in guest memory, and draw()
// fills the row with guard values before calling the lifted routine. model() turns the same record
// into runs of fixed-point positions and steps, texels() walks these into column and row pairs,
// and colour() gives the expected pixel. pair_lefts() adds what the store layout contributes when
// the entries' lower halves are not zero. The tests then compare pixels, guards, globals,
// registers, flags and the x87 stack.
constexpr uint32_t TEXSET = 0x494260, SHADED = 0x495EA0;
constexpr uint32_t TABLE = 0x810000;  // texture table; the shading table 32 KB below
constexpr uint32_t SHADING = TABLE - 0x8000;
constexpr uint32_t ROW = 0x900100;
constexpr uint32_t RECORD = 0x902000;
constexpr uint16_t GUARD = 0xEEEE;
constexpr double BIAS = 6755399441055744.0;

// origin_x counts 1/4096ths of a pixel. The other fields are w, u and v at that origin and their
// change per pixel, before the perspective division.
struct Record {
    int32_t origin_x;
    float w, dw, u, v, du, dv;
};

constexpr Record RAMP{0, 0.9f, 0.0017f, 20.3f, 30.7f, 0.37f, 0.21f};

uint32_t low(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
int32_t sar(uint32_t x, int n) { return static_cast<int32_t>(x) >> n; }
double f32(float x) { return static_cast<double>(x); }

// Texels encode column and row; entries give the index in their upper half.
uint8_t texel_of(uint32_t col, uint32_t row) { return static_cast<uint8_t>(col * 7u + row * 13u + 1u); }
// Indices below 0x2000 give distinct upper halves, so a wrong shading row or texel shows up as a
// wrong pixel. Index 5 gives 15 + 0x101 = 0x110 above the chosen lower half.
uint32_t entry_of(uint32_t index, uint32_t lower) { return ((index * 3u + 0x101u) & 0xFFFFu) << 16 | lower; }

// offset is in bytes from the table. shift must agree with length: the row number sits in the
// upper 16 bits and is shifted down, so 8 multiplies it by 256 and 10 multiplies it by 64.
struct Texture {
    uint32_t number, offset, shift, length;
};
constexpr Texture T0{0, 0x100, 8, 256}, T3{3, 0x4100, 10, 64};

// A run of pixels from u, v (16.16) with steps in 8 fraction bits.
struct Run {
    uint32_t u, v;
    int32_t su, sv;
    uint32_t count;
};

// count_left is the value raster_span_count should hold when the span returns.
struct Model {
    std::vector<Run> runs;
    int32_t count_left;
};

// Follows the three shapes of the span: lone pixels for counts of 1 and 2, a single stepped run
// for 3 to 16, and full 16-pixel segments plus a closing run of 1 to 16 beyond that. The count
// must be at least 1.
Model model(const Record& r, int32_t x, int32_t c) {
    const double K = 65536.0;
    // The distance is taken from the origin to the right edge of column x. For x = 37 and an
    // origin of 37 * 4096 + 1234 it is 2862, about 0.699 of a pixel.
    const int32_t t = static_cast<int32_t>(((static_cast<uint32_t>(x) + 1) << 12) - static_cast<uint32_t>(r.origin_x));
    const double d = static_cast<double>(t) * f32(1.0f / 4096);
    double W = f32(r.dw) * d + f32(r.w), U = f32(r.du) * d + f32(r.u), V = f32(r.dv) * d + f32(r.v);
    const double dw16 = f32(16 * r.dw), du16 = f32(16 * r.du), dv16 = f32(16 * r.dv);
    // The fractions and reciprocals pass through float because the guest tables hold floats; a
    // double 1/3 would give different low bits in the steps.
    auto S = [](int k) { return f32(static_cast<float>(k / 16.0)); };
    auto R = [](int k) { return f32(static_cast<float>(1.0 / k)); };
    Model m;
    if (c <= 2) {
        const double z = K / W;
        m.runs.push_back({low(U * z + BIAS), low(V * z + BIAS), 0, 0, 1});
        if (c == 2) {
            // The second pixel gets its own division one pixel further on, so neither pixel
            // depends on a rounded step.
            const double z1 = K / (W + f32(r.dw));
            m.runs.push_back({low((U + f32(r.du)) * z1 + BIAS), low((V + f32(r.dv)) * z1 + BIAS), 0, 0, 1});
        }
        // These short paths never rewrite the count after 16 has been taken from it, so it stays
        // at -15 for one pixel and -14 for two.
        m.count_left = c - 16;
        return m;
    }
    m.count_left = 0;
    if (c <= 16) {
        const double z = K / W, u0 = U * z, v0 = V * z;
        const double z1 = K / (W + dw16 * S(c));
        // In a single short run the start is subtracted after rounding to float, not to an integer
        // as in the closing run of a longer span. Mixing the two up changes the low bits of the
        // step.
        const double su = ((U + du16 * S(c)) * z1 - f32(static_cast<float>(u0))) * R(c);
        const double sv = ((V + dv16 * S(c)) * z1 - f32(static_cast<float>(v0))) * R(c);
        m.runs.push_back({low(u0 + BIAS), low(v0 + BIAS), sar(low(su + BIAS), 8), sar(low(sv + BIAS), 8),
                          static_cast<uint32_t>(c)});
        return m;
    }
    // Subtracting one first leaves at least one pixel for the closing run: 17 splits into 16 + 1,
    // 32 into 16 + 16 and 33 into 16 + 16 + 1.
    const int segments = (c - 1) / 16;
    std::vector<uint32_t> bu, bv;
    for (int b = 0; b <= segments; ++b) {
        if (b) {
            // The values are accumulated by repeated addition because b * dv16 could round
            // differently from the sums the span builds up.
            V += dv16;
            W += dw16;
            U += du16;
        }
        const double z = K / W;
        bu.push_back(low(U * z + BIAS));
        bv.push_back(low(V * z + BIAS));
    }
    // Full segments step by the difference of two rounded boundaries. One whole texel across a
    // segment is 0x10000 >> 12 = 16, or 16/256 of a texel per pixel.
    for (int b = 0; b < segments; ++b)
        m.runs.push_back({bu[b], bv[b], sar(bu[b + 1] - bu[b], 12), sar(bv[b + 1] - bv[b], 12), 16});
    const int k = c - 16 * segments;
    const double z1 = K / (W + dw16 * S(k));
    // The closing run starts from the rounded boundary, read as a signed integer, and ends at an
    // unrounded point k pixels on.
    const double su = ((U + du16 * S(k)) * z1 - static_cast<int32_t>(bu.back())) * R(k);
    const double sv = ((V + dv16 * S(k)) * z1 - static_cast<int32_t>(bv.back())) * R(k);
    m.runs.push_back({bu.back(), bv.back(), sar(low(su + BIAS), 8), sar(low(sv + BIAS), 8), static_cast<uint32_t>(k)});
    return m;
}

// Each pixel's (column, row) by the model.
std::vector<std::pair<int32_t, int32_t>> texels(const Model& m) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const Run& s : m.runs) {
        // The low 8 of the 16 fraction bits are dropped before the walk begins, so they never
        // carry into a later texel: 0x00010080 starts as 0x100, exactly texel 1.
        uint32_t au = static_cast<uint32_t>(sar(s.u, 8)), av = static_cast<uint32_t>(sar(s.v, 8));
        for (uint32_t i = 0; i < s.count; ++i) {
            out.push_back({sar(au, 8), sar(av, 8)});
            au += static_cast<uint32_t>(s.su);
            av += static_cast<uint32_t>(s.sv);
        }
    }
    return out;
}

// The pixels that are the left half of a pair word (odd: bit 1 of the
// first pixel's address set).
std::vector<bool> pair_lefts(int32_t c, bool odd) {
    std::vector<bool> out;
    // One- and two-pixel spans store each pixel on its own, so no pixel picks up a neighbour's
    // lower half.
    if (c <= 2) return std::vector<bool>(static_cast<size_t>(c), false);
    std::vector<uint32_t> runs(static_cast<size_t>((c - 1) / 16), 16u);
    runs.push_back(static_cast<uint32_t>(c - 16 * ((c - 1) / 16)));
    for (size_t s = 0; s < runs.size(); ++s) {
        const uint32_t n = runs[s];
        std::vector<bool> seg(n, false);
        // In full segments the aligned layout pairs 0-1 up to 14-15. The offset layout stores
        // pixel 0 alone, pairs 1-2 up to 13-14 and stores pixel 15 alone. An offset closing run
        // has pairs only when its length is odd: 5 pixels pair at 1 and 3, while 4 pixels are all
        // stored singly.
        if (s + 1 < runs.size())
            for (uint32_t i = odd ? 1 : 0; i + 1 < (odd ? 15u : 16u); i += 2) seg[i] = true;
        else if (!odd)
            for (uint32_t i = 0; i + 1 < n; i += 2) seg[i] = true;
        else if (n & 1u)
            for (uint32_t i = 1; i + 1 < n; i += 2) seg[i] = true;
        out.insert(out.end(), seg.begin(), seg.end());
    }
    return out;
}

// Holds the guest memory layout shared by the tests. Entries and textures overlap in places, so a
// test plants what its routine reads just before drawing with it.
class ShadingRowSpan : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4C2000, 0x1000);
        commit(SHADING, 0x20000);
        commit(0x900000, 0x4000);
        raster_x87_constant.set(static_cast<float>(BIAS));
        raster_reciprocal_numerator.set(65536.0f);
        texset_x_scale.set(1.0f / 4096);
        shaded_x_scale.set(1.0f / 4096);
        for (int k = 0; k <= 16; ++k) {
            write_f32(RASTER_RUN_FRACTION + 4 * k, static_cast<float>(k / 16.0));
            write_f32(RASTER_RUN_RECIPROCAL + 4 * k, k ? static_cast<float>(1.0 / k) : 0.0f);
        }
        // The index's upper bytes are image data: zero here.
        write_u32(texset_texture_index.va, 0);
        // The starting state has zero lower halves in the shading entries. Tests that need to see
        // the pair layout plant them again with 1.
        plant_entries();
        plant_shading(0);
        raster_colour_index.set(0);
    }

    // The texture set's entries; the shaded span's texels overlay them.
    static void plant_entries() {
        for (const Texture& t : {T0, T3}) {
            write_u32(TABLE + 8 * t.number, t.offset);
            // The shift occupies the low byte of the second dword and the row length its upper
            // half, so texture 3 stores 0x0040000A.
            write_u32(TABLE + 8 * t.number + 4, t.shift | t.length << 16);
        }
    }

    void plant_texture(const Texture& t, uint32_t rows) {
        for (uint32_t row = 0; row < rows; ++row)
            for (uint32_t col = 0; col < t.length; ++col) write_u8(TABLE + t.offset + row * t.length + col, texel_of(col, row));
    }
    // The shaded span's 256-texel rows start at the table itself.
    void plant_shaded_texture() {
        for (uint32_t row = 0; row < 64; ++row)
            for (uint32_t col = 0; col < 256; ++col) write_u8(TABLE + row * 256 + col, texel_of(col, row));
    }
    void plant_shading(uint32_t lower) {
        // The 0x2000 dwords fill the 32 KB below TABLE exactly, giving 32 shading rows of 256
        // entries.
        for (uint32_t i = 0; i < 0x2000; ++i) write_u32(SHADING + 4 * i, entry_of(i, lower));
    }

    // shade_row and shade feed different routines: the shaded span takes its row from the palette
    // byte, the texture-set span from bits 16 to 23 of shade. Passing different rows in the two
    // exposes a span that reads the wrong field.
    void plant_record(const Record& r, uint8_t shade_row, const Texture& t, int32_t shade) {
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(r.origin_x));
        write_f32(RECORD + SURFACE_W, r.w);
        write_f32(RECORD + SURFACE_DW, r.dw);
        write_f32(RECORD + SURFACE_U, r.u);
        write_f32(RECORD + SURFACE_V, r.v);
        write_f32(RECORD + SURFACE_DU, r.du);
        write_f32(RECORD + SURFACE_DV, r.dv);
        // Multiplying a float by 16 changes just its exponent, so these fields carry no rounding
        // of their own.
        write_f32(RECORD + SURFACE_DW16, 16 * r.dw);
        write_f32(RECORD + SURFACE_DU16, 16 * r.du);
        write_f32(RECORD + SURFACE_DV16, 16 * r.dv);
        write_u8(RECORD + SURFACE_PALETTE_ROW, shade_row);
        write_u8(RECORD + SURFACE_TEXTURE_INDEX, static_cast<uint8_t>(t.number));
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, TABLE);
        write_u32(RECORD + SURFACE_PERSP_SHADE, static_cast<uint32_t>(shade));
        write_u32(RECORD + SURFACE_PERSP_SHADE_DX, 0x00030000u);
    }

    // The guarded range surrounds ROW on both sides and is longer than the 64 pixels of the
    // longest span drawn here.
    static void guard_row() {
        for (uint32_t a = 0x900000; a < 0x900400; a += 2) write_u16(a, GUARD);
    }

    GuestCall draw(uint32_t va, int32_t x, int32_t c, uint32_t dest, std::vector<double> fpu = {BIAS}) {
        guard_row();
        // eax, edx and esi are not inputs of the span protocol; they get recognisable values.
        return call_lifted(va, {.eax = 0xA1, .edx = 0xD1, .ebx = static_cast<uint32_t>(x),
                                .ecx = static_cast<uint32_t>(c), .esi = 0x51, .edi = dest, .ebp = RECORD,
                                .fpu = std::move(fpu)});
    }
};

// The pixel a texel (column, row) gives through shading row s.
uint16_t colour(uint32_t s, uint8_t texel) { return static_cast<uint16_t>(entry_of(s << 8 | texel, 0) >> 16); }

TEST_F(ShadingRowSpan, EveryCountAndAlignmentDrawsTheModelsTexels) {
    // The counts sit on both sides of each change of path: lone pixels up to 2, one run up to 16,
    // then closing runs of 1, 2, 15 and 16 pixels after full segments.
    const int32_t counts[] = {1, 2, 3, 4, 15, 16, 17, 18, 31, 32, 33, 48, 49, 64};
    Record r = RAMP;
    const int32_t x = 37;
    r.origin_x = x * 4096 + 1234;
    struct Kind {
        uint32_t va;
        Texture t;
        uint32_t shade_row;  // the row the pixels come through
    };
    // Texture 3: 64-byte rows, v scaled to stay inside them.
    const Kind kinds[] = {{TEXSET, T0, 31}, {TEXSET, T3, 5}, {SHADED, T0, 9}};
    for (const Kind& k : kinds) {
        if (k.va == SHADED) {
            plant_shaded_texture();
        } else {
            plant_entries();
            plant_texture(k.t, 128);
        }
        Record rk = r;
        // With these values u stays between about columns 9 and 18 over 64 pixels, well within a
        // 64-byte row.
        if (k.t.length == 64) rk.u = 8.3f, rk.du = 0.15f;
        // The shaded span gets row 9 in the palette byte and a decoy row 4 in shade. The
        // texture-set span gets a decoy 2 in the palette byte, and the 0x8000 fraction must be
        // dropped, not rounded up to the next row.
        plant_record(rk, k.va == SHADED ? 9 : 2, k.t, k.va == SHADED ? 0x40000 : (k.shade_row << 16) | 0x8000);
        for (bool odd : {false, true}) {
            for (int32_t c : counts) {
                SCOPED_TRACE(testing::Message() << std::hex << k.va << std::dec << " texture " << k.t.number
                                                << " count " << c << " odd " << odd);
                plant_shading(1);  // lower halves of 1 show the left pixel of every pair word
                // The 0xFF must be replaced by the record's palette row, and the low byte 0x37
                // must be masked off before the texel is ORed in.
                if (k.va == SHADED) raster_colour_index.set(0x0000FF00u | 0x37u);
                const uint32_t dest = ROW + (odd ? 2 : 0);
                const GuestCall out = draw(k.va, x, c, dest);
                const Model m = model(rk, x, c);
                const auto px = texels(m);
                const std::vector<bool> lefts = pair_lefts(c, odd);
                ASSERT_EQ(px.size(), static_cast<size_t>(c));
                for (int32_t i = 0; i < c; ++i) {
                    // A pair word ORs the right entry's lower half, here 1, into the left pixel,
                    // so the expected value gains bit 0 exactly where pair_lefts() says so.
                    const uint16_t want = static_cast<uint16_t>(
                        colour(k.shade_row, texel_of(static_cast<uint32_t>(px[i].first), static_cast<uint32_t>(px[i].second))) |
                        (lefts[i] ? 1 : 0));
                    EXPECT_EQ(read_u16(dest + 2 * i), want) << "pixel " << i;
                }
                EXPECT_EQ(read_u16(dest - 2), GUARD);
                EXPECT_EQ(read_u16(dest + 2 * c), GUARD);
                EXPECT_EQ(raster_span_count.get(), m.count_left);
                EXPECT_EQ(out.edi, dest + 2 * c);
                ASSERT_EQ(out.fpu.size(), 1u);
                EXPECT_EQ(out.fpu[0], BIAS);
                EXPECT_EQ(out.esp, out.call_esp);
                // The palette row reaches byte 1 of the colour index for both routines, although
                // the texture-set span does not draw through it.
                EXPECT_EQ(read_u8(raster_colour_index.va + 1), k.va == SHADED ? 9 : 2);
                // The one- and two-pixel paths set the row shift but leave the texel offset and
                // row step alone, so those two are checked from 3 pixels up.
                if (k.va == TEXSET && c > 2) {
                    // The global is measured from the shading base, which lies 0x8000 below the
                    // table that the entry's own offset counts from.
                    EXPECT_EQ(texset_texel_offset.get(), k.t.offset + 0x8000);
                    EXPECT_EQ(texset_row_step.get(), k.t.length);
                }
                if (k.va == TEXSET) {
                    EXPECT_EQ(texset_row_shift.get(), k.t.shift);
                }
                // The exit's flags: the last store's edi advance, or the pair count reaching 0.
                const uint32_t last = c <= 2 ? 0 : m.runs.back().count;
                // A closing single store ends by advancing edi, which is not zero, so ZF is clear.
                // Otherwise the pair count's last decrement sets ZF. An offset run of 5 stores its
                // single first and ends in the pair loop, while an aligned run of 5 ends on the
                // single.
                const bool lone = c <= 2 || (!odd && (last & 1u)) || (odd && last == 1);
                EXPECT_EQ((out.flags >> 6) & 1u, lone ? 0u : 1u) << "ZF";
                EXPECT_EQ(out.flags & 1u, 0u) << "CF";
            }
        }
    }
}

// Random records, counts and alignments against the model (texels inside
// the 64 planted rows of the shaded texture): every pixel,
// the count left and the run-step words of the last run.
TEST_F(ShadingRowSpan, RandomRecordsDrawTheModelsTexels) {
    Seeded rng(0x54455853);
    for (uint32_t va : {TEXSET, SHADED}) {
        const uint32_t shade_row = va == SHADED ? 9 : 31;
        if (va == SHADED) {
            plant_shaded_texture();
        } else {
            plant_entries();
            plant_texture(T0, 128);
        }
        plant_shading(1);
        for (int round = 0; round < 400; ++round) {
            const int32_t x = rng.i32_in(0, 300), c = rng.i32_in(1, 64);
            const bool odd = rng.i32_in(0, 1) != 0;
            // The ranges keep the texels inside the planted rows: at worst (40 + 0.2 * 64) / (1.0
            // - 0.002 * 64) is about 60.6, and u and v never fall below 20 - 12.8 = 7.2 before the
            // division.
            const Record r{x * 4096 + rng.i32_in(0, 4095), rng.f32_in(1.0f, 1.4f), rng.f32_in(-0.002f, 0.002f),
                           rng.f32_in(20, 40), rng.f32_in(20, 40), rng.f32_in(-0.2f, 0.2f), rng.f32_in(-0.2f, 0.2f)};
            SCOPED_TRACE(testing::Message() << std::hex << va << std::dec << " round " << round << " count " << c);
            plant_record(r, va == SHADED ? 9 : 2, T0, va == SHADED ? 0x40000 : static_cast<int32_t>((shade_row << 16) | 0x8000));
            if (va == SHADED) raster_colour_index.set(0x0000FF00u | 0x37u);
            const uint32_t dest = ROW + (odd ? 2 : 0);
            const GuestCall out = draw(va, x, c, dest);
            const Model m = model(r, x, c);
            const auto px = texels(m);
            const std::vector<bool> lefts = pair_lefts(c, odd);
            ASSERT_EQ(px.size(), static_cast<size_t>(c));
            for (int32_t i = 0; i < c; ++i) {
                const uint16_t want = static_cast<uint16_t>(
                    colour(shade_row, texel_of(static_cast<uint32_t>(px[i].first), static_cast<uint32_t>(px[i].second))) |
                    (lefts[i] ? 1 : 0));
                ASSERT_EQ(read_u16(dest + 2 * i), want) << "pixel " << i;
            }
            ASSERT_EQ(read_u16(dest + 2 * c), GUARD);
            ASSERT_EQ(raster_span_count.get(), m.count_left);
            // Spans of one or two pixels compute no run steps, so the globals would hold values
            // from an earlier round.
            if (c > 2) {
                ASSERT_EQ(sar(low(raster_run_du.get()), 8), m.runs.back().su);
                ASSERT_EQ(sar(low(raster_run_dv.get()), 8), m.runs.back().sv);
            }
            ASSERT_EQ(out.edi, dest + 2 * c);
        }
    }
}

TEST_F(ShadingRowSpan, CountsBelowOneDrawNothing) {
    plant_record(RAMP, 2, T0, 0);
    for (uint32_t va : {TEXSET, SHADED}) {
        for (int32_t c : {0, -1}) {
            // The values 77 and -5 are sentinels: the early return must come before the count is
            // set up and before the texture-set span copies its first column.
            raster_span_count.set(77);
            texset_first_x.set(-5);
            const GuestCall out = draw(va, 5, c, ROW + 2, {BIAS, 0.3});
            for (uint32_t a = 0x900000; a < 0x900400; a += 2) ASSERT_EQ(read_u16(a), GUARD) << std::hex << a;
            EXPECT_EQ(raster_span_count.get(), 77);
            EXPECT_EQ(texset_first_x.get(), -5);
            EXPECT_EQ(out.fpu, (std::vector<double>{BIAS, 0.3}));
        }
    }
}

// Step 1's copies, with every register as it was; the shade step changes nothing drawn.
TEST_F(ShadingRowSpan, TextureSetShadeCopiesLeaveRegistersAndPixels) {
    plant_texture(T0, 128);
    Record r = RAMP;
    // Column 39 with this origin gives a prestep of zero, so the record's u, v and w apply
    // unchanged to the first pixel.
    r.origin_x = 40 * 4096;
    plant_record(r, 2, T0, 0x1F8000);
    // The step is negative, about -1.93 rows per pixel. Its arithmetic shift by 16 leaves 0xFE in
    // the byte copy, and its lower half moves up to give 0x12340000.
    write_u32(RECORD + SURFACE_PERSP_SHADE_DX, 0xFFFE1234u);
    draw(TEXSET, 39, 40, ROW);
    std::vector<uint16_t> first;
    for (int i = 0; i < 40; ++i) first.push_back(read_u16(ROW + 2 * i));
    EXPECT_EQ(texset_first_x.get(), 39);
    EXPECT_EQ(texset_shade.get(), 0x1F8000);
    EXPECT_EQ(static_cast<uint32_t>(texset_shade_step.get()), 0xFFFE1234u);
    EXPECT_EQ(texset_shade_step_int.get(), 0xFE);
    EXPECT_EQ(texset_shade_step_frac.get(), 0x12340000u);
    write_u32(RECORD + SURFACE_PERSP_SHADE_DX, 0x00050000u);
    draw(TEXSET, 39, 40, ROW);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(read_u16(ROW + 2 * i), first[i]) << i;
    // Row 31 for every pixel: the texel of pixel 0 through row 31.
    const auto px = texels(model(r, 39, 40));
    // The last pixel is the telling one: had the shade advanced by its step, it would be far from
    // row 31 after 39 pixels.
    EXPECT_EQ(first[39], colour(31, texel_of(static_cast<uint32_t>(px[39].first), static_cast<uint32_t>(px[39].second))));
}

// Records differing only in +0x2E draw the shaded span through different rows.
TEST_F(ShadingRowSpan, ShadedRowComesFromTheColourIndex) {
    plant_shaded_texture();
    Record r = RAMP;
    r.origin_x = 10 * 4096;
    for (uint8_t row : {4, 20}) {
        plant_record(r, row, T0, 0);
        // The nonzero low byte must not reach the table index; byte 1 comes from the record's
        // palette row on each draw.
        raster_colour_index.set(0x12);
        draw(SHADED, 9, 20, ROW);
        const auto px = texels(model(r, 9, 20));
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(read_u16(ROW + 2 * i),
                      colour(row, texel_of(static_cast<uint32_t>(px[i].first), static_cast<uint32_t>(px[i].second))));
    }
}

// A flat record puts u and v exactly: u = 1 texel + 0x80 / 65536 starts at
// texel 1 with fraction byte 0; v = 2 rows in texture 3 adds 2 x 64.
TEST_F(ShadingRowSpan, TextureEntryBaseAndRowLength) {
    plant_texture(T3, 16);
    // With w = 1 and all steps zero, the division returns u and v unchanged, and 0x00010080 /
    // 65536 is exact in a float.
    Record r{0, 1.0f, 0.0f, static_cast<float>(0x00010080) / 65536.0f, 2.0f, 0.0f, 0.0f};
    r.origin_x = (9 + 1) << 12;
    plant_record(r, 2, T3, 0);
    draw(TEXSET, 9, 1, ROW);
    // Texel (1, 2) holds 7 + 26 + 1 = 34, and shading row 0 turns that into 34 * 3 + 0x101 =
    // 0x167.
    EXPECT_EQ(read_u16(ROW), colour(0, texel_of(1, 2)));
    // Five pixels go through the stepped walk instead of the lone-pixel path, and zero steps must
    // keep all of them on the same texel.
    draw(TEXSET, 9, 5, ROW);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(read_u16(ROW + 2 * i), colour(0, texel_of(1, 2)));
    EXPECT_EQ(low(raster_block_start_u.get()), 0x00010080u);
}

// x87 values through the harness: the run steps of a short span and of the
// last segment, for records drawn from a seeded generator.
TEST_F(ShadingRowSpan, RunStepsMatchTheirFormula) {
    plant_shaded_texture();
    struct In {
        float u, v, du, dv, dw;
        int32_t c;
    };
    // Compares the two biased run steps bit for bit as doubles, so a change in rounding or in the
    // order of operations fails even if the pixels would look the same.
    const Differential<In> d{
        .edges = {{20.3f, 30.7f, 0.37f, 0.21f, 0.0017f, 3}, {20.3f, 30.7f, -0.1f, 0.3f, 0.0017f, 17},
                  {5.1f, 7.3f, 0.1f, 0.1f, -0.001f, 40}},
        .random = [](Seeded& s) {
            // Counts start at 3 because shorter spans leave the run steps untouched.
            return In{s.f32_in(20, 40), s.f32_in(20, 40), s.f32_in(-0.2f, 0.2f), s.f32_in(-0.2f, 0.2f),
                      s.f32_in(-0.002f, 0.002f), s.i32_in(3, 60)};
        },
        .plant = [&](const In& k) { plant_record({3 * 4096 + 777, 0.9f, k.dw, k.u, k.v, k.du, k.dv}, 1, T0, 0); },
        .lifted = [&](const In& k) {
            draw(SHADED, 2, k.c, ROW);
            return ResultBits().f64(raster_run_du.get()).f64(raster_run_dv.get());
        },
        .reference = [](const In& k) {
            const Record r{3 * 4096 + 777, 0.9f, k.dw, k.u, k.v, k.du, k.dv};
            const Model m = model(r, 2, k.c);
            (void)m;
            const double K = 65536.0;
            // The origin lies 777/4096 of a pixel beyond the first position, so this prestep is
            // negative and the values are extrapolated backwards.
            const int32_t t = static_cast<int32_t>(3u << 12) - (3 * 4096 + 777);
            const double s = static_cast<double>(t) * f32(1.0f / 4096);
            double W = f32(r.dw) * s + f32(r.w), U = f32(r.du) * s + f32(r.u), V = f32(r.dv) * s + f32(r.v);
            const double dw16 = f32(16 * r.dw), du16 = f32(16 * r.du), dv16 = f32(16 * r.dv);
            double fu, fv;
            int n = k.c;
            if (n <= 16) {
                const double z = K / W;
                // The start is rounded to float in this branch and to an integer in the branch
                // below, matching the two kinds of closing run.
                fu = f32(static_cast<float>(U * z));
                fv = f32(static_cast<float>(V * z));
            } else {
                const int segs = (n - 1) / 16;
                for (int b = 0; b < segs; ++b) V += dv16, W += dw16, U += du16;
                const double z = K / W;
                fu = static_cast<int32_t>(low(U * z + BIAS));
                fv = static_cast<int32_t>(low(V * z + BIAS));
                n -= 16 * segs;
            }
            const double sg = f32(static_cast<float>(n / 16.0)), rh = f32(static_cast<float>(1.0 / n));
            const double W1 = W + dw16 * sg, U1 = U + du16 * sg, V1 = V + dv16 * sg;
            const double q = K / W1;
            const double a = V1 * q, b = q * U1;
            // b belongs to u and a to v, so the order here is du then dv, as in the lifted result.
            // The bias stays in both values.
            return ResultBits().f64((b - fu) * rh + BIAS).f64((a - fv) * rh + BIAS);
        },
    };
    EXPECT_DIFFERENTIAL(d);
}

// With zero lower halves the two alignments draw the same pixels and leave
// the same globals and x87 stack.
TEST_F(ShadingRowSpan, ZeroLowerHalvesMakeTheAlignmentsAgree) {
    // The fixture's zero lower halves are kept here, so the OR in a pair store adds nothing and
    // both layouts must give equal pixels.
    Record r = RAMP;
    r.origin_x = 12 * 4096 + 333;
    for (uint32_t va : {TEXSET, SHADED}) {
        if (va == SHADED) {
            plant_shaded_texture();
        } else {
            plant_entries();
            plant_texture(T0, 128);
        }
        plant_record(r, 3, T0, 7 << 16);
        for (int32_t c : {3, 4, 16, 17, 18, 33, 64}) {
            SCOPED_TRACE(testing::Message() << std::hex << va << std::dec << " count " << c);
            std::vector<uint16_t> px[2];
            std::vector<uint32_t> globals[2];
            std::vector<double> fpu[2];
            for (int odd = 0; odd < 2; ++odd) {
                const uint32_t dest = ROW + 2 * odd;
                // The extra 0.3 below the bias shows whether either layout disturbs a deeper x87
                // entry or leaves the stack at another depth.
                fpu[odd] = draw(va, 11, c, dest, {BIAS, 0.3}).fpu;
                for (int32_t i = 0; i < c; ++i) px[odd].push_back(read_u16(dest + 2 * i));
                for (uint32_t a = 0x4C2B14; a < 0x4C2B60; a += 4) globals[odd].push_back(read_u32(a));
            }
            EXPECT_EQ(px[0], px[1]);
            EXPECT_EQ(globals[0], globals[1]);
            EXPECT_EQ(fpu[0], fpu[1]);
        }
    }
}

}  // namespace
