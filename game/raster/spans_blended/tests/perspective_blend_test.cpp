// The perspective blended span against a model of its schedule and stores:
// exact points every 16 pixels, a closing run to an exact end, 24.8 steps
// over a texture that repeats every 256 texels, and the masked 50% blends
// in words and aligned pairs by the variant the first pixel's alignment picks.
#include <bit>
#include <map>

#include "game/raster/spans_blended/tests/blended_fixture.h"
#include "tests/differential.h"

namespace {

constexpr uint32_t BLEND = 0x48F7D0;
constexpr double K = static_cast<double>(static_cast<float>(BIAS));
constexpr double C = 65536.0;

// Adding K before this call leaves a coordinate in the double's low dword as a signed integer with
// 16 fraction bits. With U 10.3 and w 0.5, U * C / Z is 1350041.6, which is texel 20.6; shifted
// right by 8 and then by 8 again it selects texel 20.
uint32_t low32(double biased) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(biased)); }
// Arithmetic shift on unsigned storage: negative coordinates and steps keep their sign, while the
// callers' additions and subtractions wrap modulo 2^32.
uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }

struct RecordB {
    int16_t xr;  // the x reference in whole pixels (the word at +10)
    float w, dw, u, v, du, dv, dw16, du16, dv16;
};

// The mask clears bits 5 and 11, the lowest green and red bits, so each field's sum has a free bit
// to carry into and cannot spill into its neighbour. Blue keeps bit 0, so 1 over 1 stays 1. Colour
// 0 over 0xFFFF gives 0xF7DF >> 1 = 0x7BEF.
uint16_t lone(uint32_t entry, uint16_t d) {
    return static_cast<uint16_t>(((entry >> 16 & 0xF7DFu) + (d & 0xF7DFu)) >> 1);
}
// The left pixel's colour is ORed with the lower half of the right entry, so that half affects the
// result. The upper mask also drops bit 16, which leaves room for the left pixel's carry and keeps
// the shift from moving a right-hand bit into it. The sum can need 33 bits, hence the 64-bit type.
uint32_t pair(uint32_t left, uint32_t right, uint32_t d) {
    const uint64_t s = uint64_t{((left >> 16) | right) & 0xF7DEF7DFu} + (d & 0xF7DEF7DFu);
    return static_cast<uint32_t>(s >> 1);
}

}  // namespace

class BlendSpanTest : public BlendedSpanTest {
  protected:
    void plant(const RecordB& r) {
        // The column fills the upper half only; the lower half gets a nonzero filler that the
        // model leaves out of its prestep. The cast through uint16_t keeps the bit pattern of a
        // negative column.
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, (static_cast<uint32_t>(static_cast<uint16_t>(r.xr)) << 16) | 0x9ABCu);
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

    struct Model {
        std::vector<uint32_t> entries;  // per pixel
        int32_t remaining;
        int32_t run;  // closing run length; 0 for the 1- and 2-pixel paths
        uint32_t run_du = 0, run_dv = 0;  // the biased steps' low dwords
    };

    // Takes 24.8 coordinates. Masking the whole part with 0xFF repeats the texture in both
    // directions, negative coordinates included; the texel then picks a dword within the palette
    // row's 256 entries.
    static uint32_t entry_at(uint32_t u248, uint32_t v248) {
        const uint32_t t = read_u8(PAGE + 256 * ((v248 >> 8) & 0xFF) + ((u248 >> 8) & 0xFF));
        return read_u32(COLOURS + 4 * ((uint32_t{PALETTE_ROW} << 8) | t));
    }
    // Expects u and v with 16 fraction bits but du and dv already reduced to 8. Each pixel is
    // computed from the start by unsigned multiplication, so a negative step wraps to the right
    // sum.
    static void walk(Model& m, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int32_t count) {
        for (int32_t p = 0; p < count; ++p) m.entries.push_back(entry_at(sar(u, 8) + p * du, sar(v, 8) + p * dv));
    }

