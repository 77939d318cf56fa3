// The perspective 8-bit span against a model of its schedule: exact points
// every 16 pixels, a run to an exact end over 1..16 pixels, exact samples
// for 1 and 2 pixels, and the 8-bit fraction walk between.
#include <bit>
#include <cmath>

#include "game/raster/spans_blended/tests/blended_fixture.h"
#include "tests/differential.h"

namespace {

constexpr uint32_t SPAN8 = 0x493B60;
constexpr double K = static_cast<double>(static_cast<float>(BIAS));
constexpr double C = 65536.0;

// Near 1.5 x 2^52 a double's spacing is 1, so adding K rounds the value to an integer whose two's
// complement low 32 bits are the mantissa's low dword: 2.5 * 65536 gives 0x28000, and -1 gives
// 0xFFFFFFFF.
uint32_t low32(double biased) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(biased)); }
int32_t sar(uint32_t v, int n) { return static_cast<int32_t>(v) >> n; }

// The 16-pixel steps are fields of their own, not derived from the one-pixel steps, so a test can
// make the two disagree.
struct Record8 {
    int32_t x_origin;  // 20.12
    float w, dw, u, v, du, dv, dw16, du16, dv16;
};

// Texel addresses of a walk of `count` pixels from (u, v) with steps (du, dv),
// all 16.16, fractions kept to 8 bits; also the pointer after `count` steps.
struct WalkOut {
    std::vector<uint32_t> at;
    uint32_t after;
    uint32_t last_v_carry;  // of the step after the last pixel
};
// Whole texels go into one pointer step and the 8-bit fractions add their carries to it. With du =
// 0x18000 and a start fraction of 0, base is 1 and bu is 0x80, so the columns run 0, 1, 3, 4. The
// shift floors, so a step of -0.5 becomes -1 plus a fraction of 0x80. Nothing wraps at column 256:
// a carry past it moves into the next row.
WalkOut walk8(uint32_t texels, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint32_t count) {
    const uint32_t base = static_cast<uint32_t>(256 * sar(dv, 16) + sar(du, 16));
    const uint32_t fu = (u >> 8) & 0xFF, fv = (v >> 8) & 0xFF, bu = (du >> 8) & 0xFF, bv = (dv >> 8) & 0xFF;
    const uint32_t t0 = texels + static_cast<uint32_t>(256 * sar(v, 16) + sar(u, 16));
    auto pos = [&](uint32_t k) { return t0 + k * base + 256 * ((fv + k * bv) / 256) + (fu + k * bu) / 256; };
    WalkOut w;
    for (uint32_t k = 0; k < count; ++k) w.at.push_back(pos(k));
    w.after = pos(count);
    // This is 0 or 1, because bv is below 256. With fv = 0x80, bv = 0x40 and one pixel, the sum
    // goes from 192 to 256 and the carry is 1.
    w.last_v_carry = (fv + (count + 1) * bv) / 256 - (fv + count * bv) / 256;
    return w;
}

}  // namespace

