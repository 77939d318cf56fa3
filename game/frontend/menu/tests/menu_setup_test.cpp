// The menu's set-up and close, and the four openers.
#include "game/draw2d/draw2d.h"
#include "game/frontend/menu/tests/menu_fixture.h"
#include "game/frontend/menu_pages/menu_pages.h"

namespace {

// sx and sy are divisors, and the pairs are x, y. The numbers fit backdrop x = w / 2 - 30,
// backdrop y = h - 115 and caption y = h - 135, each then divided and cut to a whole number:
// 640x400 with both divisors 2 turns 290 into 145, 285 into 142 and 265 into 132.
struct Layout {
    uint32_t w, h, sx, sy;
    int32_t tabs[4][2], backdrop[4][2], captions[2][2];
};

// The positions worked out by hand from the design values.
const Layout LAYOUTS[] = {
    {640, 480, 1, 1, {{50, 85}, {114, 85}, {50, 149}, {114, 149}}, {{290, 365}, {354, 365}, {418, 365}, {482, 365}},
     {{50, 345}, {114, 345}}},
    {800, 600, 1, 1, {{50, 85}, {114, 85}, {50, 149}, {114, 149}}, {{370, 485}, {434, 485}, {498, 485}, {562, 485}},
     {{50, 465}, {114, 465}}},
    {640, 400, 1, 1, {{50, 85}, {114, 85}, {50, 149}, {114, 149}}, {{290, 285}, {354, 285}, {418, 285}, {482, 285}},
     {{50, 265}, {114, 265}}},
    {640, 400, 2, 2, {{25, 42}, {57, 42}, {25, 74}, {57, 74}}, {{145, 142}, {177, 142}, {209, 142}, {241, 142}},
     {{25, 132}, {57, 132}}},
    {800, 600, 2, 1, {{25, 85}, {57, 85}, {25, 149}, {57, 149}}, {{185, 485}, {217, 485}, {249, 485}, {281, 485}},
     {{25, 465}, {57, 465}}},
};

using MenuSetup = MenuTest;

TEST_F(MenuSetup, LaysOutTabsBackdropAndCaptionsForEachLayout) {
    for (const Layout& l : LAYOUTS) {
        SCOPED_TRACE(testing::Message() << l.w << "x" << l.h << " /" << l.sx << " /" << l.sy);
        layout_width.set(l.w), layout_height.set(l.h), ui_scale_x.set(l.sx), ui_scale_y.set(l.sy);
        call_lifted(0x430E46, GuestCall{});
        for (uint32_t i = 0; i < 4; ++i) {
            // Both tables must hold the same four positions, 8 bytes an entry with x first.
            for (uint32_t table : {MENU_TAB_POS, MENU_TAB_SELECTED_POS}) {
                EXPECT_EQ(static_cast<int32_t>(read_u32(table + 8 * i)), l.tabs[i][0]);
                EXPECT_EQ(static_cast<int32_t>(read_u32(table + 8 * i + 4)), l.tabs[i][1]);
            }
            EXPECT_EQ(static_cast<int32_t>(read_u32(MENU_BACKDROP_POS + 8 * i)), l.backdrop[i][0]);
            EXPECT_EQ(static_cast<int32_t>(read_u32(MENU_BACKDROP_POS + 8 * i + 4)), l.backdrop[i][1]);
        }
        for (uint32_t j = 0; j < 2; ++j) {
            EXPECT_EQ(static_cast<int32_t>(read_u32(MENU_CAPTION_POS + 8 * j)), l.captions[j][0]);
            EXPECT_EQ(static_cast<int32_t>(read_u32(MENU_CAPTION_POS + 8 * j + 4)), l.captions[j][1]);
        }
    }
}

TEST_F(MenuSetup, RepairsFieldsClearsFlashAndRequestAndPushesTheHandler) {
    struct Case {
        uint32_t tab, item, subscreen, active, tab_after, item_after, subscreen_after, active_after;
    };
    // The first case's values are in range and stay. In the others each field is too high or
    // 0xFFFFFFFF, and is set to 0 rather than clamped, so tab 4 becomes 0 and not 3.
    const Case cases[] = {
        {3, 3, 1, 1, 3, 3, 1, 1},
        {0xFFFFFFFFu, 5, 7, 2, 0, 0, 0, 0},
        {4, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        spy().calls.clear();
        menu_tab.set(c.tab), save_tab_item.set(c.item), save_tab_subscreen.set(c.subscreen);
        menu_page_active.set(c.active);
        // Nonzero beforehand, so that the zeros checked below can only come from the call.
        menu_tab_flash.set(6), menu_close_request.set(1);
        const GuestCall before{.edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(0x430E46, before);
        expect_registers_kept(before, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(menu_tab.get(), c.tab_after);
        EXPECT_EQ(save_tab_item.get(), c.item_after);
        EXPECT_EQ(save_tab_subscreen.get(), c.subscreen_after);
        EXPECT_EQ(menu_page_active.get(), c.active_after);
        EXPECT_EQ(menu_tab_flash.get(), 0u);
        EXPECT_EQ(menu_close_request.get(), 0u);
        ASSERT_FALSE(spy().calls.empty());
        // The handler is pushed after the sprite lookups, which go into the same log.
        EXPECT_EQ(spy().calls.back().what, "enter_input");
    }
}

TEST_F(MenuSetup, AMissingNameLeavesTheOtherThirteenFilled) {
    put_guest_string(MENU_SPRITE_NAMES[2], "-");
    call_lifted(0x430E46, GuestCall{});
    ASSERT_EQ(spy().of("lookup").size(), 14u);
    for (uint32_t k = 0; k < 14; ++k) EXPECT_EQ(spy().of("lookup")[k].a, MENU_SPRITE_NAMES[k]);
    // The 14 names fill three pairs of tables in order: 0 to 7 the tabs, 8 to 11 the backdrop, 12
    // and 13 the captions, 4 bytes an entry. Name 9 lands at MENU_BACKDROP_SPRITE_BANK + 4 and
    // should hold bank 109.
    auto bank = [](uint32_t k) {
        return k < 8 ? MENU_TAB_SPRITE_BANK + 4 * k
                     : k < 12 ? MENU_BACKDROP_SPRITE_BANK + 4 * (k - 8) : MENU_CAPTION_SPRITE_BANK + 4 * (k - 12);
    };
    auto index = [](uint32_t k) {
        return k < 8 ? MENU_TAB_SPRITE_INDEX + 4 * k
                     : k < 12 ? MENU_BACKDROP_SPRITE_INDEX + 4 * (k - 8) : MENU_CAPTION_SPRITE_INDEX + 4 * (k - 12);
    };
    for (uint32_t k = 0; k < 14; ++k) {
        EXPECT_EQ(read_u32(bank(k)), k == 2 ? 0xFFFFFFFFu : 100 + k) << k;
        EXPECT_EQ(read_u32(index(k)), k == 2 ? 0xFFFFFFFFu : 200 + k) << k;
    }
}

TEST_F(MenuSetup, FinishClearsTheRequestAndRestoresTheHandler) {
    menu_close_request.set(1);
    // A tab other than 0 shows that closing keeps the selection.
    menu_tab.set(2);
    call_lifted(0x43123A, GuestCall{});
    EXPECT_EQ(menu_close_request.get(), 0u);
    EXPECT_EQ(menu_tab.get(), 2u);
    ASSERT_EQ(spy().calls.size(), 1u);
    EXPECT_EQ(spy().calls[0].what, "leave_input");
}

using MenuOpeners = MenuTest;

TEST_F(MenuOpeners, PageOpenersActivateThePageOnlyWithACursor) {
    struct Case {
        uint32_t va, tab, cursor, active, fade;
    };
    const Case cases[] = {
        {0x43141C, 0, 0xFFFFFFFFu, 0, 7}, {0x43141C, 0, 0, 1, 20},  // cursor 0 from before, an empty grid now
        {0x431484, 1, 0xFFFFFFFFu, 0, 7}, {0x431484, 1, 3, 1, 20},
    };
    for (const Case& c : cases) {
        spy().calls.clear();
        menu_text_fade.set(7), save_tab_subscreen.set(1), save_tab_item.set(3), save_tab_slot_result.set(9);
        // 5 is neither expected result, so the opener has to write the flag in both cases, 0
        // without a cursor and 1 with one.
        menu_page_active.set(5);
        (c.tab == 0 ? equip_cursor : items_cursor).set(c.cursor);
        call_lifted(c.va, GuestCall{});
        ASSERT_EQ(spy().of("run_menu").size(), 1u);
        const MenuSpy::Call m = spy().of("run_menu")[0];
        EXPECT_EQ(m.a, c.tab);
        EXPECT_EQ(m.b, c.active);
        EXPECT_EQ(m.c, 0u);
        EXPECT_EQ(menu_text_fade.get(), c.fade);
        // The page openers clear the sub-screen but leave the game tab's item and slot result
        // alone.
        EXPECT_EQ(save_tab_item.get(), 3u);
        EXPECT_EQ(save_tab_slot_result.get(), 9u);
        EXPECT_EQ((c.tab == 0 ? equip_cursor : items_cursor).get(), c.cursor);
        EXPECT_EQ(m.return_va, c.tab == 0 ? 0x43147Bu : 0x4314E3u);
    }
}

TEST_F(MenuOpeners, GameTabOpenersOpenTheSlotScreen) {
    // Item 0 is load and 1 is save, and the same number goes to select_latest_save_slot in eax.
    for (const uint32_t item : {0u, 1u}) {
        spy().calls.clear();
        save_tab_slots_primed.set(1), menu_tab_flash.set(4), menu_text_fade.set(2);
        call_lifted(item == 0 ? 0x431351 : 0x4313B5, GuestCall{});
        ASSERT_EQ(spy().of("select").size(), 1u);
        EXPECT_EQ(spy().of("select")[0].a, item);
        ASSERT_EQ(spy().of("run_menu").size(), 1u);
        const MenuSpy::Call m = spy().of("run_menu")[0];
        EXPECT_EQ(m.a, 2u);
        EXPECT_EQ(m.b, 1u);
        EXPECT_EQ(m.c, 1u);
        EXPECT_EQ(m.d, item);
        EXPECT_EQ(m.e, item + 1);  // the spy answers mode + 1
        EXPECT_EQ(menu_text_fade.get(), 20u);
        // Stays 1, so slot_pass will not drop the pending key on its first pass, unlike after the
        // confirm fragment, which sets it to 0 for load and save.
        EXPECT_EQ(save_tab_slots_primed.get(), 1u);
        EXPECT_EQ(menu_tab_flash.get(), 4u);
    }
}

}  // namespace
