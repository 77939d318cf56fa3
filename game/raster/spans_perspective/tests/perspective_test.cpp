// The perspective spans against a model written from their formulas: the
// x87 values at each boundary, the 8-bit pixel positions between them, the
// store layout of each variant.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/raster/raster.h"
#include "tests/differential.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t STEPPED = 0x48A940, WRAPPED = 0x48B950;
constexpr uint32_t TABLE = 0x800000;  // colour table; the texture 32 KB above
constexpr uint32_t TEXTURE = TABLE + 0x8000;
constexpr uint32_t ROW = 0x900100;  // two guard pixels below, 130 above the span
constexpr uint32_t RECORD = 0x902000;
constexpr uint32_t SHADE_ROW = 3;
constexpr uint16_t GUARD = 0xEEEE;
constexpr double BIAS = 6755399441055744.0;

struct Record {
    int32_t origin_x;
    float w, dw, u, v, du, dv;
};

// A slow perspective ramp inside the texture; origin a fraction off the pixel.
constexpr Record RAMP{0, 0.9f, 0.0017f, 20.3f, 30.7f, 0.37f, 0.21f};

uint32_t low(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
int32_t sar(uint32_t x, int n) { return static_cast<int32_t>(x) >> n; }
double f32(float x) { return static_cast<double>(x); }

uint8_t texel_byte(uint32_t offset) { return static_cast<uint8_t>(offset * 37u + (offset >> 8) * 11u + 5u); }
uint32_t entry_of(uint32_t index, uint32_t lower) { return ((index * 2u + 0x100u) & 0xFFFFu) << 16 | lower; }

// The pixels of a span by the model: each pixel's 8-bit u and v position.
struct Segment {
    uint32_t u, v;   // 16.16 at the first pixel
    int32_t su, sv;  // per pixel, 8 fraction bits
    uint32_t count;
};

struct Model {
    std::vector<Segment> segments;
    int32_t count_left;  // raster_span_count at the exit
    double tail_u = 0, tail_v = 0;  // the biased tail steps (3 pixels and more)
};

Model model(const Record& r, int32_t x, int32_t c) {
    const double K = 65536.0;
    const int32_t t = static_cast<int32_t>(((static_cast<uint32_t>(x) + 1) << 12) - static_cast<uint32_t>(r.origin_x));
    const double d = static_cast<double>(t) * (1.0 / 4096.0);
    double W = f32(r.dw) * d + f32(r.w);
    double U = f32(r.du) * d + f32(r.u);
    double V = f32(r.dv) * d + f32(r.v);
    const double dw16 = f32(static_cast<float>(16 * r.dw)), du16 = f32(static_cast<float>(16 * r.du)),
                 dv16 = f32(static_cast<float>(16 * r.dv));
    auto T = [](int k) { return f32(static_cast<float>(k / 16.0)); };
    auto F = [](int k) { return f32(static_cast<float>(1.0 / k)); };
    Model m;
    if (c == 1 || c == 2) {
        const double z = K / W;
        m.segments.push_back({low(U * z + BIAS), low(V * z + BIAS), 0, 0, 1});
        if (c == 2) {
            const double W1 = W + f32(r.dw), U1 = U + f32(r.du), V1 = V + f32(r.dv);
            const double z1 = K / W1;
            m.segments.push_back({low(U1 * z1 + BIAS), low(V1 * z1 + BIAS), 0, 0, 1});
        }
        m.count_left = c - 16;
        return m;
    }
    if (c <= 16) {
        const double z = K / W;
        const double u0 = U * z, v0 = V * z;
        const double W1 = W + dw16 * T(c), U1 = U + du16 * T(c), V1 = V + dv16 * T(c);
        const double z1 = K / W1;
        const double su = (U1 * z1 - f32(static_cast<float>(u0))) * F(c);
        const double sv = (V1 * z1 - f32(static_cast<float>(v0))) * F(c);
        m.segments.push_back({low(u0 + BIAS), low(v0 + BIAS), sar(low(su + BIAS), 8), sar(low(sv + BIAS), 8),
                              static_cast<uint32_t>(c)});
        m.count_left = 0;
        m.tail_u = su + BIAS;
        m.tail_v = sv + BIAS;
        return m;
    }
    // Boundaries every 16 pixels while more than 16 are left after them.
    std::vector<uint32_t> bu, bv;
    std::vector<double> Ws{W}, Us{U}, Vs{V};
    const int runs = (c - 1) / 16;  // boundaries 0..runs
    for (int b = 1; b <= runs; ++b) {
        Vs.push_back(Vs.back() + dv16);
        Ws.push_back(Ws.back() + dw16);
        Us.push_back(Us.back() + du16);
    }
    for (int b = 0; b <= runs; ++b) {
        const double z = K / Ws[b];
        bu.push_back(low(Us[b] * z + BIAS));
        bv.push_back(low(Vs[b] * z + BIAS));
    }
    for (int b = 0; b + 1 <= runs; ++b)
        m.segments.push_back({bu[b], bv[b], sar(bu[b + 1] - bu[b], 12), sar(bv[b + 1] - bv[b], 12), 16});
    const int k = c - 16 * runs;
    const double W1 = Ws[runs] + dw16 * T(k), U1 = Us[runs] + du16 * T(k), V1 = Vs[runs] + dv16 * T(k);
    const double z1 = K / W1;
    const double su = (U1 * z1 - static_cast<int32_t>(bu[runs])) * F(k);
    const double sv = (V1 * z1 - static_cast<int32_t>(bv[runs])) * F(k);
    m.segments.push_back({bu[runs], bv[runs], sar(low(su + BIAS), 8), sar(low(sv + BIAS), 8), static_cast<uint32_t>(k)});
    m.count_left = 0;
    m.tail_u = su + BIAS;
    m.tail_v = sv + BIAS;
    return m;
}

// The texel addresses of the model's pixels.
std::vector<uint32_t> texel_addresses(const Model& m, bool wrapped) {
    std::vector<uint32_t> out;
    for (const Segment& s : m.segments) {
        uint32_t au = static_cast<uint32_t>(sar(s.u, 8)), av = static_cast<uint32_t>(sar(s.v, 8));
        for (uint32_t i = 0; i < s.count; ++i) {
            if (wrapped)
                out.push_back(TEXTURE + ((av & 0xFF00u) | ((au >> 8) & 0xFFu)));
            else
                out.push_back(TEXTURE + 256u * static_cast<uint32_t>(sar(av, 8)) + static_cast<uint32_t>(sar(au, 8)));
            au += static_cast<uint32_t>(s.su);
            av += static_cast<uint32_t>(s.sv);
        }
    }
    return out;
}

// The pixels whose store is the left half of a pair word, by the layout
// of runs and tails (offset: bit 1 of the first pixel's address set).
std::vector<bool> pair_lefts(const std::vector<uint32_t>& runs_and_tail, bool offset, bool wrapped) {
    std::vector<bool> out;
    for (size_t s = 0; s < runs_and_tail.size(); ++s) {
        const uint32_t n = runs_and_tail[s];
        const bool last = s + 1 == runs_and_tail.size();
        std::vector<bool> seg(n, false);
        if (n == 16 && !last) {
            for (uint32_t i = offset ? 1 : 0; i + 1 < (offset ? 15u : 16u); i += 2) seg[i] = true;
        } else if (!offset) {
            for (uint32_t i = 0; i + 1 < n; i += 2) seg[i] = true;
        } else if (wrapped || (n & 1u)) {
            for (uint32_t i = 1; i + 1 < n; i += 2) seg[i] = true;
        }
        out.insert(out.end(), seg.begin(), seg.end());
    }
    return out;
}

class PerspectiveSpan : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4C2000, 0x1000);
        commit(TABLE, 0x20000);
        commit(0x900000, 0x4000);
        raster_x87_constant.set(static_cast<float>(BIAS));
        raster_reciprocal_numerator.set(65536.0f);
        raster_stepped_prestep_scale.set(1.0f / 4096);
        raster_prestep_scale.set(1.0f / 4096);
        raster_keyed_prestep_scale.set(1.0f / 4096);
        plant_writer_tables();
        write_f32(RASTER_RUN_FRACTION, 0.0f);
        write_f32(RASTER_RUN_RECIPROCAL, 0.0f);
        for (int k = 1; k <= 16; ++k) {
            write_f32(RASTER_RUN_FRACTION + 4 * k, static_cast<float>(k / 16.0));
            write_f32(RASTER_RUN_RECIPROCAL + 4 * k, static_cast<float>(1.0 / k));
        }
        for (uint32_t o = 0; o < 0x10000; ++o) write_u8(TEXTURE + o, texel_byte(o));
        plant_entries(0);
    }

    // Members by mask, the end entries below each table, exit index -1.
    static void plant_writer_tables() {
        const uint32_t b[16] = {0x48D1B7, 0x48D46D, 0x48D42E, 0x48D3FE, 0x48D3BF, 0x48D38F, 0x48D35F, 0x48D33E,
                                0x48D2FE, 0x48D2CD, 0x48D29C, 0x48D27A, 0x48D249, 0x48D227, 0x48D205, 0x48D1F2};
        for (uint32_t m = 0; m < 16; ++m) {
            write_u32(RASTER_PATTERN_B_TABLE + 4 * m, b[m]);
            write_u32(RASTER_PATTERN_C_TABLE + 4 * m, b[m] + (0x48D756 - 0x48D1B7));
        }
        write_u32(RASTER_GROUP_INDEX_BC + 16, 0xFFFFFFFFu);
        write_u32(RASTER_PATTERN_B_TABLE - 4, 0x48D4AC);
        write_u32(RASTER_PATTERN_C_TABLE - 4, 0x48DA4B);
    }

    void plant_entries(uint32_t lower) {
        for (uint32_t i = 0; i < 0x2000; ++i) write_u32(TABLE + 4 * i, entry_of(i, lower));
    }

    void plant_record(const Record& r) {
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(r.origin_x));
        write_f32(RECORD + SURFACE_W, r.w);
        write_f32(RECORD + SURFACE_DW, r.dw);
        write_f32(RECORD + SURFACE_U, r.u);
        write_f32(RECORD + SURFACE_V, r.v);
        write_f32(RECORD + SURFACE_DU, r.du);
        write_f32(RECORD + SURFACE_DV, r.dv);
        write_f32(RECORD + SURFACE_DW16, static_cast<float>(16 * r.dw));
        write_f32(RECORD + SURFACE_DU16, static_cast<float>(16 * r.du));
        write_f32(RECORD + SURFACE_DV16, static_cast<float>(16 * r.dv));
        write_u8(RECORD + SURFACE_PALETTE_ROW, SHADE_ROW);
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, TEXTURE);
        raster_colour_index.set(0);
    }

    static void guard_row() {
        for (uint32_t a = 0x900000; a < 0x900400; a += 2) write_u16(a, GUARD);
    }

    GuestCall draw(uint32_t va, int32_t x, int32_t c, uint32_t dest, std::vector<double> fpu = {BIAS}) {
        guard_row();
        return call_lifted(va, {.ebx = static_cast<uint32_t>(x), .ecx = static_cast<uint32_t>(c), .edi = dest,
                                .ebp = RECORD, .fpu = std::move(fpu)});
    }

    // The colour a pixel of texel address a shows (its entry's upper half).
    static uint16_t colour_at(uint32_t a) { return static_cast<uint16_t>(entry_of(SHADE_ROW << 8 | read_u8(a), 0) >> 16); }
};