    // Must follow the same order and precision of operations as the span, because results are
    // compared bit for bit. Passing false for narrow_start changes only counts of 3 to 16, and
    // serves as a deliberately different model.
    static Model model(const RecordB& r, int32_t start, int32_t n, bool narrow_start = true) {
        const int32_t dx = start - r.xr;
        double Z = r.w, U = r.u, V = r.v;
        // Only a start right of the reference is advanced. At or left of it the record's values
        // are used as they are, with no step backwards.
        if (dx > 0) {
            Z = double(r.w) + double(r.dw) * dx;
            U = double(r.u) + double(r.du) * dx;
            V = double(r.v) + double(r.dv) * dx;
        }
        // Both factors are rounded to f32 before use. Sixteenths are exact, but a reciprocal such
        // as 1/3 is not, and that rounding reaches the run's steps.
        const auto f = [](int32_t k) { return double(static_cast<float>(k / 16.0)); };
        const auto g = [](int32_t k) { return double(static_cast<float>(1.0 / k)); };
        Model m;
        // One or two pixels take a division each and no interpolation, so the run stays 0 and the
        // count left over is -15 or -14.
        if (n <= 2) {
            for (int32_t p = 0; p < n; ++p) {
                const double q = C / Z;
                m.entries.push_back(entry_at(sar(low32(U * q + K), 8), sar(low32(V * q + K), 8)));
                V = V + double(r.dv);
                Z = Z + double(r.dw);
                U = U + double(r.du);
            }
            m.remaining = n - 16;
            m.run = 0;
            return m;
        }
        uint32_t ru, rv;
        double ue_minus, ve_minus;
        int32_t run;
        double Ze, Ue, Ve;
        if (n <= 16) {
            const double q = C / Z;
            const double ua = U * q, va = V * q;
            ru = low32(ua + K);
            rv = low32(va + K);
            run = n;
            // The end point lies one past the last pixel, at run sixteenths of a 16-pixel step, so
            // dividing the difference by run gives the step per pixel.
            Ze = Z + double(r.dw16) * f(run);
            Ue = U + double(r.du16) * f(run);
            Ve = V + double(r.dv16) * f(run);
            const double qe = C / Ze;
            // The start subtracted here goes through f32, while ru and rv come from the unrounded
            // product. The two can differ in their low bits, which is enough to change the biased
            // step.
            ue_minus = Ue * qe - (narrow_start ? double(static_cast<float>(ua)) : ua);
            ve_minus = Ve * qe - (narrow_start ? double(static_cast<float>(va)) : va);
        } else {
            // Leaves a closing run of 1 to 16 pixels, never 0: n = 32 gives one whole segment and
            // a run of 16, n = 33 gives two and a run of 1.
            const int32_t whole = std::max(0, (n - 32 + 15) / 16) + 1;
            run = n - 16 * whole;
            std::vector<uint32_t> bu, bv;
            for (int32_t b = 0; b <= whole; ++b) {
                const double q = C / Z;
                bu.push_back(low32(U * q + K));
                bv.push_back(low32(V * q + K));
                // Stops before stepping again, so Z, U and V stay at the start of the closing run,
                // from which its end is computed below.
                if (b == whole) break;
                Z = Z + double(r.dw16);
                U = U + double(r.du16);
                V = V + double(r.dv16);
            }
            // The shift by 12 divides by 16 pixels and drops 8 fraction bits at once. Each segment
            // restarts from its own exact point, so truncated steps do not add up across segments.
            for (int32_t s = 0; s < whole; ++s)
                walk(m, bu[s], bv[s], sar(bu[s + 1] - bu[s], 12), sar(bv[s + 1] - bv[s], 12), 16);
            ru = bu[whole];
            rv = bv[whole];
            Ze = Z + double(r.dw16) * f(run);
            Ue = U + double(r.du16) * f(run);
            Ve = V + double(r.dv16) * f(run);
            const double qe = C / Ze;
            // Here the start is the integer already taken from the biased sum, not a float copy as
            // in the short case, so its rounding to whole units enters the step.
            ue_minus = Ue * qe - double(static_cast<int32_t>(ru));
            ve_minus = Ve * qe - double(static_cast<int32_t>(rv));
        }
        m.run_du = low32(ue_minus * g(run) + K);
        m.run_dv = low32(ve_minus * g(run) + K);
        const uint32_t du = sar(m.run_du, 8), dv = sar(m.run_dv, 8);
        walk(m, ru, rv, du, dv, run);
        m.remaining = 0;
        m.run = run;
        return m;
    }

