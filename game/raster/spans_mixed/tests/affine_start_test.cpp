// The affine start over every variant and kind of start column: the
// registers it hands to the pixel loop and the words it writes, against a
// reference written from the start's steps.
#include "game/raster/spans_mixed/affine_start.h"
#include "game/raster/spans_mixed/tests/mixed_fixture.h"

namespace mixed_test {
namespace {

// The signed shift keeps the sign, so negative steps round down: 0xFFFF8000 (-0.5) shifted by 16
// gives 0xFFFFFFFF, which is -1 and not 0.
uint32_t sar(uint32_t v, uint32_t n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }

struct Start {
    uint32_t u, v, du, dv;  // 16.16
    uint32_t shade, shade_step;
};

constexpr uint32_t MARK = 0xC3C3C3C3u;
// These differ from MARK's low half, so a word's final value shows which of its halves the start
// wrote. Only Bytes8 is expected to keep them.
constexpr uint32_t LU = 0x7777u, LV = 0x2222u;  // the low halves a previous span left
constexpr uint8_t BANK = 6, LEVEL_INDEX = 1;
// Shift and row step must agree: V's whole part sits at bit 16, so a shift of 10 leaves it
// multiplied by 2^6 = 64, the row length.
constexpr uint32_t LEVEL_OFFSET = 0x4000, LEVEL_SHIFT = 10, LEVEL_ROW = 64;

// The registers and words the start leaves, from the steps of the start.
struct Expected {
    uint32_t eax, ebx, ecx, edx, esi, ebp;
    uint32_t count, du_word, dv_word, s0, s0_wrap;
    uint32_t v;  // the start's V
};

// Recomputes the start without calling it. U, V and the shade move by d whole steps only when x
// lies right of x0; at or left of x0 they stay at the record's values. The unsigned products wrap
// at 32 bits.
Expected reference(AffineVariant variant, const Start& s, int32_t origin, int32_t x, uint32_t n, uint32_t t) {
    const int32_t x0 = origin >> 12;
    const uint32_t d = static_cast<uint32_t>(x) - static_cast<uint32_t>(x0);
    uint32_t u = s.u, v = s.v, shade = s.shade;
    if (x > x0) u += d * s.du, v += d * s.dv, shade += d * s.shade_step;
    // EAX and EDX begin as the values that start() plants, so a variant that does not override
    // them below is expected to leave them alone.
    Expected e{0x11111111, static_cast<uint32_t>(x), 0, 0x22222222, 0, 0, n, 0, 0, 0, 0, v};
    if (variant == AffineVariant::Depth) e.count = MARK;
    const uint32_t shift = variant == AffineVariant::Level ? LEVEL_SHIFT : 8;
    // The fraction is masked off before the shift, or it would leak into the column: with shift 8,
    // DV 0x0004F00D gives 0x400 (4 rows), while the unmasked value would give 0x4F0.
    e.s0 = sar(s.dv & 0xFFFF0000u, shift) + sar(s.du, 16);
    // The step for a pixel where V's fraction carries: the same move plus one more row.
    e.s0_wrap = e.s0 + (variant == AffineVariant::Level ? LEVEL_ROW : 0x100);
    e.du_word = (MARK & 0xFFFF0000u) | (s.du & 0xFFFF);
    e.dv_word = s.dv << 16;
    const uint32_t rows = sar(v & 0xFFFF0000u, shift) + sar(u, 16);
    e.esi = t + rows;
    // Both fractions share one register, V's in the upper half and U's in the lower.
    e.ecx = (v << 16) | (u & 0xFFFF);
    e.ebp = t - 0x8000;
    // Adds V's fraction step once ahead of the loop. A sum below the old value means the add
    // wrapped, and EDX becomes -1, otherwise 0. The third start at x0 adds 0xF00D to 0xDEF1, which
    // carries, so EDX is 0xFFFFFFFF.
    auto prestep = [&](uint32_t step) {
        const uint32_t before = e.ecx;
        e.ecx += step;
        e.edx = 0u - (e.ecx < before ? 1u : 0u);
    };
    switch (variant) {
        case AffineVariant::Texels16:
            // ESI counts 16-bit texels here, so the page address is halved and the reads below
            // double it again.
            e.esi = sar(t, 1) + rows;
            e.ebp = 2 * sar(t, 1) - 0x8000;
            prestep(e.dv_word);
            e.eax = read_u8(2 * e.esi + 1);
            e.ebx = (BANK << 8) | read_u8(2 * e.esi);
            break;
        case AffineVariant::Depth:
            e.ebx = BANK << 8;
            break;
        case AffineVariant::Gouraud:
            // The bank comes from the shade, not from the record. The first start at x0 has shade
            // 0x0003C000: bank 3, with EAX 0xC0000000; one pixel right it is 0x00044000: bank 4,
            // with EAX 0x40000000.
            e.ebx = ((shade >> 16) & 0xFF) << 8;
            e.eax = shade << 16;
            break;
        case AffineVariant::Level:
            e.esi += LEVEL_OFFSET;
            prestep(e.dv_word);
            e.ebx = (BANK << 8) | read_u8(e.esi);
            break;
        case AffineVariant::Bytes8:
            // The fractions go to the upper halves, and the low halves keep what was there. EBP
            // carries the U step instead of the colour table's address.
            e.du_word = (s.du << 16) | LU;
            e.dv_word = (s.dv << 16) | LV;
            e.ebx = u << 16;
            e.ebp = e.du_word;
            e.ecx = v << 16;
            prestep(e.dv_word);
            break;
    }
    return e;
}

class AffineStart : public MixedTest {
  protected:
    void SetUp() override {
        MixedTest::SetUp();
        // The level entry lies in the page itself and replaces texels 8 to 15 of row 0. The
        // reference reads its texels from guest memory, so it sees the same bytes.
        write_u32(PAGE + 8 * LEVEL_INDEX, LEVEL_OFFSET);
        write_u8(PAGE + 8 * LEVEL_INDEX + 4, LEVEL_SHIFT);
        write_u16(PAGE + 8 * LEVEL_INDEX + 6, LEVEL_ROW);
    }
    // Must run before each start: it restores the marks that the previous start overwrote.
    // Clearing the colour index also clears the bank byte, so a bank left by an earlier case
    // cannot pass the check.
    static void plant(const Start& s, int32_t origin) {
        affine(origin, s.u, s.v, s.du, s.dv, BANK);
        write_u8(RECORD + SURFACE_PALETTE_ROW + 1, LEVEL_INDEX);
        write_u32(RECORD + SURFACE_SHADE, s.shade);
        write_u32(RECORD + SURFACE_SHADE_STEP, s.shade_step);
        raster_span_count.set(static_cast<int32_t>(MARK));
        write_u32(0x4C2B18, (MARK & 0xFFFF0000u) | LU);
        write_u32(0x4C2B1C, (MARK & 0xFFFF0000u) | LV);
        raster_colour_index.set(0);
    }
    static GuestContext& start(AffineVariant variant, int32_t x, uint32_t n) {
        GuestContext& g = guest();
        g.eax = 0x11111111, g.edx = 0x22222222, g.esi = 0x33333333;
        g.ebx = static_cast<uint32_t>(x), g.ecx = n, g.ebp = RECORD, g.edi = ROW;
        affine_span_start(g, variant);
        return g;
    }
};

TEST_F(AffineStart, EveryVariantAndStart) {
    const Start starts[] = {
        {0x0003C000, 0x00020000, 0x00008000, 0x00013000, 0x0003C000, 0x00008000},
        {0x00100000, 0x00090000, 0xFFFF8000, 0xFFFF8000, 0x00050000, 0xFFFFC000},  // S0 = -256 - 1
        {0x00345678, 0x0012DEF1, 0xFFF3A5C7, 0x0004F00D, 0x1234ABCD, 0xFFEDCBA9},  // products past 16 bits
    };
    // Origins are 20.12 and round down: (5 << 12) + 0x123 gives column 5, and 0xFFFFF800 is -0.5,
    // which gives -1, so column 0 is already one step along.
    const struct {
        int32_t origin, x;
    } columns[] = {
        {(5 << 12) + 0x123, 5},  // at x0
        {(5 << 12) + 0x123, 3},  // left of it: U0, V0
        {(5 << 12) + 0x123, 6},  // one right
        {(5 << 12) + 0x123, 12},
        {static_cast<int32_t>(0xFFFFF800), 0},  // x0 = -1, d = 1
    };
    const AffineVariant variants[] = {AffineVariant::Texels16, AffineVariant::Depth, AffineVariant::Gouraud,
                                      AffineVariant::Level, AffineVariant::Bytes8};
    for (const AffineVariant variant : variants) {
        for (const Start& s : starts) {
            for (const auto& c : columns) {
                SCOPED_TRACE(testing::Message() << "variant " << static_cast<int>(variant) << std::hex << " u " << s.u
                                                << " du " << s.du << " origin " << c.origin << " x " << c.x);
                plant(s, c.origin);
                const uint32_t esp = guest().esp;
                const Expected e = reference(variant, s, c.origin, c.x, 9, PAGE);
                const GuestContext& g = start(variant, c.x, 9);
                EXPECT_EQ(g.esi, e.esi);
                EXPECT_EQ(g.ecx, e.ecx);
                EXPECT_EQ(g.edx, e.edx);
                EXPECT_EQ(g.ebx, e.ebx);
                EXPECT_EQ(g.ebp, e.ebp);
                EXPECT_EQ(g.eax, e.eax);
                EXPECT_EQ(g.edi, ROW);
                EXPECT_EQ(g.esp, esp);
                // Gouraud must store the record's bank too, although its EBX takes the bank from
                // the shade.
                EXPECT_EQ(raster_colour_bank.get(), BANK);
                EXPECT_EQ(static_cast<uint32_t>(raster_span_count.get()), e.count);
                EXPECT_EQ(read_u32(0x4C2B18), e.du_word);
                EXPECT_EQ(read_u32(0x4C2B1C), e.dv_word);
                EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS), e.s0);
                // The carry step lies one dword below the plain one, so EDX = -1 used as an index
                // selects it without a branch.
                EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS - 4), e.s0_wrap);
                if (variant == AffineVariant::Level) {
                    EXPECT_EQ(raster_level_index.get(), LEVEL_INDEX);
                    EXPECT_EQ(raster_level_offset.get(), LEVEL_OFFSET);
                    EXPECT_EQ(raster_level_shift.get() & 0xFFu, LEVEL_SHIFT);
                    EXPECT_EQ(raster_level_row_step.get(), LEVEL_ROW);
                    EXPECT_EQ(read_u32(esp - 4), e.v);  // DU, then V, through the slot below
                }
                if (variant == AffineVariant::Gouraud) {
                    const int32_t x0 = c.origin >> 12;
                    const uint32_t d = c.x > x0 ? static_cast<uint32_t>(c.x - x0) : 0u;
                    EXPECT_EQ(raster_gouraud_column.get(), static_cast<uint32_t>(c.x));
                    EXPECT_EQ(raster_gouraud_shade.get(), s.shade + d * s.shade_step);
                    EXPECT_EQ(raster_gouraud_shade_step.get(), s.shade_step);
                    // The signed step is split into a fraction and a whole byte: 0xFFFFC000
                    // (-0.25) becomes 0xC0000000 and 0xFF, that is 0.75 - 1.
                    EXPECT_EQ(raster_gouraud_fraction_step.get(), s.shade_step << 16);
                    EXPECT_EQ(raster_gouraud_bank_step.get(), static_cast<uint8_t>(s.shade_step >> 16));
                }
            }
        }
    }
}