struct Case {
    uint32_t va;
    int32_t count;
    bool offset;
};

std::vector<uint32_t> layout(int32_t c) {
    if (c <= 16) return {static_cast<uint32_t>(c)};
    std::vector<uint32_t> out(static_cast<size_t>((c - 1) / 16), 16u);
    out.push_back(static_cast<uint32_t>(c - 16 * ((c - 1) / 16)));
    return out;
}

TEST_F(PerspectiveSpan, EveryCountAndAlignmentDrawsTheModelsTexels) {
    const int32_t counts[] = {1, 2, 3, 4, 15, 16, 17, 31, 32, 33, 48, 49, 64};
    Record r = RAMP;
    const int32_t x = 37;
    r.origin_x = x * 4096 + 1234;
    plant_record(r);
    for (uint32_t va : {STEPPED, WRAPPED}) {
        for (bool offset : {false, true}) {
            for (int32_t c : counts) {
                SCOPED_TRACE(testing::Message() << std::hex << va << std::dec << " count " << c << " offset " << offset);
                plant_entries(1);  // odd lower halves show the left pixel of every pair word
                const uint32_t dest = ROW + (offset ? 2 : 0);
                const GuestCall out = draw(va, x, c, dest);
                const Model m = model(r, x, c);
                const std::vector<uint32_t> texels = texel_addresses(m, va == WRAPPED);
                std::vector<bool> lefts = pair_lefts(layout(c), offset, va == WRAPPED);
                if (c <= 2) lefts.assign(static_cast<size_t>(c), false);
                ASSERT_EQ(texels.size(), static_cast<size_t>(c));
                for (int32_t i = 0; i < c; ++i) {
                    const uint16_t want = static_cast<uint16_t>(colour_at(texels[i]) | (lefts[i] ? 1 : 0));
                    EXPECT_EQ(read_u16(dest + 2 * i), want) << "pixel " << i;
                }
                EXPECT_EQ(read_u16(dest - 2), GUARD);
                EXPECT_EQ(read_u16(dest + 2 * c), GUARD);
                EXPECT_EQ(raster_span_count.get(), m.count_left);
                EXPECT_EQ(out.edi, dest + 2 * c);
                const uint32_t table = (va == STEPPED && c > 2) ? TABLE : TEXTURE;
                EXPECT_EQ(out.ebp, table);
                ASSERT_EQ(out.fpu.size(), 1u);
                EXPECT_EQ(out.fpu[0], BIAS);
                EXPECT_EQ(out.esp, out.call_esp);
                EXPECT_EQ(raster_prestep_distance.get(), 4096 - 1234);
                EXPECT_EQ(read_u8(raster_colour_index.va + 1), SHADE_ROW);
            }
        }
    }
}

