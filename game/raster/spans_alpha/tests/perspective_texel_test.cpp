// raster_span_perspective_alpha and raster_span_perspective_direct against a
// model written from their formulas: the boundaries every 16 pixels, the
// 8-bit carry walk between them, the trailing run's end point, the mix at
// each texel's level; the exit state of every path and bad counts.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "game/raster/raster.h"
#include "tests/differential.h"
#include "tests/guest_fixture.h"

namespace {

constexpr uint32_t ALPHA = 0x492410, DIRECT = 0x496FA0;
constexpr uint32_t TEXTURE = 0x820000;  // 256 x 256 two-byte texels; the colour table below
constexpr uint32_t COLOURS = TEXTURE - 0x8000;
constexpr uint32_t ODD_TEXTURE = 0x860001;
constexpr uint32_t ROW = 0x8A0100;  // pixel 0; guards below and above
constexpr uint32_t ROW_PIXELS = 100;
constexpr uint32_t RECORD = 0x8A2000;
constexpr uint16_t GUARD = 0xA5A5;
constexpr double BIAS = 1.5 * 4503599627370496.0;
constexpr double C = 65536.0;
constexpr uint8_t PAGE = 3;

struct Record {
    int32_t origin_x;
    float w, dw, u, v, du, dv;
    float w16, du16, dv16;
    uint32_t texture = TEXTURE;
};

// A slow perspective ramp inside the texture, origin a fraction off the pixel.
Record ramp() {
    const float w = 0.9f, dw = 0.0017f, u = 20.3f, v = 30.7f, du = 0.37f, dv = 0.21f;
    return {1234, w, dw, u, v, du, dv, 16 * dw, 16 * du, 16 * dv};
}

uint32_t low(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
uint32_t sar(uint32_t x, int n) { return static_cast<uint32_t>(static_cast<int32_t>(x) >> n); }
double f32(float x) { return static_cast<double>(x); }

// Texel (u, v): colour index u, level v mod 32 (as one word for the direct span).
uint16_t texel_word(uint32_t u, uint32_t v) { return static_cast<uint16_t>(((v & 31u) << 8) | (u & 0xFFu)); }
uint16_t colour_of(uint32_t e) { return static_cast<uint16_t>(0x0841u + e * 0x2F3Bu); }

// One run of the walk: its start (16.16), per-pixel step and length.
struct WalkRun {
    uint32_t u, v, du, dv, count;
};

struct Model {
    std::vector<WalkRun> runs;
    double run_du = 0, run_dv = 0;  // the biased run steps
    bool one_pixel = false;
    uint32_t seg_start_u = 0, seg_start_v = 0;  // the whole doubles' bits at exit, low dwords
    uint32_t seg_start_u_high = 0, seg_start_v_high = 0;
};

Model model(const Record& r, int32_t x, int32_t n, bool alpha) {
    const int32_t t = static_cast<int32_t>(((static_cast<uint32_t>(x) + 1) << 12) - static_cast<uint32_t>(r.origin_x));
    const double d = static_cast<double>(t) * f32(1.0f / 4096);
    const double Z0 = f32(r.w) + f32(r.dw) * d, U0 = f32(r.u) + f32(r.du) * d, V0 = f32(r.v) + f32(r.dv) * d;
    auto e = [](int k) { return f32(static_cast<float>(k / 16.0)); };
    auto g = [](int k) { return f32(static_cast<float>(1.0 / k)); };
    Model m;
    if (n <= 16) {
        const double q = C / Z0, a = U0 * q, b = q * V0;
        m.seg_start_u = low(a + BIAS), m.seg_start_v = low(b + BIAS);
        m.seg_start_u_high = static_cast<uint32_t>(std::bit_cast<uint64_t>(a + BIAS) >> 32);
        m.seg_start_v_high = static_cast<uint32_t>(std::bit_cast<uint64_t>(b + BIAS) >> 32);
        if (alpha && n == 1) {
            m.one_pixel = true;
            m.runs.push_back({low(a + BIAS), low(b + BIAS), 0, 0, 1});
            return m;
        }
        const double Ze = Z0 + f32(r.w16) * e(n), Ue = U0 + f32(r.du16) * e(n), Ve = V0 + f32(r.dv16) * e(n);
        const double qe = C / Ze;
        m.run_du = (Ue * qe - f32(static_cast<float>(a))) * g(n) + BIAS;
        m.run_dv = (Ve * qe - f32(static_cast<float>(b))) * g(n) + BIAS;
        m.runs.push_back({low(a + BIAS), low(b + BIAS), low(m.run_du), low(m.run_dv), static_cast<uint32_t>(n)});
        return m;
    }
    const int F = (n - 1) / 16, rest = n - 16 * F;
    std::vector<double> Z{Z0}, U{U0}, V{V0};
    for (int k = 1; k <= F; ++k) {
        Z.push_back(Z.back() + f32(r.w16));
        U.push_back(U.back() + f32(r.du16));
        V.push_back(V.back() + f32(r.dv16));
    }
    std::vector<uint32_t> bu, bv;
    for (int k = 0; k <= F; ++k) {
        const double q = C / Z[k];
        bu.push_back(low(U[k] * q + BIAS));
        bv.push_back(low(q * V[k] + BIAS));
    }
    for (int j = 0; j < F; ++j) m.runs.push_back({bu[j], bv[j], sar(bu[j + 1] - bu[j], 4), sar(bv[j + 1] - bv[j], 4), 16});
    const double Ze = Z[F] + f32(r.w16) * e(rest), Ue = U[F] + f32(r.du16) * e(rest), Ve = V[F] + f32(r.dv16) * e(rest);
    const double qe = C / Ze;
    m.run_du = (qe * Ue - static_cast<double>(static_cast<int32_t>(bu[F]))) * g(rest) + BIAS;
    m.run_dv = (Ve * qe - static_cast<double>(static_cast<int32_t>(bv[F]))) * g(rest) + BIAS;
    m.runs.push_back({bu[F], bv[F], low(m.run_du), low(m.run_dv), static_cast<uint32_t>(rest)});
    const double q0 = C / Z0;
    m.seg_start_u = bu[F - 1], m.seg_start_v = bv[F - 1];
    m.seg_start_u_high = static_cast<uint32_t>(std::bit_cast<uint64_t>(U0 * q0 + BIAS) >> 32);
    m.seg_start_v_high = static_cast<uint32_t>(std::bit_cast<uint64_t>(q0 * V0 + BIAS) >> 32);
    return m;
}

// The texel address of every pixel: index T0 + k s + 256 floor((fv + k bv) / 256)
// + floor((fu + k bu) / 256), at 2 x index (alpha, bit 0 of the texture
// dropped) or texture - 0x8000 + 2 x (0x4000 + index) (direct).
std::vector<uint32_t> texel_addresses(const Model& m, uint32_t texture, bool alpha) {
    std::vector<uint32_t> out;
    for (const WalkRun& r : m.runs) {
        const uint32_t s = sar(r.dv & 0xFFFF0000u, 8) + sar(r.du, 16);
        const uint32_t t0 = (alpha ? sar(texture, 1) : 0x4000u) + sar(r.v & 0xFFFF0000u, 8) + sar(r.u, 16);
        const uint32_t fu = (r.u >> 8) & 0xFF, fv = (r.v >> 8) & 0xFF, bu = (r.du >> 8) & 0xFF, bv = (r.dv >> 8) & 0xFF;
        for (uint32_t k = 0; k < r.count; ++k) {
            const uint32_t i = t0 + k * s + 256 * ((fv + k * bv) >> 8) + ((fu + k * bu) >> 8);
            out.push_back(alpha ? 2 * i : texture - 0x8000 + 2 * i);
        }
    }
    return out;
}

// The mix by its channel formula: each source channel at L/32 plus each
// pixel channel at (32 - L)/32, truncated apart; 5-6-5 green in halves.
uint16_t mix(uint16_t c, uint16_t d, uint32_t L, bool five_five_five) {
    auto ch = [&](uint32_t s, uint32_t p, uint32_t den) { return (s * L) / den + (p * (32 - L)) / den; };
    if (five_five_five)
        return static_cast<uint16_t>(ch((c >> 10) & 31, (d >> 10) & 31, 32) << 10 | ch((c >> 5) & 31, (d >> 5) & 31, 32) << 5 |
                                     ch(c & 31, d & 31, 32));
    return static_cast<uint16_t>(ch(c >> 11, d >> 11, 32) << 11 | ch((c >> 5) & 63, (d >> 5) & 63, 64) << 6 |
                                 ch(c & 31, d & 31, 32));
}

uint16_t row_fill(uint32_t i) { return static_cast<uint16_t>(0x1357 + i * 0x9E37u); }

class PerspectiveTexelSpan : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4C2000, 0x1000);
        commit(RASTER_SHADING_TABLES & ~0xFFFu, 0x31000);
        commit(COLOURS, 0x70000);
        commit(ROW & ~0xFFFu, 0x3000);
        raster_x87_constant.set(static_cast<float>(BIAS));
        raster_reciprocal_numerator.set(static_cast<float>(C));
        x_fixed_scale.set(1.0f / 4096);
        x_fixed_scale_direct.set(1.0f / 4096);
        for (int k = 0; k <= 16; ++k) {
            write_f32(RASTER_RUN_FRACTION + 4 * k, static_cast<float>(k / 16.0));
            write_f32(RASTER_RUN_RECIPROCAL + 4 * k, k ? static_cast<float>(1.0 / k) : 0.0f);
        }
        raster_colour_index.set(0);
        for (uint32_t v = 0; v < 256; ++v)
            for (uint32_t u = 0; u < 256; ++u) {
                write_u16(TEXTURE + 2 * (256 * v + u), texel_word(u, v));
            }
        // Bytes below 32: read as words at even or odd addresses, both are texels.
        for (uint32_t a = ODD_TEXTURE - 1; a < ODD_TEXTURE + 0x20000; ++a) write_u8(a, static_cast<uint8_t>((a * 7 + (a >> 9)) & 31));
        for (uint32_t e = 0; e < 0x2000; ++e) write_u32(COLOURS + 4 * e, uint32_t{colour_of(e)} << 16);
        build_tables(true);
        fill_row();
    }
    // The span tables' builders (5-5-5 or 5-6-5).
    void build_tables(bool five_five_five) { call_lifted(five_five_five ? 0x4998E0 : 0x4999E8, {}); }
    // Tables that give pixel = (level << 8) | colour for colours below 256.
    static void reveal_tables() {
        for (uint32_t i = 0; i < 8192; ++i) {
            const uint32_t e[6] = {0, i & 0xFF, 0, (i >> 8) << 8, 0, 0};
            for (uint32_t t = 0; t < 6; ++t) write_u32(RASTER_SHADING_TABLES + t * SHADING_TABLE_SIZE + 4 * i, e[t]);
        }
        for (uint32_t e = 0; e < 0x2000; ++e) write_u32(COLOURS + 4 * e, (e & 0xFFu) << 16);
    }
    static void fill_row() {
        for (uint32_t i = 0; i < ROW_PIXELS; ++i) write_u16(ROW + 2 * i, row_fill(i));
        write_u16(ROW - 2, GUARD);
        write_u16(ROW + 2 * ROW_PIXELS, GUARD);
    }
    static void plant(const Record& r) {
        std::memset(guest_ptr(RECORD), 0, 0x64);
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(r.origin_x));
        write_f32(RECORD + SURFACE_W, r.w);
        write_f32(RECORD + SURFACE_DW, r.dw);
        write_u8(RECORD + SURFACE_PALETTE_ROW, PAGE);
        write_u8(RECORD + SURFACE_TEXTURE_LEVEL, 0xC7);
        write_f32(RECORD + SURFACE_U, r.u);
        write_f32(RECORD + SURFACE_V, r.v);
        write_f32(RECORD + SURFACE_DU, r.du);
        write_f32(RECORD + SURFACE_DV, r.dv);
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, r.texture);
        write_f32(RECORD + SURFACE_DW16, r.w16);
        write_f32(RECORD + SURFACE_DU16, r.du16);
        write_f32(RECORD + SURFACE_DV16, r.dv16);
    }
    // One span with the walk's protocol; ST0 the bias, then what lies below.
    GuestCall draw(uint32_t va, int32_t x, int32_t n, std::vector<double> fpu = {BIAS}) {
        return call_lifted(va,
                           {.eax = va, .edx = 0x77, .ebx = static_cast<uint32_t>(x), .ecx = static_cast<uint32_t>(n),
                            .esi = 0x8A1F00, .edi = ROW + 2 * static_cast<uint32_t>(x), .ebp = RECORD,
                            .stack = {0x8A1F00}, .fpu = std::move(fpu)},
                           RASTER_SPAN_RETURN);
    }
    // The pixel each routine makes of the texel at a over the row's value.
    static uint16_t expected_pixel(uint32_t va, uint32_t a, uint16_t under, bool five_five_five = true) {
        if (va == DIRECT) return read_u16(a);
        const uint32_t e = (uint32_t{PAGE} << 8) | read_u8(a);
        return mix(static_cast<uint16_t>(read_u32(COLOURS + 4 * e) >> 16), under, read_u8(a + 1), five_five_five);
    }
};


