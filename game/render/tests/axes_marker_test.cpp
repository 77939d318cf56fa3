// The axes marker: the near test, the three axes in their order and
// colours, the offsets' rounding, and an end at z = 0 skipped alone.
#include <cmath>

#include "game/render/tests/render_fixture.h"

namespace {

// The 8 is the bytes of stack arguments dropped on return: the line call passes its end y and its
// colour on the stack, the pixel call passes nothing there.
void line_in() { see("line"), stand_in_return(8); }
void pixel_in() { see("pixel"), stand_in_return(); }

class AxesMarker : public RenderTest {
  protected:
    static constexpr uint32_t ORIGIN = TEST_SCRATCH + 0x8000, MATRIX = TEST_SCRATCH + 0x8100;
    static void put(uint32_t at, std::initializer_list<int32_t> v) {
        uint32_t i = 0;
        for (const int32_t x : v) write_i32(at + 4 * i++, x);
    }
    // Expected screen position, truncated toward zero around the centre (10, 5): x = 100 at z =
    // 1000 gives 25.6 + 10 = 35.6, so 35.
    static int32_t sx(int32_t x, int32_t z) { return static_cast<int32_t>(std::trunc(x * 256.0 / z + 10.0)); }
    static int32_t sy(int32_t y, int32_t z) { return static_cast<int32_t>(std::trunc(y * 128.0 / z + 5.0)); }
    GuestCall axes() {
        const GuestCall c{.eax = SURFACE, .edx = ORIGIN, .ebx = MATRIX, .ecx = 0xC0,
                          .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
        const GuestCall r = call_lifted(0x458434, c);
        // ecx is not in the change mask, so its 0xC0 must survive the call along with esi, edi and
        // ebp.
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    const StandIn lines{draw_line, line_in}, pixels{put_pixel, pixel_in};
};

TEST_F(AxesMarker, IdentityDrawsAxesTwoOneZero) {
    put(ORIGIN, {0, 0, 1000});
    put(MATRIX, {Q15_ONE, 0, 0, 0, Q15_ONE, 0, 0, 0, Q15_ONE});
    axes();
    ASSERT_EQ(seen().size(), 6u);
    // In draw order. Each end lies 100 units from the origin, so axis 2 moves only in depth, to z
    // = 1100, and still projects onto the centre.
    const struct {
        uint32_t colour;
        int32_t ex, ey;
    } expected[3] = {{0x00FF, sx(0, 1100), sy(0, 1100)}, {0x1FE0, sx(0, 1000), sy(100, 1000)},
                     {0xF800, sx(100, 1000), sy(0, 1000)}};
    for (uint32_t a = 0; a < 3; ++a) {
        // Each axis records its line first, then a white pixel at the line's end, hence the even
        // and odd indices.
        const SeenCall& l = seen()[2 * a];
        const SeenCall& p = seen()[2 * a + 1];
        EXPECT_EQ(l.who, "line");
        EXPECT_EQ(l.eax, SURFACE);
        EXPECT_EQ(l.edx, 10u);
        EXPECT_EQ(l.ebx, 5u);
        EXPECT_EQ(l.ecx, static_cast<uint32_t>(expected[a].ex)) << a;
        EXPECT_EQ(l.arg0, static_cast<uint32_t>(expected[a].ey)) << a;
        EXPECT_EQ(l.arg1, expected[a].colour) << a;
        EXPECT_EQ(p.who, "pixel");
        EXPECT_EQ(p.edx, static_cast<uint32_t>(expected[a].ex));
        EXPECT_EQ(p.ebx, static_cast<uint32_t>(expected[a].ey));
        EXPECT_EQ(p.ecx, 0xFFFFu);
    }
}

TEST_F(AxesMarker, AnOriginNearerThanViewNearDrawsNothing) {
    put(MATRIX, {Q15_ONE, 0, 0, 0, Q15_ONE, 0, 0, 0, Q15_ONE});
    put(ORIGIN, {0, 0, 127});
    axes();
    EXPECT_TRUE(seen().empty());
    // 128 is the first depth that draws. The rejected call recorded nothing, so all six entries
    // come from this one.
    put(ORIGIN, {0, 0, 128});
    axes();
    EXPECT_EQ(seen().size(), 6u);
}

TEST_F(AxesMarker, OffsetsRoundDownAndAZeroEndSkipsItsAxisAlone) {
    // Column 0 (-1, -0x8000, 0): offsets -1 and -100; column 2 ends at z =
    // 200 - 200 = 0.
    put(ORIGIN, {0, 0, 200});
    put(MATRIX, {-1, 0, 0, -0x8000, Q15_ONE, 0, 0, 0, -0x10000});
    axes();
    ASSERT_EQ(seen().size(), 4u);  // axes 1 and 0
    EXPECT_EQ(seen()[0].arg1, 0x1FE0u);
    EXPECT_EQ(seen()[2].arg1, 0xF800u);
    // Rounding toward zero would turn the offset -1 into 0 and give x = 10; rounding down gives
    // -1.28 + 10 = 8.72, so 8.
    EXPECT_EQ(seen()[2].ecx, static_cast<uint32_t>(sx(-1, 200)));
    EXPECT_EQ(seen()[2].arg0, static_cast<uint32_t>(sy(-100, 200)));
}

}  // namespace