TEST_F(PerspectiveSpan, CountsBelowOneDrawNothing) {
    plant_record(RAMP);
    for (uint32_t va : {STEPPED, WRAPPED}) {
        for (int32_t c : {0, -1}) {
            raster_span_count.set(77);
            const GuestCall out = draw(va, 5, c, ROW + 2);
            for (uint32_t a = 0x900000; a < 0x900400; a += 2) ASSERT_EQ(read_u16(a), GUARD) << std::hex << a;
            EXPECT_EQ(raster_span_count.get(), 77);
            ASSERT_EQ(out.fpu.size(), 1u);
            EXPECT_EQ(out.fpu[0], BIAS);
        }
    }
}

// A caller's value below the bias is pushed out by the eight-deep peak;
// the bias stays at the entry depth.
TEST_F(PerspectiveSpan, TheStackBelowTheBiasIsPushedOut) {
    plant_record(RAMP);
    for (uint32_t va : {STEPPED, WRAPPED}) {
        for (int32_t c : {5, 40}) {
            const GuestCall out = draw(va, 5, c, ROW, {BIAS, 0.3});
            ASSERT_EQ(out.fpu.size(), 2u);
            EXPECT_EQ(out.fpu[0], BIAS);
            EXPECT_EQ(out.fpu[1], 0.0);
        }
    }
}

