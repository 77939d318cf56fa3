// The UI image copy: weights, the three fill bars and their overlays.
#include <vector>

#include "game/draw2d/pixels/tests/pixel_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t UI_IMAGE_COPY = 0x40368B;
constexpr uint32_t OVERLAY_RECORDS = RECORD + 0x20;  // a, b, c, 0x20 apart

std::vector<uint32_t> blended;
void recording_blend() {
    blended.push_back(blend_weight.get());
    guest().ebx = 0xB1E0;
    stand_in_return();
}

class UiImageTest : public PixelTest {
  protected:
    void SetUp() override {
        PixelTest::SetUp();
        blended.clear();
        palette(1, 0xF800);
        palette(2, 0x07E0);
        palette(3, 0x001F);
        for (uint32_t i = 0; i < 3; ++i) {
            write_u32(REQUEST + UI_OVERLAY_A + 4 * i, OVERLAY_RECORDS + 0x20 * i);
            write_u32(OVERLAY_RECORDS + 0x20 * i + SPRITE_PIXELS, OVERLAYS + 0x4000 * i);
        }
        write_u32(REQUEST + UI_BASE, RECORD);
    }
    void place(int32_t x, int32_t y) {
        write_i32(REQUEST + UI_X, x);
        write_i32(REQUEST + UI_Y, y);
    }
    GuestCall copy(uint32_t a, uint32_t b, uint32_t c, uint32_t solid, uint32_t edi = 0) {
        const GuestCall k{.eax = a, .edx = solid, .ebx = b, .ecx = c, .esi = REQUEST, .edi = edi, .ebp = 0xEB};
        const GuestCall r = call_lifted(UI_IMAGE_COPY, k);
        expect_registers_kept(k, r, KEEP_ALL);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    // Rows of column `x` that hold `c`, counted.
    uint32_t rows_with(uint32_t x, uint16_t c) const {
        uint32_t n = 0;
        for (uint32_t y = 0; y < screen_h_; ++y) n += pixel(x, y) == c;
        return n;
    }
};

TEST_F(UiImageTest, WeightsAreUnsignedAndIndexZeroIsTransparent) {
    const StandIn s(blend_pixel, recording_blend);
    screen(8, 2, 0x1111);
    sprite(6, 1);
    const uint8_t weights[6] = {0x00, 0x3E, 0x3F, 0x80, 0xFC, 0x40};
    for (uint32_t x = 0; x < 6; ++x) pixels16(6, x, 0, x == 5 ? 0 : 1, weights[x]);
    place(0, 0);
    copy(0, 0, 0, 0);
    EXPECT_EQ(pixel(0, 0), 0x1111);
    EXPECT_EQ(pixel(1, 0), 0xB1E0);
    EXPECT_EQ(pixel(2, 0), 0xF800);
    EXPECT_EQ(pixel(3, 0), 0xF800);  // 0x80 covers here
    EXPECT_EQ(pixel(4, 0), 0xF800);
    EXPECT_EQ(pixel(5, 0), 0x1111);
    EXPECT_EQ(blended, std::vector<uint32_t>{0x3E});
    EXPECT_EQ(blit_row_index.get(), 1u);
    EXPECT_EQ(blit_column_offset.get(), 12u);
    EXPECT_EQ(blit_bar_base_ab.get(), 20u);
    EXPECT_EQ(blit_bar_request.get(), REQUEST);
}

TEST_F(UiImageTest, FillLevelsCountFromTheBarZeroLine) {
    // An image 1 x 82 whose pixels all belong to bar A, with an overlay of
    // index 2 at full weight: the bar shows in the bottom level + 20 rows.
    screen(4, 100);
    sprite(1, 82);
    for (uint32_t y = 0; y < 82; ++y) pixels16(1, 0, y, 1, 0xFF);
    for (uint32_t y = 0; y < 82; ++y) pixels16(64, 0, y, 2, 0x40, OVERLAYS);
    place(0, 0);
    struct Case {
        int32_t level;
        uint32_t rows;
    } cases[] = {{30, 50}, {0, 20}, {-19, 1}, {-20, 0}, {100, 82}};
    for (const Case& k : cases) {
        screen(4, 100);
        copy(static_cast<uint32_t>(k.level), 0, 0, 0);
        EXPECT_EQ(rows_with(0, 0x07E0), k.rows) << k.level;
        if (k.rows > 0 && k.rows < 82) {
            EXPECT_EQ(pixel(0, 82 - k.rows), 0x07E0);
            EXPECT_EQ(pixel(0, 81 - k.rows), 0);
        }
    }
    // Half height: the level and base are halved, a negative level becomes huge.
    screen(4, 100);
    copy(30, 0, 0, 0, 0x100);
    EXPECT_EQ(blit_bar_level_a.get(), 15u);
    EXPECT_EQ(rows_with(0, 0x07E0), 25u);
    screen(4, 100);
    copy(static_cast<uint32_t>(-40), 0, 0, 0, 0x100);
    EXPECT_EQ(rows_with(0, 0x07E0), 41u);
}

TEST_F(UiImageTest, OverlaysPairWithTheDrawnRowAndColumn) {
    screen(4, 4);
    sprite(3, 3);
    for (uint32_t i = 0; i < 9; ++i) pixels16(3, i % 3, i / 3, 1, 0xFE);  // all bar B
    // Overlay B: index = 1 + drawn column, row 0 only; other rows transparent.
    for (uint32_t x = 0; x < 3; ++x) pixels16(64, x, 0, static_cast<uint8_t>(1 + x), 0x40, OVERLAYS + 0x4000);
    place(-1, -2);  // clipped one column left and two rows at the top
    copy(0, 100, 0, 0);
    EXPECT_EQ(pixel(0, 0), 0xF800);  // drawn column 0 takes overlay column 0
    EXPECT_EQ(pixel(1, 0), 0x07E0);
    EXPECT_EQ(pixel(0, 1), 0);
    EXPECT_EQ(blit_skip_left.get(), 2u);  // doubled
}

TEST_F(UiImageTest, SolidBarCBlinksAndTakesFixedColours) {
    screen(2, 30);
    sprite(1, 30);
    for (uint32_t y = 0; y < 30; ++y) pixels16(1, 0, y, 3, 0xFD);
    place(0, 0);
    copy(0, 0, 10, 1);  // base 5: the bottom 15 rows filled
    EXPECT_EQ(rows_with(0, 0x0BFD), 15u);
    EXPECT_EQ(rows_with(0, 0xE862), 15u);
    EXPECT_EQ(pixel(0, 15), 0x0BFD);
    screen(2, 30);
    copy(0, 0, 10, 1, 0x010000);  // blink 1: left out
    EXPECT_TRUE(target_all(0));
    copy(0, 0, 10, 1, 0x020000);
    EXPECT_EQ(rows_with(0, 0x0BFD), 15u);
    pixel_format_flag.set(1);
    copy(0, 0, 10, 1);
    EXPECT_EQ(rows_with(0, 0x05FD), 15u);
    EXPECT_EQ(rows_with(0, 0x7422), 15u);
}

TEST_F(UiImageTest, ImageOffTheScreenStoresOnlyTheEntryFields) {
    screen(8, 8);
    sprite(2, 2);
    place(8, 0);
    blit_draw_width.set(0xC1);
    copy(1, 2, 3, 4, 0x070101);
    EXPECT_EQ(blit_draw_width.get(), 0xC1u);
    EXPECT_EQ(blit_bar_c_blink.get(), 7);
    EXPECT_EQ(blit_bar_level_c.get(), 1u);
    EXPECT_EQ(blit_bar_base_c.get(), 2u);
    EXPECT_EQ(blit_bar_c_solid.get(), 4u);
    EXPECT_EQ(blit_src_step.get(), 4u);
}

}  // namespace
