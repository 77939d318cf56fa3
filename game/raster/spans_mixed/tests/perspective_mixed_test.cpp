// The perspective mixed span against a model written from its formulas: the
// end points every 16 pixels, the last run's end from the k/16 and 1/k
// tables, the 24.8 texel positions between, each texel's colour mixed with
// its pixel through the shading tables at the record's level.
#include <bit>

#include "game/raster/spans_mixed/tests/mixed_fixture.h"
#include "tests/differential.h"

namespace mixed_test {
namespace {

constexpr uint32_t MIXED = 0x490D80;
constexpr double C = 65536.0;

uint32_t low(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }
double f32(float x) { return static_cast<double>(x); }

struct PRecord {
    int32_t origin;  // 20.12
    float z, dz, u, v, du, dv, dz16, du16, dv16;
    uint8_t bank, level;
};

// A slow ramp inside the planted rows, its origin a fraction off a pixel.
constexpr PRecord RAMP{0x1A3, 0.9f, 0.0017f, 20.3f, 30.7f, 0.37f, 0.21f, 0.0272f, 5.92f, 3.36f, 2, 13};

// A run of pixels from a 16.16 start with 16.16 steps.
struct PixelRun {
    uint32_t u, v, du, dv;
    int32_t count;
};

struct Model {
    std::vector<PixelRun> runs;  // segments, then the per-pixel loop (or the lone pixel)
    bool lone = false;
    uint32_t run_du = 0, run_dv = 0;  // the biased steps' low dwords
    int32_t count_left = 0;
};

// narrow_start: the short path measures its steps from the f32 start copies.
Model model(const PRecord& r, int32_t x, int32_t n, float scale = 1.0f / 4096, bool narrow_start = true) {
    const int32_t t = static_cast<int32_t>(((static_cast<uint32_t>(x) + 1) << 12) - static_cast<uint32_t>(r.origin));
    const double dx = static_cast<double>(t) * f32(scale);
    double Z = f32(r.z) + f32(r.dz) * dx, U = f32(r.u) + f32(r.du) * dx, V = f32(r.v) + f32(r.dv) * dx;
    const double K = BIAS;
    auto W = [](int32_t k) { return f32(static_cast<float>(k / 16.0)); };
    auto D = [](int32_t k) { return f32(static_cast<float>(1.0 / k)); };
    Model m;
    if (n == 1) {
        const double w = C / Z;
        m.runs.push_back({low(U * w + K), low(V * w + K), 0, 0, 1});
        m.lone = true;
        m.count_left = -15;
        return m;
    }
    double ue, ve;
    uint32_t us, vs;
    int32_t rest;
    if (n <= 16) {
        const double w = C / Z;
        const double u0 = U * w, v0 = w * V;
        us = low(u0 + K);
        vs = low(v0 + K);
        rest = n;
        const double ZE = Z + f32(r.dz16) * W(n), UE = U + f32(r.du16) * W(n), VE = V + f32(r.dv16) * W(n);
        const double wE = C / ZE;
        ue = UE * wE - (narrow_start ? narrow(u0) : u0);
        ve = VE * wE - (narrow_start ? narrow(v0) : v0);
    } else {
        const int32_t segments = (n - 1) / 16;
        rest = n - 16 * segments;
        std::vector<uint32_t> bu, bv;
        for (int32_t j = 0; j <= segments; ++j) {
            if (j > 0) Z = Z + f32(r.dz16), U = U + f32(r.du16), V = V + f32(r.dv16);
            const double w = C / Z;
            bu.push_back(low(w * U + K));
            bv.push_back(low(w * V + K));
        }
        for (int32_t j = 0; j < segments; ++j)
            m.runs.push_back({bu[j], bv[j], sar(bu[j + 1] - bu[j], 4), sar(bv[j + 1] - bv[j], 4), 16});
        us = bu[segments];
        vs = bv[segments];
        const double ZE = Z + f32(r.dz16) * W(rest), UE = U + f32(r.du16) * W(rest), VE = V + f32(r.dv16) * W(rest);
        const double wE = C / ZE;
        ue = wE * UE - static_cast<double>(static_cast<int32_t>(us));
        ve = VE * wE - static_cast<double>(static_cast<int32_t>(vs));
    }
    m.run_du = low(ue * D(rest) + K);
    m.run_dv = low(ve * D(rest) + K);
    m.runs.push_back({us, vs, m.run_du, m.run_dv, rest});
    return m;
}

// Pixel i of a run: T + 256 floor((VS + i DV) / 256) + floor((US + i DU) / 256) in 24.8.
uint32_t texel_address(const PixelRun& run, int32_t i) {
    const uint32_t au = sar(run.u, 8) + static_cast<uint32_t>(i) * sar(run.du, 8);
    const uint32_t av = sar(run.v, 8) + static_cast<uint32_t>(i) * sar(run.dv, 8);
    return PAGE + 256 * sar(av, 8) + sar(au, 8);
}

class PerspectiveMixed : public MixedTest {
  protected:
    void SetUp() override {
        MixedTest::SetUp();
        perspective_constants();
        shading_tables(true);
    }
    static void plant(const PRecord& r) {
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(r.origin));
        const std::pair<uint32_t, float> fields[] = {
            {SURFACE_W, r.z},      {SURFACE_DW, r.dz},     {SURFACE_U, r.u},       {SURFACE_V, r.v},
            {SURFACE_DU, r.du},    {SURFACE_DV, r.dv},     {SURFACE_DW16, r.dz16}, {SURFACE_DU16, r.du16},
            {SURFACE_DV16, r.dv16}};
        for (const auto& [at, value] : fields) write_f32(RECORD + at, value);
        write_u8(RECORD + SURFACE_PALETTE_ROW, r.bank);
        write_u8(RECORD + SURFACE_MIX_LEVEL, r.level);
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, PAGE);
    }
    static uint16_t destination(int32_t x) { return static_cast<uint16_t>(0x9E37u * static_cast<uint32_t>(x + 40) + 0x1F); }
    static void fill_row(int32_t from, int32_t to) {
        for (int32_t x = from; x < to; ++x) write_u16(ROW + 2 * static_cast<uint32_t>(x), destination(x));
    }
    // The row the model expects from the planted destination.
    std::vector<uint16_t> expected(const PRecord& r, const Model& m) {
        std::vector<uint16_t> out;
        int32_t p = 0;
        for (const PixelRun& run : m.runs)
            for (int32_t i = 0; i < run.count; ++i, ++p) {
                const uint16_t c = colour(256u * r.bank + read_u8(texel_address(run, i)));
                out.push_back(table_mix(c, destination(static_cast<int32_t>(start_) + p), r.level));
            }
        return out;
    }
    GuestCall draw(int32_t x, int32_t n, std::vector<double> fpu = {BIAS}) {
        start_ = x;
        return span(MIXED, x, n, std::move(fpu));
    }
    int32_t start_ = 0;
};

