// The screen flow from the intro to play, over a scripted pump.
#include <gtest/gtest.h>

#include <cstring>

#include "game/frontend/title/tests/title_fixture.h"

namespace {

// The script's phases: intro passes run under the intro's handler, the
// title's after close_screen_input.
bool in_title() { return title_log.count("close_screen") > 0; }

class Flow : public TitleTest {
  protected:
    void SetUp() override {
        TitleTest::SetUp();
        clear_keys();
        title_log.open_kind = 1;
        game_clock.set(5000);
        front_end_tick_clock.set(0);
        movie_wait.set(0);
        movie_wait_deferred.set(1);
        movie_step_due.set(0);
        quit_request.set(0);
        leave_play_request.set(1);
        back_to_title.set(1);
        fade_level.set(0.3f);
        next_project.set(0);
        for (uint32_t i = 0; i < 3; ++i) {
            write_u32(EQUIPPED_SLOT_BANK + 4 * i, i);
            write_u32(EQUIPPED_SLOT_SPRITE + 4 * i, i);
        }
        write_u32(PANEL_SHOWN_ITEM, 1);
        write_u32(PANEL_SHOWN_ITEM + UI_PAIR_SPRITE, 2);
    }
    // Runs the flow: Space ends the intro, then `title_keys` acts in the
    // title's first pass; the clock moves 30 ticks a pass.
    void run(uint8_t title_space = PRESSED, uint8_t title_escape = 0) {
        title_log.script = [=, this](int) {
            clear_keys();
            game_clock.set(game_clock.get() + 30);
            if (!in_title()) {
                write_u8(CONTROL_SPACE, PRESSED);
            } else if (!title_done_) {
                write_u8(CONTROL_SPACE, title_space);
                write_u8(CONTROL_ESCAPE, title_escape);
                title_done_ = true;
            }
            if (hook_) hook_();
            return uint8_t{1};
        };
        const GuestCall c{.eax = 9, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x436481, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    bool title_done_ = false;
    std::function<void()> hook_;
};

TEST_F(Flow, ANewGameReloadsRecordZeroKeepingItsMovieName) {
    title_item.set(0);
    run();
    EXPECT_EQ(title_log.opened, (std::vector<std::string>{"MOV\\INTRO", "MOV\\TITLE", "MOV\\NEWGAME"}));
    EXPECT_EQ(title_log.count("snapshots"), 1u);
    EXPECT_EQ(title_log.count("reload"), 1u);
    EXPECT_EQ(title_log.count("inventory"), 1u);
    EXPECT_EQ(current_project.get(), PROJECT_B);
    EXPECT_EQ(guest_string(PROJECT_B + PROJECT_MOVIE_NAME), "NEWGAME");
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK + 4 * i), 0xFFFFFFFFu);
        EXPECT_EQ(read_u32(EQUIPPED_SLOT_SPRITE + 4 * i), 0xFFFFFFFFu);
    }
    EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM + UI_PAIR_SPRITE), 0xFFFFFFFFu);
    uint32_t bits;
    const float fade = fade_level.get();
    std::memcpy(&bits, &fade, 4);
    EXPECT_EQ(bits, 0x41700000u);
    EXPECT_EQ(next_project.get(), PROJECT_B);
    EXPECT_EQ(leave_play_request.get(), 0u);
    EXPECT_EQ(back_to_title.get(), 0u);
    EXPECT_EQ(game_loaded.get(), 0u);
    EXPECT_EQ(quit_request.get(), 0u);
    EXPECT_EQ(movie_wait.get(), 1u);
    EXPECT_EQ(movie_wait_deferred.get(), 0u);
    // The handlers in order, the title movie closed before the panel's last
    // picture, two page clears of two memsets each.
    const std::vector<std::string> order = {"enter_input", "open_screen", "close_screen", "close", "leave_input", "prime"};
    size_t at = 0;
    for (const std::string& c : title_log.calls)
        if (at < order.size() && c == order[at]) ++at;
    EXPECT_EQ(at, order.size());
    EXPECT_EQ(title_log.count("memset"), 4u);
    // The fire is seeded with what the last page clear left in eax.
    EXPECT_EQ(title_log.prime_eax, 0x5EEDu);
    // The control words are cleared at the end.
    EXPECT_EQ(read_u32(CONTROL_SPACE), 0u);
}

