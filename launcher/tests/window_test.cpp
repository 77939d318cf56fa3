// The launcher window under an X server (run_under_xvfb.sh), driven by a
// frame hook that pushes events and reads the drawn pixels; the pick queue
// across threads; and the panel's text helpers.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "launcher/launcher.h"
#include "launcher/panel.h"
#include "launcher/settings_file.h"
#include "launcher/tests/launcher_fixture.h"
#include "launcher/window.h"

namespace fs = std::filesystem;

namespace launcher {
namespace {

using namespace launcher_test;

// Pixels of the error colour (1.00, 0.45, 0.40) in rows y0..y1 of the target.
int error_pixels(SDL_Renderer* renderer, int y0, int y1) {
    SDL_Surface* s = SDL_RenderReadPixels(renderer, nullptr);
    if (!s) return -1;
    SDL_Surface* rgb = SDL_ConvertSurface(s, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(s);
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(rgb->h, y1); ++y)
        for (int x = 0; x < rgb->w; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch + x * 4;
            if (p[0] >= 245 && p[1] >= 105 && p[1] <= 125 && p[2] >= 92 && p[2] <= 112) ++count;
        }
    SDL_DestroySurface(rgb);
    return count;
}

int background_pixel(SDL_Renderer* renderer, int x, int y) {
    const SDL_Rect r{x, y, 1, 1};
    SDL_Surface* s = SDL_RenderReadPixels(renderer, &r);
    if (!s) return -1;
    uint8_t red = 0, green = 0, blue = 0;
    SDL_ReadSurfacePixel(s, 0, 0, &red, &green, &blue, nullptr);
    SDL_DestroySurface(s);
    return (red << 16) | (green << 8) | blue;
}

void push_drop(SDL_Window* window, float y, const std::string& path) {
    SDL_Event e{};
    e.type = SDL_EVENT_DROP_FILE;
    e.drop.windowID = SDL_GetWindowID(window);
    e.drop.x = 100;
    e.drop.y = y;
    e.drop.data = path.c_str();  // the caller keeps the text alive
    SDL_PushEvent(&e);
}

void push_key(SDL_Window* window, SDL_Scancode code, SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.scancode = code;
    e.key.key = key;
    e.key.down = down;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
}

void push_close(SDL_Window* window) {
    SDL_Event e{};
    e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    e.window.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&e);
}

// Over the middle of tab `index` of the panel's tab bar, then a press and a
// release there, one step per frame (a tab takes a click only where the
// mouse was the frame before).
void push_tab_click(SDL_Window* window, int index, int step) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    ImGuiTabBar* bar = g->TabBars.GetSize() > 0 ? g->TabBars.GetByIndex(0) : nullptr;
    if (!bar) return;  // nothing drawn yet
    const ImGuiTabItem& tab = bar->Tabs[index];
    const float x = bar->BarRect.Min.x + tab.Offset + tab.Width / 2, y = (bar->BarRect.Min.y + bar->BarRect.Max.y) / 2;
    SDL_Event e{};
    if (step == 0) {
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.type = step == 1 ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.down = step == 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// The frame as the window shows it, as RGBA bytes.
std::vector<uint8_t> window_pixels(SDL_Renderer* renderer) {
    std::vector<uint8_t> bytes;
    SDL_Surface* s = SDL_RenderReadPixels(renderer, nullptr);
    if (!s) return bytes;
    SDL_Surface* rgb = SDL_ConvertSurface(s, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(s);
    if (!rgb) return bytes;
    for (int y = 0; y < rgb->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch;
        bytes.insert(bytes.end(), row, row + rgb->w * 4);
    }
    SDL_DestroySurface(rgb);
    return bytes;
}

void push_motion(SDL_Window* window, float x, float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

// SDL's video starts once for the suite: the X11 driver does not always
// come back after a quit within one process.
class LauncherWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (std::getenv("MORVANE_XVFB")) video_ = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    static void TearDownTestSuite() {
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void SetUp() override {
        if (!std::getenv("MORVANE_XVFB")) GTEST_SKIP() << "runs under Xvfb (run_under_xvfb.sh)";
        ASSERT_TRUE(video_) << SDL_GetError();
    }
    void TearDown() override {
        set_launcher_frame_hook(nullptr);
        set_launcher_rest_hook(nullptr);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }
    static inline bool video_ = false;
};

TEST_F(LauncherWindow, DropsFillTheRowsAndEnablePlay) {
    const std::string f = fresh_folder("window-drops");
    const std::string one = make_disc_folder(f, "one", 1), two = make_disc_folder(f, "two", 2);
    LauncherState state = loaded_state(f);
    int width = 0, height = 0, background = 0, errors_before = 0, errors_after = -1;
    std::string note;
    bool file_after_drop = false;
    set_launcher_frame_hook([&](LauncherUi& ui, SDL_Renderer* renderer, int frame) {
        if (frame == 0) {
            SDL_GetWindowSize(ui.window, &width, &height);
            background = background_pixel(renderer, 2, height - 2);  // the panel's own background
            errors_before = error_pixels(renderer, height - 70, height);
            push_drop(ui.window, ui.row_top[0] + 2, two);  // disc 2 dropped on row 1
        } else if (frame == 2) {
            note = ui.status_message;
            file_after_drop = fs::exists(f + "morvane.ini");
            push_drop(ui.window, ui.row_top[1] + 2, one);
        } else if (frame == 4) {
            errors_after = error_pixels(renderer, height - 70, height);
            push_close(ui.window);
        }
    });
    std::string error;
    EXPECT_FALSE(launcher_window_run(state, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(width, 760);
    EXPECT_EQ(height, 620);
    EXPECT_EQ(background, 0x0F0F0F);
    EXPECT_GT(errors_before, 20);  // "Choose both disc images to play." beside the disabled Play
    EXPECT_EQ(note, "That image is disc 2: moved to the disc 2 row.");
    EXPECT_TRUE(file_after_drop);
    EXPECT_EQ(errors_after, 0);
    EXPECT_EQ(state.disc_rows.path[0], one);
    EXPECT_EQ(state.disc_rows.path[1], two);
    EXPECT_NE(read_text(f + "morvane.ini").find("disc1 = " + one + "\ndisc2 = " + two + "\n"), std::string::npos);
}

// Rows exchanged at loading are told in the status line from the first
// frame, not on the terminal only.
TEST_F(LauncherWindow, AnExchangeAtLoadingIsInTheStatusLine) {
    const std::string f = fresh_folder("window-exchanged");
    const std::string one = make_disc_folder(f, "one", 1), two = make_disc_folder(f, "two", 2);
    LauncherState state = loaded_state(f, two, one);
    ASSERT_EQ(state.rows_note, "the images given as disc 1 and disc 2 are each other's: the rows were exchanged");
    std::string first;
    set_launcher_frame_hook([&](LauncherUi& ui, SDL_Renderer*, int frame) {
        if (frame == 0) {
            first = ui.status_message;
            push_close(ui.window);
        }
    });
    std::string error;
    EXPECT_FALSE(launcher_window_run(state, error));
    EXPECT_EQ(first, "The images given as disc 1 and disc 2 are each other's: the rows were exchanged.");
    EXPECT_EQ(status_sentence("the image given as disc 2 is disc 1: the rows were exchanged"),
              "The image given as disc 2 is disc 1: the rows were exchanged.");
}

TEST_F(LauncherWindow, ReturnOnTheFirstFramePressesPlay) {
    const std::string f = fresh_folder("window-play");
    make_disc_folder(f, "one", 1);
    make_disc_folder(f, "two", 2);
    write_text(f + "morvane.ini", "[discs]\ndisc1 = one\ndisc2 = two\n");
    LauncherState state = loaded_state(f);
    int frames = 0;
    set_launcher_frame_hook([&](LauncherUi& ui, SDL_Renderer*, int frame) {
        frames = frame + 1;
        if (frame == 0) push_key(ui.window, SDL_SCANCODE_RETURN, SDLK_RETURN, true);
        if (frame == 2) push_key(ui.window, SDL_SCANCODE_RETURN, SDLK_RETURN, false);
        if (frame == 30) push_close(ui.window);  // Play was not pressed
    });
    std::string error;
    EXPECT_TRUE(launcher_window_run(state, error));
    EXPECT_EQ(error, "");
    EXPECT_LT(frames, 10);
}

TEST_F(LauncherWindow, KeyboardTabCapturesKeys) {
    const std::string f = fresh_folder("window-keys");
    LauncherState state = loaded_state(f);
    std::vector<std::string> seen;
    int32_t capture_after_tab_switch = 7;
    const auto pairs = [&] {
        std::string text;
        for (const KeyPair& p : state.port_settings.key_map) text += p.physical + "=" + p.game + ",";
        return text;
    };
    set_launcher_frame_hook([&](LauncherUi& ui, SDL_Renderer*, int frame) {
        SDL_Window* w = ui.window;
        switch (frame) {
            case 1: push_tab_click(w, 1, 0); break;  // the tab bar is laid out after frame 0
            case 2: push_tab_click(w, 1, 1); break;
            case 3: push_tab_click(w, 1, 2); break;
            case 5:
                ui.capture = 0;  // "Press a key..." of UP
                push_key(w, SDL_SCANCODE_W, SDLK_W, true);
                break;
            case 6:
                seen.push_back(pairs() + std::to_string(ui.capture));
                ui.capture = 1;  // DOWN, cancelled
                push_key(w, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
                break;
            case 7:
                seen.push_back(pairs() + std::to_string(ui.capture));
                ui.capture = 1;
                push_key(w, SDL_SCANCODE_S, SDLK_S, true);
                push_key(w, SDL_SCANCODE_S, SDLK_S, true, true);
                push_key(w, SDL_SCANCODE_S, SDLK_S, true, true);
                break;
            case 8:
                seen.push_back(pairs() + std::to_string(ui.capture));
                ui.capture = 2;  // a repeat alone does not end a capture; an unnamed key neither
                push_key(w, SDL_SCANCODE_D, SDLK_D, true, true);
                push_key(w, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true);
                break;
            case 9:
                seen.push_back(pairs() + std::to_string(ui.capture));
                push_tab_click(w, 0, 0);
                break;
            case 10: push_tab_click(w, 0, 1); break;
            case 11: push_tab_click(w, 0, 2); break;
            case 13:
                capture_after_tab_switch = ui.capture;
                push_close(w);
                break;
            default: break;
        }
    });
    std::string error;
    EXPECT_FALSE(launcher_window_run(state, error));
    const std::vector<std::string> expected = {"W=UP,-1", "W=UP,-1", "W=UP,S=DOWN,-1", "W=UP,S=DOWN,2"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(capture_after_tab_switch, -1);
    EXPECT_FALSE(fs::exists(f + "morvane.ini"));  // tab changes alone are not saved
}

// Without a frame hook the window rests between events. A click whose move,
// press and release arrive together (a fast click, a touchpad tap) switches
// the tab before the rest, and the frame it rests on is settled: a one-pixel
// move draws the same picture.
TEST_F(LauncherWindow, AClickInOneBurstSwitchesTheTabBeforeTheRest) {
    const std::string f = fresh_folder("window-burst");
    LauncherState state = loaded_state(f);
    // The software renderer draws into the window's own surface, which
    // keeps the presented frame to be read back at the rest.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    constexpr int CLICKS = 6;
    int rests = 0, wrong_tab = 0, unsettled = 0;
    std::string misses;
    std::vector<uint8_t> after_click;
    float x = 0, y = 0;
    set_launcher_rest_hook([&](LauncherUi& ui, SDL_Renderer* renderer) {
        // Rest 0 is the first; then each click is followed by a rest, a
        // one-pixel move and a rest.
        const int at = rests++;
        const int click = (at + 1) / 2;  // the click whose result this rest shows
        if (at > 0 && at % 2 == 1) {
            if (ui.keyboard_tab_shown != (click % 2 == 1)) {
                ++wrong_tab;
                misses += " " + std::to_string(click);
            }
            after_click = window_pixels(renderer);
            push_motion(ui.window, x + 1, y);
            return;
        }
        if (at > 0 && window_pixels(renderer) != after_click) ++unsettled;
        if (click == CLICKS) {
            push_close(ui.window);
            return;
        }
        // Alternately the Keyboard tab (1) and the first tab (0).
        const ImGuiTabBar* bar = ImGui::GetCurrentContext()->TabBars.GetByIndex(0);
        const ImGuiTabItem& tab = bar->Tabs[(click + 1) % 2];
        x = bar->BarRect.Min.x + tab.Offset + tab.Width / 2;
        y = (bar->BarRect.Min.y + bar->BarRect.Max.y) / 2;
        // The last two bring no move of their own, only the press's place.
        if (click < CLICKS - 2) push_tab_click(ui.window, (click + 1) % 2, 0);
        push_tab_click(ui.window, (click + 1) % 2, 1);
        push_tab_click(ui.window, (click + 1) % 2, 2);
    });
    std::string error;
    EXPECT_FALSE(launcher_window_run(state, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(rests, 2 * CLICKS + 1);
    EXPECT_EQ(wrong_tab, 0) << "clicks lost:" << misses;
    EXPECT_EQ(unsettled, 0);
    EXPECT_FALSE(after_click.empty());
}

void push_wake(SDL_Window* window) {
    SDL_Event e{};
    e.type = SDL_EVENT_USER;
    e.user.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&e);
}

// The picture the window rests on after a change is the settled one: after
// the opening, each tab change, a dialog's answer and a resize, three more
// wakes of the loop, one after another (each draws its settling frames with
// nothing new, so at least three frames), end on the same picture.
TEST_F(LauncherWindow, TheRestingPictureIsSettled) {
    const std::string f = fresh_folder("window-settled");
    const std::string two = make_disc_folder(f, "two", 2);
    LauncherState state = loaded_state(f);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    enum Change { OPENING, KEYBOARD_TAB, GAMEPAD_TAB, FIRST_TAB, DIALOG, RESIZE, DONE };
    const char* const names[] = {"opening", "Keyboard tab", "Gamepad tab", "first tab", "dialog's answer", "resize"};
    const int tab_of[] = {0, 1, 2, 0};
    int change = OPENING, wakes = 0;
    std::vector<uint8_t> resting;
    std::vector<std::string> unsettled;
    bool resized = false;
    const char* const chosen[] = {two.c_str(), nullptr};
    set_launcher_rest_hook([&](LauncherUi& ui, SDL_Renderer* renderer) {
        if (change == RESIZE && !resized) {
            // Drawn at the new size: the server's answer has come (until it
            // does, the loop waits for it).
            int w = 0, h = 0, out_w = 0, out_h = 0;
            SDL_GetWindowSize(ui.window, &w, &h);
            SDL_GetRenderOutputSize(renderer, &out_w, &out_h);
            if (w != 700 || out_w != 700) return;
            resized = true;
        }
        if (wakes == 0) resting = window_pixels(renderer);
        if (wakes < 3) {
            ++wakes;
            push_wake(ui.window);
            return;
        }
        if (window_pixels(renderer) != resting) unsettled.push_back(names[change]);
        wakes = 0;
        switch (++change) {
            case KEYBOARD_TAB:
            case GAMEPAD_TAB:
            case FIRST_TAB:
                for (int step = 0; step < 3; ++step) push_tab_click(ui.window, tab_of[change], step);
                break;
            case DIALOG:
                ui.dialog_open = true;
                on_image_dialog_result(new PickRequest{ui.queue, 0}, chosen, 0);
                break;
            case RESIZE: SDL_SetWindowSize(ui.window, 700, 560); break;
            default: push_close(ui.window); break;
        }
    });
    std::string error;
    EXPECT_FALSE(launcher_window_run(state, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(change, DONE);
    EXPECT_TRUE(resized);
    EXPECT_EQ(unsettled, std::vector<std::string>{});
    EXPECT_FALSE(resting.empty());
    EXPECT_EQ(state.disc_rows.path[1], two);
}

TEST_F(LauncherWindow, ClosingTheLauncherEndsWithoutPlay) {
    // The program's own entry with no arguments: the window, then the close
    // button; nothing to hand over and no error.
    set_launcher_frame_hook([](LauncherUi& ui, SDL_Renderer*, int frame) {
        if (frame == 1) push_close(ui.window);
    });
    char program[] = "morvane";
    char* argv[] = {program, nullptr};
    LaunchResult result;
    std::memset(&result, 0x5A, sizeof result);  // run_launcher clears it
    EXPECT_EQ(run_launcher(1, argv, &result), 0);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(result.pairs, nullptr);
    EXPECT_EQ(result.status, 0);
    EXPECT_STREQ(result.error, "");
}

// A dialog SDL cannot open answers with no list at all; its reason is the
// answering thread's error. SDL frees the error of a thread it made itself;
// this one is not SDL's, so it frees its own.
void fail_dialog(LauncherUi& ui, int row, const char* reason) {
    std::thread answer([&] {
        SDL_SetError("%s", reason);
        on_image_dialog_result(new PickRequest{ui.queue, row}, nullptr, -1);
        SDL_CleanupTLS();
    });
    answer.join();
}

TEST_F(LauncherWindow, AFailedDialogIsShownInItsRow) {
    const std::string f = fresh_folder("window-dialog");
    LauncherState state = loaded_state(f);
    int before = -1, after = -1;
    std::string shown;
    set_launcher_frame_hook([&](LauncherUi& ui, SDL_Renderer* renderer, int frame) {
        const int top = static_cast<int>(ui.row_top[0]), bottom = static_cast<int>(ui.row_top[1]);
        if (frame == 1) {
            before = error_pixels(renderer, top, bottom);
            ui.dialog_open = true;
            fail_dialog(ui, 0, "no file dialog driver");
        } else if (frame == 4) {
            shown = ui.dialog_error[0];
            after = error_pixels(renderer, top, bottom);
            push_close(ui.window);
        }
    });
    std::string error;
    EXPECT_FALSE(launcher_window_run(state, error));
    EXPECT_EQ(before, 0);
    EXPECT_EQ(shown,
              "cannot open a file dialog here: no file dialog driver; drop an image on the row or give --disc1");
    EXPECT_GT(after, 100);
}

TEST(LauncherDialogs, AFailedDialogSaysWhy) {
    const std::string f = fresh_folder("dialog-fails");
    const std::string one = make_disc_folder(f, "one", 1);
    LauncherState state = loaded_state(f);
    LauncherUi ui;
    ui.state = &state;
    EXPECT_FALSE(apply_pending_picks(ui));

    // SDL's text for a machine with neither helper names its hint: the
    // player is told what is missing instead, unless a driver was chosen.
    const char* const unsupported =
        "File dialog driver unsupported (supported values for SDL_HINT_FILE_DIALOG_DRIVER are 'zenity' and 'portal')";
    const char* const path = SDL_getenv("PATH");
    const std::string kept_path = path ? path : "";
    fs::create_directories(f + "bin");
    SDL_setenv_unsafe("PATH", (f + "bin").c_str(), 1);
    ui.dialog_open = true;
    fail_dialog(ui, 1, unsupported);
    EXPECT_TRUE(apply_pending_picks(ui));
    EXPECT_FALSE(ui.dialog_open);
    EXPECT_EQ(ui.dialog_error[1],
              "cannot open a file dialog here: no file dialog helper (zenity or a desktop portal) is installed; drop "
              "an image on the row or give --disc2");
    EXPECT_EQ(dialog_reason("Could not run zenity: exit code 1"), "Could not run zenity: exit code 1");
    // A zenity that is there but fails SDL's check is no missing one.
    const struct {
        const char* script;
        std::string reason;
    } helpers[] = {
        {"#!/bin/sh\nexit 3\n", "the file dialog helper zenity is installed but failed (\"zenity --version\" "
                                 "ended with exit status 3)"},
        {"#!/bin/sh\nkill -9 $$\n", "the file dialog helper zenity is installed but failed (\"zenity --version\" "
                                     "ended with signal 9)"},
        // One that answers by now (installed since) is not called failed.
        {"#!/bin/sh\necho 4.0.1\n", "no file dialog helper (zenity or a desktop portal) is installed"},
    };
    for (const auto& h : helpers) {
        write_text(f + "bin/zenity", h.script);
        fs::permissions(f + "bin/zenity", fs::perms::owner_all);
        EXPECT_EQ(dialog_reason(unsupported), h.reason) << h.script;
    }
    SDL_setenv_unsafe("PATH", kept_path.c_str(), 1);
    SDL_setenv_unsafe("SDL_FILE_DIALOG_DRIVER", "kdialog", 1);
    EXPECT_EQ(dialog_reason(unsupported), unsupported);
    SDL_unsetenv_unsafe("SDL_FILE_DIALOG_DRIVER");
    EXPECT_EQ(ui.dialog_error[0], "");
    EXPECT_FALSE(fs::exists(f + "morvane.ini"));  // nothing changed, nothing saved
    fail_dialog(ui, 0, "");
    apply_pending_picks(ui);
    EXPECT_EQ(ui.dialog_error[0],
              "cannot open a file dialog here: SDL gave no reason; drop an image on the row or give --disc1");

    // A dialog that opens and is cancelled takes its row's text away; an
    // image that arrives takes both.
    const char* const none[] = {nullptr};
    on_image_dialog_result(new PickRequest{ui.queue, 1}, none, 0);
    apply_pending_picks(ui);
    EXPECT_EQ(ui.dialog_error[1], "");
    EXPECT_NE(ui.dialog_error[0], "");
    apply_disc_pick(ui, 1, one);
    EXPECT_EQ(ui.dialog_error[0], "");
    EXPECT_EQ(state.disc_rows.path[0], one);
}

TEST(LauncherDialogs, OpenFolderSaysWhy) {
    const std::string f = fresh_folder("open-folder");
    write_text(f + "file", "a file where the folder's parent would be");
    LauncherState state = loaded_state(f);
    LauncherUi ui;
    ui.state = &state;
    const std::string folder = f + "file/userdata";
    open_data_folder(ui, folder);
    const std::string head = "cannot open the folder " + folder + ": ";
    EXPECT_EQ(ui.folder_error.rfind(head, 0), 0u) << ui.folder_error;
    EXPECT_GT(ui.folder_error.size(), head.size() + 3) << ui.folder_error;
    EXPECT_TRUE(fs::is_regular_file(f + "file"));

    // A folder that can be made, on a machine without xdg-open: the line
    // says what is missing, where SDL's own reason is only a spawn status.
    const std::string made = f + "userdata";
    SDL_setenv_unsafe("PATH", f.c_str(), 1);
    open_data_folder(ui, made);
    EXPECT_EQ(ui.folder_error, "cannot open the folder " + made +
                                   ": no program to open folders with is installed (xdg-open, package xdg-utils)");
    EXPECT_TRUE(fs::is_directory(made));
}

TEST(ThreadedPickQueue, DialogAnswersFromAnotherThread) {
    const std::string f = fresh_folder("picks");
    const std::string two = make_disc_folder(f, "two", 2);
    LauncherState state = loaded_state(f);
    LauncherUi ui;
    ui.state = &state;
    ui.dialog_open = true;
    const char* const chosen[] = {two.c_str(), nullptr};
    const char* const none[] = {nullptr};
    std::thread answers([&] {
        on_image_dialog_result(new PickRequest{ui.queue, 0}, chosen, 0);
        on_image_dialog_result(new PickRequest{ui.queue, 1}, none, 0);
        on_image_dialog_result(new PickRequest{ui.queue, 1}, nullptr, 0);
    });
    answers.join();
    apply_pending_picks(ui);
    EXPECT_FALSE(ui.dialog_open);
    EXPECT_EQ(state.disc_rows.path[1], two);  // disc 2 picked for row 1
    EXPECT_EQ(state.disc_rows.path[0], "");
    EXPECT_EQ(ui.status_message, "That image is disc 2: moved to the disc 2 row.");
    EXPECT_TRUE(fs::exists(f + "morvane.ini"));

    // A dialog that answers after the window has gone holds the last
    // reference to its queue.
    auto* late = new PickRequest{ui.queue, 0};
    std::weak_ptr<PickQueue> watch = ui.queue;
    ui.queue.reset();
    std::thread after([&] { on_image_dialog_result(late, chosen, 0); });
    after.join();
    EXPECT_TRUE(watch.expired());
}

TEST(LauncherPanel, FileUrls) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/p/x y", "file:///home/p/x%20y"},
        {"C:\\Games\\My Data\\", "file:///C:/Games/My%20Data/"},
        {"", "file:///"},
        {"rel/a~b_c-d.e", "file:///rel/a~b_c-d.e"},
        {"/d/\xC3\xA9#%", "file:///d/%C3%A9%23%25"},
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(file_url_for_path(path), url) << path;
}

// The characters drawn, read back from the glyph quads of the draw data in
// drawing order (a glyph's four corners carry its place in the font atlas);
// spaces draw nothing and are left out.
std::string drawn_characters(const ImDrawData* data, const ImFont* font) {
    std::string out;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        for (int i = 0; i + 2 < v.Size; ++i)
            for (const ImFontGlyph& g : font->Glyphs)
                if (g.Codepoint > ' ' && g.Codepoint < 0x80 && v[i].uv.x == g.U0 && v[i].uv.y == g.V0 &&
                    v[i + 1].uv.x == g.U1 && v[i + 1].uv.y == g.V0 && v[i + 2].uv.x == g.U1 &&
                    v[i + 2].uv.y == g.V1) {
                    out += static_cast<char>(g.Codepoint);
                    i += 3;
                    break;
                }
    }
    return out;
}

constexpr float PANEL_FONT_SIZE = 15.0f;

// A Dear ImGui context of its own, drawn at that size with the default font.
ImGuiIO& headless_panel(float width, float height) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60;
    ImFontConfig font{};
    font.SizePixels = PANEL_FONT_SIZE;
    io.Fonts->AddFontDefault(&font);
    io.Fonts->Build();
    return io;
}

std::string without_spaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// The long texts below the tabs (the settings note, and the reason beside
// Play, wrapped in the width the buttons leave) are drawn whole, and the
// panel still ends inside the window (the tabs give up the height): drawn
// headless at the window's size. A reason of about 500 characters takes
// lines enough that measuring it at the full width would show.
TEST(LauncherPanel, LongTextsAreShownWhole) {
    const std::string f = fresh_folder("panel-long");
    for (const int times : {1, 3}) {
        SCOPED_TRACE(times);
        LauncherState state =
            loaded_state(f, make_disc_folder(f, "noexe", 1, nullptr), make_disc_folder(f, "two", 2));
        state.settings_note = f + "morvane.ini: line 3 is not a setting of this port; the defaults are used and the "
                                  "file is kept, and this sentence goes on well past the width of the window";
        const std::string once = state.disc_rows.status[0].message;
        for (int i = 1; i < times; ++i) state.disc_rows.status[0].message += "; " + once;
        const std::string blockers = play_blockers(state);
        ASSERT_GT(blockers.size(), times * 165u) << blockers;  // wider than the room beside Play

        ImGuiIO& io = headless_panel(760, 620);
        LauncherUi ui;
        ui.state = &state;
        std::string drawn;
        for (int frame = 0; frame < 2; ++frame) {
            ImGui::NewFrame();
            launcher_draw_panel(ui);
            ui.first_frame = false;
            ImGui::Render();
            drawn = drawn_characters(ImGui::GetDrawData(), io.Fonts->Fonts[0]);
        }
        const ImGuiWindow* panel = ImGui::FindWindowByName("##launcher");
        ASSERT_NE(panel, nullptr);
        // The last line ends above the window's bottom padding.
        const float bottom = panel->DC.CursorMaxPos.y,
                    window_bottom = panel->Pos.y + panel->Size.y - ImGui::GetStyle().WindowPadding.y;
        ImGui::DestroyContext();
        EXPECT_NE(drawn.find(without_spaces("Disc 2")), std::string::npos) << drawn;  // the reading works
        EXPECT_NE(drawn.find(without_spaces(state.settings_note)), std::string::npos) << drawn;
        EXPECT_NE(drawn.find(without_spaces(blockers)), std::string::npos) << drawn;
        EXPECT_LE(bottom, window_bottom);
    }
}

// A disc path far wider than the window shows whole in its row's tooltip:
// wrapped (within a word too) inside the window, not cut at its edge.
TEST(LauncherPanel, ATooltipShowsTheWholePath) {
    const std::string f = fresh_folder("panel-tooltip");
    std::string path = f + "my discs/";
    for (int i = 0; i < 40; ++i) path += "morvane-";
    path += "/disc 1.cue";
    LauncherState state = loaded_state(f, path);
    ImGuiIO& io = headless_panel(760, 620);
    LauncherUi ui;
    ui.state = &state;
    std::string drawn;
    float path_width = 0;
    for (int frame = 0; frame < 5; ++frame) {
        // Over the row's path, once the row has been placed.
        if (frame == 1) io.AddMousePosEvent(6.0f * PANEL_FONT_SIZE, ui.row_top[0] + PANEL_FONT_SIZE / 2 + 4);
        ImGui::NewFrame();
        if (frame == 0) path_width = ImGui::CalcTextSize(path.c_str()).x;
        launcher_draw_panel(ui);
        ui.first_frame = false;
        ImGui::Render();
        drawn = drawn_characters(ImGui::GetDrawData(), io.Fonts->Fonts[0]);
    }
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tip, nullptr);
    const bool shown = tip->Active;
    const ImVec2 pos = tip->Pos, size = tip->Size;
    const float window_width = io.DisplaySize.x;
    ImGui::DestroyContext();
    ASSERT_GT(path_width, 2 * window_width);
    ASSERT_TRUE(shown);
    EXPECT_GE(pos.x, 0.0f);
    EXPECT_LE(pos.x + size.x, window_width);
    EXPECT_GT(size.y, 2 * PANEL_FONT_SIZE);  // wrapped
    EXPECT_NE(drawn.find(without_spaces(path)), std::string::npos) << drawn;
}

TEST(LauncherPanel, FitTextKeepsBothEnds) {
    headless_panel(800, 600);
    ImGui::NewFrame();
    const auto width = [](const std::string& t) { return ImGui::CalcTextSize(t.c_str()).x; };

    const std::string plain = "/home/player/discs/morvane/disc1.cue";
    EXPECT_EQ(fit_text(plain, width(plain)), plain);
    EXPECT_EQ(fit_text(plain, 1.0f), "...");
    const std::string fitted = fit_text(plain, width(plain) / 2);
    EXPECT_LE(width(fitted), width(plain) / 2);
    EXPECT_EQ(fitted.front(), '/');
    EXPECT_EQ(fitted.substr(fitted.size() - 4), ".cue");
    EXPECT_NE(fitted.find("..."), std::string::npos);

    // Two-byte characters on both sides of every cut.
    std::string wide;
    for (int i = 0; i < 30; ++i) wide += "\xC3\xA9";
    for (float share : {0.3f, 0.5f, 0.8f}) {
        const std::string t = fit_text(wide, width(wide) * share);
        const size_t dots = t.find("...");
        ASSERT_NE(dots, std::string::npos) << share;
        EXPECT_EQ(dots % 2, 0u) << share;
        EXPECT_EQ((t.size() - dots - 3) % 2, 0u) << share;
        EXPECT_EQ(t.substr(0, 2), "\xC3\xA9");
    }
    EXPECT_EQ(utf8_char_start("a\xC3\xA9", 2), 3u);
    EXPECT_EQ(utf8_char_start("a\xC3\xA9", 1), 1u);
    EXPECT_EQ(utf8_char_start("\xE2\x82\xAC", 1), 3u);
    ImGui::EndFrame();
    ImGui::DestroyContext();
}

}  // namespace
}  // namespace launcher
