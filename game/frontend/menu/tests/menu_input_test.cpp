// The menu's input pass: close, the tab row, the page step, the focus
// switch and the Right-step entry.
#include <algorithm>

#include "game/frontend/menu/tests/menu_fixture.h"
#include "game/frontend/menu_pages/menu_pages.h"
#include "game/frontend/title/title.h"
#include "game/world/player/player.h"

namespace {

constexpr uint16_t TAB = 0x09, RETURN = 0x0D, SPACE = 0x20;

struct State {
    uint32_t tab, active, subscreen, equip, items;
};

class MenuInput : public MenuTest {
  protected:
    // Also puts the fields a pass may write at known values and drops the calls logged so far, so
    // that what a test reads afterwards comes from its own passes. The key words are left as they
    // are.
    void set(const State& s) {
        menu_tab.set(s.tab), menu_page_active.set(s.active), save_tab_subscreen.set(s.subscreen);
        equip_cursor.set(s.equip), items_cursor.set(s.items);
        menu_close_request.set(0), menu_tab_flash.set(0), menu_text_fade.set(7);
        spy().calls.clear();
    }
};

constexpr uint32_t NONE = 0xFFFFFFFFu;

// One row: a state, a key event and key-table presses, then what the pass
// leaves.
struct Row {
    const char* name;
    State in;
    uint16_t key;
    std::vector<uint32_t> pressed;
    uint32_t close, tab, active, subscreen, flash, fade;
    std::vector<uint32_t> sounds;
};

TEST_F(MenuInput, TableOfPasses) {
    // Tabs 0 and 1 are entered only with a cursor, tab 2 without one, and tab 3 closes the menu.
    // Where two keys meet, the sounds show the order: Right and Space on tab 3 first close with
    // sound 10, then step from 3 to 2 with sound 9, and the entry after the step makes tab 2's
    // page active with flash 1 and fade 20.
    const Row rows[] = {
        {"space on tab 3 closes, sound 10 twice", {3, 0, 1, NONE, NONE}, SPACE, {}, 1, 3, 0, 0, 0, 7, {10, 10}},
        {"return on tab 3 closes once", {3, 0, 0, NONE, NONE}, RETURN, {}, 1, 3, 0, 0, 0, 7, {10}},
        {"tab on tab 3 does nothing", {3, 0, 0, NONE, NONE}, TAB, {}, 0, 3, 0, 0, 0, 7, {}},
        {"escape with a sub-screen open", {2, 1, 1, NONE, NONE}, TAB, {CONTROL_ESCAPE}, 0, 2, 1, 1, 0, 7, {}},
        {"escape with a page active, then left", {0, 1, 0, 0, NONE}, 0, {CONTROL_ESCAPE, CONTROL_LEFT}, 1, 2, 0, 0,
         0, 7, {10, 9}},
        {"left 0 to 2", {0, 0, 0, NONE, NONE}, 0, {CONTROL_LEFT}, 0, 2, 0, 0, 0, 7, {9}},
        {"right 2 to 0", {2, 0, 0, NONE, NONE}, 0, {CONTROL_RIGHT}, 0, 0, 0, 0, 0, 7, {9}},
        {"left and right together", {1, 0, 0, NONE, NONE}, 0, {CONTROL_LEFT, CONTROL_RIGHT}, 0, 1, 0, 0, 0, 7,
         {9, 9}},
        {"space on tab 0 without a cursor", {0, 0, 0, NONE, NONE}, SPACE, {}, 0, 0, 0, 0, 0, 7, {}},
        {"space on tab 1 with a cursor", {1, 0, 0, NONE, 0}, SPACE, {}, 0, 1, 1, 0, 1, 20, {}},
        {"space leaves the sub-screen flag", {2, 0, 1, NONE, NONE}, SPACE, {}, 0, 2, 1, 1, 1, 20, {}},
        {"tab back to the row keeps the fade", {0, 1, 0, 0, NONE}, TAB, {}, 0, 0, 0, 0, 1, 7, {}},
        {"return with a page active", {1, 1, 0, NONE, 0}, RETURN, {}, 0, 1, 1, 0, 0, 7, {}},
        {"tab 7: left and right only sound", {7, 0, 0, 0, 0}, SPACE, {CONTROL_LEFT, CONTROL_RIGHT}, 0, 7, 0, 0, 0,
         7, {9, 9}},
        {"focus 2: tab sets 0", {1, 2, 0, 0, 0}, TAB, {}, 0, 1, 0, 0, 1, 7, {}},
        {"right and space on tab 3", {3, 0, 0, NONE, NONE}, SPACE, {CONTROL_RIGHT}, 1, 2, 1, 0, 1, 20, {10, 9}},
        {"right and tab on tab 0 enters items", {0, 0, 0, NONE, 0}, TAB, {CONTROL_RIGHT}, 0, 1, 1, 0, 1, 20, {9}},
        {"right and tab, items without cursor", {0, 0, 0, 0, NONE}, TAB, {CONTROL_RIGHT}, 0, 1, 0, 0, 0, 7, {9}},
        {"tab enters the game tab's list", {2, 0, 5, NONE, NONE}, TAB, {}, 0, 2, 1, 0, 1, 20, {}},
        {"return enters the equipment page", {0, 0, 0, 4, NONE}, RETURN, {}, 0, 0, 1, 0, 1, 20, {}},
        {"tab on tab 0 without a cursor", {0, 0, 0, NONE, NONE}, TAB, {}, 0, 0, 0, 0, 0, 7, {}},
        {"tab with the sub-screen open", {2, 0, 1, NONE, NONE}, TAB, {}, 0, 2, 0, 1, 0, 7, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // pass does not reset these event words, so a Space left held by one row would stop the
        // next row's Space from counting as a new press.
        for (uint32_t w : {tab_key_word.va, return_key_word.va, menu_space_word.va}) write_u32(w, 2);
        set(r.in);
        pass(r.key, r.pressed);
        EXPECT_EQ(menu_close_request.get(), r.close);
        EXPECT_EQ(menu_tab.get(), r.tab);
        EXPECT_EQ(menu_page_active.get(), r.active);
        EXPECT_EQ(save_tab_subscreen.get(), r.subscreen);
        EXPECT_EQ(menu_tab_flash.get(), r.flash);
        EXPECT_EQ(menu_text_fade.get(), r.fade);
        EXPECT_EQ(spy().sounds(), r.sounds);
    }
}

// With no cursors and no key event, only the tab moves. The tabs stand in two rows of two, 0 and 1
// above 2 and 3: Right walks round them as 0, 1, 3, 2 and Left as 0, 2, 3, 1, so the fourth press
// is back at 0.
TEST_F(MenuInput, FourPressesComeBackAndEachStepFollowsTheGrid) {
    for (const uint32_t key : {CONTROL_LEFT, CONTROL_RIGHT}) {
        set({0, 0, 0, NONE, NONE});
        std::vector<uint32_t> seen;
        for (int i = 0; i < 4; ++i) {
            pass(0, {key});
            seen.push_back(menu_tab.get());
        }
        const std::vector<uint32_t> want = key == CONTROL_LEFT ? std::vector<uint32_t>{2, 3, 1, 0} : std::vector<uint32_t>{1, 3, 2, 0};
        EXPECT_EQ(seen, want);
    }
}

// Two key-event words just pressed in one pass: a stand-in for the word
// update presses the words the test names.
std::vector<uint32_t> words_down;
// eax holds the address of the word to update. This lets several event words read as just pressed
// in one pass, which a single key code cannot do.
void press_named_words() {
    GuestContext& g = guest();
    const bool down = std::find(words_down.begin(), words_down.end(), g.eax) != words_down.end();
    write_u32(g.eax, down ? 5u : 2u);
    stand_in_return();
}

TEST_F(MenuInput, TwoKeyWordsInOnePass) {
    const StandIn words(update_control_word, press_named_words);
    words_down = {menu_space_word.va, tab_key_word.va};
    set({0, 0, 0, 0, NONE});
    pass(0);
    EXPECT_EQ(menu_page_active.get(), 0u);  // Space entered, Tab left again
    EXPECT_EQ(menu_tab_flash.get(), 1u);
    // The fade is still 20 from Space's entry, as going back to the tab row does not touch it.
    EXPECT_EQ(menu_text_fade.get(), 20u);
    words_down = {menu_space_word.va, return_key_word.va};
    set({0, 0, 0, 0, NONE});
    pass(0);
    EXPECT_EQ(menu_page_active.get(), 1u);  // entered once: Return needs the tab row
    // The page became active too late in this pass for its input routine to run.
    EXPECT_TRUE(spy().of("equip_page_input").empty());
    words_down = {return_key_word.va, menu_space_word.va};
    set({3, 0, 0, NONE, NONE});
    pass(0);
    EXPECT_EQ(menu_close_request.get(), 1u);
    // On tab 3 Return and Space each act with their own sound 10, though the close request is only
    // a flag.
    EXPECT_EQ(spy().sounds(), (std::vector<uint32_t>{10, 10}));
}

TEST_F(MenuInput, SpaceEventsInTwoPassesRunningActOnlyOnce) {
    set({2, 0, 0, NONE, NONE});
    pass(SPACE);
    EXPECT_EQ(menu_page_active.get(), 1u);
    // Put back by hand so that a second entry would show. The event word is not reset, so the
    // second Space finds the key already down and does nothing.
    menu_page_active.set(0);
    pass(SPACE);
    EXPECT_EQ(menu_page_active.get(), 0u);
    // The key-table Space state is overwritten by the event word.
    pass(0, {CONTROL_SPACE});
    EXPECT_EQ(menu_page_active.get(), 0u);
    EXPECT_EQ(read_u32(CONTROL_SPACE), menu_space_word.get());
}

TEST_F(MenuInput, PageCallsReturnWhereThePagesExpect) {
    set({0, 1, 0, 0, 0});
    pass(0);
    // The spy logs sounds in the same list, so a count of 1 also proves the pass was silent. The
    // assert stops the test before calls[0] is read from an empty list.
    ASSERT_EQ(spy().calls.size(), 1u);
    EXPECT_EQ(spy().calls[0].what, "equip_page_input");
    EXPECT_EQ(spy().calls[0].return_va, 0x431C55u);
    set({1, 1, 0, 0, 0});
    pass(0);
    ASSERT_EQ(spy().calls.size(), 1u);
    EXPECT_EQ(spy().calls[0].what, "items_page_input");
    EXPECT_EQ(spy().calls[0].return_va, 0x431C5Cu);
    set({3, 1, 0, 0, 0});
    pass(0, {CONTROL_LEFT});  // tab 3 has no page, and Left is the page's
    EXPECT_TRUE(spy().calls.empty());
    EXPECT_EQ(menu_tab.get(), 3u);
}

// Replaces the entry for Left from tab 0 with an address that is none of the function's own cases.
// The tab step and its sound are then skipped, and pass still checks that the stack and registers
// come back intact.
TEST_F(MenuInput, ATableEntryOutsideTheFunctionLeavesThroughTheResolution) {
    set({0, 0, 0, NONE, NONE});
    write_u32(MENU_LEFT_TABLE, 0x42FE75);  // a routine of its own: it returns to our caller
    pass(0, {CONTROL_LEFT});
    EXPECT_EQ(menu_tab.get(), 0u);
    EXPECT_TRUE(spy().sounds().empty());
}

}  // namespace
