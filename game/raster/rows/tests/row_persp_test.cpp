// The perspective kinds: the run split and the precision of z at each run
// end, the run divisions, and each body's pixel.
#include "game/raster/rows/tests/rows_fixture.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t PERSP_BODIES[] = {row_labels::persp_span_shaded, row_labels::persp_span_direct,
                                     row_labels::persp_span_gouraud, row_labels::persp_span_index,
                                     row_labels::persp_span_keyed,   row_labels::persp_span_blend};

}  // namespace

// 1/z 25, u/z 25 x 65536 and no gradients: u is 1.0 where z is the double
// 0.04 and just below it where z is f32(1/25) = 0.03999999910593033.
TEST_F(RowsTest, RunSplitAndZPrecision) {
    struct Split {
        int32_t length;
        std::vector<uint32_t> columns;
    };
    const Split splits[] = {
        {1, {1}},
        {8, {1, 1, 1, 1, 1, 1, 1, 1}},
        {9, {0, 0, 0, 0, 0, 0, 0, 0, 1}},                          // f32 start, double run end
        {16, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},    // one full run, a last run of 8
        {17, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0}}, // the second run ends at f32 z_next
    };
    for (uint32_t body : PERSP_BODIES) {
        for (const Split& sp : splits) {
            SCOPED_TRACE(testing::Message() << std::hex << body << std::dec << " length " << sp.length);
            restart();
            fill_row(ROW_FILL);
            const uint32_t texture = body == row_labels::persp_span_direct ? TEXELS16 : TEXELS;
            persp(0, 40 << 12, 25.0f, 0.0f, 1638400.0f, 0.0f, 0.0f, 0.0f, texture, 6);
            write_u32(surface(0) + EDGE_EXTRA_D, 0x00050000);  // Gouraud: table 5 throughout
            write_u32(surface(0) + SURFACE_PERSP_SHADE_DX, 0);
            add_body(body, 40, 40 + sp.length, surface(0));
            end();
            run();
            EXPECT_EQ(pixel(39), ROW_FILL);
            for (int32_t i = 0; i < sp.length; ++i) {
                const uint32_t c = sp.columns[static_cast<size_t>(i)];
                uint16_t want = 0;
                switch (body) {
                case row_labels::persp_span_shaded:
                case row_labels::persp_span_keyed: want = colour(6, texel(c, 0)); break;
                case row_labels::persp_span_direct: want = texel16(c, 0); break;
                case row_labels::persp_span_gouraud: want = colour(5, texel(c, 0)); break;
                case row_labels::persp_span_index: want = texel(c, 0); break;
                case row_labels::persp_span_blend: want = half_blend(colour(6, texel(c, 0)), ROW_FILL); break;
                }
                EXPECT_EQ(pixel(40 + i), want) << i;
            }
            EXPECT_EQ(pixel(40 + sp.length), ROW_FILL);
        }
    }
}

// z 1 exactly: u is u/z. A run from u0 down by 9/8 a pixel: -9 / 8 is -1
// toward zero (-2 by a plain shift), seen where u crosses column 100.
TEST_F(RowsTest, RunStepsTruncateTowardZero) {
    const uint32_t c100 = 100u << 16;
    struct Case {
        int32_t length;
        float u0, u_dx;
        std::vector<uint32_t> columns;
    };
    const Case cases[] = {
        {9, float(c100 + 6), -1.125f, {100, 100, 100, 100, 100, 100, 100, 99, 99}},  // a full run
        {8, float(c100 + 6), -1.125f, {100, 100, 100, 100, 100, 100, 100, 99}},      // a last run of 8
        {2, float(c100 + 4), -4.5f, {100, 100}},                                      // -9 / 2 = -4
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.length);
        restart();
        persp(0, 0, 1.0f, 0.0f, k.u0, 0.0f, k.u_dx, 0.0f, TEXELS16);
        add_body(row_labels::persp_span_direct, 0, k.length, surface(0));
        end();
        run();
        for (int32_t i = 0; i < k.length; ++i) EXPECT_EQ(pixel(i), k.columns[static_cast<size_t>(i)]) << i;
    }
}

TEST_F(RowsTest, PerspectiveRowCrossingMovesTheIndexBy256) {
    persp(0, 0, 1.0f, 0.0f, float(7u << 16), 65535.0f, 0.0f, 1.0f, TEXELS16);
    add_body(row_labels::persp_span_direct, 0, 2, surface(0));
    end();
    run();
    EXPECT_EQ(pixel(0), texel16(7, 0));
    EXPECT_EQ(pixel(1), texel16(7, 1));
}

TEST_F(RowsTest, PerspectiveGouraudShadeRunsOnFromPerspShade) {
    // Three pixels right of the reference: u is moved, the shade is not.
    persp(0, 5 << 12, 1.0f, 0.0f, float(10u << 16), 0.0f, 65536.0f, 0.0f);
    write_u32(surface(0) + EDGE_EXTRA_D, 0x00038000);
    write_u32(surface(0) + SURFACE_PERSP_SHADE_DX, 0x4000);
    add_body(row_labels::persp_span_gouraud, 8, 17, surface(0));
    end();
    run();
    const uint32_t tables[] = {3, 3, 4, 4, 4, 4, 5, 5, 5};
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(pixel(static_cast<int32_t>(8 + i)), colour(tables[i], texel(13 + i, 0))) << i;
}