class Span8Test : public BlendedSpanTest {
  protected:
    void plant(const Record8& r) {
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(r.x_origin));
        write_f32(RECORD + SURFACE_W, r.w);
        write_f32(RECORD + SURFACE_DW, r.dw);
        write_f32(RECORD + SURFACE_U, r.u);
        write_f32(RECORD + SURFACE_V, r.v);
        write_f32(RECORD + SURFACE_DU, r.du);
        write_f32(RECORD + SURFACE_DV, r.dv);
        write_f32(RECORD + SURFACE_DW16, r.dw16);
        write_f32(RECORD + SURFACE_DU16, r.du16);
        write_f32(RECORD + SURFACE_DV16, r.dv16);
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, PAGE);
        write_u8(RECORD + SURFACE_PALETTE_ROW, PALETTE_ROW);
    }

    // What one span should leave behind: the texel address for each pixel, the final span count,
    // and the closing run's start and steps, from which the exit registers are checked.
    struct Expected {
        std::vector<uint32_t> texel_at;  // per pixel
        int32_t remaining;
        uint32_t run_pixels;  // 0 for the 1- and 2-pixel paths
        WalkOut run;
        uint32_t run_u = 0;
        uint32_t run_du = 0, run_dv = 0;  // the biased steps' low dwords
    };

    // The model: the Part's numbers, written apart from the routine.
    static Expected model(const Record8& r, int32_t start, int32_t n, bool narrow_start = true) {
        // The distance is measured to start + 1 and stays signed, so it also extrapolates left of
        // the origin. For start 7 and origin 13731 it is 32768 - 13731 = 19037, about 4.648
        // pixels. The unsigned subtraction wraps instead of overflowing.
        const double X = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(start + 1) * 4096u -
                                                                  static_cast<uint32_t>(r.x_origin))) *
                         static_cast<double>(static_cast<float>(1.0 / 4096.0));
        double Z = double(r.w) + double(r.dw) * X, U = double(r.u) + double(r.du) * X, V = double(r.v) + double(r.dv) * X;
        const auto f = [](int32_t k) { return double(static_cast<float>(k / 16.0)); };
        // Rounded to f32 as the fixture's planted table is; 1/3 in full double precision would
        // change the low bits of the steps.
        const auto g = [](int32_t k) { return double(static_cast<float>(1.0 / k)); };
        Expected e;
        if (n == 1 || n == 2) {
            for (int32_t p = 0; p < n; ++p) {
                const double q = C / Z;
                const uint32_t u = low32(U * q + K), v = low32(V * q + K);
                // Masking v to whole rows before the shift by 8 yields row * 256, so no fraction
                // of v leaks into the column.
                e.texel_at.push_back(PAGE + static_cast<uint32_t>(sar(u, 16)) + static_cast<uint32_t>(sar(v & 0xFFFF0000u, 8)));
                V = V + double(r.dv);
                Z = Z + double(r.dw);
                U = U + double(r.du);
            }
            // No run follows, so the count stays as the first subtraction of 16 left it: -15 for
            // one pixel, -14 for two.
            e.remaining = n - 16;
            e.run_pixels = 0;
            return e;
        }
        uint32_t ru, rv, rdu, rdv;
        int32_t run;
        if (n <= 16) {
            const double q = C / Z;
            const double ua = U * q, va = V * q;
            ru = low32(ua + K);
            rv = low32(va + K);
            // The end point lies n pixels from the start, one past the last pixel drawn, so the
            // slope is divided by n and not by n - 1.
            const double Ze = Z + double(r.dw16) * f(n), Ue = U + double(r.du16) * f(n), Ve = V + double(r.dv16) * f(n);
            const double we = C / Ze;
            // The drawn start comes from the unrounded product, while the slope subtracts its f32
            // copy. With narrow_start false only u's copy stays a double; v's is narrowed either
            // way.
            rdu = low32((Ue * we - (narrow_start ? double(static_cast<float>(ua)) : ua)) * g(n) + K);
            rdv = low32((Ve * we - double(static_cast<float>(va))) * g(n) + K);
            run = n;
        } else {
            // The closing run keeps 1 to 16 pixels and is never empty: 32 gives one whole segment
            // and a run of 16, while 33 gives two segments and a run of 1.
            const int32_t passes = std::max(0, (n - 32 + 15) / 16);
            const int32_t whole = passes + 1;
            run = n - 16 * whole;
            std::vector<uint32_t> bu, bv;
            for (int32_t b = 0; b <= whole; ++b) {
                const double q = C / Z;
                bu.push_back(low32(U * q + K));
                bv.push_back(low32(V * q + K));
                // Leaving before the advance keeps Z, U and V at the closing run's start, where
                // its end point is computed from.
                if (b == whole) break;
                V = V + double(r.dv16);
                Z = Z + double(r.dw16);
                U = U + double(r.du16);
            }
            for (int32_t s = 0; s < whole; ++s) {
                // Each segment restarts from its own exact boundary, so what the shift by 4 drops
                // cannot build up beyond 16 pixels.
                const uint32_t du = static_cast<uint32_t>(sar(bu[s + 1] - bu[s], 4));
                const uint32_t dv = static_cast<uint32_t>(sar(bv[s + 1] - bv[s], 4));
                const WalkOut w = walk8(PAGE, bu[s], bv[s], du, dv, 16);
                e.texel_at.insert(e.texel_at.end(), w.at.begin(), w.at.end());
            }
            ru = bu[whole];
            rv = bv[whole];
            const double Ze = Z + double(r.dw16) * f(run), Ue = U + double(r.du16) * f(run),
                         Ve = V + double(r.dv16) * f(run);
            const double we = C / Ze;
            // Unlike the short span, the long one measures the slope from the boundary already
            // rounded to a 16.16 integer, taken as signed.
            rdu = low32((Ue * we - double(static_cast<int32_t>(ru))) * g(run) + K);
            rdv = low32((Ve * we - double(static_cast<int32_t>(rv))) * g(run) + K);
        }
        e.run = walk8(PAGE, ru, rv, rdu, rdv, static_cast<uint32_t>(run));
        e.texel_at.insert(e.texel_at.end(), e.run.at.begin(), e.run.at.end());
        e.remaining = run;
        e.run_pixels = static_cast<uint32_t>(run);
        e.run_u = ru;
        e.run_du = rdu;
        e.run_dv = rdv;
        return e;
    }
};