// The flags word's bits.
constexpr uint32_t CF = 1, ZF = 0x40;

// Every path: each pixel the texel the model names, the rest of the row
// kept, the exit state of the path.
TEST_F(PerspectiveTexelSpan, EveryPathDrawsTheModelsTexels) {
    const Record r = ramp();
    plant(r);
    for (uint32_t va : {ALPHA, DIRECT}) {
        for (int32_t n : {1, 2, 15, 16, 17, 31, 32, 33, 48, 49, 64}) {
            SCOPED_TRACE(testing::Message() << std::hex << va << std::dec << " n=" << n);
            fill_row();
            std::memset(guest_ptr(0x4C2B30), 0xCC, 16);
            const int32_t x = 3;
            const Model m = model(r, x, n, va == ALPHA);
            const std::vector<uint32_t> at = texel_addresses(m, TEXTURE, va == ALPHA);
            ASSERT_EQ(at.size(), static_cast<size_t>(n));
            const GuestCall out = draw(va, x, n, {BIAS, 0.3, 0.7});
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(read_u16(ROW + 2 * (x + i)), expected_pixel(va, at[i], row_fill(x + i))) << "pixel " << i;
            for (uint32_t i = 0; i < ROW_PIXELS; ++i) {
                if (static_cast<int32_t>(i) >= x && static_cast<int32_t>(i) < x + n) continue;
                ASSERT_EQ(read_u16(ROW + 2 * i), row_fill(i));
            }
            EXPECT_EQ(read_u16(ROW - 2), GUARD);
            EXPECT_EQ(out.edi, ROW + 2 * static_cast<uint32_t>(x + n));
            EXPECT_EQ(out.esp, out.call_esp);
            // The alpha one-pixel path peaks at seven values, every other path at eight.
            const std::vector<double> x87 = m.one_pixel ? std::vector<double>{BIAS, 0.3, 0.0} : std::vector<double>{BIAS, 0.0, 0.0};
            EXPECT_EQ(out.fpu, x87);
            EXPECT_EQ(read_u32(raster_block_start_u.va), m.seg_start_u);
            EXPECT_EQ(read_u32(raster_block_start_v.va), m.seg_start_v);
            // For n > 32 only the low dwords advance: the high dword is the set-up's.
            EXPECT_EQ(read_u32(raster_block_start_u.va + 4), m.seg_start_u_high);
            EXPECT_EQ(read_u32(raster_block_start_v.va + 4), m.seg_start_v_high);
            if (m.one_pixel) {
                // The blend's registers: ecx the level and the pixel's high byte, edx the sum.
                EXPECT_EQ(out.ecx, uint32_t{read_u8(at[0] + 1)} << 8 | row_fill(x) >> 8);
                EXPECT_EQ(out.edx, read_u16(ROW + 2 * x));
                EXPECT_EQ(raster_span_count.get(), -15);
                EXPECT_EQ(out.flags & (CF | ZF), 0u);  // add edi, 2
                EXPECT_EQ(texel_level.get(), read_u8(at[0] + 1));
                EXPECT_EQ(out.ebp, TEXTURE);
                continue;
            }
            EXPECT_EQ(raster_span_count.get(), 0);
            EXPECT_EQ(out.flags & (CF | ZF), ZF);  // the count's dec from 1, carry of add edi, 2
            EXPECT_EQ(std::bit_cast<uint64_t>(raster_run_du.get()), std::bit_cast<uint64_t>(m.run_du));
            EXPECT_EQ(std::bit_cast<uint64_t>(raster_run_dv.get()), std::bit_cast<uint64_t>(m.run_dv));
            EXPECT_EQ(out.ebp, TEXTURE - 0x8000);
            // The run's walk registers one step past its r pixels: esi the index,
            // ch and cl the fraction bytes (v one step ahead), edx minus the last v carry.
            const WalkRun& run = m.runs.back();
            const uint32_t s = sar(run.dv & 0xFFFF0000u, 8) + sar(run.du, 16), rn = run.count;
            const uint32_t fu = (run.u >> 8) & 0xFF, fv = (run.v >> 8) & 0xFF, bu = (run.du >> 8) & 0xFF,
                           bv = (run.dv >> 8) & 0xFF;
            const uint32_t t0 = (va == ALPHA ? sar(TEXTURE, 1) : 0x4000u) + sar(run.v & 0xFFFF0000u, 8) + sar(run.u, 16);
            EXPECT_EQ(out.esi, t0 + rn * s + 256 * ((fv + rn * bv) >> 8) + ((fu + rn * bu) >> 8));
            EXPECT_EQ(out.ecx, (run.u & 0xFFFF0000u) | ((fu + rn * bu) & 0xFF) << 8 | ((fv + (rn + 1) * bv) & 0xFF));
            EXPECT_EQ(out.edx, 0u - ((((fv + rn * bv) & 0xFF) + bv) >> 8));
            if (va == DIRECT) {
                EXPECT_EQ(out.eax, (sar(run.u, 16) & 0xFFFF0000u) | read_u16(at[n - 1]));
                EXPECT_EQ(out.ebx, ((s + 256) & 0xFFFF0000u) | bu << 8 | bv);
            } else {
                EXPECT_EQ(out.ebx, uint32_t{PAGE} << 8 | read_u8(2 * out.esi));  // the next texel's colour index
            }
            if (va == ALPHA) {
                EXPECT_EQ(texel_level.get(), read_u8(at[n - 1] + 1));
                // The last pixel's saved ecx and edx below the return address.
                EXPECT_EQ(out.ecx, read_u32(out.call_esp - 8));
                EXPECT_EQ(out.edx, read_u32(out.call_esp - 12));
            }
        }
    }
}