TEST_F(RowsTest, PerspectiveKeyedAndBlend) {
    // All-zero texels: the row stays.
    persp(0, 0, 1.0f, 0.0f, float(3u << 16), 0.0f, 65536.0f, 0.0f, LEVELS);
    add_body(row_labels::persp_span_keyed, 0, 12, surface(0));
    // Keyed: 0 kept, 255 drawn, and the next pixel at its own x.
    write_u8(TEXELS + 100, 0);
    write_u8(TEXELS + 101, 255);
    persp(1, 20 << 12, 1.0f, 0.0f, float(100u << 16), 0.0f, 65536.0f, 0.0f);
    add_body(row_labels::persp_span_keyed, 20, 23, surface(1));
    end();
    run();
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(pixel(x), ROW_FILL) << x;
    EXPECT_EQ(pixel(20), ROW_FILL);
    EXPECT_EQ(pixel(21), colour(7, 255));
    EXPECT_EQ(pixel(22), colour(7, texel(102, 0)));

    struct Mix {
        uint16_t colour, old, drawn;
    };
    for (const Mix& m : {Mix{0xF800, 0xF800, 0xF000}, Mix{0x0821, 0x0821, 0x0000}, Mix{0xFFFF, 0x0000, 0x7BEF}}) {
        restart();
        fill_row(m.old);
        write_u16(SHADES + 7 * 1024 + 4 * texel(40, 0) + 2, m.colour);
        persp(2, 0, 1.0f, 0.0f, float(40u << 16), 0.0f, 0.0f, 0.0f);
        add_body(row_labels::persp_span_blend, 0, 10, surface(2));
        end();
        run();
        for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(pixel(x), m.drawn) << x;
        EXPECT_EQ(pixel(10), m.old);
    }
}

TEST_F(RowsTest, LastRunOfMinusOneDividesWithoutAFault) {
    // u_start 0, u_end the indefinite 0x80000000: -2^31 / -1 keeps its low bits.
    persp(0, 10 << 12, 1.0f, 0.0f, 0.0f, 0.0f, 3.0e9f, 0.0f);
    add_body(row_labels::persp_span_shaded, 10, 9, surface(0));
    end();
    const GuestCall r = run();
    EXPECT_EQ(r.eax, 14u);
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(pixel(x), ROW_FILL) << x;
}

TEST_F(RowsTest, ConversionReturnAddresses) {
    struct Sites {
        uint32_t body;
        uint32_t at[12];
    };
    const Sites sites[] = {
        {row_labels::persp_span_gouraud,
         {0x4747AD, 0x474829, 0x4748C5, 0x4748D8, 0x474A94, 0x474AAE, 0x474B85, 0x474BA8, 0x474C5F, 0x474C7B, 0x474CEC,
          0x474D16}},
        {row_labels::persp_span_index,
         {0x474DF6, 0x474E53, 0x474EEC, 0x474EFF, 0x475083, 0x47509D, 0x475174, 0x475197, 0x47521D, 0x475239, 0x4752AA,
          0x4752CD}},
        // Chosen inside their bodies, in the same order.
        {row_labels::persp_span_shaded,
         {0x473CB6, 0x473D0B, 0x473D96, 0x473DA7, 0x473F08, 0x473F20, 0x473FE4, 0x474003, 0x47407D, 0x474097, 0x4740FD,
          0x47411D}},
        {row_labels::persp_span_direct,
         {0x4741FB, 0x474255, 0x4742EA, 0x4742FD, 0x474476, 0x474490, 0x474561, 0x474583, 0x474606, 0x474621, 0x47468F,
          0x4746B1}},
        {row_labels::persp_span_keyed,
         {0x4753C4, 0x475429, 0x4754D0, 0x4754E5, 0x47568D, 0x4756A9, 0x475794, 0x4757BA, 0x47584C, 0x47586B, 0x4758E6,
          0x47590D}},
        {row_labels::persp_span_blend,
         {0x475A10, 0x475A7A, 0x475B27, 0x475B3D, 0x475CF5, 0x475D12, 0x475E06, 0x475E2E, 0x475EC6, 0x475EE6, 0x475F66,
          0x475F8D}},
    };
    for (const Sites& s : sites) {
        SCOPED_TRACE(s.body);
        restart();
        chop_returns().clear();
        persp(0, 0, 0.3f, 0.001f, 300.0f, 200.0f, 0.1f, 0.1f,
              s.body == row_labels::persp_span_direct ? TEXELS16 : TEXELS);
        write_u32(surface(0) + EDGE_EXTRA_D, 0x00050000);
        write_u32(surface(0) + SURFACE_PERSP_SHADE_DX, 0);
        add_body(s.body, 0, 17, surface(0));  // two full runs and a last run of 1
        add_body(s.body, 30, 35, surface(0));  // a span of at most 8
        end();
        run();
        const auto& a = s.at;
        EXPECT_EQ(chop_returns(), (std::vector<uint32_t>{a[0], a[1], a[2], a[3], a[4], a[5], a[4], a[5], a[6], a[7],
                                                        a[0], a[1], a[8], a[9], a[10], a[11]}));
    }
}
