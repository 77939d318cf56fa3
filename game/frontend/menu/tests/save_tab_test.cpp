// The game tab: the item list, the confirm bodies and the sub-screen pass.
#include "game/app/app_globals.h"
#include "game/frontend/menu/tests/menu_fixture.h"
#include "game/frontend/title/title.h"
#include "game/frontend/frontend.h"
#include "game/world/player/player.h"

namespace {

class SaveTab : public MenuTest {
  protected:
    // A pass of the menu with the game tab's page active.
    void tab_pass(uint16_t key, std::vector<uint32_t> pressed = {}) {
        menu_tab.set(2);
        menu_page_active.set(1);
        pass(key, pressed);
    }
};

TEST_F(SaveTab, UpAndDownSkipItemOneAndStopAtTheEnds) {
    struct Case {
        uint32_t from, key, to, fade;
    };
    const Case cases[] = {
        {0, CONTROL_UP, 0, 7}, {3, CONTROL_DOWN, 3, 7}, {0, CONTROL_DOWN, 2, 20}, {2, CONTROL_UP, 0, 20},
        {1, CONTROL_UP, 0, 20}, {1, CONTROL_DOWN, 2, 20}, {2, CONTROL_DOWN, 3, 20},
    };
    for (const Case& c : cases) {
        save_tab_subscreen.set(0), save_tab_item.set(c.from), menu_text_fade.set(7);
        tab_pass(0, {c.key});
        EXPECT_EQ(save_tab_item.get(), c.to) << c.from;
        EXPECT_EQ(menu_text_fade.get(), c.fade) << c.from;
        EXPECT_EQ(save_tab_subscreen.get(), 0u);
    }
}

TEST_F(SaveTab, AMoveAndSpaceOpenTheItemReachedAndTheConfirmingPassRunsNoSubscreen) {
    save_tab_subscreen.set(0), save_tab_item.set(0), save_tab_slots_primed.set(1);
    tab_pass(0x20, {CONTROL_DOWN});
    EXPECT_EQ(save_tab_item.get(), 2u);
    EXPECT_EQ(save_tab_subscreen.get(), 1u);
    save_tab_subscreen.set(0), save_tab_item.set(0);
    tab_pass(0);  // Space released: the next event presses it again
    spy().calls.clear();
    tab_pass(0x20);
    EXPECT_EQ(save_tab_subscreen.get(), 1u);
    ASSERT_EQ(spy().of("select").size(), 1u);
    EXPECT_EQ(spy().of("select")[0].a, 0u);
    EXPECT_EQ(spy().of("select")[0].return_va, 0x431720u);
    EXPECT_EQ(save_tab_slot_result.get(), 1u);
    EXPECT_EQ(save_tab_slots_primed.get(), 0u);
    EXPECT_TRUE(spy().of("run_slot_screen").empty());
    // The slot screen's first pass clears the key event's low byte.
    spy().calls.clear();
    tab_pass(0x120);
    ASSERT_EQ(spy().of("run_slot_screen").size(), 1u);
    EXPECT_EQ(spy().of("run_slot_screen")[0].a, 0x100u);
    EXPECT_EQ(save_tab_slots_primed.get(), 1u);
    // Primed already: the key stays.
    spy().calls.clear();
    tab_pass(0x120);
    EXPECT_EQ(spy().of("run_slot_screen")[0].a, 0x120u);
}

TEST_F(SaveTab, SpaceAndReturnOpenOnce) {
    const StandIn words(update_control_word, [] {
        write_u32(guest().eax, guest().eax == tab_key_word.va ? 2u : 5u);
        stand_in_return();
    });
    save_tab_subscreen.set(0), save_tab_item.set(1);
    tab_pass(0);
    ASSERT_EQ(spy().of("select").size(), 1u);
    EXPECT_EQ(spy().of("select")[0].a, 1u);
    EXPECT_EQ(spy().of("select")[0].return_va, 0x43173Bu);
    EXPECT_EQ(save_tab_slot_result.get(), 2u);
}

TEST_F(SaveTab, SlotScreenStatusesAndItsEnd) {
    // Status 8, a failed load, keeps the screen open with its text.
    save_tab_subscreen.set(1), save_tab_item.set(0), save_tab_slots_primed.set(1), slot_screen_done.set(0);
    spy().slot_status = 8;
    tab_pass(0);
    EXPECT_EQ(save_tab_slot_result.get(), 8u);
    EXPECT_EQ(menu_text_fade.get(), 20u);
    EXPECT_EQ(save_tab_subscreen.get(), 1u);
    EXPECT_EQ(menu_close_request.get(), 0u);
    // A load: closed, but the delay still running keeps everything.
    slot_screen_done.set(1), slot_screen_cancelled.set(0), skip_next_flip.set(1);
    tab_pass(0);
    EXPECT_EQ(save_tab_subscreen.get(), 1u);
    skip_next_flip.set(0), menu_text_fade.set(7);
    tab_pass(0);
    EXPECT_EQ(menu_close_request.get(), 1u);
    EXPECT_EQ(menu_page_active.get(), 0u);
    EXPECT_EQ(save_tab_subscreen.get(), 0u);
    EXPECT_EQ(save_tab_slot_result.get(), 0u);
    EXPECT_EQ(menu_text_fade.get(), 20u);
    // Escape from the load screen: back to the list, the result kept.
    menu_close_request.set(0), save_tab_subscreen.set(1), save_tab_slot_result.set(2), slot_screen_cancelled.set(1);
    tab_pass(0);
    EXPECT_EQ(menu_close_request.get(), 0u);
    EXPECT_EQ(save_tab_subscreen.get(), 0u);
    EXPECT_EQ(save_tab_slot_result.get(), 2u);
    // The save screen's end: the list with the result cleared.
    save_tab_subscreen.set(1), save_tab_item.set(1), save_tab_slot_result.set(4);
    spy().calls.clear();
    tab_pass(0);
    EXPECT_EQ(save_tab_subscreen.get(), 0u);
    EXPECT_EQ(save_tab_slot_result.get(), 0u);
    EXPECT_EQ(menu_close_request.get(), 0u);
    EXPECT_TRUE(spy().of("run_slot_screen").empty());
}

TEST_F(SaveTab, QuitClosesTheMenuWhateverTheIndexWriteAnswers) {
    save_tab_subscreen.set(0), save_tab_item.set(3), back_to_title.set(1), leave_play_request.set(0);
    tab_pass(0x20);
    EXPECT_EQ(menu_close_request.get(), 1u);
    EXPECT_EQ(menu_page_active.get(), 0u);
    EXPECT_EQ(save_tab_subscreen.get(), 0u);
    EXPECT_EQ(back_to_title.get(), 0u);
    EXPECT_EQ(leave_play_request.get(), 1u);
    ASSERT_EQ(spy().of("write_save_index").size(), 1u);
    EXPECT_EQ(spy().of("write_save_index")[0].return_va, 0x43178Au);
    // With Return the focus switch of the same pass enters the list again;
    // the menu closes all the same.
    menu_close_request.set(0), save_tab_subscreen.set(0), save_tab_item.set(3);
    tab_pass(0x0D);
    EXPECT_EQ(menu_close_request.get(), 1u);
    EXPECT_EQ(leave_play_request.get(), 1u);
}

TEST_F(SaveTab, OptionsOpenAndEscapeReturnsToTheList) {
    save_tab_subscreen.set(0), save_tab_item.set(2);
    tab_pass(0x20);
    EXPECT_EQ(save_tab_subscreen.get(), 1u);
    tab_pass(0, {CONTROL_ESCAPE});  // no close: the options page takes Escape
    EXPECT_EQ(menu_close_request.get(), 0u);
    EXPECT_EQ(save_tab_subscreen.get(), 0u);
    EXPECT_EQ(menu_page_active.get(), 1u);
}

TEST_F(SaveTab, OtherSubscreenValuesDoNothing) {
    save_tab_subscreen.set(2), save_tab_item.set(0);
    tab_pass(0x20, {CONTROL_DOWN});
    EXPECT_EQ(save_tab_item.get(), 0u);
    EXPECT_EQ(save_tab_subscreen.get(), 2u);
    EXPECT_TRUE(spy().calls.empty());
}

}  // namespace