// U = 3.75 with DU = 0.5: the first step carries, pixel 1 reads column 4;
// the members with the pre-step (the level span's entry {0, 8, 256}) walk the
// same texels as those without it.
TEST_F(AffineStart, PreStepWalksTheSameTexels) {
    // Offset 0, shift 8 and row step 256 give the level span the plain page's layout, so both
    // walks must produce equal addresses.
    write_u32(PAGE + 8 * LEVEL_INDEX, 0);
    write_u8(PAGE + 8 * LEVEL_INDEX + 4, 8);
    write_u16(PAGE + 8 * LEVEL_INDEX + 6, 256);
    const Start s{0x0003C000, 0x00028000, 0x00008000, 0xFFFF6000, 0, 0};
    plant(s, 0);
    GuestContext& g = start(AffineVariant::Depth, 0, 8);
    std::vector<uint32_t> plain;
    for (int i = 0; i < 8; ++i) {
        affine_step(g);
        plain.push_back(g.esi);
    }
    EXPECT_EQ(plain[0], PAGE + 256 * 1 + 4);  // pixel 1: column 4, row floor(2.5 - 0.625)
    plant(s, 0);
    start(AffineVariant::Level, 0, 8);
    for (int i = 0; i < 8; ++i) {
        // U's fraction is added in 16 bits on its own, so its carry goes to the column and does
        // not spill into V's fraction above it.
        const uint32_t cx = (g.ecx & 0xFFFFu) + raster_du_fraction.get();
        g.ecx = (g.ecx & 0xFFFF0000u) | (cx & 0xFFFFu);
        // EDX still holds the carry of the previous V add, and the add below prepares the next
        // pixel. The pre-step leaves 0xE000 with no carry, so pixel 1 moves up a row; the next
        // add, 0xE000 + 0x6000, carries, so pixel 2 stays in row 1.
        g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.edx) + (cx >> 16);
        const uint32_t before = g.ecx;
        g.ecx += raster_dv_fraction.get();
        g.edx = 0u - (g.ecx < before ? 1u : 0u);
        EXPECT_EQ(g.esi, plain[i]) << i;
    }
}

}  // namespace
}  // namespace mixed_test