// Every path: pixels, edi, the count word, the texel buffer, the step
// bytes inside their words, the run steps, the guest stack scratch and the
// x87 stack with planted values below K.
TEST_F(PerspectiveMixed, EveryPathAgainstTheModel) {
    plant(RAMP);
    for (const int32_t n : {1, 2, 3, 15, 16, 17, 31, 32, 33, 48, 49}) {
        for (const int32_t x : {5, 6}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " x " << x);
            fill_row(x - 2, x + n + 2);
            for (uint32_t i = 0; i < 16; ++i) write_u8(RASTER_BLOCK_TEXELS + i, static_cast<uint8_t>(0xC0 + i));
            write_u32(0x4C2B18, 0xA1B2C3D4u);
            write_u32(0x4C2B1C, 0x5E6F7081u);
            write_u32(RASTER_TEXEL_STEPS - 4, 0x11111111u);
            const Model m = model(RAMP, x, n);
            start_ = x;
            const std::vector<uint16_t> want = expected(RAMP, m);
            const GuestCall r =
                draw(x, n, {BIAS, 1.25, 2.5, 3.75, 5.0, 6.25, 7.5, 8.75});
            for (int32_t i = 0; i < n; ++i) ASSERT_EQ(pixel(x + i), want[i]) << "pixel " << i;
            EXPECT_EQ(pixel(x - 1), destination(x - 1));
            EXPECT_EQ(pixel(x + n), destination(x + n));
            EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(x + n));
            EXPECT_EQ(raster_span_count.get(), m.count_left);
            EXPECT_EQ(r.esp, r.call_esp);
            // K alone at its depth; a peak of six above it keeps the caller's ST1.
            ASSERT_EQ(r.fpu.size(), 8u);
            EXPECT_EQ(r.fpu[0], BIAS);
            EXPECT_EQ(r.fpu[1], n == 1 ? 1.25 : 0.0);
            for (int i = 2; i < 8; ++i) EXPECT_EQ(r.fpu[i], 0.0) << "ST" << i;
            const PixelRun& last = m.runs.back();
            if (n >= 17) {
                const PixelRun& seg = m.runs[m.runs.size() - 2];
                for (int32_t i = 0; i < 16; ++i)
                    EXPECT_EQ(read_u8(RASTER_BLOCK_TEXELS + static_cast<uint32_t>(i)), read_u8(texel_address(seg, i)));
            } else {
                for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(read_u8(RASTER_BLOCK_TEXELS + i), 0xC0 + i);
            }
            if (n == 1) {
                EXPECT_EQ(read_u32(0x4C2B18), 0xA1B2C3D4u);
                EXPECT_EQ(read_u32(0x4C2B1C), 0x5E6F7081u);
                EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS - 4), 0x11111111u);
                continue;
            }
            EXPECT_EQ(read_u32(raster_run_du.va), m.run_du);
            EXPECT_EQ(read_u32(raster_run_dv.va), m.run_dv);
            EXPECT_EQ(read_u32(0x4C2B18), 0xA1B2C300u | ((last.du >> 8) & 0xFFu));
            EXPECT_EQ(read_u32(0x4C2B1C), 0x5E6F7000u | ((last.dv >> 8) & 0xFFu));
            const uint32_t s0 = sar(last.dv & 0xFFFF0000u, 8) + sar(last.du, 16);
            EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS), s0);
            EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS - 4), s0 + 0x100);
            // The last pass pushed ecx (u fraction after its u add, v fraction
            // one v add ahead, the start's upper half) and then edx (the mask).
            const uint32_t c = static_cast<uint32_t>(last.count);
            const uint32_t fu = (sar(last.u, 8) + c * sar(last.du, 8)) & 0xFFu;
            const uint32_t fv_before = (sar(last.v, 8) + c * sar(last.dv, 8)) & 0xFFu;
            const uint32_t fv = fv_before + ((last.dv >> 8) & 0xFFu);
            EXPECT_EQ(read_u32(r.call_esp - 8), (last.u & 0xFFFF0000u) | (fu << 8) | (fv & 0xFFu));
            EXPECT_EQ(read_u32(r.call_esp - 12), 0u - (fv >> 8));
        }
    }
}

