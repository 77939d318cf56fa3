// The row fills and copies: pixels and bytes written, the blocks offered to
// the GPU path (site, addresses, count, size), exit registers, a taken block.
#include <gtest/gtest.h>

#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/raster/raster.h"
#include "game/render/render.h"
#include "tests/guest_fixture.h"
#include "runtime/cpu/lifted.h"

namespace {

// Runs four lifted row routines over a guarded guest row and checks the pixels, the exit registers
// and the blocks offered to the fill and copy hooks. The two recording hooks append each call to
// offers and answer with take_blocks, so a test chooses whether a block reaches guest memory.
// SetUp clears both and plants the row again, and several tests call it inside their loops so that
// each case starts afresh. A test that wants blocks taken therefore has to set take_blocks after
// SetUp.
struct Offer {
    uint32_t site, source, destination, value, count, size;
    int32_t direction;
};
std::vector<Offer> offers;
bool take_blocks = false;

}  // namespace

// A fill has no source, so that field is recorded as 0. Returning 1 claims the block, and the
// routine then moves its registers on without writing the pixels; returning 0 lets the ordinary
// store go ahead.
static int recording_block_fill(uint32_t site, uint32_t destination, uint32_t value, uint32_t count,
                                uint32_t size, int32_t direction) {
    offers.push_back({site, 0, destination, value, count, size, direction});
    if (take_blocks) return 1;
    return 0;
}
// The comma expression runs the setter during static initialisation, so the hook is in place when
// the tests start. The bool is true whatever the setter returns.
static const bool block_fill_hooked = (set_block_fill_hook(recording_block_fill), true);
static int recording_block_copy(uint32_t site, uint32_t source, uint32_t destination, uint32_t count,
                                uint32_t size, int32_t direction) {
    offers.push_back({site, source, destination, 0, count, size, direction});
    if (take_blocks) return 1;
    return 0;
}
static const bool block_copy_hooked = (set_block_copy_hook(recording_block_copy), true);

namespace {

constexpr uint32_t ROW = 0x7D0000;      // pixel 0 of the destination row
// ROW is a multiple of 4, so a column that is dword aligned in the row has a source address that
// is 2 mod 4. Column 2 is such a case, and it shows that the copy aligns on its destination.
constexpr uint32_t PICTURE = 0x780002;  // the backdrop picture, 2 mod 4
constexpr uint32_t RECORD = 0x7C8000;
constexpr uint16_t GUARD = 0x5A5A;
constexpr int32_t WIDTH = 320;
constexpr int32_t ROW_Y = 7;

// The cast drops what overflows 16 bits: row 7, column 2 gives 0x0505 + 0x19D00 = 0x1A205, kept as
// 0xA205. The picture and the expected values both come from here, so they wrap alike.
uint16_t source_pixel(uint32_t y, uint32_t x) { return static_cast<uint16_t>(0x0101u * (x + 3) + 0x3B00u * y); }

class RowFills : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4AC000, 0x1000);
        commit(0x661000, 0x1000);
        commit(0x672000, 0x1000);
        scratch();
        // This one range, 0x7C0000 to 0x7DFFFF, holds both RECORD and ROW.
        commit(0x7C0000, 0x20000);
        offers.clear();
        take_blocks = false;
        fill_colour_pair.set(0x6B3D6B3Du);
        view_surface_width.set(WIDTH);
        current_row.set(ROW_Y);
        backdrop_picture.set(PICTURE);
        for (uint32_t y = 0; y < 12; ++y)
            for (uint32_t x = 0; x < static_cast<uint32_t>(WIDTH); ++x)
                write_u16(PICTURE + 2 * (y * WIDTH + x), source_pixel(y, x));
        write_u32(RECORD + SURFACE_FLAT_COLOUR, 0x12C4A7u);  // +44 = 0x..A7, +46 plays no part
        // Both bytes of GUARD are equal, so the byte tests can look for 0x5A at either half of a
        // pixel.
        for (uint32_t i = 0; i < 64; ++i) write_u16(ROW + 2 * i, GUARD);
    }
    // The registers get distinct values so that a test can tell an untouched one from one written,
    // and the single x87 value shows whether the stack depth is kept. edi is a 16-bit pixel
    // address even for the byte members, so start 3 means ROW + 6 there too.
    GuestCall span(uint32_t va, int32_t start, int32_t count) {
        return call_lifted(va,
                           {.eax = 0x11111111,
                            .edx = 0x22222222,
                            .ebx = static_cast<uint32_t>(start),
                            .ecx = static_cast<uint32_t>(count),
                            .esi = 0x33333333,
                            .edi = ROW + 2 * static_cast<uint32_t>(start),
                            .ebp = RECORD,
                            .fpu = {1.25}},
                           RASTER_SPAN_RETURN);
    }
    static uint16_t pixel(int32_t x) { return read_u16(ROW + 2 * static_cast<uint32_t>(x)); }
};