// Every length class at two starts: each byte, the exit state and the x87
// stack (the bias back on top, the slots below as seven pushes leave them).
TEST_F(Span8Test, DrawsEveryLengthAsTheScheduleSays) {
    const Record8 rec{(3 << 12) + 0x5A3, 0.5137f, 0.00311f, 10.3f, 5.7f, 0.713f, 0.371f, 0.0497f, 11.41f, 5.93f};
    plant(rec);
    // The lengths sit on both sides of each change of path: exact samples up to 2, a single run up
    // to 16, and one more whole segment at 17, 33 and 49.
    for (const int32_t n : {1, 2, 3, 15, 16, 17, 32, 33, 48, 49, 64}) {
        for (const int32_t start : {7, 100}) {
            fill_row(0x1234);
            // These patterns show that only the low byte of each fraction word is written, since
            // the upper three bytes are compared afterwards.
            write_u32(raster_du_fraction.va, 0xA5A5A5A5u);
            write_u32(raster_dv_fraction.va, 0x5A5A5A5Au);
            const Expected e = model(rec, start, n);
            const GuestCall r = span(SPAN8, start, n, {1.25, 2.5, 3.75, 4.5, 5.25, 6.5, 7.75});
            const uint32_t edi = ROW + 2 * static_cast<uint32_t>(start);
            for (int32_t p = 0; p < n; ++p)
                ASSERT_EQ(read_u8(edi + p), read_u8(e.texel_at[p])) << "n " << n << " pixel " << p;
            EXPECT_EQ(read_u8(edi + n), n % 2 ? 0x12 : 0x34) << n;  // the next byte of the 16-bit row
            EXPECT_EQ(read_u16(edi - 2), 0x1234) << n;
            EXPECT_EQ(r.edi, edi + static_cast<uint32_t>(n)) << n;
            EXPECT_EQ(raster_span_count.get(), e.remaining) << n;
            EXPECT_EQ(read_u32(raster_du_fraction.va) & 0xFFFFFF00u, 0xA5A5A500u) << n;
            EXPECT_EQ(read_u32(raster_dv_fraction.va) & 0xFFFFFF00u, 0x5A5A5A00u) << n;
            EXPECT_EQ(raster_colour_index.as<uint8_t>(1).get(), PALETTE_ROW);
            EXPECT_EQ(raster_prestep_distance.get(), (start + 1) * 4096 - rec.x_origin) << n;
            ASSERT_EQ(r.fpu.size(), 8u) << n;
            EXPECT_EQ(r.fpu[0], K) << n;
            // One pixel takes six pushes and leaves the caller's ST1 of 1.25 in place; the other
            // lengths take seven and overwrite every slot below the bias. Slots pushed and popped
            // again read as 0.
            const int held = n == 1 ? 6 : 7;
            for (int i = 1; i < 8; ++i)
                EXPECT_EQ(r.fpu[i], i <= 7 - held ? 1.25 * i : 0.0)
                    << n << " ST" << i;
            const GuestContext& g = guest();
            if (e.run_pixels == 0) {
                EXPECT_EQ(r.ebp, PAGE) << n;
                // The last flag-setting step moves edi past the pixels, by an add for two pixels
                // and an increment for one.
                EXPECT_EQ(g.flags_kind, uint32_t{n == 2 ? FLAGS_ADD : FLAGS_INC}) << n;
                EXPECT_EQ(g.flags_a, edi) << n;
                EXPECT_EQ(g.flags_b, static_cast<uint32_t>(n)) << n;
                EXPECT_EQ(g.flags_carry, 0u) << n;
            } else {
                EXPECT_EQ(r.ebp, 0u) << n;
                EXPECT_EQ(r.esi, e.run.after) << n;
                // The register is the last v carry negated, 0 or 0xFFFFFFFF, as a subtract with
                // borrow leaves it.
                EXPECT_EQ(r.edx, 0u - e.run.last_v_carry) << n;
                EXPECT_EQ(r.ecx >> 16, e.run_u >> 16) << n;
                // The low byte of eax is left out of the comparison; the rest must still hold the
                // run's starting column.
                EXPECT_EQ(r.eax >> 8, static_cast<uint32_t>(sar(e.run_u, 16)) >> 8) << n;
                EXPECT_EQ(g.flags_kind, uint32_t{FLAGS_DEC}) << n;
                EXPECT_EQ(g.flags_a, 1u);
                // DEC leaves the carry flag alone on x86, so the carry of the last v step survives
                // the final count from 1 to 0.
                EXPECT_EQ(g.flags_carry, e.run.last_v_carry) << n;
            }
        }
    }
}