    // The row after the model's entries are blended in, word by word and
    // pair by pair as the variant groups them.
    static std::map<uint32_t, uint16_t> expected_row(const Model& m, int32_t start, int32_t n) {
        // Reads the destination from guest memory, so it has to be called after the row is filled
        // and before the span draws. The map is keyed by address, which gives both sides of a
        // comparison the same order.
        std::map<uint32_t, uint16_t> row;
        const uint32_t edi = ROW + 2 * static_cast<uint32_t>(start);
        // Set when the first pixel is the upper half of an aligned dword. Grouping matters to the
        // result: for the right pixel of a pair, 1 over 1 gives 0, where a lone word gives 1.
        const bool a = (edi & 2) != 0;
        auto do_lone = [&](int32_t p) {
            const uint32_t at = edi + 2 * static_cast<uint32_t>(p);
            row[at] = lone(m.entries[p], read_u16(at));
        };
        auto do_pair = [&](int32_t p) {
            const uint32_t at = edi + 2 * static_cast<uint32_t>(p);
            const uint32_t out = pair(m.entries[p], m.entries[p + 1], read_u32(at));
            row[at] = static_cast<uint16_t>(out);
            row[at + 2] = static_cast<uint16_t>(out >> 16);
        };
        if (n <= 2) {
            for (int32_t p = 0; p < n; ++p) do_lone(p);
            return row;
        }
        const int32_t segments = (n - m.run) / 16;
        // Grouping restarts in each segment. In variant A the last pixel of one segment and the
        // first of the next share a dword, yet each is blended as a lone word.
        for (int32_t s = 0; s < segments; ++s) {
            const int32_t p0 = 16 * s;
            if (a) {
                do_lone(p0);
                for (int32_t k = 1; k <= 7; ++k) do_pair(p0 + 2 * k - 1);
                do_lone(p0 + 15);
            } else {
                for (int32_t k = 0; k < 8; ++k) do_pair(p0 + 2 * k);
            }
        }
        const int32_t p0 = 16 * segments, run = m.run;
        // A run of 4 is word, pair, word in variant A and two pairs in variant B; a run of 3 is
        // word, pair in A and pair, word in B.
        if (a) {
            do_lone(p0);
            for (int32_t k = 0; k < (run - 1) / 2; ++k) do_pair(p0 + 1 + 2 * k);
            if (run % 2 == 0) do_lone(p0 + run - 1);
        } else {
            for (int32_t k = 0; k < run / 2; ++k) do_pair(p0 + 2 * k);
            if (run % 2) do_lone(p0 + run - 1);
        }
        return row;
    }

    static void fill_varied_row() {
        fill_row(0);
        // The multiplier is odd, so pixels less than 65536 apart hold different words and a store
        // at the wrong place shows up.
        for (uint32_t i = 0; i < ROW_PIXELS; ++i) write_u16(ROW + 2 * i, static_cast<uint16_t>(0x9E37u * i + 0x1F));
    }
};

