// raster_span_affine_half_blend: the blend, the walk against a model of
// u and v, texel 0 left out, the start column, the exit state, bad counts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/raster/raster.h"
#include "tests/guest_fixture.h"

namespace {

// Runs the affine half blend on guest memory and compares its pixels, registers and globals with a
// model kept here. The fixture lays the colour table directly below the texture and fills a
// patterned row; record() turns an Affine into the surface record, and span() then enters the
// routine with the walk's registers. For each pixel of the model, start_of() and texel_address()
// find the texel and half_blend() mixes its colour with the row. Row and record stay in guest
// memory between calls, so a test that draws repeatedly has to restore the pixels it compares.
constexpr uint32_t VA = 0x496EB0;
constexpr uint32_t PAGE = 0x748000;  // texture; its colour table at PAGE - 0x8000
// 32 pages of 256 dwords take 0x8000 bytes, so the table ends exactly where the texels begin.
constexpr uint32_t COLOURS = PAGE - 0x8000;
constexpr uint32_t RECORD = 0x7C8000;
constexpr uint32_t ROW = 0x7D0000;
constexpr uint32_t NEXT_ENTRY = 0x7C0000;

// origin_x is a 20.12 column and page the colour table row; u, v and their steps per pixel are
// 16.16.
struct Affine {
    int32_t origin_x;
    uint8_t page;
    int32_t u, v, du, dv;
};

// The multiplier is odd, so no two columns of the row share a value and a pixel written to the
// wrong column shows up.
uint16_t row_pattern(uint32_t c) { return static_cast<uint16_t>(0x1357 + c * 0x9E37u); }
// Every fifth texel transparent.
uint8_t texel_pattern(uint32_t i) {
    // A computed 0 outside the transparent fifth becomes 1, so the positions with i % 5 == 2 are
    // exactly the zero texels. Texel 0 computes to 0 and is stored as 1; texel 2 is stored as 0.
    const uint8_t t = static_cast<uint8_t>(i * 37u + (i >> 8) * 11u);
    return i % 5 == 2 ? 0 : t == 0 ? 1 : t;
}
// The odd factor gives each of the 0x2000 table entries its own 16-bit colour, so a wrong page or
// texel cannot yield the right pixel.
uint32_t colour_of(uint32_t e) { return (0x0841u + e * 0x2F3Bu) & 0xFFFFu; }

// 0xF7DF clears bits 5 and 11, the lowest green and red bits, so the carry out of the field below
// lands in an empty bit and shifts back down. Blue keeps its bit 0. The sum needs 17 bits: 0x8000
// with 0x8000 gives 0x10000, halved to 0x8000.
uint16_t half_blend(uint32_t c, uint32_t d) { return static_cast<uint16_t>(((c & 0xF7DFu) + (d & 0xF7DFu)) >> 1); }

class AffineHalfBlend : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4C2000, 0x1000);
        scratch();
        // The span replaces just byte 1 of this dword, so leftover upper bytes would move the
        // colour index out of the table.
        raster_colour_index.set(0);
        // Lower halves not zero: they must not reach the colour.
        for (uint32_t e = 0; e < 0x2000; ++e) write_u32(COLOURS + 4 * e, colour_of(e) << 16 | ((e * 0x0421u) & 0xFFFFu));
        for (uint32_t i = 0; i < 0x20000; ++i) write_u8(PAGE + i, texel_pattern(i));
        fill_row();
    }
    static void fill_row() {
        for (uint32_t c = 0; c < 600; ++c) write_u16(ROW + 2 * c, row_pattern(c));
    }
    // Fields not given by the Affine are zeroed, so nothing from an earlier record carries over.
    static void record(const Affine& a) {
        std::memset(guest_ptr(RECORD), 0, 0x60);
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(a.origin_x));
        write_u8(RECORD + SURFACE_PALETTE_ROW, a.page);
        write_u32(RECORD + SURFACE_U, static_cast<uint32_t>(a.u));
        write_u32(RECORD + SURFACE_V, static_cast<uint32_t>(a.v));
        write_u32(RECORD + SURFACE_DU, static_cast<uint32_t>(a.du));
        write_u32(RECORD + SURFACE_DV, static_cast<uint32_t>(a.dv));
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, PAGE);
    }
    // ebx and edi must name the same column: ebx drives the u and v advance, edi is where pixels
    // land. edx holds junk, so a correct edx afterwards must come from the routine.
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
};