// A segment whose end lies 8 texels left of its start: du = 0xFFFF8000,
// columns 5, 4, 4, 3, 3 from 5.0; the values taken one pixel right of the
// first column (t = 4096 on the origin's column).
TEST_F(PerspectiveMixed, SegmentStepsAndTheStartColumn) {
    // Z = 1: u = 65536 U. At column 3 with the origin on it, U = 5.0 + 0.5 - 0.5.
    const PRecord back{3 << 12, 1.0f, 0.0f, 5.5f, 2.25f, -0.5f, 0.0f, 0.0f, -8.0f, 0.0f, 1, 31};
    plant(back);
    fill_row(0, 40);
    draw(3, 17);
    EXPECT_EQ(raster_prestep_distance.get(), 4096);
    for (const auto& [i, column] : {std::pair{0, 5u}, {1, 4u}, {2, 4u}, {3, 3u}, {4, 3u}, {15, uint32_t(-3)}})
        EXPECT_EQ(pixel(3 + i), table_mix(colour(256 + read_u8(PAGE + 512 + column)), destination(3 + i), 31)) << i;
    // A step below 1/256 texel never moves the column: 16 pixels of one texel.
    const PRecord still{0, 1.0f, 0.0f, 7.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.003f, 0.0f, 1, 16};
    plant(still);
    fill_row(0, 40);
    draw(0, 16);
    EXPECT_LT(read_u32(raster_run_du.va), 0x100u);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(pixel(i), table_mix(colour(256 + read_u8(PAGE + 3 * 256 + 7)), destination(i), 16)) << i;
}