// Every length class at both alignments: each word of the row, the words
// around the span, the exit's edi, count, flags and x87 stack.
TEST_F(BlendSpanTest, DrawsEveryLengthAtBothAlignments) {
    fill_colour_table(true);
    // The 16-pixel steps are slightly off 16 times the single ones (11.41 against 11.408), so
    // mixing up the two sets can show. Start 3 lies left of the reference 5, the other starts to
    // its right.
    const RecordB rec{5, 0.5137f, 0.00311f, 10.3f, 5.7f, 0.713f, 0.371f, 0.0497f, 11.41f, 5.93f};
    plant(rec);
    for (const int32_t n : {1, 2, 3, 4, 15, 16, 17, 18, 31, 32, 33, 48, 49, 64}) {
        for (const int32_t start : {9, 12, 3, 100, 101}) {
            fill_varied_row();
            const Model m = model(rec, start, n);
            const auto want = expected_row(m, start, n);
            ASSERT_EQ(want.size(), static_cast<size_t>(n)) << n;
            const GuestCall r = span(BLEND, start, n, {1.25, 2.5, 3.75, 4.5, 5.25, 6.5, 7.75});
            for (const auto& [at, value] : want)
                ASSERT_EQ(read_u16(at), value) << "n " << n << " start " << start << " pixel " << (at - ROW) / 2 - start;
            const uint32_t edi = ROW + 2 * static_cast<uint32_t>(start);
            EXPECT_EQ(read_u16(edi - 2), static_cast<uint16_t>(0x9E37u * (start - 1) + 0x1F));
            EXPECT_EQ(read_u16(edi + 2 * n), static_cast<uint16_t>(0x9E37u * (start + n) + 0x1F));
            EXPECT_EQ(r.edi, edi + 2 * static_cast<uint32_t>(n)) << n;
            EXPECT_EQ(raster_span_count.get(), m.remaining) << n;
            EXPECT_EQ(r.ebp, PAGE);
            ASSERT_EQ(r.fpu.size(), 8u);
            EXPECT_EQ(r.fpu[0], K);
            // Only ST1 can keep a caller's value: a single pixel leaves 1.25 there, while longer
            // spans are expected to leave zeros from ST1 to ST7.
            const int held = n == 1 ? 6 : 7;
            for (int i = 1; i < 8; ++i) EXPECT_EQ(r.fpu[i], i <= 7 - held ? 1.25 * i : 0.0) << n << " ST" << i;
            const GuestContext& g = guest();
            const bool a = (edi & 2) != 0;
            // A closing run that ends on its pairs leaves the pair counter's decrement from 1; one
            // that ends on a lone word leaves the add of 2 to edi. Variant A with a run of 1 has
            // no pairs but still counts as the first kind.
            const bool dec = m.run > 0 && (a ? m.run % 2 == 1 : m.run % 2 == 0);
            if (dec) {
                EXPECT_EQ(g.flags_kind, uint32_t{FLAGS_DEC}) << n;
                EXPECT_EQ(g.flags_a, 1u);
                EXPECT_EQ(g.flags_carry, 0u);
            } else {
                EXPECT_EQ(g.flags_kind, uint32_t{FLAGS_ADD}) << n;
                EXPECT_EQ(g.flags_a + g.flags_b, r.edi) << n;
                EXPECT_EQ(g.flags_b, n == 2 ? 4u : 2u) << n;
            }
            const int32_t dx = start - rec.xr;
            if (dx > 0) EXPECT_EQ(raster_prestep_distance.get(), dx);
        }
    }
}

