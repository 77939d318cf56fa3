// raster_span_affine_shaded: the directory entry, the v advance with its
// dropped carry, the shade pages, the start column, the exit state, bad counts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/raster/raster.h"
#include "tests/guest_fixture.h"

namespace {

// Checks the affine shaded span against closed forms for each pixel's texel address and colour
// page. The fixture writes a three-entry directory over the start of the texture, record() fills
// the surface record from a Shaded, and span() enters the routine. model() first advances u, v and
// the shade to the start column; Model then answers for pixel k directly, without stepping through
// the pixels before it. The tests cover the v fraction, the shade pages, the exit registers and
// globals, and counts that draw nothing.
constexpr uint32_t VA = 0x495D40;
constexpr uint32_t TEXTURE = 0x748000;  // the directory; its colour table below
constexpr uint32_t COLOURS = TEXTURE - 0x8000;
constexpr uint32_t RECORD = 0x7C8000;
constexpr uint32_t ROW = 0x7D0000;
constexpr uint32_t NEXT_ENTRY = 0x7C0000;

// Distinct for each of the table's 0x2000 entries, because the factor is odd; a pixel therefore
// identifies its page and texel.
uint32_t colour_of(uint32_t e) { return (0x0841u + e * 0x2F3Bu) & 0xFFFFu; }

// The routine takes the column from the upper 16 bits of origin_x, unlike the 20.12 reading of the
// half blend. select picks the directory entry; u, v, shade and their steps are 16.16.
struct Shaded {
    int32_t origin_x;
    uint8_t select;
    int32_t u, v, du, dv, shade, shade_dx;
};

// offset is added to the texture base, shift turns v's integer part into a texel distance, and
// step is added when v's fraction carries.
struct Entry {
    uint32_t offset;
    uint8_t shift;
    uint16_t step;
};
// Shift and step have to agree: row r is (r << 16) >> shift texels on, and that must equal r x
// step. Shift 8 goes with 256, 9 with 128 and 10 with 64.
constexpr Entry ENTRIES[3] = {{0, 8, 256}, {0x800, 9, 128}, {0x1000, 10, 64}};

class AffineShaded : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4C2000, 0x1000);
        scratch();
        raster_colour_index.set(0);
        // The span writes byte 0 alone but uses the whole dword as index, so the other bytes must
        // be zero for an entry below 256.
        raster_directory_index.set(0);
        for (uint32_t e = 0; e < 0x2000; ++e) write_u32(COLOURS + 4 * e, colour_of(e) << 16 | 0xABCDu);
        // Row r, column c holds the low byte of 7r + c, so neighbouring rows and columns both
        // differ. Row 4, column 0x30 holds 0x4C.
        for (uint32_t i = 0; i < 0x20000; ++i) write_u8(TEXTURE + i, static_cast<uint8_t>((i >> 8) * 7u + i));
        // The directory shares the texture's first 24 bytes, so it has to be written after the
        // texel pattern, which would otherwise replace it.
        for (uint32_t k = 0; k < 3; ++k) {
            write_u32(TEXTURE + 8 * k, ENTRIES[k].offset);
            write_u8(TEXTURE + 8 * k + 4, ENTRIES[k].shift);
            // This byte lies between shift and step and belongs to neither; its junk must not
            // reach the walk.
            write_u8(TEXTURE + 8 * k + 5, 0xEE);
            write_u16(TEXTURE + 8 * k + 6, ENTRIES[k].step);
        }
        fill_row();
    }
    // One flat value is enough here, as the span overwrites pixels without mixing them with the
    // row.
    static void fill_row() {
        for (uint32_t c = 0; c < 600; ++c) write_u16(ROW + 2 * c, 0x5A5A);
    }
    static void record(const Shaded& s) {
        std::memset(guest_ptr(RECORD), 0, 0x64);
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(s.origin_x));
        write_u8(RECORD + SURFACE_PALETTE_ROW, 0x1F);  // copied, never used for a colour
        write_u8(RECORD + SURFACE_TEXTURE_LEVEL, s.select);
        write_u32(RECORD + SURFACE_U, static_cast<uint32_t>(s.u));
        write_u32(RECORD + SURFACE_V, static_cast<uint32_t>(s.v));
        write_u32(RECORD + SURFACE_DU, static_cast<uint32_t>(s.du));
        write_u32(RECORD + SURFACE_DV, static_cast<uint32_t>(s.dv));
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, TEXTURE);
        write_u32(RECORD + SURFACE_SHADE_START, static_cast<uint32_t>(s.shade));
        write_u32(RECORD + SURFACE_SHADE_DX, static_cast<uint32_t>(s.shade_dx));
    }
    GuestCall span(int32_t start, int32_t count) {
        const GuestCall c{.eax = VA,
                          .edx = 0x77,
                          .ebx = static_cast<uint32_t>(start),
                          .ecx = static_cast<uint32_t>(count),
                          .esi = NEXT_ENTRY,
                          .edi = ROW + 2 * static_cast<uint32_t>(start),
                          .ebp = RECORD,
                          .stack = {NEXT_ENTRY},
                          .fpu = {6755399441055744.0, 0.3}};
        return call_lifted(VA, c, RASTER_SPAN_RETURN);
    }
    static uint16_t pixel(int32_t c) { return read_u16(ROW + 2 * static_cast<uint32_t>(c)); }
};

