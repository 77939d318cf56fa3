// The description texts with their fade, and the layout variant list.
#include "game/draw2d/draw2d.h"
#include "game/frontend/menu/tests/menu_fixture.h"
#include "game/frontend/title/title.h"

namespace {

using MenuTexts = MenuTest;

// The group is read as signed, so 0xFFFFFFFF is -1. The fade must stay at 20 because it is halved
// only when lines are drawn.
TEST_F(MenuTexts, ANegativeGroupDrawsNothingAndKeepsTheFade) {
    menu_text_fade.set(20);
    const GuestCall before{.eax = 0xFFFFFFFFu, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(0x43126A, before);
    expect_registers_kept(before, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_TRUE(spy().calls.empty());
    EXPECT_EQ(menu_text_fade.get(), 20u);
}

TEST_F(MenuTexts, ThreeLinesAtTheLayoutsPositionsWithTheFadeHalved) {
    struct Case {
        uint32_t w, h, sx, sy, group, fade, fade_after, x, y[3];
    };
    // x is (w / 2 + 34) / sx and the first y is (h - 100) / sy. The line step is 15 / sy, divided
    // on its own: at scale 2 it truncates to 7, giving 150, 157, 164, where dividing the whole
    // offset would end at 165. The fade halves but never drops below 1, so 3, 1 and 0 all end at
    // 1.
    const Case cases[] = {
        {640, 480, 1, 1, 0, 20, 10, 354, {380, 395, 410}},
        {800, 600, 1, 1, 12, 1, 1, 434, {500, 515, 530}},
        {640, 400, 2, 2, 5, 3, 1, 177, {150, 157, 164}},
        {640, 480, 1, 1, 3, 0, 1, 354, {380, 395, 410}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // Calls pile up in the spy, so without this the count of three would fail from the second
        // case on.
        spy().calls.clear();
        layout_width.set(c.w), layout_height.set(c.h), ui_scale_x.set(c.sx), ui_scale_y.set(c.sy);
        menu_text_fade.set(c.fade);
        const GuestCall r = call_lifted(0x43126A, GuestCall{.eax = c.group});
        EXPECT_EQ(r.esp, r.call_esp);
        const auto prints = spy().of("print_fade");
        // An assert, since the loop below indexes three entries.
        ASSERT_EQ(prints.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(prints[i].a, c.x);
            EXPECT_EQ(prints[i].b, c.y[i]);
            EXPECT_EQ(prints[i].c, 1u);       // font
            EXPECT_EQ(prints[i].d, c.fade);   // one divisor for all three
            EXPECT_EQ(prints[i].e, 0x4A102Cu + 99 * c.group + 33 * i);
        }
        EXPECT_EQ(menu_text_fade.get(), c.fade_after);
    }
}

using VariantList = MenuTest;

TEST_F(VariantList, OutOfRangeVariantsDrawNothingAndKeepRegisters) {
    // One past the last variant, 5, and -1: both ends of the range check.
    for (const uint32_t v : {6u, 0xFFFFFFFFu}) {
        layout_variant.set(v);
        const GuestCall before{.edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(0x431DB5, before);
        expect_registers_kept(before, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_TRUE(spy().calls.empty());
    }
}

TEST_F(VariantList, EachBodyBrightensItsOwnLine) {
    layout_width.set(640), ui_scale_x.set(1), ui_scale_y.set(1);
    // Entries out of order: the body, not the variant, picks the line.
    const uint32_t bodies[6] = {0x432908, 0x431DEB, 0x43225D, 0x432024, 0x4326CF, 0x432496};
    const uint32_t line_of[6] = {5, 0, 2, 1, 4, 3};
    for (uint32_t v = 0; v < 6; ++v) write_u32(LAYOUT_VARIANT_TABLE + 4 * v, bodies[v]);
    for (uint32_t v = 0; v < 6; ++v) {
        spy().calls.clear();
        layout_variant.set(v);
        call_lifted(0x431DB5, GuestCall{});
        const auto prints = spy().of("print");
        ASSERT_EQ(prints.size(), 6u);
        for (uint32_t k = 0; k < 6; ++k) {
            EXPECT_EQ(prints[k].a, 390u);
            EXPECT_EQ(prints[k].b, 100 + 30 * k);
            EXPECT_EQ(prints[k].c, 0u);
            // The picked line is printed with 0, the other five with 1.
            EXPECT_EQ(prints[k].d, k == line_of[v] ? 0u : 1u) << v << " " << k;
            EXPECT_EQ(prints[k].e, 0x4C516Bu + 8 * k);
        }
    }
}

TEST_F(VariantList, PositionsFollowWidthAndScales) {
    struct Case {
        uint32_t w, sx, sy, x, y0, dy;
    };
    // x is (w / 2 + 70) / sx, so 800 at scale 2 gives 470 / 2 = 235. y starts at 100 / sy and
    // steps by 30 / sy. A zero scale yields 0 for the values it divides instead of faulting.
    const Case cases[] = {
        {640, 2, 2, 195, 50, 15}, {800, 1, 1, 470, 100, 30}, {800, 2, 1, 235, 100, 30},
        {0, 1, 1, 70, 100, 30},   {640, 1, 0, 390, 0, 0},    {640, 0, 1, 0, 100, 30},
    };
    layout_variant.set(0);
    for (const Case& c : cases) {
        spy().calls.clear();
        layout_width.set(c.w), ui_scale_x.set(c.sx), ui_scale_y.set(c.sy);
        const GuestCall r = call_lifted(0x431DB5, GuestCall{});
        EXPECT_EQ(r.esp, r.call_esp);
        const auto prints = spy().of("print");
        ASSERT_EQ(prints.size(), 6u);
        for (uint32_t k = 0; k < 6; ++k) {
            EXPECT_EQ(prints[k].a, c.x) << c.w << " " << c.sx;
            EXPECT_EQ(prints[k].b, c.y0 + c.dy * k) << c.w << " " << c.sy;
        }
    }
}

}  // namespace