// Random records over every length through the differential harness: the
// bytes and the run's biased steps, bit for bit; a model without the f32
// copies of the short run's start must differ.
TEST_F(Span8Test, MatchesTheModelOverRandomRecords) {
    struct In {
        Record8 rec;
        int32_t start, n;
    };
    auto result = [](const Expected& e, int32_t n) {
        ResultBits b;
        for (int32_t p = 0; p < n; ++p) b.u32(read_u8(e.texel_at[p]));
        // Spans of 1 and 2 pixels compute no run steps, so only their bytes are compared.
        if (n >= 3) b.u32(e.run_du).u32(e.run_dv);
        return b;
    };
    const Differential<In> d{
        .edges = {{{(3 << 12) + 0x5A3, 0.5137f, 0.00311f, 10.3f, 5.7f, 0.713f, 0.371f, 0.0497f, 11.41f, 5.93f}, 7, 16}},
        .random =
            [](Seeded& s) {
                // The ranges keep Z positive over the longest span: at worst about 0.4 - 0.006 - 5
                // * 0.0323, or 0.23. U and V stay positive too.
                Record8 r{s.i32_in(-8192, 8192), s.f32_in(0.4f, 0.8f), s.f32_in(-0.002f, 0.003f),
                          s.f32_in(4.0f, 30.0f),     s.f32_in(2.0f, 20.0f), s.f32_in(0.0f, 0.15f),
                          s.f32_in(-0.02f, 0.1f),    0, 0, 0};
                // Up to 1% away from 16 times the pixel step, so a routine that derived one step
                // from the other would not match.
                r.dw16 = static_cast<float>(16.0 * r.dw) * s.f32_in(0.99f, 1.01f);
                r.du16 = static_cast<float>(16.0 * r.du) * s.f32_in(0.99f, 1.01f);
                r.dv16 = static_cast<float>(16.0 * r.dv) * s.f32_in(0.99f, 1.01f);
                const int32_t start = s.i32_in(0, 500);
                // The origin falls within two pixels of the start on either side, which makes the
                // start distance run from -1 to 3 pixels.
                r.x_origin = start * 4096 + r.x_origin;
                return In{r, start, s.pick<int32_t>({1, 2, 3, 5, 9, 15, 16, 17, 23, 32, 33, 47, 48, 49, 64, 77})};
            },
        .plant = [&](const In& k) { plant(k.rec); },
        .lifted =
            [&](const In& k) {
                span(SPAN8, k.start, k.n);
                ResultBits b;
                const uint32_t edi = ROW + 2 * static_cast<uint32_t>(k.start);
                for (int32_t p = 0; p < k.n; ++p) b.u32(read_u8(edi + p));
                // The biased doubles are little-endian, so a dword read at their address gives the
                // rounded 16.16 step.
                if (k.n >= 3) b.u32(read_u32(raster_run_du.va)).u32(read_u32(raster_run_dv.va));
                return b;
            },
        .reference = [&](const In& k) { return result(model(k.rec, k.start, k.n), k.n); },
        .random_count = 1500,
    };
    EXPECT_DIFFERENTIAL(d);
    // At least one case has to tell the two models apart; otherwise the match above would say
    // nothing about the f32 rounding of the start.
    EXPECT_GT(differing<In>(d, [&](const In& k) { return result(model(k.rec, k.start, k.n, false), k.n); }), 0);
}

// A count below 1 draws nothing and leaves every RasterState word.
TEST_F(Span8Test, CountBelowOneDrawsNothing) {
    plant({0, 0.5f, 0.001f, 1.0f, 1.0f, 0.1f, 0.1f, 0.016f, 1.6f, 1.6f});
    // An arbitrary value that any write to the span count would replace.
    raster_span_count.set(77);
    for (const int32_t n : {0, -1}) {
        const GuestCall r = span(SPAN8, 4, n);
        // The empty range makes this compare all 640 pixels and both guard words.
        EXPECT_TRUE(row_kept_outside(0, 0, 0x1234));
        EXPECT_EQ(raster_span_count.get(), 77);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(r.fpu.size(), 1u);
    }
}