// The count is in dwords of two pixels and leaves out the lone pixels at the ends. It may be 0: a
// single pixel at an aligned start still offers an empty block.
struct Block {
    uint32_t site;
    int32_t first;  // column of the block's first pixel
    uint32_t count;
};

// The 16-bit members: at an aligned start (column 2) and a misaligned one
// (column 3), n = 1..5.
TEST_F(RowFills, SixteenBitMembersByAlignmentAndCount) {
    // A misaligned start draws one lone pixel first. The parity of what remains picks the site,
    // and an odd remainder ends with another lone pixel. Start 3 with n = 4 gives lone 3, one
    // dword over 4 and 5, then lone 6: first 4, count 1, site 0x493A27. Start 3 with n = 1 is
    // finished after the first pixel and offers nothing.
    const struct {
        int32_t start, n;
        std::vector<Block> blocks;  // fill sites; the copy's are these + 0x45 (aligned) or + 0x40
    } cases[] = {
        {2, 1, {{0x493A14, 2, 0}}}, {2, 2, {{0x493A11, 2, 1}}}, {2, 3, {{0x493A14, 2, 1}}},
        {2, 4, {{0x493A11, 2, 2}}}, {2, 5, {{0x493A14, 2, 2}}}, {3, 1, {}},
        {3, 2, {{0x493A27, 4, 0}}}, {3, 3, {{0x493A2E, 4, 1}}}, {3, 4, {{0x493A27, 4, 1}}},
        {3, 5, {{0x493A2E, 4, 2}}},
    };
    for (const auto& c : cases) {
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(testing::Message() << (copy ? "copy" : "fill") << " start " << c.start << " n " << c.n);
            SetUp();
            const GuestCall r = span(copy ? 0x493A33 : 0x493A00, c.start, c.n);
            for (int32_t x = c.start; x < c.start + c.n; ++x)
                EXPECT_EQ(pixel(x), copy ? source_pixel(ROW_Y, x) : 0x6B3D) << x;
            EXPECT_EQ(pixel(c.start - 1), GUARD);
            EXPECT_EQ(pixel(c.start + c.n), GUARD);
            EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(c.start + c.n));
            EXPECT_EQ(r.ecx, 0u);
            EXPECT_EQ(r.eax, copy ? 0x11111111u : 0x6B3D6B3Du);
            EXPECT_EQ(r.edx, 0x22222222u);
            EXPECT_EQ(r.ebx, static_cast<uint32_t>(c.start));
            const uint32_t source = PICTURE + 2 * static_cast<uint32_t>(ROW_Y * WIDTH + c.start);
            EXPECT_EQ(r.esi, copy ? source + 2 * static_cast<uint32_t>(c.n) : 0x33333333u);
            EXPECT_EQ(r.esp, r.call_esp);
            EXPECT_EQ(r.fpu.size(), 1u);
            ASSERT_EQ(offers.size(), c.blocks.size());
            for (size_t i = 0; i < offers.size(); ++i) {
                const Block& b = c.blocks[i];
                // Sites below 0x493A20 belong to the aligned start: 0x493A14 becomes 0x493A59 for
                // the copy, while the misaligned 0x493A27 becomes 0x493A67.
                const uint32_t copy_site = b.site + (b.site < 0x493A20 ? 0x45u : 0x40u);
                EXPECT_EQ(offers[i].site, copy ? copy_site : b.site);
                EXPECT_EQ(offers[i].destination, ROW + 2 * static_cast<uint32_t>(b.first));
                if (copy) {
                    EXPECT_EQ(offers[i].source, source + 2 * static_cast<uint32_t>(b.first - c.start));
                } else {
                    EXPECT_EQ(offers[i].value, 0x6B3D6B3Du);
                }
                EXPECT_EQ(offers[i].count, b.count);
                EXPECT_EQ(offers[i].size, 4u);
                EXPECT_EQ(offers[i].direction, 1);
            }
        }
    }
}

// Halves that differ (never stored by the game): the lone pixels take the
// low half, the block's pixels by their address.
TEST_F(RowFills, FillLonePixelsTakeTheLowHalf) {
    fill_colour_pair.set(0xAAAA5555u);
    // The dword is stored low half first, so column 4 gets 0x5555 and column 5 gets 0xAAAA. With
    // equal halves a lone pixel taking the wrong half would go unseen.
    span(0x493A00, 3, 4);  // lone 3, block 4..5, lone 6
    EXPECT_EQ(pixel(3), 0x5555);
    EXPECT_EQ(pixel(4), 0x5555);
    EXPECT_EQ(pixel(5), 0xAAAA);
    EXPECT_EQ(pixel(6), 0x5555);
}