// u and v of pixel 0: stepped from the record's column only for a start right of it.
void start_of(const Affine& a, int32_t start, uint32_t& u0, uint32_t& v0) {
    // The arithmetic shift floors: an origin of -1 is column -1, so start 12 is 13 steps on, while
    // 0x5FFF is column 5 and gives 7.
    const int32_t k = start - (a.origin_x >> 12);
    u0 = static_cast<uint32_t>(a.u);
    v0 = static_cast<uint32_t>(a.v);
    if (k > 0) {
        // Unsigned products wrap modulo 2^32, which gives the right sum for negative steps without
        // signed overflow.
        u0 += static_cast<uint32_t>(k) * static_cast<uint32_t>(a.du);
        v0 += static_cast<uint32_t>(k) * static_cast<uint32_t>(a.dv);
    }
}

// Rows are 256 texels apart and both integer parts are taken with sign. u 0x00058000 and v
// 0x00030000 are column 5 of row 3, PAGE + 0x305.
uint32_t texel_address(uint32_t u, uint32_t v) {
    return PAGE + 256u * static_cast<uint32_t>(static_cast<int32_t>(v) >> 16) + static_cast<uint32_t>(static_cast<int32_t>(u) >> 16);
}

TEST_F(AffineHalfBlend, BlendsWithTheFixedMasks) {
    struct Case {
        uint16_t c, d, want;
    };
    // The single-bit cases separate the fields: red's and green's lowest bits (0x0800, 0x0020)
    // vanish even when both sides have them, whereas two blue 0x0001 average to 0x0001.
    const Case cases[] = {{0xFFFF, 0xFFFF, 0xF7DF}, {0x0000, 0xFFFF, 0x7BEF}, {0xFFFF, 0x0000, 0x7BEF}, {0xF800, 0xF800, 0xF000},
                          {0x8000, 0x8000, 0x8000}, {0x0800, 0x0800, 0x0000}, {0x0020, 0x0020, 0x0000}, {0x0001, 0x0001, 0x0001},
                          {0x0001, 0x0000, 0x0000}, {0x001F, 0x001F, 0x001F}};
    for (const uint16_t mask : {uint16_t{0x7BEF}, uint16_t{0x3DEF}}) {
        raster_blend_mask.set(mask);  // not read: the masks are fixed
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << k.c << " over " << k.d << " mask " << mask);
            write_u8(PAGE + 0x0305, 9);
            // Page 3 with texel 9 is entry 0x309; the texel is the one that u 5.5 and v 3.0 select
            // below.
            write_u32(COLOURS + 4 * (0x300 + 9), uint32_t{k.c} << 16 | 0xFFFFu);
            write_u16(ROW + 20, k.d);
            record({.origin_x = 10 << 12, .page = 3, .u = 0x00058000, .v = 0x00030000, .du = 0, .dv = 0});
            span(10, 1);
            EXPECT_EQ(read_u16(ROW + 20), k.want);
            EXPECT_EQ(read_u16(ROW + 22), row_pattern(11));
        }
    }
}

