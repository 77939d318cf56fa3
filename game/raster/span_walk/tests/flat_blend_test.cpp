// The 50% flat blend over lone pixels and pairs.
#include "game/raster/span_walk/tests/span_fixture.h"

namespace {

// Draws blended spans straight onto a guarded row and compares them with colours worked out by
// hand, since the routine treats a pixel written alone and the two halves of a pair differently.
// Pixels, row guards and the registers handed back are checked for each colour and span shape.
class FlatBlend : public SpanTest {};

// With the mask 0x7BEF, 0x1234 halves to 0x090A and 0x8765 to 0x43A2, summing to 0x4CAC. White
// over white sums to 0xF7DE, yet a lone or low pixel is expected one higher, which is why the
// table has two result columns.
TEST_F(FlatBlend, ColoursOverDestinationsByPosition) {
    const struct {
        uint16_t colour, destination, lone_or_low, upper;
    } cases[] = {
        {0x0000, 0xFFFF, 0x7BEF, 0x7BEF},
        {0xFFFF, 0xFFFF, 0xF7DF, 0xF7DE},
        {0xF800, 0xF800, 0xF000, 0xF000},
        {0x001F, 0x0000, 0x000F, 0x000F},
        {0x1234, 0x8765, 0x4CAC, 0x4CAC},
    };
    // Start 1 forces a lone first pixel: {1, 8} is a lone pixel, three pairs and a lone last one.
    const struct {
        int32_t start, count;
    } spans[] = {{1, 1}, {1, 2}, {1, 3}, {0, 1}, {0, 3}, {0, 2}, {1, 8}};
    for (const auto& c : cases)
        for (const auto& s : spans) {
            fill_row(ROW_GUARD, ROW - 16, 64);
            for (int32_t x = s.start; x < s.start + s.count; ++x) write_u16(ROW + 2 * static_cast<uint32_t>(x), c.destination);
            const uint32_t record = surface(0, 0, 0, 0, 0, 0x5A, 0xC3000000u | c.colour);  // +46, +47 without effect
            const GuestCall r = span(0x48DD20, record, s.start, s.count);
            for (int32_t x = s.start; x < s.start + s.count; ++x) {
                // An upper pixel of a pair: an odd column that is not the lone first pixel.
                const bool upper = (x & 1) && x != s.start;
                EXPECT_EQ(pixel(x), upper ? c.upper : c.lone_or_low)
                    << std::hex << c.colour << " over " << c.destination << std::dec << " at " << x << " of "
                    << s.start << "+" << s.count;
            }
            EXPECT_TRUE(row_guards_kept(s.start, s.count));
            EXPECT_EQ(r.ecx, 0u);
            EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(s.start + s.count));
            EXPECT_EQ(r.esi, SPAN_LIST);
            EXPECT_EQ(r.edx, 0x77u);
            EXPECT_EQ(r.esp, r.call_esp);
        }
}

// Mended: a count below 1 draws nothing.
TEST_F(FlatBlend, NoPixelsDrawsNothing) {
    const uint32_t record = surface(0, 0, 0, 0, 0, 0, 0xFFFF);
    span(0x48DD20, record, 1, 0);
    span(0x48DD20, record, 1, -1);
    EXPECT_EQ(pixel(1), ROW_GUARD);
    EXPECT_EQ(pixel(2), ROW_GUARD);
}

}  // namespace