TEST_F(PerspectiveTexelSpan, CountsBelowOneDrawNothing) {
    plant(ramp());
    for (uint32_t va : {ALPHA, DIRECT}) {
        for (int32_t n : {0, -1}) {
            std::memset(guest_ptr(0x4C2B10), 0x5C, 0x480);
            std::vector<uint8_t> before(0x480);
            std::memcpy(before.data(), guest_ptr(0x4C2B10), before.size());
            fill_row();
            const GuestCall out = draw(va, 3, n, {BIAS, 0.3});
            EXPECT_EQ(std::memcmp(before.data(), guest_ptr(0x4C2B10), before.size()), 0);
            for (uint32_t i = 0; i < ROW_PIXELS; ++i) ASSERT_EQ(read_u16(ROW + 2 * i), row_fill(i));
            EXPECT_EQ(out.fpu, (std::vector<double>{BIAS, 0.3}));
            EXPECT_EQ(out.edi, ROW + 6);
        }
    }
}

// The direct span copies the record's +0x2E word's bytes; each short path
// keeps its start in its own f32 pair.
TEST_F(PerspectiveTexelSpan, SetUpCopiesAndShortStarts) {
    const Record r = ramp();
    plant(r);
    for (uint32_t va : {ALPHA, DIRECT}) {
        std::memset(guest_ptr(short_u_start.va), 0, 8);
        std::memset(guest_ptr(short_u_start_direct.va), 0, 9);
        draw(va, 3, 9);
        const double d = static_cast<double>(static_cast<int32_t>((4u << 12) - 1234u)) * f32(1.0f / 4096);
        const double q = C / (f32(r.w) + f32(r.dw) * d);
        const float a = static_cast<float>((f32(r.u) + f32(r.du) * d) * q);
        const float b = static_cast<float>(q * (f32(r.v) + f32(r.dv) * d));
        const bool alpha = va == ALPHA;
        EXPECT_EQ(read_u8(0x4C2B11), PAGE);
        EXPECT_EQ(direct_texture_select.get(), alpha ? 0 : 0xC7);
        EXPECT_EQ(short_u_start.get(), alpha ? a : 0.0f);
        EXPECT_EQ(short_v_start.get(), alpha ? b : 0.0f);
        EXPECT_EQ(short_u_start_direct.get(), alpha ? 0.0f : a);
        EXPECT_EQ(short_v_start_direct.get(), alpha ? 0.0f : b);
        EXPECT_EQ(raster_prestep_distance.get(), static_cast<int32_t>((4u << 12) - 1234u));
        EXPECT_EQ(read_u32(raster_w_step.va), std::bit_cast<uint32_t>(r.w16));
    }
}