// Mended: counts 0 and -1 draw nothing and leave every word and the stack.
TEST_F(PerspectiveMixed, CountsBelowOneDrawNothing) {
    plant(RAMP);
    fill_row(0, 20);
    raster_span_count.set(77);
    raster_prestep_distance.set(-5);
    raster_mixed_level.set(0x44);
    for (const int32_t n : {0, -1}) {
        const GuestCall r = draw(4, n, {BIAS, 1.25});
        for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(pixel(x), destination(x));
        EXPECT_EQ(raster_span_count.get(), 77);
        EXPECT_EQ(raster_prestep_distance.get(), -5);
        EXPECT_EQ(raster_mixed_level.get(), 0x44);
        EXPECT_EQ(r.edi, ROW + 8);
        EXPECT_EQ(r.fpu, (std::vector<double>{BIAS, 1.25}));
    }
}

// Random records and start scales through the differential harness: the
// pixels and the run steps; a model measuring the short path's steps from
// the unnarrowed start must differ.
TEST_F(PerspectiveMixed, MatchesTheModelOverRandomRecords) {
    struct In {
        PRecord rec;
        float scale;
        int32_t x, n;
    };
    auto result = [&](const In& k, const Model& m) {
        fill_row(k.x - 1, k.x + k.n + 1);
        start_ = k.x;
        ResultBits b;
        for (const uint16_t p : expected(k.rec, m)) b.u32(p);
        if (!m.lone) b.u32(m.run_du).u32(m.run_dv);
        return b;
    };
    const Differential<In> d{
        .edges = {{RAMP, 1.0f / 4096, 5, 16}, {RAMP, 1.0f / 4096, 0, 17}, {RAMP, 1.0f / 4095.3f, 9, 2}},
        .random =
            [](Seeded& s) {
                PRecord r{0, s.f32_in(0.5f, 1.2f), s.f32_in(-0.002f, 0.002f), s.f32_in(10.0f, 40.0f),
                          s.f32_in(5.0f, 20.0f),  s.f32_in(-0.4f, 0.4f),     s.f32_in(-0.2f, 0.3f),
                          0, 0, 0, static_cast<uint8_t>(s.i32_in(0, 31)), static_cast<uint8_t>(s.i32_in(0, 31))};
                r.dz16 = static_cast<float>(16.0 * r.dz) * s.f32_in(0.99f, 1.01f);
                r.du16 = static_cast<float>(16.0 * r.du) * s.f32_in(0.99f, 1.01f);
                r.dv16 = static_cast<float>(16.0 * r.dv) * s.f32_in(0.99f, 1.01f);
                const int32_t x = s.i32_in(0, 20);
                r.origin = (x << 12) + s.i32_in(-9000, 9000);
                return In{r, s.f32_in(1.0f / 4100, 1.0f / 4090), x,
                          s.pick<int32_t>({1, 2, 3, 5, 9, 15, 16, 17, 18, 31, 32, 33, 47, 48, 49, 64})};
            },
        .plant =
            [&](const In& k) {
                plant(k.rec);
                raster_mixed_prestep_scale.set(k.scale);
            },
        .lifted =
            [&](const In& k) {
                fill_row(k.x - 1, k.x + k.n + 1);
                draw(k.x, k.n);
                ResultBits b;
                for (int32_t i = 0; i < k.n; ++i) b.u32(pixel(k.x + i));
                if (k.n > 1) b.u32(read_u32(raster_run_du.va)).u32(read_u32(raster_run_dv.va));
                return b;
            },
        .reference = [&](const In& k) { return result(k, model(k.rec, k.x, k.n, k.scale)); },
        .random_count = 1500,
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<In>(d, [&](const In& k) { return result(k, model(k.rec, k.x, k.n, k.scale, false)); }), 0);
}

}  // namespace
}  // namespace mixed_test