// The walkers at their boundaries: a flat record (1/z constant) puts u and
// v exactly where its u/z and v/z say, so the texel columns follow.
TEST_F(PerspectiveSpan, NegativeHalfTexelReadsTheRowBeforeOrItsOwnLastColumn) {
    // u = -0.5 texel, v = 3 rows: u/z = -0.5 / 65536 x 65536 with 1/z = 1.
    Record r{0, 1.0f, 0.0f, -0.5f, 3.0f, 0.0f, 0.0f};
    r.origin_x = (9 + 1) << 12;  // t = 0
    plant_record(r);
    draw(STEPPED, 9, 1, ROW);
    // 0xFFFF8000 >> 16 = -1: the last byte of row 2.
    EXPECT_EQ(read_u16(ROW), colour_at(TEXTURE + 3 * 256 - 1));
    draw(WRAPPED, 9, 1, ROW);
    EXPECT_EQ(read_u16(ROW), colour_at(TEXTURE + 3 * 256 + 255));
    // v past 255 wraps to row 0 in the 256 routine (v = 257.25).
    r.v = 257.25f;
    plant_record(r);
    draw(WRAPPED, 9, 1, ROW);
    EXPECT_EQ(read_u16(ROW), colour_at(TEXTURE + 1 * 256 + 255));
}

// 1/z = 0 at every boundary: z infinite, u and v NaN or infinite, read as 0.
TEST_F(PerspectiveSpan, ZeroInverseDepthReadsTexelZero) {
    Record r{0, 0.0f, 0.0f, 5.3f, 7.1f, 0.0f, 0.0f};
    r.origin_x = 1 << 12;
    plant_record(r);
    for (uint32_t va : {STEPPED, WRAPPED}) {
        const GuestCall out = draw(va, 0, 40, ROW);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(read_u16(ROW + 2 * i), colour_at(TEXTURE)) << i;
        EXPECT_EQ(out.fpu[0], BIAS);
    }
}

// The run steps round toward minus infinity with 8 fraction bits: a u
// difference of -1 over 16 pixels steps -1/256 per pixel, so pixel 1 of the
// run already sits one column left when u starts on a whole column.
TEST_F(PerspectiveSpan, RunStepsRoundDown) {
    const int32_t k[] = {0, 4095, -1, 1};
    for (int32_t diff : k) {
        const int32_t step = diff >> 12;
        EXPECT_EQ(step, diff < 0 ? -1 : 0) << diff;
    }
    // Planted directly: the 256 routine's run reads its steps from the block doubles.
    Record r{0, 1.0f, 0.0f, 10.0f, 4.0f, 0.0f, 0.0f};
    r.origin_x = 1 << 12;
    plant_record(r);
    draw(WRAPPED, 0, 40, ROW);
    // u/z constant: every boundary at exactly column 10; the steps are 0.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(read_u16(ROW + 2 * i), colour_at(TEXTURE + 4 * 256 + 10)) << i;
    EXPECT_EQ(raster_du_fraction.as<uint32_t>().get(), 0u);
}

constexpr uint32_t KEYED = 0x48CE80;

// Every third texel transparent.
uint8_t keyed_texel(uint32_t offset) { return offset % 3 == 0 ? 0 : texel_byte(offset); }

TEST_F(PerspectiveSpan, KeyedEveryPathDrawsTheOpaqueTexelsOnly) {
    for (uint32_t o = 0; o < 0x10000; ++o) write_u8(TEXTURE + o, keyed_texel(o));
    Record r = RAMP;
    const int32_t x = 37;
    r.origin_x = x * 4096 + 1234;
    plant_record(r);
    const uint32_t ring = indirect_call_ring.total.load();
    for (int32_t c : {1, 2, 3, 15, 16, 17, 31, 32, 33, 48, 49, 64}) {
        for (uint32_t dest : {ROW, ROW + 2}) {
            SCOPED_TRACE(testing::Message() << "count " << c << " at " << std::hex << dest);
            const GuestCall out = draw(KEYED, x, c, dest);
            const std::vector<uint32_t> texels = texel_addresses(model(r, x, c), false);
            for (int32_t i = 0; i < c; ++i) {
                const uint16_t want = read_u8(texels[i]) ? colour_at(texels[i]) : GUARD;
                EXPECT_EQ(read_u16(dest + 2 * i), want) << "pixel " << i;
            }
            EXPECT_EQ(read_u16(dest - 2), GUARD);
            EXPECT_EQ(read_u16(dest + 2 * c), GUARD);
            EXPECT_EQ(out.edi, dest + 2 * c);
            EXPECT_EQ(raster_span_count.get(), c == 1 ? -15 : c == 2 ? -14 : -1);
            ASSERT_EQ(out.fpu.size(), 1u);
            EXPECT_EQ(out.fpu[0], BIAS);
            EXPECT_EQ(out.esp, out.call_esp);
        }
    }
    // Every jump of the chains stayed inside the routine.
    EXPECT_EQ(indirect_call_ring.total.load(), ring);
}