// Walk edges on a constant depth (u = U and v = V in texels): the reveal
// tables make each alpha pixel (level << 8) | colour index, i.e. the
// texel's word, as the direct span stores it.
struct WalkCase {
    const char* name;
    float u, v, du16, dv16;
    std::vector<uint32_t> columns, rows;  // of pixels 0..15
};

TEST_F(PerspectiveTexelSpan, WalkEdges) {
    reveal_tables();
    const std::vector<WalkCase> cases = {
        {"still", 40.5f, 7.25f, 0.0f, 0.0f, std::vector<uint32_t>(16, 40), std::vector<uint32_t>(16, 7)},
        {"below a fraction step", 40.0f, 7.0f, 0.003f, 0.0f, std::vector<uint32_t>(16, 40), std::vector<uint32_t>(16, 7)},
        {"quarter back", 40.0f, 7.0f, -4.0f, 0.0f, {40, 39, 39, 39, 39, 38, 38, 38, 38, 37, 37, 37, 37, 36, 36, 36},
         std::vector<uint32_t>(16, 7)},
        {"v carries", 10.0f, 7.5f, 16.0f, 8.0f, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
         {7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15}},
    };
    for (uint32_t va : {ALPHA, DIRECT}) {
        for (const WalkCase& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << va << " " << c.name);
            plant({4096 * 4, 1.0f, 0.0f, c.u, c.v, 0.0f, 0.0f, 0.0f, c.du16, c.dv16});
            fill_row();
            draw(va, 3, 32);
            for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(read_u16(ROW + 2 * (3 + i)), texel_word(c.columns[i], c.rows[i])) << i;
        }
    }
}