// The closed forms: texel address and page of pixel k.
struct Model {
    // Values at the span's first pixel, already advanced from the origin; s supplies the steps and
    // the entry.
    uint32_t u, v, level;
    Shaded s;
    uint32_t address(int32_t k) const {
        const Entry& e = ENTRIES[s.select];
        const uint32_t r = e.shift & 31u;
        // Whole texels moved per pixel before any carry. dv's fraction is cleared before the
        // shift, since its bits would otherwise leak into the distance; dv 1.0 with shift 10 gives
        // 64.
        const uint32_t step = static_cast<uint32_t>((static_cast<int32_t>(static_cast<uint32_t>(s.dv) & 0xFFFF0000u) >> r) + (s.du >> 16));
        // The first pixel's v fraction already has one step added, and the carry of that addition
        // is lost. Row changes are counted from this reduced fraction, so they can come a pixel
        // early or a whole row late.
        const uint64_t fv = ((v & 0xFFFFu) + (static_cast<uint32_t>(s.dv) & 0xFFFFu)) & 0xFFFFu;
        const uint64_t rows = (fv + uint64_t(k) * (static_cast<uint32_t>(s.dv) & 0xFFFFu)) >> 16;
        // u has no such head start: its carries count from the fraction of the first pixel itself.
        const uint64_t cols = ((u & 0xFFFFu) + uint64_t(k) * (static_cast<uint32_t>(s.du) & 0xFFFFu)) >> 16;
        return TEXTURE + e.offset + static_cast<uint32_t>(static_cast<int32_t>(v & 0xFFFF0000u) >> r) +
               static_cast<uint32_t>(static_cast<int32_t>(u) >> 16) + static_cast<uint32_t>(k) * step +
               static_cast<uint32_t>(rows) * e.step + static_cast<uint32_t>(cols);
    }
    // The page is one byte, so the level wraps at 256 and is not clamped to the table's 32 pages.
    uint32_t page(int32_t k) const { return ((level + static_cast<uint32_t>(k) * static_cast<uint32_t>(s.shade_dx)) >> 16) & 0xFFu; }
    // Pages past 31 read on into the texture's bytes, as the guest does.
    uint16_t colour(int32_t k) const { return read_u16(COLOURS + 4 * (page(k) << 8 | read_u8(address(k))) + 2); }
};

Model model(const Shaded& s, int32_t start) {
    // Only the upper half counts, as a signed 16-bit column: 0x0014FFFF is column 20, so start 24
    // lies 4 steps on.
    const int32_t d = start - static_cast<int16_t>(static_cast<uint32_t>(s.origin_x) >> 16);
    Model m{static_cast<uint32_t>(s.u), static_cast<uint32_t>(s.v), static_cast<uint32_t>(s.shade), s};
    // A start at or left of the origin takes the record's values unchanged, without stepping
    // backwards.
    if (d > 0) {
        m.u += static_cast<uint32_t>(d) * static_cast<uint32_t>(s.du);
        m.v += static_cast<uint32_t>(d) * static_cast<uint32_t>(s.dv);
        m.level += static_cast<uint32_t>(d) * static_cast<uint32_t>(s.shade_dx);
    }
    return m;
}

TEST_F(AffineShaded, AdvanceOfVDropsItsCarry) {
    struct Case {
        int32_t v;
        std::vector<uint32_t> rows;
    };
    // From v 0 the fraction starts at 0x8000 and pixel 1 is already in row 1. From 0xC000 the
    // early step wraps to 0x4000 and drops its carry, so row 1 is reached at pixel 2.
    for (const Case& c : {Case{0, {0, 1, 1, 2, 2}}, Case{0x0000C000, {0, 0, 1}}}) {
        fill_row();
        record({.origin_x = 0, .select = 0, .u = 0x00200000, .v = c.v, .du = 0, .dv = 0x8000, .shade = 0x00030000, .shade_dx = 0});
        const int32_t n = static_cast<int32_t>(c.rows.size());
        span(0, n);
        for (int32_t k = 0; k < n; ++k)
            EXPECT_EQ(pixel(k), colour_of(0x300 | read_u8(TEXTURE + 256 * c.rows[k] + 0x20))) << "v " << c.v << " pixel " << k;
        EXPECT_EQ(pixel(n), 0x5A5A);
    }
}