// Near INT_MIN the count less 16 overflows to a large positive number: the
// routine still returns at once.
TEST_F(PerspectiveSpan, KeyedCountsBelowOneDrawNothing) {
    plant_record(RAMP);
    for (int32_t c : {0, -1, INT32_MIN, INT32_MIN + 15}) {
        raster_span_count.set(77);
        const GuestCall out = draw(KEYED, 5, c, ROW + 2);
        for (uint32_t a = 0x900000; a < 0x900400; a += 2) ASSERT_EQ(read_u16(a), GUARD) << std::hex << a;
        EXPECT_EQ(raster_span_count.get(), 77) << c;
        EXPECT_EQ(out.edi, ROW + 2) << c;
        ASSERT_EQ(out.fpu.size(), 1u);
        EXPECT_EQ(out.fpu[0], BIAS);
    }
}

// The pixel loop counts down with dec, which keeps the carry of the add
// before it: 16 - 16 + 14 carries nothing, 3 - 16 + 14 wraps and carries.
TEST_F(PerspectiveSpan, KeyedPixelLoopKeepsTheCarryBeforeIt) {
    plant_record(RAMP);
    for (int32_t c : {3, 16}) {
        const GuestCall out = draw(KEYED, 5, c, ROW);
        EXPECT_EQ(out.flags & 1u, c == 16 ? 0u : 1u) << "count " << c;
        EXPECT_EQ(raster_span_count.get(), -1);
    }
}

// The step set-up and pixel loop as the guest runs them, on guest memory
// from the first pixel's u, v and the steps du, dv (16.16): every word read
// where the guest reads it. Answers the last decrement's operand.
struct LoopOut {
    uint32_t ebx, esi, edi, last_dec;
};
LoopOut guest_pixel_loop(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint32_t edi) {
    const uint32_t ebp = TEXTURE - 0x8000;
    write_u8(0x4C2B18, static_cast<uint8_t>(du >> 8));
    write_u8(0x4C2B1C, static_cast<uint8_t>(dv >> 8));
    const uint32_t step = static_cast<uint32_t>(sar(dv & 0xFFFF0000u, 8) + sar(du, 16));
    write_u32(0x4C2B24, step);
    write_u32(0x4C2B20, step + 256);
    uint32_t esi = TEXTURE + static_cast<uint32_t>(sar(u, 16)) + static_cast<uint32_t>(sar(v & 0xFFFF0000u, 8));
    uint32_t ebx = read_u32(0x4C2B10), ch = (u >> 8) & 0xFFu, cl = ((v >> 8) & 0xFFu) + read_u8(0x4C2B1C);
    uint32_t edx = 0u - (cl >> 8), before;
    cl &= 0xFFu;
    const auto dec = [&] {
        before = read_u32(0x4C2B14);
        write_u32(0x4C2B14, before - 1);
        return static_cast<int32_t>(before - 1) < 0;
    };
l1:
    ebx = (ebx & 0xFFFFFF00u) | read_u8(esi);
    if (dec()) return {ebx, esi, edi, before};
l2:
    edi += 2;
    ch += read_u8(0x4C2B18);
    esi += read_u32(0x4C2B24 + 4 * edx) + (ch >> 8);
    ch &= 0xFFu;
    cl += read_u8(0x4C2B1C);
    edx = 0u - (cl >> 8);
    cl &= 0xFFu;
    if ((ebx & 0xFFu) == 0) goto l1;
    {
        const uint16_t ax = read_u16(ebp + 4 * ebx + 2);
        const bool negative = dec();
        write_u16(edi - 2, ax);
        ebx = (ebx & 0xFFFFFF00u) | read_u8(esi);
        if (!negative) goto l2;
    }
    return {ebx, esi, edi, before};
}

