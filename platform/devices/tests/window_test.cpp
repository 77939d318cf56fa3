/*
 * Checks the game's window as the guest sees it: creation, the message queue, closing and
 * quitting, size and scale settings, message boxes, small queries and code page 1252. Tests call
 * the imported functions through call_bridge and read the answers from guest memory at MSG and
 * RECT, while test_wnd_proc() records what reached the window procedure. Order matters with
 * settings: user_init reads TS_HEADLESS once, so it must be set before, but TS_SCALE, TS_WIDTH and
 * TS_HEIGHT are read when a size is worked out and may be set after it.
 */
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <thread>

#include "platform/devices/tests/devices_fixture.h"
#include "platform/devices/window.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/guest_memory.h"

namespace {

// A guest MSG of 28 bytes: window at 0, message at 4, wParam at 8, lParam at 12, time at 16 and
// the point at 20. It ends below RECT.
constexpr uint32_t MSG = TEST_DATA + 0x400;
constexpr uint32_t RECT = TEST_DATA + 0x440;

class Window : public DevicesTest {
  protected:
    uint32_t peek(uint32_t hwnd, uint32_t min, uint32_t max, uint32_t remove) {
        // The fill makes a field that PeekMessageA leaves unwritten read as 0xCCCCCCCC, not as a
        // value from the last call.
        std::memset(guest_ptr(MSG), 0xCC, 28);
        return call_bridge(imp_PeekMessageA, {MSG, hwnd, min, max, remove});
    }
    void push_quit_event() {
        SDL_Event e{};
        e.type = SDL_EVENT_QUIT;
        ASSERT_TRUE(SDL_PushEvent(&e));
    }
    std::pair<int32_t, int32_t> client_size() {
        EXPECT_EQ(call_bridge(imp_GetClientRect, {GAME_HWND, RECT}), 1u);
        // Left and top are 0 in a client rectangle, so right and bottom are the width and height.
        return {read_i32(RECT + 8), read_i32(RECT + 12)};
    }
};

TEST_F(Window, ProcedureSeesCreateDispatchedMessagesAndDestroyThenTheQuit) {
    // Must come before user_init, which copies it into the user state.
    SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
    user_init();
    capture_stderr_begin();
    ASSERT_EQ(open_window(641, 481, WS_VISIBLE), GAME_HWND);
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("[user] RegisterClassA(\"MorvaneClass\") WndProc=0xE0000100\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[user] CreateWindowExA(\"Morvane\", 641x481) -> SDL window"), std::string::npos) << err;
    EXPECT_NE(err.find("reason=initial\n"), std::string::npos) << err;