TEST_F(AffineShaded, PagesFollowTheShadeLevel) {
    struct Case {
        int32_t shade, dx;
        std::vector<uint32_t> pages;
    };
    // Each page is the floor of the level: 10, 9.5, 9, 8.5, 8 reads pages 10, 9, 9, 8, 8, and 2.75
    // with steps of 0.25 enters page 3 at once.
    const Case cases[] = {{0x000A0000, -0x8000, {10, 9, 9, 8, 8}}, {0x0002C000, 0x4000, {2, 3, 3, 3, 3, 4}}, {0x00051234, 0, {5, 5, 5}}};
    for (const Case& c : cases) {
        // With du and dv zero the texel stays at row 4, column 0x30, so the colours change with
        // the page alone.
        record({.origin_x = 0, .select = 0, .u = 0x00300000, .v = 0x00040000, .du = 0, .dv = 0, .shade = c.shade, .shade_dx = c.dx});
        const int32_t n = static_cast<int32_t>(c.pages.size());
        const GuestCall out = span(0, n);
        const uint32_t t = read_u8(TEXTURE + 0x430);
        for (int32_t k = 0; k < n; ++k) EXPECT_EQ(pixel(k), colour_of(c.pages[k] << 8 | t)) << "shade " << c.shade << " pixel " << k;
        // The level is stepped after each pixel, the last one included. Page 10 less five halves
        // leaves 7.5: bh holds 7 and the upper half of eax the fraction 0x8000.
        const uint32_t after = static_cast<uint32_t>(c.shade) + static_cast<uint32_t>(n) * static_cast<uint32_t>(c.dx);
        EXPECT_EQ(out.ebx, ((after >> 16) & 0xFFu) << 8 | t);
        EXPECT_EQ(out.eax, (after << 16) | colour_of(c.pages[n - 1] << 8 | t));
        EXPECT_EQ(raster_shade_level.get(), c.shade);  // the loop does not step it
    }
}

