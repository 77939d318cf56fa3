// The title's panel, one pass of the title loop with its choose and Left
// steps, and the exit delay.
#include <gtest/gtest.h>

#include "game/frontend/title/tests/title_fixture.h"

namespace {

// Each test seeds the guest globals and key bytes, calls a lifted routine by its address, then
// checks the globals and what title_log recorded. The choose and Left steps are never called
// directly: pass() reaches them through the loop, because they run on the loop's stack frame.
class Title : public TitleTest {
  protected:
    void SetUp() override {
        TitleTest::SetUp();
        reset();
    }
    // Kept apart from SetUp so that table-driven tests can restart from the same state before each
    // case.
    void reset() {
        title_log = TitleLog{};
        title_item.set(0);
        title_subscreen.set(0);
        put_guest_string(PROJECT_A + PROJECT_MOVIE_NAME, "PLACE");
        clear_keys();
        // Equal clocks give a difference of 0, so no slow tick falls due and slow_tick_count
        // changes only if a key step clears it.
        game_clock.set(1000);
        front_end_tick_clock.set(1000);
        movie_step_due.set(0);
        movie_wait.set(0);
        screen_done.set(0);
        leave_play_request.set(0);
        // The 7 here and the 5 below are nonzero markers: a pass that leaves either global alone
        // is told apart from one that writes 0.
        back_to_title.set(7);
        slow_tick_count.set(5);
    }
    void pass() {
        // The register values all differ, so a register restored from the wrong stack slot shows
        // up as well as one that is lost.
        const GuestCall c{.eax = 9, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x435FAE, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        // The choose and Left steps leave through the loop's own epilogue, so this also checks
        // that the stack balances when a pass ends in one of them.
        EXPECT_EQ(r.esp, r.call_esp);
    }
    void layout(uint32_t sx, uint32_t sy, uint32_t height) {
        ui_scale_x.set(sx);
        ui_scale_y.set(sy);
        layout_height.set(height);
        const GuestCall c{.eax = 9, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x435C2B, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    }
    void draw() {
        const GuestCall c{.eax = 9, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x435EA0, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
};

TEST_F(Title, ThePanelIsLaidOutForEachScale) {
    struct Case {
        uint32_t sx, sy, height, x0, x1, y0, y1, text_y, drawn_y;
    };
    // Positions are divided by the scale and truncated: 85 / 2 gives 42 and 149 / 2 gives 74. The
    // expected text_y values fit (height - 135) / sy, so height 400 at scale 2 gives 265 / 2 =
    // 132. The printed line sits 24 / sy lower, at 144.
    for (const Case& k : {Case{1, 1, 480, 50, 114, 85, 149, 345, 369}, Case{2, 2, 400, 25, 57, 42, 74, 132, 144},
                          Case{2, 2, 600, 25, 57, 42, 74, 232, 244}, Case{2, 1, 400, 25, 57, 85, 149, 265, 289}}) {
        title_log = TitleLog{};
        layout(k.sx, k.sy, k.height);
        for (uint32_t i = 0; i < 4; ++i) {
            // The items form a two by two grid: the low bit of the index picks the column and the
            // high bit the row, so item 2 is at x0, y1.
            const uint32_t x = i % 2 ? k.x1 : k.x0, y = i / 2 ? k.y1 : k.y0;
            EXPECT_EQ(read_u32(FRONT_PANEL_ITEM_POS + 8 * i), x) << k.height;
            EXPECT_EQ(read_u32(FRONT_PANEL_ITEM_POS + 8 * i + 4), y) << k.height;
            EXPECT_EQ(read_u32(FRONT_PANEL_SELECTED_POS + 8 * i), x);
            EXPECT_EQ(read_u32(FRONT_PANEL_SELECTED_POS + 8 * i + 4), y);
        }
        EXPECT_EQ(read_u32(FRONT_PANEL_TEXT_POS), k.x0);
        EXPECT_EQ(read_u32(FRONT_PANEL_TEXT_POS + 4), k.text_y);
        EXPECT_EQ(read_u32(FRONT_PANEL_TEXT_POS + 8), k.x1);
        EXPECT_EQ(read_u32(FRONT_PANEL_TEXT_POS + 12), k.text_y);
        for (uint32_t e = 0; e < 8; ++e) EXPECT_EQ(read_u32(FRONT_PANEL_SPRITE_BANK + 4 * e), 0x100 + e);
        title_item.set(1);
        draw();
        ASSERT_EQ(title_log.prints.size(), 1u);
        EXPECT_EQ(title_log.prints[0], (std::vector<uint32_t>{k.x0, k.drawn_y, 0, 0, TITLE_ITEM_FORMAT, 0x301}));
    }
}

TEST_F(Title, TheSelectedItemIsDrawnInItsSelectedFormAndMissingSpritesAreSkipped) {
    layout(1, 1, 480);
    title_item.set(2);
    draw();
    // The bank holds the four normal sprites in entries 0 to 3 and the selected forms in 4 to 7.
    // With item 2 selected, the third sprite comes from entry 4 + 2, hence 0x106, at the unchanged
    // position of item 2.
    ASSERT_EQ(title_log.sprites.size(), 4u);
    EXPECT_EQ(title_log.sprites[0], (std::vector<uint32_t>{0x100, 0x200, 0, 50, 85}));
    EXPECT_EQ(title_log.sprites[1], (std::vector<uint32_t>{0x101, 0x201, 0, 114, 85}));
    EXPECT_EQ(title_log.sprites[2], (std::vector<uint32_t>{0x106, 0x206, 0, 50, 149}));
    EXPECT_EQ(title_log.sprites[3], (std::vector<uint32_t>{0x103, 0x203, 0, 114, 149}));
    EXPECT_EQ(title_log.calls.back(), "print");
    // Entry 1's name is missing: item 1 is gone whether selected or not. Only
    // entry 7 missing: the selected item 3 is not drawn from the -1 pair.
    for (uint32_t item : {0u, 1u, 3u}) {
        title_log = TitleLog{};
        // The mask has to follow the log's reset, which would overwrite it, and come before
        // layout(), which fills the sprite bank the drawing reads.
        title_log.missing = 1u << 1 | 1u << 7;
        layout(1, 1, 480);
        title_item.set(item);
        draw();
        for (const auto& s : title_log.sprites) {
            EXPECT_NE(s[0], NO_SPRITE);
            EXPECT_NE(s[3] == 114 && s[4] == 85, true) << item;
        }
        // Item 1 is absent in each round, which leaves three. With item 3 selected, its entry 4 +
        // 3 = 7 is missing too, which leaves two.
        EXPECT_EQ(title_log.sprites.size(), item == 3 ? 2u : 3u);
        EXPECT_EQ(title_log.prints.size(), 1u);
    }
}

// Several keys in one pass act in the order Escape, choose, Left, Right, each on the item the step
// before left behind. Escape with Space starts on item 1, but Escape moves it to 3, so the choice
// is quit and back_to_title becomes 0. Left with Right goes 1, 0, 1 and sounds twice. Item 4 is
// past the tables: the sound plays and nothing else happens.
TEST_F(Title, ItemListPasses) {
    struct Case {
        const char* what;
        uint8_t escape, space, left, right, return_state;
        uint32_t item, item_after, done, leave, back;
        std::vector<uint32_t> sounds;
    };
    const std::vector<Case> cases = {
        {"escape", PRESSED, 0, 0, 0, 0, 1, 3, 1, 1, 7, {10}},
        {"escape and space", PRESSED, PRESSED, 0, 0, 0, 1, 3, 1, 1, 0, {10, 10}},
        {"new game", 0, PRESSED, 0, 0, 0, 0, 0, 1, 0, 0, {10}},
        {"quit", 0, PRESSED, 0, 0, 0, 3, 3, 1, 1, 0, {10}},
        {"return held", 0, 0, 0, 0, 0x01, 3, 3, 1, 1, 0, {10}},
        {"space held only", 0, CONTROL_HELD, 0, 0, 0, 3, 3, 0, 0, 7, {}},
        {"left and right", 0, 0, PRESSED, PRESSED, 0, 1, 1, 0, 0, 7, {9, 9}},
        {"quit then right", 0, PRESSED, 0, PRESSED, 0, 3, 2, 1, 1, 0, {10, 9}},
        {"new game then left", 0, PRESSED, PRESSED, 0, 0, 0, 2, 1, 0, 0, {10, 9}},
        {"item 4 chosen", 0, PRESSED, 0, 0, 0, 4, 4, 0, 0, 7, {10}},
        {"item 4 moved", 0, 0, PRESSED, PRESSED, 0, 4, 4, 0, 0, 7, {9, 9}},
    };
    for (const Case& k : cases) {
        reset();
        write_u8(CONTROL_ESCAPE, k.escape);
        write_u8(CONTROL_SPACE, k.space);
        write_u8(CONTROL_LEFT, k.left);
        write_u8(CONTROL_RIGHT, k.right);
        write_u8(KEY_STATES + 0x0D, k.return_state);
        title_item.set(k.item);
        pass();
        EXPECT_EQ(title_item.get(), k.item_after) << k.what;
        EXPECT_EQ(screen_done.get(), k.done) << k.what;
        EXPECT_EQ(leave_play_request.get(), k.leave) << k.what;
        EXPECT_EQ(back_to_title.get(), k.back) << k.what;
        EXPECT_EQ(title_log.sounds, k.sounds) << k.what;
        // Every step that plays a sound also clears the count. The one silent case, Space held
        // without a fresh press, is left out because its count stays at 5.
        if (!k.sounds.empty()) {
            EXPECT_EQ(slow_tick_count.get(), 0u) << k.what;
        }
        EXPECT_EQ(title_subscreen.get(), 0u) << k.what;
        // The new game's movie name goes into the current project.
        EXPECT_EQ(guest_string(PROJECT_A + PROJECT_MOVIE_NAME), k.item == 0 && k.space ? "NEWGAME" : "PLACE") << k.what;
    }
}

TEST_F(Title, LeftAndRightTurnTheSelectionAroundTheGrid) {
    // Indexed by the item the move starts from. Right runs clockwise, 0, 1, 3, 2 and back to 0;
    // Left runs the same ring backwards.
    const uint32_t right[4] = {1, 3, 0, 2}, left[4] = {2, 0, 3, 1};
    for (uint32_t from = 0; from < 4; ++from) {
        for (uint32_t word : {CONTROL_RIGHT, CONTROL_LEFT}) {
            reset();
            title_item.set(from);
            write_u8(word, PRESSED);
            pass();
            EXPECT_EQ(title_item.get(), word == CONTROL_RIGHT ? right[from] : left[from]) << from;
            EXPECT_EQ(title_log.sounds, std::vector<uint32_t>{9});
            EXPECT_EQ(screen_done.get(), 0u);
        }
    }
}

TEST_F(Title, ReturnHeldChoosesInEveryPassAndTheOptionsPageReopens) {
    title_item.set(2);
    write_u8(KEY_STATES + 0x0D, 0x01);
    // Return is read as a plain held bit with no check for a fresh press, unlike Space, so it
    // chooses again in every list pass while it is down.
    pass();
    EXPECT_EQ(title_subscreen.get(), 1u);
    EXPECT_EQ(layout_variant.get(), 4u);
    // Escape on the options page returns to the list without quitting.
    write_u8(CONTROL_ESCAPE, PRESSED);
    // The loop tests Escape for quitting only while title_subscreen is 0. Here the options page
    // gets the key and clears title_subscreen itself.
    pass();
    EXPECT_EQ(title_subscreen.get(), 0u);
    EXPECT_EQ(leave_play_request.get(), 0u);
    EXPECT_EQ(screen_done.get(), 0u);
    // Return still held: the next list pass chooses options again.
    write_u8(CONTROL_ESCAPE, CONTROL_HELD);
    // Escape is now held but not newly pressed, so the list pass does not take it as a quit.
    pass();
    EXPECT_EQ(title_subscreen.get(), 1u);
    EXPECT_EQ(title_item.get(), 2u);
}

// After a load or options choice the pass must skip Left and Right. Otherwise Left would turn item
// 1 into 0 with title_subscreen still 1, and the loop serves a sub-screen only for items 1 and 2,
// so nothing would close it.
TEST_F(Title, AChoiceOfASubScreenIsServedEvenWithALeftOrRightInItsPass) {
    for (uint32_t item : {1u, 2u}) {
        for (uint32_t word : {CONTROL_LEFT, CONTROL_RIGHT}) {
            reset();
            title_item.set(item);
            write_u8(CONTROL_SPACE, PRESSED);
            write_u8(word, PRESSED);
            pass();
            EXPECT_EQ(title_subscreen.get(), 1u);
            EXPECT_EQ(title_item.get(), item);
            EXPECT_EQ(title_log.sounds, std::vector<uint32_t>{10});
            // The sub-screen is served: Escape there closes it.
            clear_keys();
            write_u8(CONTROL_ESCAPE, PRESSED);
            pass();
            // The loop tests slot_screen_done before it runs the slot screen, so a close made in
            // one pass is noticed in the next.
            if (item == 1) pass();  // the slot screen closes, then the title sees it
            EXPECT_EQ(title_subscreen.get(), 0u) << item;
            EXPECT_EQ(leave_play_request.get(), 0u);
        }
    }
}

// The slot screen: a load in the third pass, and 31 draws until the flip
// wait ends.
int slot_draws = 0, slot_runs = 0;
void fake_draw_slots() {
    // The title calls this before it tests skip_next_flip, so the 31st counted draw clears the
    // flag and the same pass ends the title. Short-circuiting keeps draws made before the load out
    // of the count.
    if (slot_screen_done.get() == 1 && skip_next_flip.get() == 1 && ++slot_draws > 30) skip_next_flip.set(0);
    stand_in_return();
}
// Returns 0 in eax for no result, which the title does not store. The first run falls in the
// priming pass; the second reports slot 5 and starts the flip wait.
void fake_run_slots() {
    GuestContext& g = guest();
    g.eax = 0;
    if (++slot_runs == 2) {
        slot_screen_done.set(1);
        skip_next_flip.set(1);
        slot_draws = 0;
        g.eax = 5;
    }
    stand_in_return();
}

TEST_F(Title, ALoadEndsTheTitleThirtyOnePassesAfterIt) {
    const StandIn draw_{draw_slot_screen, fake_draw_slots};
    const StandIn run_{run_slot_screen, fake_run_slots};
    slot_draws = slot_runs = 0;
    title_item.set(1);
    // Starts at 1 so that the choice is seen to clear it; the first sub-screen pass then primes
    // again.
    title_slots_primed.set(1);
    write_u8(CONTROL_SPACE, PRESSED);
    last_key_code.set(0x20);
    pass();
    EXPECT_EQ(title_subscreen.get(), 1u);
    EXPECT_EQ(title_slots_primed.get(), 0u);
    clear_keys();
    last_key_code.set(0x20);
    pass();  // primes: the key event is taken away
    EXPECT_EQ(title_slots_primed.get(), 1u);
    EXPECT_EQ(last_key_code.get(), 0u);
    pass();  // loads
    EXPECT_EQ(title_slot_result.get(), 5u);
    int passes = 0;
    // The limit of 100 turns a title that never ends into a failed expectation instead of a hang.
    while (screen_done.get() == 0 && passes < 100) {
        write_u8(CONTROL_ESCAPE, PRESSED);  // no key acts meanwhile
        pass();
        ++passes;
    }
    EXPECT_EQ(passes, 31);
    EXPECT_EQ(game_loaded.get(), 1u);
    EXPECT_EQ(title_slot_result.get(), 0u);
    EXPECT_EQ(title_subscreen.get(), 0u);
    EXPECT_EQ(leave_play_request.get(), 0u);
}

TEST_F(Title, TheSlowTickNeedsMoreThanFortyTicks) {
    // 1040 - 1000 is exactly 40, which is not enough; 1041 gives 41 and ticks. last_frame_clock
    // follows every pass, while front_end_tick_clock moves only on a tick.
    game_clock.set(1040);
    pass();
    EXPECT_EQ(slow_tick.get(), 0u);
    EXPECT_EQ(slow_tick_count.get(), 5u);
    EXPECT_EQ(last_frame_clock.get(), 1040u);
    game_clock.set(1041);
    pass();
    EXPECT_EQ(slow_tick.get(), 1u);
    EXPECT_EQ(slow_tick_count.get(), 6u);
    EXPECT_EQ(front_end_tick_clock.get(), 1041u);
    // In a sub-screen the tick clears the count.
    title_subscreen.set(1);
    // Item 3 has no sub-screen, so this pass runs just the tick and the panel step. The clock is
    // 59 past the last tick at 1041.
    title_item.set(3);
    game_clock.set(1100);
    pass();
    EXPECT_EQ(slow_tick_count.get(), 0u);
    // The signed difference: a clock that wrapped still ticks.
    title_subscreen.set(0);
    front_end_tick_clock.set(0xFFFFFFF0u);
    // 0x20 - 0xFFFFFFF0 wraps to 0x30, or 48, which is above 40.
    game_clock.set(0x20);
    pass();
    EXPECT_EQ(slow_tick.get(), 1u);
}

// return_key_word is fed from the last key event and is separate from the KEY_STATES byte that
// chooses an item, so these passes choose nothing.
TEST_F(Title, ReturnWordFollowsTheKeyEvent) {
    return_key_word.set(CONTROL_RELEASED);
    last_key_code.set(0x0D);
    pass();
    EXPECT_EQ(return_key_word.get() & 0x05, 0x05u);
    last_key_code.set(0x10D);  // compared as 16 bits
    pass();
    EXPECT_EQ(return_key_word.get() & 0x01, 0u);
}

// A due step always draws the panel and clears movie_step_due. Only a movie_wait of 1 adds the
// flip and then the movie step, in that order, so the panel is on the page before it is shown.
TEST_F(Title, MovieStepsDrawThePanelAndFlipOnlyWhileTheMovieWaits) {
    layout(1, 1, 480);
    title_log = TitleLog{};
    pass();
    EXPECT_TRUE(title_log.calls.empty());
    movie_step_due.set(1);
    movie_wait.set(1);
    pass();
    EXPECT_EQ(title_log.count("sprite"), 4u);
    EXPECT_EQ(title_log.calls.back(), "step");
    EXPECT_EQ(title_log.calls[title_log.calls.size() - 2], "flip");
    EXPECT_EQ(movie_step_due.get(), 0u);
    title_log = TitleLog{};
    movie_step_due.set(1);
    movie_wait.set(2);
    pass();
    EXPECT_EQ(title_log.count("print"), 1u);
    EXPECT_EQ(title_log.count("flip") + title_log.count("step"), 0u);
}

TEST_F(Title, TheExitDelayEndsAtTheThirdTick) {
    layout(1, 1, 480);
    title_log = TitleLog{};
    slow_tick_count.set(0);
    front_end_tick_clock.set(960);  // the title's last tick, 40 before
    // From 960, clock 1001 is 41 on and ticks; 1041 is only 40 past that and does not; 1042 does.
    // The count reaches 2, one short of ending the delay.
    const uint32_t clocks[] = {1001, 1041, 1042};
    const uint32_t counts[] = {1, 1, 2}, done[] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        game_clock.set(clocks[i]);
        const GuestCall c{.eax = 9, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x4363C8, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(slow_tick_count.get(), counts[i]) << i;
        EXPECT_EQ(screen_done.get(), done[i]) << i;
    }
    // 1083 is 41 past the tick at 1042, so this is the third tick, and it sets screen_done.
    game_clock.set(1083);
    call_lifted(0x4363C8, {});
    EXPECT_EQ(slow_tick_count.get(), 3u);
    EXPECT_EQ(screen_done.get(), 1u);
    // Without movie steps nothing was drawn.
    EXPECT_TRUE(title_log.calls.empty());
    movie_step_due.set(1);
    movie_wait.set(0);
    call_lifted(0x4363C8, {});
    EXPECT_EQ(title_log.count("print"), 1u);
    EXPECT_EQ(title_log.count("flip") + title_log.count("step"), 0u);
    EXPECT_EQ(movie_step_due.get(), 0u);
    movie_step_due.set(1);
    movie_wait.set(1);
    call_lifted(0x4363C8, {});
    EXPECT_EQ(title_log.count("flip"), 1u);
    EXPECT_EQ(title_log.count("step"), 1u);
}

}  // namespace