// Short spans whose pixels land on the loop's own words: over the colour
// index and the count (the last pixel on its low half, or its high byte on
// the count's low byte, stored after the decrement that ends the run), over
// the fraction bytes, over the steps. Each pixel stored there (0: every texel is 0x80,
// its colour 0) changes what the following ones read, as in the guest.
TEST_F(PerspectiveSpan, KeyedPixelLoopOverItsWordsRunsOnWhatItStores) {
    for (uint32_t o = 0; o < 0x10000; ++o) write_u8(TEXTURE + o, 0x80);
    write_u32(TABLE + 4 * (SHADE_ROW << 8 | 0x80), 0);
    Record r = RAMP;
    r.du = 1.37f;  // a step ahead of 1, a v carry at about every other step
    r.dv = 0.43f;
    const int32_t x = 37;
    r.origin_x = x * 4096 + 1234;
    plant_record(r);
    const struct {
        uint32_t at;
        int32_t n;
    } rows[] = {{raster_span_count.va - 4, 3}, {raster_span_count.va - 5, 3}, {raster_span_count.va - 7, 4},
                {raster_du_fraction.va, 4}, {RASTER_TEXEL_STEPS - 4, 4}, {RASTER_TEXEL_STEPS, 3},
                // The step ahead's top byte, where the colour is 0x0001 (below):
                // each step without a v carry goes 2^24 bytes on, to texels
                // planted there.
                {RASTER_TEXEL_STEPS + 3, 4}};
    for (uint32_t k = 1; k <= 4; ++k) {
        commit(TEXTURE + 0x01000000u * k, 0x10000);
        for (uint32_t o = 0; o < 0x10000; ++o) write_u8(TEXTURE + 0x01000000u * k + o, 0x80);
    }
    for (const auto& k : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "row at " << k.at << " of " << k.n);
        write_u32(TABLE + 4 * (SHADE_ROW << 8 | 0x80), k.at == RASTER_TEXEL_STEPS + 3 ? 0x00010000u : 0u);
        for (uint32_t i = 0; i < 12; ++i) write_u16(0x4C2B10 + 2 * i, static_cast<uint16_t>(0x0101 + 0x0E0F * i));
        raster_colour_index.as<uint16_t>(2).set(0);
        std::vector<uint8_t> before(0x1000), lifted(0x1000);
        std::memcpy(before.data(), guest_ptr(0x4C2000), before.size());
        const GuestCall out = draw(KEYED, x, k.n, k.at);
        std::memcpy(lifted.data(), guest_ptr(0x4C2000), lifted.size());
        // The loop again from the words at its entry: the row's as they
        // were, the colour bank and the count as the set-up stored them.
        std::memcpy(guest_ptr(0x4C2B10), before.data() + 0xB10, 0x18);
        raster_colour_index.as<uint8_t>(1).set(SHADE_ROW);
        raster_span_count.set(k.n);
        const LoopOut want = guest_pixel_loop(low(raster_block_start_u.get()), low(raster_block_start_v.get()),
                                              low(raster_run_du.get()), low(raster_run_dv.get()), k.at);
        EXPECT_EQ(std::memcmp(lifted.data(), guest_ptr(0x4C2000), lifted.size()), 0);
        EXPECT_EQ(out.ebx, want.ebx);
        EXPECT_EQ(out.esi, want.esi);
        EXPECT_EQ(out.edi, want.edi);
        EXPECT_EQ(guest().flags_a, want.last_dec);
    }
}

// 1/z = 1, u/z stepping one texel per pixel from column 10 of row 4 and
// t = 0: the last full block of a 33-pixel span reads columns 26..41.
TEST_F(PerspectiveSpan, KeyedGroupMasksPutTheFirstPixelHighest) {
    Record r{0, 1.0f, 0.0f, 10.0f, 4.0f, 1.0f, 0.0f};
    r.origin_x = (0 + 1) << 12;
    plant_record(r);
    const uint32_t row4 = TEXTURE + 4 * 256;
    const struct {
        uint32_t clear[4];
        uint32_t masks[4];
    } cases[] = {{{0, 5, 10, 15}, {8, 4, 2, 1}}, {{3, 6, 9, 12}, {1, 2, 4, 8}}};
    for (const auto& k : cases) {
        for (uint32_t col = 0; col < 256; ++col) write_u8(row4 + col, static_cast<uint8_t>(col | 1));
        for (uint32_t p : k.clear) write_u8(row4 + 26 + p, 0);
        draw(KEYED, 0, 33, ROW);
        for (uint32_t gi = 0; gi < 4; ++gi) EXPECT_EQ(read_u32(RASTER_GROUP_INDEX_BC + 4 * gi), k.masks[gi]) << gi;
        for (uint32_t p = 0; p < 16; ++p) {
            const bool clear = p == k.clear[0] || p == k.clear[1] || p == k.clear[2] || p == k.clear[3];
            EXPECT_EQ(read_u8(RASTER_BLOCK_TEXELS + p), clear ? 0u : ((26 + p) | 1)) << p;
            EXPECT_EQ(read_u16(ROW + 32 + 2 * p), clear ? GUARD : colour_at(row4 + 26 + p)) << p;
        }
        // u from 26 to 42 over the block: one texel per pixel.
        EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS), 1u);
    }
}