    const TestWindowProc& p = test_wnd_proc();
    // WM_CREATE is sent from inside CreateWindowExA, so it has been seen before any message loop
    // runs.
    ASSERT_EQ(p.seen.size(), 1u);
    EXPECT_EQ(p.seen[0].hwnd, GAME_HWND);
    EXPECT_EQ(p.seen[0].msg, WM_CREATE);
    // For WM_CREATE, lParam is the guest address of a CREATESTRUCT. It holds the height at 16
    // before the width at 20, and the sizes as the game passed them, not the SDL window's.
    const uint32_t cs = p.seen[0].lParam;
    EXPECT_EQ(read_u32(cs + 4), 0x400000u);  // hInstance
    EXPECT_EQ(read_i32(cs + 16), 481);
    EXPECT_EQ(read_i32(cs + 20), 641);
    EXPECT_EQ(read_u32(cs + 32), WS_VISIBLE);
    // The window name and the class name are handed on as the guest's own addresses, not as
    // copies.
    EXPECT_EQ(read_u32(cs + 36), TEST_DATA + 0x240);
    EXPECT_EQ(read_u32(cs + 40), TEST_DATA + 0x200);
    // Headless: WS_VISIBLE and ShowWindow leave it hidden.
    EXPECT_EQ(call_bridge(imp_ShowWindow, {GAME_HWND, 1}), 0u);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl_window()) & SDL_WINDOW_HIDDEN);
    EXPECT_EQ(call_bridge(imp_GetFocus, {}), GAME_HWND);

    // A posted message goes through the loop to the procedure.
    post_message(GAME_HWND, 0x400, 11, 22);
    ASSERT_EQ(peek(0, 0, 0, PM_REMOVE), 1u);
    EXPECT_EQ(read_u32(MSG + 4), 0x400u);
    // Zero here proves that the point was written over the 0xCC fill.
    EXPECT_EQ(read_u32(MSG + 20), 0u);
    // DispatchMessageA hands back the procedure's result.
    EXPECT_EQ(call_bridge(imp_DispatchMessageA, {MSG}), 0x1400u);
    EXPECT_EQ(p.seen.back().wParam, 11u);
    EXPECT_EQ(p.seen.back().lParam, 22u);

    // Two quit events make one WM_CLOSE.
    push_quit_event();
    push_quit_event();
    ASSERT_EQ(peek(0, 0, 0, PM_REMOVE), 1u);
    EXPECT_EQ(read_u32(MSG), GAME_HWND);
    EXPECT_EQ(read_u32(MSG + 4), WM_CLOSE);
    // An empty queue after one removal shows that the second quit event was merged with the first.
    EXPECT_EQ(user_state().posted_count, 0);

    // WM_CLOSE -> DefWindowProcA -> WM_DESTROY -> PostQuitMessage.
    EXPECT_EQ(call_bridge(imp_DispatchMessageA, {MSG}), 0u);
    // The four are WM_CREATE, 0x400, WM_CLOSE and WM_DESTROY, so the two looked at from the end
    // are the last of them.
    ASSERT_GE(p.seen.size(), 4u);
    EXPECT_EQ(p.seen[p.seen.size() - 2].msg, WM_CLOSE);
    EXPECT_EQ(p.seen.back().msg, WM_DESTROY);
    EXPECT_TRUE(user_state().window_destroyed);
    EXPECT_NE(sdl_window(), nullptr);  // the SDL window stays

    ASSERT_EQ(peek(0, 0, 0, PM_REMOVE), 1u);
    // WM_QUIT belongs to no window, so its window field is 0; the exit code comes in wParam.
    EXPECT_EQ(read_u32(MSG), 0u);
    EXPECT_EQ(read_u32(MSG + 4), WM_QUIT);
    EXPECT_EQ(read_u32(MSG + 8), 7u);
    EXPECT_EQ(peek(0, 0, 0, PM_REMOVE), 0u);

    // Destroyed: nothing reaches the procedure, no focus, no more WM_CLOSE.
    const size_t seen = p.seen.size();
    // The message is written by hand, so the dispatch is tested and not the queue.
    write_u32(MSG, GAME_HWND);
    write_u32(MSG + 4, 0x401);
    EXPECT_EQ(call_bridge(imp_DispatchMessageA, {MSG}), 0u);
    call_bridge(imp_DefWindowProcA, {GAME_HWND, WM_CLOSE, 0, 0});
    EXPECT_EQ(p.seen.size(), seen);
    EXPECT_EQ(call_bridge(imp_GetFocus, {}), 0u);
    push_quit_event();
    EXPECT_EQ(peek(0, 0, 0, PM_REMOVE), 0u);
}