TEST_F(Flow, EscapeAndAMovieStepInOneIntroPassFlipAndStepOnce) {
    title_log.script = [this](int pass) {
        clear_keys();
        game_clock.set(game_clock.get() + 30);
        if (pass == 0) {
            write_u8(CONTROL_ESCAPE, PRESSED);
            movie_step_due.set(1);
        }
        return static_cast<uint8_t>(pass == 1 ? 0 : 1);  // then the window closes in the title
    };
    call_lifted(0x436481, {});
    EXPECT_EQ(title_log.count("step"), 1u);
    EXPECT_EQ(title_log.count("flip"), 2u);  // the first page clear's and the movie's
    EXPECT_EQ(title_log.count("close_screen"), 1u);
    EXPECT_EQ(quit_request.get(), 1u);
    EXPECT_EQ(title_log.count("leave_input"), 0u);
}

TEST_F(Flow, AClosedWindowInTheExitDelayEndsTheFlowAtOnce) {
    // The pump's answer: 0 in the delay's pass that ended it.
    title_log.script = [this](int pass) {
        clear_keys();
        game_clock.set(game_clock.get() + 50);
        if (!in_title()) write_u8(CONTROL_SPACE, PRESSED);
        else if (pass == 1) write_u8(CONTROL_ESCAPE, PRESSED);
        return static_cast<uint8_t>(slow_tick_count.get() > 2 ? 0 : 1);
    };
    call_lifted(0x436481, {});
    EXPECT_EQ(quit_request.get(), 1u);
    EXPECT_EQ(screen_done.get(), 1u);
    EXPECT_EQ(title_log.count("close"), 0u);
    EXPECT_EQ(title_log.count("leave_input"), 0u);
    EXPECT_EQ(title_log.count("prime"), 0u);
    EXPECT_EQ(title_log.count("memset"), 2u);
}

TEST_F(Flow, QuitStillClearsPrimesAndStartsTheCurrentMovie) {
    run(0, PRESSED);
    EXPECT_EQ(leave_play_request.get(), 1u);
    EXPECT_EQ(title_item.get(), 3u);
    EXPECT_EQ(title_log.count("reload"), 0u);
    EXPECT_EQ(title_log.count("memset"), 4u);
    EXPECT_EQ(title_log.count("prime"), 1u);
    EXPECT_EQ(title_log.opened.back(), "MOV\\PLACE");
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK), 0u);
}

TEST_F(Flow, ALoadedGameSkipsTheSetUp) {
    title_item.set(3);
    hook_ = [] {
        if (in_title() && title_log.pumps == 3) {
            screen_done.set(1);
            game_loaded.set(1);
        }
    };
    run(0);
    EXPECT_EQ(title_log.count("reload") + title_log.count("snapshots") + title_log.count("inventory"), 0u);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK + 4), 1u);
    EXPECT_EQ(next_project.get(), 0u);
    EXPECT_EQ(game_loaded.get(), 0u);
    EXPECT_EQ(title_log.opened.back(), "MOV\\PLACE");
}

TEST_F(Flow, AnEmptyNameStartsNoMovieAndAMovieWaitOfTwoIsNotClosed) {
    put_guest_string(PROJECT_A + PROJECT_MOVIE_NAME, "");
    title_log.open_kind = 0;  // nothing opens
    hook_ = [] {
        if (in_title()) movie_wait.set(2);
    };
    run(0, PRESSED);
    EXPECT_EQ(title_log.opened.size(), 2u);
    EXPECT_EQ(title_log.count("start"), 0u);
    EXPECT_EQ(title_log.count("close"), 0u);
    EXPECT_EQ(movie_wait.get(), 2u);
}

TEST_F(Flow, APathTooLongForTheBufferDoesNotOpen) {
    // Prefix 4 + 32 + zero is 37: the title movie does not open. 4 + 31 + 1
    // fits.
    put_guest_string(TITLE_MOVIE_NAME, std::string(32, 'T'));
    put_guest_string(PROJECT_A + PROJECT_MOVIE_NAME, std::string(31, 'P'));
    run(0, PRESSED);
    EXPECT_EQ(title_log.opened, (std::vector<std::string>{"MOV\\INTRO", "MOV\\" + std::string(31, 'P')}));
}

TEST_F(Flow, ANameTooLongForTheBufferIsNotKept) {
    title_item.set(0);
    // The name grows past the buffer during the exit delay: record 0 keeps
    // its own.
    hook_ = [] {
        if (slow_tick_count.get() > 0) put_guest_string(PROJECT_A + PROJECT_MOVIE_NAME, std::string(36, 'N'));
    };
    run();
    EXPECT_EQ(guest_string(PROJECT_B + PROJECT_MOVIE_NAME), "RECORD0");
    EXPECT_EQ(title_log.opened.back(), "MOV\\RECORD0");
}

}  // namespace