// An odd texture: the alpha span reads from the even address below it, the
// direct span at the odd address itself.
TEST_F(PerspectiveTexelSpan, OddTextureAddress) {
    reveal_tables();
    for (uint32_t va : {ALPHA, DIRECT}) {
        Record r{4096 * 4, 1.0f, 0.0f, 40.5f, 7.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, ODD_TEXTURE};
        plant(r);
        draw(va, 3, 20);
        const uint32_t at = (va == ALPHA ? ODD_TEXTURE - 1 : ODD_TEXTURE) + 2 * (256 * 7 + 40);
        // The alpha texel's colour from the table below the odd texture, through the reveal tables.
        const uint32_t colour = read_u16(ODD_TEXTURE - 0x8000 + 4 * ((PAGE << 8) | read_u8(at)) + 2);
        const uint16_t want = va == ALPHA ? static_cast<uint16_t>(read_u8(at + 1) << 8 | (colour & 0xFF)) : read_u16(at);
        for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(read_u16(ROW + 2 * (3 + i)), want) << i;
        EXPECT_NE(read_u16(ODD_TEXTURE - 1 + 2 * (256 * 7 + 40)), read_u16(ODD_TEXTURE + 2 * (256 * 7 + 40)));
    }
}

// A segment's slots hold the dword at each texel: bytes 2 and 3 are the next texel.
TEST_F(PerspectiveTexelSpan, TexelBufferHoldsTheNextTexelToo) {
    const Record r = ramp();
    plant(r);
    draw(ALPHA, 3, 17);
    const std::vector<uint32_t> at = texel_addresses(model(r, 3, 17, true), TEXTURE, true);
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(read_u32(TEXEL_BUFFER + 4 * k), read_u32(at[k])) << k;
}