TEST_F(AffineHalfBlend, WalksSkipsTexelZeroAndLeavesItsState) {
    const Affine walks[] = {
        {.origin_x = 0x3800, .page = 2, .u = 0x00123456, .v = 0x00345678, .du = 0x00017A3B, .dv = 0x0000C5E1},
        {.origin_x = 0x5FFF, .page = 31, .u = 0x00F0F000, .v = 0x00208000, .du = -0x8000, .dv = 0x00013333},  // column 5
        {.origin_x = -1, .page = 0, .u = 0x00408000, .v = 0x00108000, .du = 0x00008000, .dv = 0x00008000},      // column -1
        {.origin_x = 40 << 12, .page = 5, .u = 0x00202000, .v = 0x00051000, .du = -0x0001999A, .dv = 0x00004CCD},  // start left
    };
    for (const Affine& a : walks) {
        for (const int32_t n : {1, 2, 7, 16, 33}) {
            SCOPED_TRACE(testing::Message() << "origin " << a.origin_x << " n " << n);
            // The previous count blended into this row, and the model reads the untouched pattern
            // as its background.
            fill_row();
            record(a);
            // The low byte 0x55 must survive in the global, since only byte 1 receives the page.
            raster_colour_index.set(0x00000055);
            const int32_t start = 12;
            uint32_t u0 = 0, v0 = 0;
            start_of(a, start, u0, v0);
            std::vector<uint16_t> want;
            // The exit value of eax depends on the last pixel actually blended, or on there being
            // none.
            uint32_t last_blend = 0;
            bool blended = false;
            for (int32_t i = 0; i < n; ++i) {
                const uint32_t u = u0 + static_cast<uint32_t>(i) * static_cast<uint32_t>(a.du);
                const uint32_t v = v0 + static_cast<uint32_t>(i) * static_cast<uint32_t>(a.dv);
                const uint8_t t = read_u8(texel_address(u, v));
                const uint16_t d = row_pattern(static_cast<uint32_t>(start + i));
                if (t == 0) {
                    want.push_back(d);
                } else {
                    last_blend = half_blend(colour_of(uint32_t{a.page} << 8 | t), d);
                    blended = true;
                    want.push_back(static_cast<uint16_t>(last_blend));
                }
            }
            const GuestCall out = span(start, n);
            for (int32_t i = 0; i < n; ++i) EXPECT_EQ(read_u16(ROW + 2 * static_cast<uint32_t>(start + i)), want[i]) << "pixel " << i;
            EXPECT_EQ(read_u16(ROW + 2 * static_cast<uint32_t>(start - 1)), row_pattern(start - 1));
            EXPECT_EQ(read_u16(ROW + 2 * static_cast<uint32_t>(start + n)), row_pattern(start + n));

            const uint32_t un = u0 + static_cast<uint32_t>(n) * static_cast<uint32_t>(a.du);
            const uint32_t vn = v0 + static_cast<uint32_t>(n) * static_cast<uint32_t>(a.dv);
            // The v fraction runs one step ahead of the texel pointer, so ecx ends with n + 1
            // steps of v but n steps of u.
            const uint32_t vn1 = vn + static_cast<uint32_t>(a.dv);
            const uint32_t past = texel_address(un, vn);
            EXPECT_EQ(out.esi, past);
            // The routine loads the next texel before it leaves, so bl holds the texel one past
            // the span.
            EXPECT_EQ(out.ebx, (0x55u & 0xFFFF0000u) | uint32_t{a.page} << 8 | read_u8(past));
            EXPECT_EQ(out.ecx, (vn1 & 0xFFFFu) << 16 | (un & 0xFFFFu));
            // Carry of the last v fraction addition. edx is its negative, 0 or -1, and serves as
            // the index that picks the texel step.
            const uint32_t cv = ((vn & 0xFFFFu) + (static_cast<uint32_t>(a.dv) & 0xFFFFu)) >> 16;
            EXPECT_EQ(out.edx, 0u - cv);
            EXPECT_EQ(out.edi, ROW + 2 * static_cast<uint32_t>(start + n));
            EXPECT_EQ(out.ebp, COLOURS);
            const uint32_t du_int = static_cast<uint32_t>(a.du >> 16);
            // eax starts as du >> 16. A blend masks the whole register but replaces only its low
            // half, so with du = -0x8000 the upper half ends as 0xF7DE.
            EXPECT_EQ(out.eax, blended ? ((du_int & 0xF7DEF7DFu) & 0xFFFF0000u) | last_blend : du_int);
            EXPECT_EQ(out.esp, out.call_esp);
            ASSERT_EQ(out.fpu.size(), 2u);
            EXPECT_EQ(out.fpu[1], 0.3);
            GuestContext& g = guest();
            EXPECT_EQ(g.flags_kind, FLAGS_DEC);
            EXPECT_EQ(g.flags_a, 1u);
            EXPECT_EQ(g.flags_b, 1u);
            EXPECT_EQ(g.flags_carry, 0u);  // the add to edi's
            EXPECT_EQ(g.current_va, VA);
            EXPECT_EQ(raster_span_count.get(), 0);
            EXPECT_EQ(raster_colour_index.get(), 0x55u | uint32_t{a.page} << 8);
            EXPECT_EQ(raster_du_fraction.get(), static_cast<uint16_t>(a.du));
            // The v fraction step sits in the upper half so that adding it to ecx carries straight
            // out of bit 31.
            EXPECT_EQ(raster_dv_fraction.get(), static_cast<uint32_t>(a.dv) << 16);
            const uint32_t step = static_cast<uint32_t>(256 * (a.dv >> 16) + (a.du >> 16));
            EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS), step);
            // The dword below the plain step is the one taken on a v carry and includes one more
            // row. With dv 0.77 and du 1.48 the pair is 1 and 257.
            EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS - 4), step + 256);
        }
    }
}

