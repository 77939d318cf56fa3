// The sprite blit, its translucent variant and the sliding-weight blit:
// the shared clip, the modes, and the replaceable wrappers.
#include <vector>

#include "game/draw2d/pixels/tests/pixel_fixture.h"
#include "runtime/startup/replacements.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t SPRITE_BLIT = 0x401935, VARIANT = 0x403BCD, SLIDING = 0x403385;

// blend_pixel recording its weights and answering a marker colour.
std::vector<uint32_t> blended;
void recording_blend() {
    GuestContext& g = guest();
    blended.push_back(blend_weight.get());
    g.ebx = 0xB1E0 | (blended.size() & 0xF);
    stand_in_return();
}

class SpriteBlitTest : public PixelTest {
  protected:
    void SetUp() override {
        PixelTest::SetUp();
        blended.clear();
        palette(1, 0xF800);
        palette(2, 0x07E0);
        palette(3, 0xFFFF);
    }
    // sprite_blit with al, bl, bh and cl; registers must come back whole.
    GuestCall blit(uint32_t al = 0, uint32_t bl = 0, uint32_t bh = 0, uint32_t cl = 0) {
        const GuestCall c{.eax = 0x11111100u | al, .edx = 0x2222, .ebx = 0x33330000u | bh << 8 | bl,
                          .ecx = 0x44444400u | cl, .esi = REQUEST, .edi = 0x5555, .ebp = 0x6666};
        const GuestCall r = call_lifted(SPRITE_BLIT, c);
        expect_registers_kept(c, r, KEEP_ALL);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    static void clip_sentinels() {
        for (uint32_t va = 0x49D0E8; va <= 0x49D104; va += 4) write_u32(va, 0xC1C1C1C1u);
    }
    static bool clip_untouched() {
        for (uint32_t va = 0x49D0E8; va <= 0x49D104; va += 4)
            if (read_u32(va) != 0xC1C1C1C1u) return false;
        return true;
    }
};

TEST_F(SpriteBlitTest, ClipRejectsAndEmptiesAsTheBlockSays) {
    screen(32, 16, 0x1234);
    sprite(4, 2);
    pixels8({1, 1, 1, 1, 1, 1, 1, 1});
    clip_sentinels();
    request(32, 0, 0);  // left edge at the target's width
    blit(7, 0, 0, 0);
    EXPECT_TRUE(clip_untouched());
    EXPECT_EQ(blit_weight_divisor.get(), 7);  // the entry fields are stored all the same
    EXPECT_EQ(blit_average_mask.get(), 0xF7DFu);

    // Right edge exactly 0: the clip fields are stored, nothing is drawn and
    // the weighted mode doubles no skip.
    request(-4, 0, SPRITE_FLAG_WEIGHTED);
    blit();
    EXPECT_EQ(blit_draw_width.get(), 0u);
    EXPECT_EQ(blit_skip_left.get(), 4u);
    EXPECT_TRUE(target_all(0x1234));
    request(-5, 0, 0);
    clip_sentinels();
    blit();
    EXPECT_TRUE(clip_untouched());
}

TEST_F(SpriteBlitTest, HalfSizesAndLeftClipOfAWeightedSprite) {
    screen(32, 16);
    sprite(7, 5);
    for (uint32_t i = 0; i < 35; ++i) pixels16(7, i % 7, i / 7, 3, 0x40);
    request(0, 0, SPRITE_FLAG_WEIGHTED);
    blit(0, 1, 1);
    EXPECT_EQ(blit_draw_width.get(), 3u);
    EXPECT_EQ(blit_draw_height.get(), 2u);
    EXPECT_EQ(blit_src_step.get(), 4u);
    EXPECT_EQ(blit_byte_step.get(), 2u);
    EXPECT_EQ(blit_skip_right.get(), 14u);  // one source row in half height, doubled
    EXPECT_EQ(pixel(2, 1), 0xFFFF);
    EXPECT_EQ(pixel(3, 1), 0);
    EXPECT_EQ(pixel(0, 2), 0);

    request(-3, 0, SPRITE_FLAG_WEIGHTED);
    blit();
    EXPECT_EQ(blit_skip_left.get(), 6u);
    EXPECT_EQ(blit_draw_width.get(), 4u);
    EXPECT_EQ(blit_dest_left.get(), 0u);
}

TEST_F(SpriteBlitTest, TransparentModeLeavesItsNeighbourColour) {
    screen(8, 3, 0x1111);
    sprite(8, 3, 2, 1);
    pixels8({0, 1, 0, 0, 0, 0, 0, 2,  //
             0, 0, 0, 0, 0, 0, 0, 0,  //
             0, 0, 0, 0, 0, 0, 0, 3});
    request(2, 1, 0);  // the hot spot: top-left pixel at (0, 0)
    blit();
    EXPECT_EQ(pixel(0, 0), 0x1111);
    EXPECT_EQ(pixel(1, 0), 0xF800);
    EXPECT_EQ(pixel(2, 0), 0x19E7);
    EXPECT_EQ(pixel(7, 0), 0x07E0);
    EXPECT_EQ(pixel(0, 1), 0x19E7);  // the run at the right edge: next row's column 0
    EXPECT_EQ(pixel(7, 2), 0xFFFF);
    EXPECT_TRUE(behind_target_untouched());  // the very last pixel gets no neighbour

    screen(8, 3, 0x1111);
    blit(0, 0, 0, 1);  // half brightness: the neighbour is 0
    EXPECT_EQ(pixel(1, 0), 0x7800);
    EXPECT_EQ(pixel(2, 0), 0);
    EXPECT_TRUE(behind_target_untouched());
}

TEST_F(SpriteBlitTest, OpaqueAndAverageModes) {
    screen(4, 1, 0x0000);
    palette(0, 0x001F);
    sprite(2, 1);
    pixels8({0, 3});
    request(0, 0, SPRITE_FLAG_OPAQUE);
    blit();
    EXPECT_EQ(pixel(0, 0), 0x001F);
    EXPECT_EQ(pixel(1, 0), 0xFFFF);
    EXPECT_EQ(pixel(2, 0), 0x0000);

    screen(4, 1, 0x0000);
    request(0, 0, SPRITE_FLAG_AVERAGE | SPRITE_FLAG_OPAQUE);  // average wins, index 0 stays transparent
    blit();
    EXPECT_EQ(pixel(0, 0), 0x0000);
    EXPECT_EQ(pixel(1, 0), 0x7BEF);
    screen(4, 1, 0xFFFF);
    blit(0, 0, 0, 1);  // the average uses the colour before the half brightness
    EXPECT_EQ(pixel(1, 0), (0xF7DF & 0xF7DE) >> 1);
    screen(4, 1, 0x7FFF);  // RGB555 white under RGB555-converted white
    pixel_format_flag.set(1);
    blit();
    EXPECT_EQ(pixel(1, 0), 0x7BFF);  // averaged as RGB565 0xF7DF, then repacked
}

TEST_F(SpriteBlitTest, WeightedModesStoreOrBlendByTheSignedWeight) {
    const StandIn s(blend_pixel, recording_blend);
    screen(8, 1, 0x0841);
    sprite(6, 1);
    const uint8_t weights[6] = {0, 0x3F, 0x3E, 0x80, 0x7F, 0x01};
    for (uint32_t x = 0; x < 6; ++x) pixels16(6, x, 0, 1, weights[x]);
    request(0, 0, SPRITE_FLAG_WEIGHTED | SPRITE_FLAG_DIVIDED_WEIGHT);  // 0x18: weighted, undivided
    blit(2);
    EXPECT_EQ(pixel(0, 0), 0x0841);
    EXPECT_EQ(pixel(1, 0), 0xF800);
    EXPECT_EQ(pixel(4, 0), 0xF800);
    EXPECT_EQ(blended, (std::vector<uint32_t>{0x3E, 0x80, 0x01}));
    EXPECT_EQ(pixel(2, 0), 0xB1E1);  // the blend's answer is stored
    EXPECT_EQ(blend_weight.get(), 0x01);

    // Weights 0x7E, 0x7F, 0x7C, 0x01, 0x3F, 0x3E. Divided by 2: 0x3F and 0x3F
    // stored, 0x3E, 0x1F and 0x1F blended, 0 not drawn. Divisor 0: as they stand.
    struct Case {
        uint8_t divisor;
        std::vector<uint32_t> blended;
        uint16_t at_3;
    } cases[] = {
        {2, {0x3E, 0x1F, 0x1F}, 0x0841},
        {0, {0x01, 0x3E}, 0xB1E1},
    };
    const uint8_t divided[6] = {0x7E, 0x7F, 0x7C, 0x01, 0x3F, 0x3E};
    for (uint32_t x = 0; x < 6; ++x) pixels16(6, x, 0, 1, divided[x]);
    request(0, 0, SPRITE_FLAG_DIVIDED_WEIGHT);
    for (const Case& k : cases) {
        screen(8, 1, 0x0841);
        blended.clear();
        blit(k.divisor);
        EXPECT_EQ(blended, k.blended) << int(k.divisor);
        EXPECT_EQ(pixel(0, 0), 0xF800);
        EXPECT_EQ(pixel(1, 0), 0xF800);
        EXPECT_EQ(pixel(3, 0), k.at_3);
    }
}

TEST_F(SpriteBlitTest, WindowPathKeepsItsStrideInsideTheTarget) {
    screen(40, 30, 0);
    sprite(2, 3);
    pixels8({1, 2, 3, 0, 1, 1});
    blit_mode_weighted.set(0x77);
    request(0, 0, SPRITE_FLAG_WINDOW | SPRITE_FLAG_WEIGHTED | SPRITE_FLAG_AVERAGE);
    blit(0, 1, 1, 1);  // the mode bytes are ignored
    EXPECT_EQ(blit_mode_weighted.get(), 0x77u);
    EXPECT_EQ(pixel(0, 0), 0xF800);
    EXPECT_EQ(pixel(1, 0), 0x07E0);
    // Rows lie 40 + 1000 pixels apart: the second row at pixel 1040 = (0, 26).
    EXPECT_EQ(pixel(0, 26), 0xFFFF);
    EXPECT_EQ(pixel(1, 26), 0);
    EXPECT_TRUE(behind_target_untouched());  // the third row would land past the end
    EXPECT_EQ(blit_draw_width.get(), 2u);

    request(500, 0, SPRITE_FLAG_WINDOW);  // the window's width, not the screen's
    clip_sentinels();
    blit();
    EXPECT_TRUE(clip_untouched());
}

// The fields a replacement must leave as the body does: every entry field,
// the eight clip fields, the doubled skips and the last blended weight, and
// nothing else of the block.
TEST_F(SpriteBlitTest, BodyLeavesExactlyTheContractFields) {
    const StandIn s(blend_pixel, recording_blend);
    for (uint32_t va = 0x49D0E8; va < 0x49D163; ++va) write_u8(va, 0xC1);
    blend_weight.set(0x55);
    screen(16, 8);
    sprite(4, 2, 1, 1);
    for (uint32_t i = 0; i < 8; ++i) pixels16(4, i % 4, i / 4, 2, i == 7 ? 0x21 : 0x40);
    request(-2, 6, SPRITE_FLAG_WEIGHTED);  // left -3, top 5
    blit(9, 0, 0, 0);
    const struct {
        uint32_t va, value, bytes;
    } fields[] = {
        {0x49D0E8, 0, 4}, {0x49D0EC, 5, 4},  {0x49D0F0, 6, 4},      {0x49D0F4, 0, 4},    {0x49D0F8, 0, 4},
        {0x49D0FC, 30, 4}, {0x49D100, 1, 4}, {0x49D104, 2, 4},      {0x49D10E, 9, 1},    {0x49D10F, 0, 1},
        {0x49D110, 0, 1},  {0x49D111, 0, 1}, {0x49D112, 1, 4},      {0x49D116, 2, 4},    {0x49D11A, 0xF7DF, 4},
        {0x49D11E, 0, 4},  {0x49D122, 0, 4}, {0x49D126, 1, 4},      {0x49D12A, 0, 4},
    };
    uint32_t touched_end = 0x49D12E;
    for (const auto& k : fields) {
        const uint32_t got = k.bytes == 1 ? read_u8(k.va) : read_u32(k.va);
        EXPECT_EQ(got, k.value) << std::hex << k.va;
    }
    for (uint32_t va = 0x49D108; va < 0x49D10E; ++va) EXPECT_EQ(read_u8(va), 0xC1) << std::hex << va;
    for (uint32_t va = touched_end; va < 0x49D163; ++va) EXPECT_EQ(read_u8(va), 0xC1) << std::hex << va;
    EXPECT_EQ(blended, std::vector<uint32_t>{0x21});
    EXPECT_EQ(blend_weight.get(), 0x21);
}

TEST_F(SpriteBlitTest, ReplacementStandsInAndReferenceCallsRunTheBody) {
    static int replaced;
    replaced = 0;
    auto fake = [] {
        ++replaced;
        guest().esp += 4;  // the replacement performs the return
    };
    for (uint32_t va : {0x401935u, 0x40368Bu, 0x403BCDu, 0x4018E4u}) ASSERT_EQ(replacement_install(va, fake), 1);
    screen(4, 2, 0x1234);
    sprite(1, 1);
    pixels8({3});
    request(0, 0, 0);
    blit();
    const GuestCall band{.stack = {0}};
    GuestCall r = call_lifted(0x4018E4, band);
    EXPECT_EQ(r.esp, r.call_esp);  // the argument stays for the caller
    r = call_lifted(VARIANT, {.eax = 1, .esi = REQUEST});
    EXPECT_EQ(replaced, 3);
    EXPECT_TRUE(target_all(0x1234));  // guest memory untouched on the replaced path

    guest_push32(DUMMY_RETURN_ADDRESS);
    guest().esi = REQUEST;
    reference_call(original_body_for(0x401935));
    EXPECT_EQ(pixel(0, 0), 0xFFFF);
    EXPECT_EQ(replaced, 3);
}

class VariantTest : public SpriteBlitTest {
  protected:
    GuestCall variant(uint32_t al, uint32_t bl = 0, uint32_t bh = 0) {
        const GuestCall c{.eax = 0xAB00u | al, .ebx = bh << 8 | bl, .ecx = 9, .esi = REQUEST, .ebp = 4};
        const GuestCall r = call_lifted(VARIANT, c);
        expect_registers_kept(c, r, KEEP_ALL);
        return r;
    }
};

TEST_F(VariantTest, WeightIsSixtyFourOverTheDivisor) {
    const StandIn s(blend_pixel, recording_blend);
    sprite(2, 1);
    pixels8({0, 3});
    request(0, 0, 0xFFFFFFFF);  // the flags are not read
    struct Case {
        uint8_t divisor;
        uint16_t expected;
        std::vector<uint32_t> blended;
    } cases[] = {{1, 0xFFFF, {}}, {0, 0xFFFF, {}}, {2, 0xB1E1, {32}}, {40, 0xB1E1, {1}}, {65, 0x0841, {}}};
    for (const Case& k : cases) {
        screen(4, 1, 0x0841);
        blended.clear();
        variant(k.divisor);
        EXPECT_EQ(pixel(1, 0), k.expected) << int(k.divisor);
        EXPECT_EQ(pixel(0, 0), 0x0841);
        EXPECT_EQ(blended, k.blended);
        EXPECT_EQ(blit_weight_divisor.get(), k.divisor);
    }
    pixel_format_flag.set(1);
    for (uint16_t c : {0xFFFF, 0xF800, 0x07E0, 0x0020}) {
        palette(3, c);
        variant(1);
        EXPECT_EQ(pixel(1, 0), ((c & 0xFFC0) >> 1) | (c & 0x1F));
    }
}

TEST_F(VariantTest, OneByteSkipsAreNotDoubled) {
    screen(8, 4);
    sprite(4, 2);
    pixels8({1, 2, 3, 1, 3, 3, 2, 2});
    request(-2, 0, 0);
    variant(1);
    EXPECT_EQ(blit_skip_left.get(), 2u);
    EXPECT_EQ(pixel(0, 0), 0xFFFF);
    EXPECT_EQ(pixel(1, 0), 0xF800);
    EXPECT_EQ(pixel(0, 1), 0x07E0);
    EXPECT_EQ(pixel(2, 0), 0);
    request(6, 0, 0);  // two columns cut at the right
    variant(1, 1, 0);
    EXPECT_EQ(blit_src_step.get(), 2u);
    EXPECT_EQ(blit_draw_width.get(), 2u);
}

class SlidingTest : public SpriteBlitTest {};

TEST_F(SlidingTest, LevelSlidesTheWeightPlane) {
    screen(64, 64);
    sprite(1, 1);  // the routine rewrites 64 x 128
    // Weight plane: rows 0..63 opaque, rows 64..127 zero; index 3 everywhere.
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 64; ++x) pixels16(64, x, y, 3, y < 64 ? 0x40 : 0);
    request(0, 0, 0);
    for (uint32_t level : {64u, 32u, 0u}) {
        screen(64, 64);
        const GuestCall c{.eax = level, .esi = REQUEST};
        const GuestCall r = call_lifted(SLIDING, c);
        expect_registers_kept(c, r, KEEP_ALL);
        EXPECT_EQ(blit_weight_offset.get(), (64 - level) * 128 + 1);
        for (uint32_t y : {0u, 31u, 32u, 63u})
            EXPECT_EQ(pixel(5, y), y < level ? 0xFFFF : 0) << "level " << level << " row " << y;
    }
    EXPECT_EQ(read_u32(RECORD + SPRITE_WIDTH), 64u);
    EXPECT_EQ(read_u32(RECORD + SPRITE_HEIGHT), 128u);
}

}  // namespace