TEST_F(Window, PeekMessageFiltersAndTheQuitRequest) {
    user_init();
    // Before any window: nothing to report, and the pump is harmless.
    EXPECT_EQ(call_bridge(imp_GetClientRect, {GAME_HWND, RECT}), 0u);
    EXPECT_EQ(call_bridge(imp_GetFocus, {}), 0u);

    call_bridge(imp_PostQuitMessage, {3});
    EXPECT_EQ(peek(0, 0, 0, 0), 1u);  // PM_NOREMOVE keeps it
    EXPECT_EQ(read_u32(MSG + 8), 3u);
    // WM_CLOSE is 0x10, which the range 0x100 to 0x1FF below leaves out.
    post_message(GAME_HWND, WM_CLOSE, 0, 0);
    post_message(GAME_HWND, WM_CLOSE, 5, 5);  // duplicate, dropped
    post_message(0x1234, 0x150, 1, 0);
    // Outside the range: the queued WM_CLOSE stays, the quit is reported.
    EXPECT_EQ(peek(0, 0x100, 0x1FF, 0), 1u);
    EXPECT_EQ(read_u32(MSG + 4), 0x150u);
    // The window filter passes over 0x150, posted for 0x1234, and the range passes over WM_CLOSE.
    // The quit request ignores both filters.
    EXPECT_EQ(peek(GAME_HWND, 0x100, 0x1FF, 0), 1u);
    EXPECT_EQ(read_u32(MSG + 4), WM_QUIT);
    EXPECT_EQ(peek(0, 0, 0, PM_REMOVE), 1u);
    EXPECT_EQ(read_u32(MSG + 4), WM_CLOSE);
    // A wParam of 0 shows that the first WM_CLOSE was kept, not the one posted with 5.
    EXPECT_EQ(read_u32(MSG + 8), 0u);
    EXPECT_EQ(peek(0, 0, 0, PM_REMOVE), 1u);
    EXPECT_EQ(read_u32(MSG + 4), 0x150u);
    // The quit was asked for first but comes last: it is reported when no posted message matches.
    EXPECT_EQ(peek(0, 0, 0, PM_REMOVE), 1u);
    EXPECT_EQ(read_u32(MSG + 4), WM_QUIT);
    EXPECT_EQ(peek(0, 0, 0, PM_REMOVE), 0u);

    // The queue holds 32 and keeps its order when an entry leaves.
    for (uint32_t i = 0; i < 40; ++i) post_message(GAME_HWND, 0x400 + i, i, 0);
    // Of the 40 posts the first 32 stay, 0x400 to 0x41F; the later ones are dropped.
    EXPECT_EQ(user_state().posted_count, POSTED_CAPACITY);
    // Takes an entry from the middle, so the entries behind it must close the gap.
    EXPECT_EQ(peek(0, 0x405, 0x405, PM_REMOVE), 1u);
    EXPECT_EQ(peek(0, 0, 0, PM_REMOVE), 1u);
    EXPECT_EQ(read_u32(MSG + 4), 0x400u);
    for (uint32_t want : {0x401u, 0x402u, 0x403u, 0x404u, 0x406u}) {
        EXPECT_EQ(peek(0, 0, 0, PM_REMOVE), 1u);
        EXPECT_EQ(read_u32(MSG + 4), want);
    }
}