// The blend's arithmetic on chosen words: one-pixel spans for the lone form,
// a two-pixel closing run in variant B (one pair) for the pair form.
TEST_F(BlendSpanTest, BlendsWithTheFixedMasks) {
    // Every colour entry the same, so the texel does not matter.
    auto colour_all = [](uint32_t entry) {
        for (uint32_t i = 0; i < 8192; ++i) write_u32(COLOURS + 4 * i, entry);
    };
    // Zero steps keep w at 0.5 for every pixel, so the division stays defined and only the blend
    // varies.
    plant({0, 0.5f, 0.0f, 10.3f, 5.7f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    struct Lone {
        uint16_t colour, pixel, out;
    };
    // Red 0xF800 over itself gives 0xF000, since the lowest red bit is masked off on both sides;
    // the lowest blue bit survives in 0x0001.
    for (const Lone c : {Lone{0xFFFF, 0xFFFF, 0xF7DF}, Lone{0xF800, 0xF800, 0xF000}, Lone{0x0001, 0x0001, 0x0001},
                         Lone{0x0000, 0xFFFF, 0x7BEF}}) {
        colour_all(uint32_t{c.colour} << 16 | 0x1234u);  // a lone pixel never uses the lower half
        fill_row(c.pixel);
        span(BLEND, 10, 1);
        EXPECT_EQ(pixel(10), c.out) << std::hex << c.colour;
        EXPECT_TRUE(row_kept_outside(10, 1, c.pixel));
    }
    struct Pair {
        uint32_t entry, dest, out;
    };
    // In the last case both pixels use 0x12340077: the halves become 0x1234 and 0x1234 | 0x0077 =
    // 0x1277, masked to 0x1214 and 0x1257, then halved to 0x090A and 0x092B.
    for (const Pair c : {Pair{0xFFFF0000u, 0xFFFFFFFFu, 0xF7DEF7DFu}, Pair{0x00010000u, 0x00010001u, 0x00000001u},
                         Pair{0x001F0000u, 0x00010001u, 0x000F0010u}, Pair{0x12340077u, 0, 0x090A092Bu}}) {
        colour_all(c.entry);
        fill_row(0);
        write_u32(ROW + 20, c.dest);
        // Three pixels in variant B: a pair at edi, a word at edi + 4.
        span(BLEND, 10, 3);
        EXPECT_EQ(read_u32(ROW + 20), c.out) << std::hex << c.entry;
    }
}

// Random records over every length and both variants, through the
// differential harness, with the run's biased steps; a model without the
// f32 start copies must differ.
TEST_F(BlendSpanTest, MatchesTheModelOverRandomRecords) {
    fill_colour_table(true);
    struct In {
        RecordB rec;
        int32_t start, n;
    };
    // Refills the row first, because expected_row reads it and an earlier span may have drawn
    // there. Values go in by address, then the run's steps if there is a run, the same order as on
    // the lifted side.
    auto result = [&](const In& k, const Model& m) {
        fill_varied_row();
        const auto want = expected_row(m, k.start, k.n);
        ResultBits b;
        for (const auto& [at, value] : want) b.u32(value);
        if (m.run) b.u32(m.run_du).u32(m.run_dv);
        return b;
    };
    const Differential<In> d{
        .edges = {{{5, 0.5137f, 0.00311f, 10.3f, 5.7f, 0.713f, 0.371f, 0.0497f, 11.41f, 5.93f}, 9, 16}},
        .random =
            [](Seeded& s) {
                // These ranges keep w positive: even 0.4 falling by 0.002 a pixel stays above 0.2
                // at the end of 77 pixels, so no division meets zero.
                RecordB r{0, s.f32_in(0.4f, 0.8f), s.f32_in(-0.002f, 0.003f), s.f32_in(-300.0f, 300.0f),
                          s.f32_in(-300.0f, 300.0f), s.f32_in(-2.0f, 2.0f), s.f32_in(-2.0f, 2.0f), 0, 0, 0};
                // Each 16-pixel step is scaled separately by up to one percent, so it is not
                // simply 16 single steps.
                r.dw16 = static_cast<float>(16.0 * r.dw) * s.f32_in(0.99f, 1.01f);
                r.du16 = static_cast<float>(16.0 * r.du) * s.f32_in(0.99f, 1.01f);
                r.dv16 = static_cast<float>(16.0 * r.dv) * s.f32_in(0.99f, 1.01f);
                const int32_t start = s.i32_in(0, 500);
                // Puts the reference up to three pixels either side of the start, covering both
                // the prestep and the unchanged start.
                r.xr = static_cast<int16_t>(start + s.i32_in(-3, 3));
                return In{r, start, s.pick<int32_t>({1, 2, 3, 4, 5, 9, 15, 16, 17, 18, 23, 32, 33, 47, 48, 49, 64, 77})};
            },
        .plant = [&](const In& k) { plant(k.rec); },
        .lifted =
            [&](const In& k) {
                fill_varied_row();
                const Model m = model(k.rec, k.start, k.n);
                // Only the addresses are used here, to choose which words to read back; the
                // expected values come from the reference side.
                const auto want = expected_row(m, k.start, k.n);
                span(BLEND, k.start, k.n);
                ResultBits b;
                for (const auto& [at, value] : want) b.u32(read_u16(at));
                if (m.run) b.u32(read_u32(raster_run_du.va)).u32(read_u32(raster_run_dv.va));
                return b;
            },
        .reference = [&](const In& k) { return result(k, model(k.rec, k.start, k.n)); },
        .random_count = 1500,
    };
    EXPECT_DIFFERENTIAL(d);
    // Shows that the inputs can tell the two models apart: at least one must give another result
    // once the f32 start copies are left out.
    EXPECT_GT(differing<In>(d, [&](const In& k) { return result(k, model(k.rec, k.start, k.n, false)); }), 0);
}

// A count below 1 draws nothing and leaves every RasterState word.
TEST_F(BlendSpanTest, CountBelowOneDrawsNothing) {
    plant({0, 0.5f, 0.001f, 1.0f, 1.0f, 0.1f, 0.1f, 0.016f, 1.6f, 1.6f});
    raster_span_count.set(77);
    // Both starts lie right of reference 0, where the prestep would be 4 or 5, so a store would
    // replace the planted -5.
    raster_prestep_distance.set(-5);
    for (const int32_t n : {0, -1}) {
        for (const int32_t start : {4, 5}) {
            const GuestCall r = span(BLEND, start, n);
            EXPECT_TRUE(row_kept_outside(0, 0, 0x1234));
            EXPECT_EQ(raster_span_count.get(), 77);
            EXPECT_EQ(raster_prestep_distance.get(), -5);
            EXPECT_EQ(r.esp, r.call_esp);
            EXPECT_EQ(r.fpu.size(), 1u);
        }
    }
}