// A zero inv_z at boundary 1 reads u = v = 0 there: the run starts at texel (0, 0).
TEST_F(PerspectiveTexelSpan, ZeroInverseDepthAtABoundary) {
    reveal_tables();
    for (uint32_t va : {ALPHA, DIRECT}) {
        plant({4096 * 4, 1.0f, 0.0f, 40.3f, 9.7f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f});
        draw(va, 3, 20);
        EXPECT_EQ(read_u32(raster_block_end_u.va), 0u);
        EXPECT_EQ(read_u32(raster_block_end_v.va), 0u);
        EXPECT_EQ(read_u16(ROW + 2 * (3 + 16)), texel_word(0, 0));
    }
}

// The mix through the builders' tables, on the one-pixel path, a full
// segment and the trailing run (n = 1 and n = 20 over a uniform texture).
struct MixCase {
    bool five_five_five;
    uint32_t level;
    uint16_t colour, pixel, result;
    uint16_t lower = 0;  // the colour entry's lower half
};

TEST_F(PerspectiveTexelSpan, MixAtTheTexelsLevel) {
    const std::vector<MixCase> cases = {
        {true, 0, 0x1234, 0xFFFF, 0x7FFF},  {false, 0, 0x1234, 0xFFFF, 0xFFDF},
        {true, 31, 0x7FFF, 0x7FFF, 0x7BDE}, {false, 31, 0xFFFF, 0xFFFF, 0xF79E},
        {true, 16, 0x7FFF, 0x0000, 0x3DEF}, {true, 16, 0x7FFF, 0x7FFF, 0x7BDE},
        {true, 1, 0x0000, 0x7FFF, 0x7BDE},  {true, 31, 0x7FFF, 0x7FFF, 0x7BDE, 0xFFFF},
        {false, 16, 0xF800, 0x07FF, 0x7BCF},
    };
    plant({4096 * 4, 1.0f, 0.0f, 40.5f, 7.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    for (const MixCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << " over " << c.pixel << " at " << std::dec << c.level);
        build_tables(c.five_five_five);
        write_u16(TEXTURE + 2 * (256 * 7 + 40), static_cast<uint16_t>(c.level << 8 | 0x42));
        write_u32(COLOURS + 4 * ((PAGE << 8) | 0x42), uint32_t{c.colour} << 16 | c.lower);
        EXPECT_EQ(mix(c.colour, c.pixel, c.level, c.five_five_five), c.result);
        for (int32_t n : {1, 20}) {
            for (uint32_t i = 0; i < ROW_PIXELS; ++i) write_u16(ROW + 2 * i, c.pixel);
            draw(ALPHA, 3, n);
            for (int32_t i = 0; i < n; ++i) ASSERT_EQ(read_u16(ROW + 2 * (3 + i)), c.result) << "n=" << n << " pixel " << i;
            EXPECT_EQ(read_u16(ROW + 2 * (3 + n)), c.pixel);
        }
    }
}

// Bytes 2 and 3 of the colour index base enter the colour entry's number,
// and through ecx a segment pixel's red index and through ebx a run pixel's
// blue index (past the tables: planted there as 0x6000 and 0x5000, the
// pixel's red entries past them as 0).
TEST_F(PerspectiveTexelSpan, WholeColourIndexBase) {
    reveal_tables();
    commit(0x6C9000, 0x21000);
    for (uint32_t i = 0; i < 0x2000; ++i) {
        write_u32(RASTER_SHADING_TABLES + 1 * SHADING_TABLE_SIZE + 0x40000 + 4 * i, 0x5000);
        write_u32(RASTER_SHADING_TABLES + 3 * SHADING_TABLE_SIZE + 0x40000 + 4 * i, 0x6000);
    }
    plant({4096 * 4, 1.0f, 0.0f, 40.5f, 7.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    raster_colour_index.set(0x00010000);
    write_u32(COLOURS + 4 * (0x10000 + (PAGE << 8) + 40), 0x00770000);
    draw(ALPHA, 3, 1);
    EXPECT_EQ(read_u16(ROW + 6), 0x0777);  // level 7 over colour 0x77
    draw(ALPHA, 3, 17);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(read_u16(ROW + 2 * (3 + i)), 0x6077) << i;
    EXPECT_EQ(read_u16(ROW + 2 * 19), 0x5700);
}

// Bit for bit against the model over random ramps: every pixel and the run steps.
struct RampIn {
    float w, dw, u, v, du, dv;
    int32_t x, frac, n;
    uint32_t va;
};

TEST_F(PerspectiveTexelSpan, DifferentialAgainstTheFormulas) {
    auto record_of = [](const RampIn& k) {
        return Record{k.x * 4096 + k.frac, k.w, k.dw, k.u, k.v, k.du, k.dv, 16 * k.dw, 16 * k.du, 16 * k.dv};
    };
    auto expected = [](const Model& m, const RampIn& k) {
        ResultBits b;
        uint32_t i = 0;
        for (uint32_t a : texel_addresses(m, TEXTURE, k.va == ALPHA))
            b.u32(expected_pixel(k.va, a, row_fill(static_cast<uint32_t>(k.x) + i++)));
        if (!m.one_pixel) b.f64(m.run_du).f64(m.run_dv);
        return b;
    };
    const Differential<RampIn> d{
        .edges = {{0.9f, 0.0017f, 20.3f, 30.7f, 0.37f, 0.21f, 7, 1234, 2, ALPHA},
                  {0.9f, 0.0017f, 20.3f, 30.7f, 0.37f, 0.21f, 7, 1234, 16, DIRECT},
                  {1.3f, -0.0011f, 90.1f, 60.3f, -0.41f, 0.13f, 3, 4095, 64, ALPHA},
                  {1.3f, -0.0011f, 90.1f, 60.3f, -0.41f, 0.13f, 3, -7, 49, DIRECT},
                  // Non-finite coordinates read as 0: 1/z of 0 everywhere, a NaN u, an infinite v.
                  {0.0f, 0.0f, 20.3f, 30.7f, 0.37f, 0.21f, 7, 1234, 40, ALPHA},
                  {-0.0f, 0.0f, 20.3f, 30.7f, 0.37f, 0.21f, 7, 1234, 9, DIRECT},
                  {0.9f, 0.0017f, nan_f32(), 30.7f, 0.37f, 0.21f, 7, 1234, 33, ALPHA},
                  {0.9f, 0.0017f, 20.3f, inf_f32(), 0.37f, 0.21f, 7, 1234, 1, ALPHA},
                  {0.9f, 0.0017f, 20.3f, inf_f32(), 0.37f, 0.21f, 7, 1234, 12, DIRECT}},
        .random =
            [](Seeded& s) {
                const float w = s.f32_in(0.6f, 1.7f);
                // Far starts show the short path's f32 copies of its start.
                const float far = s.next() % 2 ? 250.0f : 60.0f;
                return RampIn{w,
                              s.f32_in(-0.002f, 0.002f),
                              w * s.f32_in(40.0f, far),
                              w * s.f32_in(40.0f, 180.0f),
                              s.f32_in(-0.3f, 0.3f),
                              s.f32_in(-0.3f, 0.3f),
                              s.i32_in(0, 30),
                              s.i32_in(-4095, 4095),
                              s.i32_in(1, 66),
                              s.next() % 2 ? ALPHA : DIRECT};
            },
        .plant =
            [&](const RampIn& k) {
                plant(record_of(k));
                fill_row();
            },
        .lifted =
            [&](const RampIn& k) {
                draw(k.va, k.x, k.n);
                ResultBits b;
                for (int32_t i = 0; i < k.n; ++i) b.u32(read_u16(ROW + 2 * static_cast<uint32_t>(k.x + i)));
                if (!(k.va == ALPHA && k.n == 1)) b.f64(raster_run_du.get()).f64(raster_run_dv.get());
                return b;
            },
        .reference = [&](const RampIn& k) { return expected(model(record_of(k), k.x, k.n, k.va == ALPHA), k); },
        .random_count = 1500,
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: a short span's steps measured from its unrounded start.
    const int changed = differing<RampIn>(d, [&](const RampIn& k) {
        const Record r = record_of(k);
        Model m = model(r, k.x, k.n, k.va == ALPHA);
        if (k.n <= 16 && !m.one_pixel) {
            const int32_t t = static_cast<int32_t>(((static_cast<uint32_t>(k.x) + 1) << 12) - static_cast<uint32_t>(r.origin_x));
            const double dd = static_cast<double>(t) * f32(1.0f / 4096);
            const double Z0 = f32(r.w) + f32(r.dw) * dd, U0 = f32(r.u) + f32(r.du) * dd;
            const double e = f32(static_cast<float>(k.n / 16.0)), g = f32(static_cast<float>(1.0 / k.n));
            const double Ze = Z0 + f32(r.w16) * e, Ue = U0 + f32(r.du16) * e;
            m.run_du = (Ue * (C / Ze) - U0 * (C / Z0)) * g + BIAS;
            m.runs[0].du = low(m.run_du);
        }
        return expected(m, k);
    });
    EXPECT_GT(changed, 0);
}

}  // namespace