TEST_F(Window, CreationFailuresAndTheOneWindow) {
    user_init();
    // A procedure that answers WM_CREATE with -1 refuses the window. Both SDL objects must then be
    // gone, or the second open_window below would be turned away as a second window.
    test_wnd_proc().create_result = 0xFFFFFFFFu;
    capture_stderr_begin();
    EXPECT_EQ(open_window(), 0u);
    std::string err = capture_stderr_end();
    EXPECT_NE(err.find("[user] WM_CREATE failed\n"), std::string::npos) << err;
    EXPECT_EQ(sdl_window(), nullptr);
    EXPECT_EQ(sdl_renderer(), nullptr);

    test_wnd_proc().create_result = 0;
    ASSERT_EQ(open_window(), GAME_HWND);
    EXPECT_NE(sdl_renderer(), nullptr);
    capture_stderr_begin();
    EXPECT_EQ(open_window(), 0u);
    err = capture_stderr_end();
    EXPECT_NE(err.find("[user] CreateWindowExA(\"Morvane\"): only one window is supported\n"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("[user] second window class"), std::string::npos) << err;  // the same procedure
}

TEST_F(Window, SizeFromTheGameTheScaleAndTheOverride) {
    // The offscreen display is 1024 by 768: 640 by 480 fits only at scale 1.
    user_init();
    // The game passes its extent plus one. Scale 2 would need 1280 by 960, so the default start of
    // 2 falls to 1.
    ASSERT_EQ(open_window(641, 481), GAME_HWND);
    EXPECT_EQ(client_size(), std::make_pair(640, 480));
    // Only one window can exist, so the first has to go before another size can be tried.
    reset_devices();

    SDL_setenv_unsafe("TS_WIDTH", "800", 1);
    SDL_setenv_unsafe("TS_HEIGHT", "600", 1);
    user_init();
    // 10 by 10 is too small to be a game size and would become 640 by 480. The override then
    // replaces the scaled size and is not scaled itself.
    ASSERT_EQ(open_window(10, 10), GAME_HWND);
    EXPECT_EQ(client_size(), std::make_pair(800, 600));
}

TEST_F(Window, AScaleThatCannotBeReadIsSaidAndTheDefaultApplies) {
    user_init();
    SDL_setenv_unsafe("TS_SCALE", "3", 1);
    // 64 by 64 is small enough for the display not to lower the scale: 3 needs 192 by 192, plus
    // the 40 rows held back.
    EXPECT_EQ(window_scale(64, 64), 3);
    // A word, a number with a letter after it and a signed number: each is refused whole, so "3x"
    // gives 2 and not 3.
    for (const char* value : {"two", "3x", "-1"}) {
        SDL_setenv_unsafe("TS_SCALE", value, 1);
        capture_stderr_begin();
        EXPECT_EQ(window_scale(64, 64), 2) << value;
        EXPECT_EQ(capture_stderr_end(), "[settings] TS_SCALE=\"" + std::string(value) +
                                            "\" not understood (expected a whole number of times the game's size, 1 or "
                                            "more); the default applies\n");
    }
}

TEST_F(Window, ScaleTable) {
    struct Case {
        int32_t start, w, h;
        bool bounds;
        int32_t usable_w, usable_h, scale;
    };
    // 40 rows of the usable height are held back. 1040 leaves 1000, enough for 960 at scale 2; 999
    // leaves 959, so the scale drops to 1. A width of 1919 is one short of 3 x 640 and gives 2.
    // Starts of 0 and below count as 1. Without bounds only the int limit holds: INT32_MAX / 640
    // is 3355443.
    const Case cases[] = {
        {2, 640, 480, true, 1920, 1040, 2},  {2, 640, 480, true, 1920, 999, 1}, {3, 640, 480, true, 1920, 1480, 3},
        {3, 640, 480, true, 1919, 1480, 2},  {0, 640, 480, true, 4000, 4000, 1}, {-4, 640, 480, false, 0, 0, 1},
        {5, 640, 480, false, 0, 0, 5},       {INT32_MAX, 640, 480, false, 0, 0, INT32_MAX / 640},
    };
    for (const Case& c : cases) {
        const int32_t wh[2] = {c.usable_w, c.usable_h};
        EXPECT_EQ(window_scale_within(c.start, c.w, c.h, c.bounds ? wh : nullptr), c.scale)
            << c.start << " " << c.usable_w << "x" << c.usable_h;
    }
}

TEST_F(Window, BadSizeOverrideEndsTheProgram) {
    // Each pair breaks one rule: only one of the two set, a leading zero, a trailing letter, one
    // below 64 and one above 16384.
    const char* pairs[][2] = {{"800", nullptr}, {nullptr, "600"}, {"0800", "600"}, {"800", "600x"}, {"63", "600"},
                              {"800", "16385"}};
    user_init();
    for (const auto& p : pairs) {
        // The statement runs in a child process, so the variables set there do not carry over to
        // the next pair.
        EXPECT_EXIT(
            {
                if (p[0]) SDL_setenv_unsafe("TS_WIDTH", p[0], 1);
                if (p[1]) SDL_setenv_unsafe("TS_HEIGHT", p[1], 1);
                open_window();
            },
            ::testing::ExitedWithCode(1),
            "FATAL: TS_WIDTH=\"" + std::string(p[0] ? p[0] : "") + "\", TS_HEIGHT=\"" + (p[1] ? p[1] : "") +
                "\" not understood: expected TS_WIDTH and TS_HEIGHT both set, each a whole number 64..16384");
    }
}

TEST_F(Window, MessageBoxAnswersItsDefaultWhenQuiet) {
    user_init();
    const uint32_t text = TEST_DATA + 0x500, caption = TEST_DATA + 0x600;
    put_guest_string(text, "Disc \x80 missing");
    put_guest_string(caption, "Morvane");
    struct Case {
        uint32_t type, answer;
    };
    // The low hex digit picks the button set and the third the default button. 0x124 is Yes/No
    // with the second as default, so No (7). 0x301 asks for a fourth button that OK/Cancel lacks,
    // so the first, OK (1). 0x206 names no known set and falls back to OK alone.
    const Case cases[] = {{0x124, 7}, {0x206, 1}, {0x001, 1}, {0x101, 2}, {0x301, 1}, {0x202, 5}, {0x015, 4}, {0x103, 7}};
    for (const Case& c : cases) {
        capture_stderr_begin();
        EXPECT_EQ(call_bridge(imp_MessageBoxA, {0, text, caption, c.type}), c.answer) << std::hex << c.type;
        const std::string err = capture_stderr_end();
        // The log line carries the guest's bytes as they are; 0x80 is not turned into UTF-8 here.
        EXPECT_EQ(err, "[user] MessageBox \"Morvane\": Disc \x80 missing\n");
    }
}

TEST_F(Window, CursorCounterAndSmallQueries) {
    user_init();
    // ShowCursor touches SDL's cursor only when video is running, which SDL_CursorVisible is asked
    // about below.
    ASSERT_EQ(init_sdl_video(), 1);
    // The counter starts at 0 and the call returns its new value. After -1, -2 and -1 it is still
    // below 0, so the cursor stays hidden.
    EXPECT_EQ(call_bridge(imp_ShowCursor, {0}), 0xFFFFFFFFu);
    EXPECT_EQ(call_bridge(imp_ShowCursor, {0}), 0xFFFFFFFEu);
    EXPECT_EQ(call_bridge(imp_ShowCursor, {1}), 0xFFFFFFFFu);
    EXPECT_FALSE(SDL_CursorVisible());
    EXPECT_EQ(call_bridge(imp_LoadIconA, {0, 1}), GAME_ICON);
    EXPECT_EQ(call_bridge(imp_LoadCursorA, {0, 2}), GAME_CURSOR);
    EXPECT_EQ(call_bridge(imp_UpdateWindow, {GAME_HWND}), 1u);
    EXPECT_EQ(call_bridge(imp_UpdateWindow, {0x1234}), 0u);
    EXPECT_EQ(call_bridge(imp_AdjustWindowRectEx, {RECT, 0, 0, 0}), 1u);
    EXPECT_EQ(call_bridge(imp_MessageBeep, {0}), 1u);
    EXPECT_EQ(call_bridge(imp_TranslateMessage, {MSG}), 0u);
    // The display size is known in advance only with this driver; elsewhere the test just asks for
    // a height that is not 0.
    if (std::string(SDL_GetCurrentVideoDriver()) == "offscreen") {
        EXPECT_EQ(call_bridge(imp_GetSystemMetrics, {0}), 1024u);
    }
    EXPECT_NE(call_bridge(imp_GetSystemMetrics, {1}), 0u);
    capture_stderr_begin();
    EXPECT_EQ(call_bridge(imp_GetSystemMetrics, {5}), 0u);
    EXPECT_EQ(capture_stderr_end(), "[user] GetSystemMetrics(5): 0\n");
}

TEST_F(Window, CodePage1252) {
    const uint8_t in[] = {0x61, 0xE9, 0xF7, 0xFF, 0x9A, 0x7A, 0xB5};
    // 0xFF and 0x9A have capitals away from the usual distance of 0x20 (0x9F and 0x8A). 0xF7 is
    // the division sign and does not change, and 0xB5 has no capital in this code page.
    const uint8_t up[] = {0x41, 0xC9, 0xF7, 0x9F, 0x8A, 0x5A, 0xB5};
    std::memcpy(guest_ptr(TEST_DATA), in, sizeof in);
    EXPECT_EQ(call_bridge(imp_CharUpperBuffA, {TEST_DATA, 4}), 4u);
    EXPECT_EQ(std::memcmp(guest_ptr(TEST_DATA), up, 4), 0);
    for (size_t i = 0; i < sizeof in; ++i) EXPECT_EQ(char_upper_1252(in[i]), up[i]) << i;

    char out[32];
    // One to three bytes come out for each byte in: 0x80 is the euro sign with three, 0xE9 and
    // 0x9F take two, and 0x81, which has no character, becomes a question mark.
    cp1252_to_utf8("a\x80\x81\xE9\x9F", out, sizeof out);
    EXPECT_STREQ(out, "a\xE2\x82\xAC?\xC3\xA9\xC5\xB8");
    // With 7 bytes, "c" is written while five remain; after it four remain, so "d" is left out.
    cp1252_to_utf8("abcdef", out, 7);  // stops when fewer than five bytes remain
    EXPECT_STREQ(out, "abc");
    cp1252_to_utf8("abc", out, 3);
    EXPECT_STREQ(out, "");
}

TEST_F(Window, BridgesOffTheMainThreadStopInDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is in debug builds";
#else
    ASSERT_EQ(init_sdl_video(), 1);
    // The thread runs in a child process, so the stop does not end the test program.
    EXPECT_DEATH(std::thread([] { imp_GetFocus(); }).join(), "\\[user\\] GetFocus called off the main thread");
    EXPECT_DEATH(std::thread([] { pump_events(); }).join(), "\\[user\\] pump_events called off the main thread");
#endif
}

}  // namespace