// A computed jump's target, planted as family B's member for mask 0 (the
// first block of a 33-pixel opaque span jumps there).
TEST_F(PerspectiveSpan, KeyedDispatchInPlaceOrOut) {
    Record r{0, 1.0f, 0.0f, 10.0f, 4.0f, 1.0f, 0.0f};
    r.origin_x = 1 << 12;
    plant_record(r);
    for (uint32_t col = 0; col < 256; ++col) write_u8(TEXTURE + 4 * 256 + col, static_cast<uint8_t>(col | 1));
    struct Case {
        uint32_t target;
        bool out;
        const char* message;
    };
    const Case cases[] = {
        {0x48DD18, false, ""},  // the routine's last instruction: a return in place
        {0x48DD19, true, "ITAIL: unresolved VA 0x0048DD19 from 0x0048CE80\n"},
        {0x48CE81, true, "ITAIL: unresolved VA 0x0048CE81 from 0x0048CE80\n"},
        {0xDEAD0000, true, ""},
        {0, true, "ITAIL: unresolved VA 0x00000000 from 0x0048CE80\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.target);
        write_u32(RASTER_PATTERN_B_TABLE, k.target);
        const uint32_t ring = indirect_call_ring.total.load();
        capture_stderr_begin();
        draw(KEYED, 0, 33, ROW);
        EXPECT_EQ(capture_stderr_end(), k.message);
        EXPECT_EQ(indirect_call_ring.total.load() - ring, k.out ? 1u : 0u);
        if (k.out) {
            const uint32_t slot = (indirect_call_ring.index.load() - 1) & 127u;
            EXPECT_EQ(indirect_call_ring.targets[slot].load(), k.target);
            EXPECT_EQ(indirect_call_ring.sources[slot].load(), 0x48CE80u);
        }
        // The span stops there: no pixel of the block is written.
        EXPECT_EQ(read_u16(ROW), GUARD);
    }
}

// The block tail's own function: the state at the first block's end is
// caught by a test routine planted as family B's end entry, then handed to
// 0x48D4AC, which finishes the span through the separately lifted members,
// the trampoline's block head and the final run.
GuestContext caught;
void catch_tail() {
    caught = guest();
    stand_in_return();
}
constexpr uint32_t CATCH_VA = 0xE0000100;
bool catch_row() {
    static const bool row = (lifted_register(CATCH_VA, catch_tail), lifted_table_finalize() == 1);
    return row;
}

TEST_F(PerspectiveSpan, KeyedBlockTailFinishesTheSpan) {
    ASSERT_TRUE(catch_row());
    for (uint32_t o = 0; o < 0x10000; ++o) write_u8(TEXTURE + o, keyed_texel(o));
    Record r = RAMP;
    const int32_t x = 37;
    r.origin_x = x * 4096 + 1234;
    plant_record(r);
    for (int32_t c : {33, 48, 49}) {
        SCOPED_TRACE(c);
        draw(KEYED, x, c, ROW);
        std::vector<uint16_t> whole;
        for (int32_t i = 0; i < c; ++i) whole.push_back(read_u16(ROW + 2 * i));
        write_u32(RASTER_PATTERN_B_TABLE - 4, CATCH_VA);
        draw(KEYED, x, c, ROW);
        write_u32(RASTER_PATTERN_B_TABLE - 4, 0x48D4AC);
        ASSERT_EQ(caught.fpu_depth, 7);
        EXPECT_EQ(caught.esi, 20u);
        EXPECT_EQ(caught.eax, 0xFFFFFFFFu);
        EXPECT_EQ(caught.edi, ROW + 32);
        const uint32_t ring = indirect_call_ring.total.load();
        std::vector<double> stacked;
        for (int i = 0; i < 7; ++i) stacked.push_back(caught.fpu_stack[i]);
        const GuestCall out = call_lifted(0x48D4AC, {.eax = caught.eax, .edx = caught.edx, .ebx = caught.ebx,
                                                     .ecx = caught.ecx, .esi = caught.esi, .edi = caught.edi,
                                                     .ebp = caught.ebp,
                                                     .fpu = stacked});
        for (int32_t i = 0; i < c; ++i) EXPECT_EQ(read_u16(ROW + 2 * i), whole[i]) << i;
        EXPECT_EQ(out.edi, ROW + 2 * c);
        ASSERT_EQ(out.fpu.size(), 1u);
        EXPECT_EQ(out.fpu[0], BIAS);
        EXPECT_EQ(out.esp, out.call_esp);
        EXPECT_EQ(guest().in_trampoline, 0u);
        EXPECT_EQ(guest().pending_tail_va, 0u);
        // Out of the tail's window: the last block's four members and its end
        // entry; with a block more, only the back edge (the block head's
        // function holds the rest).
        EXPECT_EQ(indirect_call_ring.total.load() - ring, c == 49 ? 1u : 5u);
    }
}

// Family members as functions of their own: masks 0, 15, 15, 0 stay in
// put_0123's function (its copy of the skip member included), the end
// entry leaves it; the same pixels for families B and C.
TEST_F(PerspectiveSpan, MembersRunTheirChainsInTheirOwnFunctions) {
    ASSERT_TRUE(catch_row());
    const uint32_t masks[4] = {0, 15, 15, 0};
    for (uint32_t entry : {0x48D1B7u, 0x48D756u}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        write_u32(RASTER_PATTERN_B_TABLE - 4, CATCH_VA);
        write_u32(RASTER_PATTERN_C_TABLE - 4, CATCH_VA);
        for (uint32_t k = 0; k < 16; ++k) write_u8(RASTER_BLOCK_TEXELS + k, static_cast<uint8_t>(k + 1));
        for (uint32_t gi = 0; gi < 4; ++gi) write_u32(RASTER_GROUP_INDEX_BC + 4 * gi, masks[gi]);
        guard_row();
        const uint32_t ring = indirect_call_ring.total.load();
        const uint32_t base = SHADE_ROW << 8;
        call_lifted(entry, {.eax = 0, .edx = base, .ecx = base, .esi = 4, .edi = ROW, .ebp = TABLE});
        for (uint32_t p = 0; p < 16; ++p) {
            const bool drawn = p < 4 || p >= 12;
            EXPECT_EQ(read_u16(ROW + 2 * p), drawn ? colour_at(RASTER_BLOCK_TEXELS + p) : GUARD) << p;
        }
        EXPECT_EQ(indirect_call_ring.total.load() - ring, 1u);
        EXPECT_EQ(caught.esi, 20u);
        EXPECT_EQ(caught.edi, ROW + 32);
        EXPECT_EQ(caught.eax, 0xFFFFFFFFu);
        plant_writer_tables();
    }
}

// The final run entered on its own with nothing left (count -16): the
// steps are stored, no pixel is drawn.
TEST_F(PerspectiveSpan, FinalRunOfNothingStoresTheStepsOnly) {
    raster_span_count.set(-16);
    write_u32(raster_block_end_u.va, 0x30000);
    write_u32(raster_block_end_v.va, 0x50000);
    raster_run_du.set(0.0);
    guard_row();
    // ST0 v/z', ST1 z', ST2 u/z': u' = 0.3 x 65536.3, v' = 0.7 x 65536.3.
    const GuestCall out = call_lifted(0x48DA4B, {.edi = ROW, .ebp = TABLE, .fpu = {0.7, 65536.3, 0.3, BIAS}});
    EXPECT_EQ(raster_run_du.get(), (65536.3 * 0.3 - 0x30000) * static_cast<double>(0.0f) + BIAS);
    EXPECT_EQ(read_u16(ROW), GUARD);
    EXPECT_EQ(out.edi, ROW);
    ASSERT_EQ(out.fpu.size(), 1u);
    EXPECT_EQ(raster_span_count.get(), 0);
}

// Bit-for-bit against the model over random ramps: every pixel, the start
// and end doubles, and the tail steps.
struct RampIn {
    float w, dw, u, v, du, dv;
    int32_t x, frac, count;
    uint32_t va;
};

TEST_F(PerspectiveSpan, DifferentialAgainstTheFormulas) {
    // The keyed span sees a texel 0 in every 3.
    for (uint32_t o = 0; o < 0x10000; ++o) write_u8(TEXTURE + o, keyed_texel(o));
    auto record_of = [](const RampIn& k) {
        return Record{k.x * 4096 + k.frac, k.w, k.dw, k.u, k.v, k.du, k.dv};
    };
    auto pixels = [](int32_t c, uint32_t dest) {
        ResultBits b;
        for (int32_t i = 0; i < c; ++i) b.u32(read_u16(dest + 2 * i));
        if (c >= 3) b.f64(raster_run_du.get()).f64(raster_run_dv.get());
        return b;
    };
    auto expected = [](const Model& m, const RampIn& k) {
        ResultBits b;
        for (uint32_t a : texel_addresses(m, k.va == WRAPPED))
            b.u32(k.va == KEYED && read_u8(a) == 0 ? GUARD : colour_at(a));
        if (k.count >= 3) b.f64(m.tail_u).f64(m.tail_v);
        return b;
    };
    const Differential<RampIn> d{
        .edges = {{0.9f, 0.0017f, 20.3f, 30.7f, 0.37f, 0.21f, 37, 1234, 3, STEPPED},
                  {0.9f, 0.0017f, 20.3f, 30.7f, 0.37f, 0.21f, 37, 1234, 16, WRAPPED},
                  {1.3f, -0.0011f, 90.1f, 60.3f, -0.41f, 0.13f, 3, 4095, 64, STEPPED},
                  {1.3f, -0.0011f, 90.1f, 60.3f, -0.41f, 0.13f, 3, -7, 49, WRAPPED}},
        .random =
            [](Seeded& s) {
                const float w = s.f32_in(0.6f, 1.7f);
                const uint32_t pick = static_cast<uint32_t>(s.next() % 3);
                const uint32_t va = pick == 0 ? STEPPED : pick == 1 ? WRAPPED : KEYED;
                // The 256 texture wraps: far coordinates show the f32 copies' rounding.
                const float far = va == WRAPPED ? 20000.0f : 200.0f;
                return RampIn{w,
                              s.f32_in(-0.002f, 0.002f),
                              w * s.f32_in(40.0f, far),
                              w * s.f32_in(40.0f, far),
                              s.f32_in(-0.3f, 0.3f),
                              s.f32_in(-0.3f, 0.3f),
                              s.i32_in(0, 500),
                              s.i32_in(-4095, 4095),
                              s.i32_in(1, 70),
                              va};
            },
        .plant = [&](const RampIn& k) { plant_record(record_of(k)); },
        .lifted =
            [&](const RampIn& k) {
                draw(k.va, k.x, k.count, ROW);
                return pixels(k.count, ROW);
            },
        .reference =
            [&](const RampIn& k) { return expected(model(record_of(k), k.x, k.count), k); },
        .random_count = 1500,
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: steps measured from the unrounded start of a short span.
    const int changed = differing<RampIn>(d, [&](const RampIn& k) {
        Record r = record_of(k);
        Model m = model(r, k.x, k.count);
        if (k.count >= 3 && k.count <= 16) {
            const double K = 65536.0;
            const int32_t t = 4096 - k.frac;
            const double dd = static_cast<double>(t) * (1.0 / 4096.0);
            const double W = f32(r.dw) * dd + f32(r.w), U = f32(r.du) * dd + f32(r.u);
            const double z = K / W;
            const double W1 = W + f32(static_cast<float>(16 * r.dw)) * f32(static_cast<float>(k.count / 16.0));
            const double U1 = U + f32(static_cast<float>(16 * r.du)) * f32(static_cast<float>(k.count / 16.0));
            const double su = (U1 * (K / W1) - U * z) * f32(static_cast<float>(1.0 / k.count));
            m.segments[0].su = sar(low(su + BIAS), 8);
            m.tail_u = su + BIAS;
        }
        return expected(m, k);
    });
    EXPECT_GT(changed, 0);
}

}  // namespace