TEST_F(AffineShaded, WalksTheEntryFromItsStartAndLeavesItsState) {
    const Shaded walks[] = {
        // origin x 20 whatever the low half; a start 4 right of it.
        {.origin_x = 0x0014FFFF, .select = 0, .u = 0x00123456, .v = 0x00345678, .du = 0x00017A3B, .dv = 0x0000C5E1,
         .shade = 0x00046666, .shade_dx = 0x00003333},
        // entry {0x1000, 10, 64} with dv = 1.0: 64 texels a pixel.
        {.origin_x = 24 << 16, .select = 2, .u = 0x00051000, .v = 0x00020000, .du = 0, .dv = 0x00010000, .shade = 0x00010000,
         .shade_dx = 0x00001000},
        // a start left of the origin x takes the origin's values.
        {.origin_x = 40 << 16, .select = 1, .u = 0x00202000, .v = 0x00051000, .du = -0x0001999A, .dv = 0x00004CCD,
         .shade = 0x001F8000, .shade_dx = -0x00011111},
    };
    for (const Shaded& s : walks) {
        for (const int32_t n : {1, 5, 17, 33}) {
            SCOPED_TRACE(testing::Message() << "select " << int{s.select} << " n " << n);
            fill_row();
            record(s);
            // The low byte is a marker; byte 1 takes the record's palette byte, which gives the
            // 0x1F44 checked at the end.
            raster_colour_index.set(0x00000044);
            const int32_t start = 24;
            const Model m = model(s, start);
            const GuestCall out = span(start, n);
            for (int32_t k = 0; k < n; ++k) EXPECT_EQ(pixel(start + k), m.colour(k)) << "pixel " << k;
            EXPECT_EQ(pixel(start + n), 0x5A5A);
            EXPECT_EQ(pixel(start - 1), 0x5A5A);
            if (s.select == 2) {
                EXPECT_EQ(m.address(1) - m.address(0), 64u);
            }

            const uint32_t level_n = m.level + static_cast<uint32_t>(n) * static_cast<uint32_t>(s.shade_dx);
            EXPECT_EQ(out.eax, level_n << 16 | m.colour(n - 1));
            // The page is already the next pixel's while the texel is still the last one drawn,
            // because bl is loaded at the start of a pixel and bh stepped at its end.
            EXPECT_EQ(out.ebx, m.page(n) << 8 | read_u8(m.address(n - 1)));
            // v's fraction has taken one step more than u's, from the addition made before the
            // first pixel.
            const uint32_t vf = (m.v + static_cast<uint32_t>(n + 1) * static_cast<uint32_t>(s.dv)) & 0xFFFFu;
            const uint32_t uf = (m.u + static_cast<uint32_t>(n) * static_cast<uint32_t>(s.du)) & 0xFFFFu;
            EXPECT_EQ(out.ecx, vf << 16 | uf);
            const uint32_t fv = (m.v + static_cast<uint32_t>(n) * static_cast<uint32_t>(s.dv)) & 0xFFFFu;
            // Carry of the last v addition in the loop; edx keeps its negative, the 0 or -1 that
            // selected the texel step.
            const uint32_t cv = (fv + (static_cast<uint32_t>(s.dv) & 0xFFFFu)) >> 16;
            EXPECT_EQ(out.edx, 0u - cv);
            EXPECT_EQ(out.esi, m.address(n));
            EXPECT_EQ(out.edi, ROW + 2 * static_cast<uint32_t>(start + n));
            EXPECT_EQ(out.ebp, COLOURS);
            EXPECT_EQ(out.esp, out.call_esp);
            EXPECT_EQ(read_u32(out.call_esp - 8), m.v);  // the pushed v below the return address
            ASSERT_EQ(out.fpu.size(), 2u);
            EXPECT_EQ(out.fpu[1], 0.3);
            GuestContext& g = guest();
            EXPECT_EQ(g.flags_kind, FLAGS_DEC);
            EXPECT_EQ(g.flags_a, 1u);
            EXPECT_EQ(g.flags_b, 1u);
            // The carry of the last adc into bh.
            const uint32_t lvl = m.level + static_cast<uint32_t>(n - 1) * static_cast<uint32_t>(s.shade_dx);
            // The fraction carries into an 8-bit addition of page and integer step. From level
            // 0x1F8000 with step -0x11111 the fractions carry 1, and 0x1F + 0xFE + 1 = 0x11E
            // leaves page 0x1E and a carry of 1.
            const uint32_t cs = ((lvl & 0xFFFFu) + (static_cast<uint32_t>(s.shade_dx) & 0xFFFFu)) >> 16;
            const uint32_t sum = ((lvl >> 16) & 0xFFu) + ((static_cast<uint32_t>(s.shade_dx) >> 16) & 0xFFu) + cs;
            // The closing decrement sets the other flags but leaves carry alone, so the carry of
            // the page addition is still visible.
            EXPECT_EQ(g.flags_carry, sum >> 8);
            EXPECT_EQ(g.current_va, VA);
            EXPECT_EQ(raster_span_count.get(), 0);
            EXPECT_EQ(raster_colour_index.get(), 0x1F44u);
            EXPECT_EQ(raster_directory_index.get(), uint32_t{s.select});
            EXPECT_EQ(raster_texel_offset.get(), ENTRIES[s.select].offset);
            EXPECT_EQ(raster_row_shift.get() & 0xFFu, ENTRIES[s.select].shift);
            EXPECT_EQ(raster_row_step.get(), ENTRIES[s.select].step);
            // Holds the level at the first pixel after the advance to the start column; the
            // running level lives in eax and bh.
            EXPECT_EQ(raster_shade_level.get(), static_cast<int32_t>(m.level));
            EXPECT_EQ(raster_shade_level_step.get(), s.shade_dx);
            // Shifted up to line up with the level fraction in eax's upper half, so an overflow
            // leaves as a carry for the page byte.
            EXPECT_EQ(raster_shade_frac_step.get(), static_cast<uint32_t>(s.shade_dx) << 16);
            EXPECT_EQ(raster_shade_int_step.get(), static_cast<uint8_t>(s.shade_dx >> 16));
            EXPECT_EQ(raster_du_fraction.get(), static_cast<uint16_t>(s.du));
            EXPECT_EQ(raster_dv_fraction.get(), static_cast<uint32_t>(s.dv) << 16);
        }
    }
}

TEST_F(AffineShaded, CountsBelowOneDrawNothing) {
    record({.origin_x = 0, .select = 0, .u = 0x00200000, .v = 0, .du = 0x10000, .dv = 0, .shade = 0x30000, .shade_dx = 0});
    raster_span_count.set(1234);
    // A marker that shows the shade set-up does not run when the count is below one.
    raster_shade_level.set(-7);
    for (const int32_t n : {0, -1}) {
        const GuestCall out = span(4, n);
        EXPECT_EQ(pixel(4), 0x5A5A);
        EXPECT_EQ(raster_span_count.get(), 1234);
        EXPECT_EQ(raster_shade_level.get(), -7);
        EXPECT_EQ(out.esp, out.call_esp);
        EXPECT_EQ(out.fpu.size(), 2u);
    }
}

}  // namespace