TEST_F(AffineHalfBlend, ZeroTexelsKeepTheRowAndTheStepping) {
    // Row 0x10 all zero but column 0x21; the walk moves one column a pixel.
    for (uint32_t c = 0; c < 256; ++c) write_u8(PAGE + 0x1000 + c, 0);
    write_u8(PAGE + 0x1021, 7);
    // u starts at 0x1F.4, so pixels 0 to 4 read columns 0x1F to 0x23 and pixel 2 alone meets the
    // nonzero texel.
    record({.origin_x = 0, .page = 1, .u = 0x001F4000, .v = 0x00104000, .du = 0x00010000, .dv = 0});
    const GuestCall out = span(0, 5);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(read_u16(ROW + 2 * i), i == 2 ? half_blend(colour_of(0x107), row_pattern(2)) : row_pattern(i)) << i;
    EXPECT_EQ(out.esi, PAGE + 0x1024);

    fill_row();
    // du is -1.5, whose integer part floors to -2; with no blend that value is still in eax at the
    // end.
    record({.origin_x = 0, .page = 1, .u = 0x00004000, .v = 0x00104000, .du = -0x00018000, .dv = 0});
    write_u8(PAGE + 0x1000, 0);
    const GuestCall none = span(0, 1);
    EXPECT_EQ(read_u16(ROW), row_pattern(0));
    EXPECT_EQ(none.eax, 0xFFFFFFFEu);  // du >> 16 when nothing was blended
}

TEST_F(AffineHalfBlend, BothFractionCarriesStep257) {
    // Both fractions go from 0.5 to 1.0, so the pointer moves one row plus one column although
    // both integer steps are 0.
    record({.origin_x = 0, .page = 0, .u = 0x00108000, .v = 0x00208000, .du = 0x8000, .dv = 0x8000});
    const GuestCall out = span(0, 1);
    EXPECT_EQ(out.esi, PAGE + 0x2010 + 257);
    EXPECT_EQ(out.ecx, 0x8000u << 16 | 0x0000u);  // v two steps on, u one
}

TEST_F(AffineHalfBlend, CountsBelowOneDrawNothing) {
    record({.origin_x = 0, .page = 3, .u = 0x00100000, .v = 0x00100000, .du = 0x10000, .dv = 0});
    // Marker values: a count below one has to return before the routine stores its count or its
    // page.
    raster_span_count.set(1234);
    raster_colour_index.set(0x11223344);
    for (const int32_t n : {0, -1}) {
        const GuestCall out = span(4, n);
        EXPECT_EQ(read_u16(ROW + 8), row_pattern(4));
        EXPECT_EQ(raster_span_count.get(), 1234);
        EXPECT_EQ(raster_colour_index.get(), 0x11223344u);
        EXPECT_EQ(out.ecx, static_cast<uint32_t>(n));
        EXPECT_EQ(out.esp, out.call_esp);
        EXPECT_EQ(out.fpu.size(), 2u);
    }
}

}  // namespace