// The copy reads the row current_row names; a negative product wraps.
TEST_F(RowFills, CopyReadsTheCurrentRow) {
    current_row.set(2);
    span(0x493A33, 2, 3);
    for (int32_t x = 2; x < 5; ++x) EXPECT_EQ(pixel(x), source_pixel(2, x));
    current_row.set(-1);
    // With the base three rows further on, the offset of -1 * 320 pixels lands on row 3 - 1 = 2,
    // inside the planted picture.
    backdrop_picture.set(PICTURE + 2 * 3 * WIDTH);  // row -1 is row 2
    span(0x493A33, 2, 3);
    for (int32_t x = 2; x < 5; ++x) EXPECT_EQ(pixel(x), source_pixel(2, x));
}

// A block the GPU path takes stays unwritten; the lone pixels still land.
TEST_F(RowFills, TakenBlocksLeaveGuestMemoryAlone) {
    take_blocks = true;
    for (const uint32_t va : {0x493A00u, 0x493A33u}) {
        SetUp();
        take_blocks = true;
        const GuestCall r = span(va, 3, 6);  // lone 3, block 4..7, lone 8
        EXPECT_NE(pixel(3), GUARD);
        for (int32_t x = 4; x < 8; ++x) EXPECT_EQ(pixel(x), GUARD);
        // edi has to pass the taken block as well, or this last pixel would land on column 4.
        EXPECT_NE(pixel(8), GUARD);
        EXPECT_EQ(r.edi, ROW + 2 * 9);
        EXPECT_EQ(r.ecx, 0u);
    }
    SetUp();
    take_blocks = true;
    const GuestCall r = span(0x493A80, 2, 5);
    EXPECT_EQ(pixel(2), GUARD);
    // The count is in bytes here, so edi moves 5 bytes on from column 2, which lies at ROW + 4.
    EXPECT_EQ(r.edi, ROW + 4 + 5);
    EXPECT_EQ(r.ecx, 0u);
}

// The byte members: n bytes; an odd n leaves the last pixel's high byte.
TEST_F(RowFills, ByteMembers) {
    for (const bool flat : {true, false}) {
        for (int32_t n = 1; n <= 5; ++n) {
            SCOPED_TRACE(testing::Message() << (flat ? "flat" : "fill") << " n " << n);
            SetUp();
            // The flat member spreads the low byte of the record's colour through eax; the other
            // stores the low byte of the colour pair, 0x3D from 0x6B3D6B3D.
            const uint8_t c = flat ? 0xA7 : 0x3D;
            const GuestCall r = span(flat ? 0x493A80 : 0x494250, 3, n);
            const uint32_t first = ROW + 6;
            for (int32_t i = 0; i < n; ++i) EXPECT_EQ(read_u8(first + static_cast<uint32_t>(i)), c) << i;
            EXPECT_EQ(read_u8(first + static_cast<uint32_t>(n)), 0x5A);
            EXPECT_EQ(pixel(2), GUARD);
            EXPECT_EQ(r.edi, first + static_cast<uint32_t>(n));
            EXPECT_EQ(r.ecx, 0u);
            EXPECT_EQ(r.eax, flat ? 0xA7A7A7A7u : 0x6B3D6B3Du);
            EXPECT_EQ(r.edx, flat ? 0xA7A7u : 0x22222222u);
            EXPECT_EQ(r.esi, 0x33333333u);
            // The byte members split off no alignment or tail pixel, so one offer covers all n
            // bytes.
            ASSERT_EQ(offers.size(), 1u);
            EXPECT_EQ(offers[0].site, flat ? 0x493A92u : 0x494255u);
            EXPECT_EQ(offers[0].destination, first);
            EXPECT_EQ(offers[0].value, flat ? 0xA7A7A7A7u : 0x6B3D6B3Du);
            EXPECT_EQ(offers[0].count, static_cast<uint32_t>(n));
            EXPECT_EQ(offers[0].size, 1u);
        }
    }
}

// Mended: a count below 1 returns at once: no pixel, no offer, registers as found.
TEST_F(RowFills, CountsBelowOneDrawNothing) {
    // A count of -1 would be 0xFFFFFFFF as an unsigned repeat count, so the test for it must be
    // signed and come before the first store. Start 3 covers the path that would otherwise draw
    // its alignment pixel first.
    for (const uint32_t va : {0x493A00u, 0x493A33u, 0x493A80u, 0x494250u}) {
        for (const int32_t start : {2, 3}) {
            for (const int32_t n : {0, -1}) {
                SCOPED_TRACE(testing::Message() << std::hex << va << std::dec << " start " << start << " n " << n);
                SetUp();
                const GuestCall r = span(va, start, n);
                for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(pixel(x), GUARD);
                EXPECT_TRUE(offers.empty());
                EXPECT_EQ(r.ecx, static_cast<uint32_t>(n));
                EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(start));
                EXPECT_EQ(r.eax, 0x11111111u);
                EXPECT_EQ(r.esp, r.call_esp);
            }
        }
    }
}

}  // namespace
