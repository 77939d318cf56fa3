/*
 * Makes and destroys the game's one SDL window and answers the guest's window, size and focus
 * calls. user_init reads the settings first; imp_CreateWindowExA then starts SDL's video, works
 * out a size, makes the window with one of two renderers, and lets the guest's procedure accept or
 * refuse it through WM_CREATE. What they share lies in user_state(), which the bridges use on the
 * main thread. When no window can be made, the reason and a remedy are kept for a note told at
 * exit, unless a later call succeeds.
 */
#include "platform/devices/window.h"

#include <SDL3/SDL.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/gpu_path.h"
#include "gpu/renderer_mode.h"
#include "platform/devices/joystick.h"
#include "platform/devices/key_map.h"
#include "platform/devices/key_script.h"
#include "platform/devices/main_thread.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/retrace.h"
#include "runtime/kernel/kernel_exit.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/display_probe.h"
#include "runtime/startup/fatal.h"
#include "runtime/startup/setting_notes.h"

namespace {

constexpr const char* APP_NAME = "Morvane (recomp)";
constexpr const char* APP_IDENTIFIER = "org.morvane.recomp";
constexpr int32_t DEFAULT_BASE_WIDTH = 640;
constexpr int32_t DEFAULT_BASE_HEIGHT = 480;
// Serves twice: a game size below it is not believed, and the player cannot shrink the window
// below it.
constexpr int32_t MIN_BASE = 64;
constexpr int32_t USABLE_HEIGHT_RESERVE = 40;  // title bar and task bar
// Twelve fields of four bytes; the last, at 44, is the extended style.
constexpr uint32_t CREATESTRUCT_SIZE = 48;

uint32_t read_name(uint32_t va, char* buffer, uint32_t size) {
    // Emptied first, so a null address still leaves a string that can be printed.
    buffer[0] = 0;
    return va ? read_guest_string(va, buffer, size) : 0;
}

// TS_WIDTH and TS_HEIGHT come as a pair of plain dimensions, or not at all.
bool window_size_override(int32_t* width, int32_t* height) {
    const char* w = getenv_nonempty("TS_WIDTH");
    const char* h = getenv_nonempty("TS_HEIGHT");
    if (!w && !h) return false;
    // Kept for the message, because parse_dimension moves w and h along the text.
    const char* shown_w = w ? w : "";
    const char* shown_h = h ? h : "";
    // After a good number the pointer must stand at the end of the text: "600x" stops at the x and
    // is refused. One setting without the other is refused as well.
    if (!w || !h || !parse_dimension(&w, width) || *w || !parse_dimension(&h, height) || *h) {
        // The closing and opening quotes inside make the single-setting message show both, as
        // TS_WIDTH="800", TS_HEIGHT="".
        const std::string both = std::string(shown_w) + "\", TS_HEIGHT=\"" + shown_h;
        stop_on_malformed_setting("TS_WIDTH", both.c_str(),
                                  "TS_WIDTH and TS_HEIGHT both set, each a whole number 64..16384");
    }
    return true;
}

void destroy_window_objects() {
    UserState& state = user_state();
    // The renderer goes before the window it draws to. Clearing both pointers lets this run again
    // and lets create_window try anew.
    if (state.renderer) SDL_DestroyRenderer(state.renderer);
    if (state.window) SDL_DestroyWindow(state.window);
    state.renderer = nullptr;
    state.window = nullptr;
    // 0 means that no display's rate is followed.
    display_refresh_hz.store(0.0);
}

// What the player can do, told after SDL's reason (kept as plain bytes: it
// is told on the way out).
char window_failure_remedy[512];

// A run that never got its window failed, whatever the guest's exit code
// says: the terminal is told why, and the exit status is not 0. A later call
// that makes the window takes the failure back.
void tell_window_failure() {
    const UserState& state = user_state();
    // Silent when a later call made the window, or when no attempt failed.
    if (state.window || !state.window_failure[0]) return;
    report_fatal("FATAL: cannot open the game's window: %s%s\n", state.window_failure, window_failure_remedy);
    set_failed_exit_status(1);
}

void remember_window_failure(const std::string& remedy) {
    const char* reason = SDL_GetError();
    UserState& state = user_state();
    // Copied at once, because a later SDL call may replace the text that SDL_GetError points to.
    std::snprintf(state.window_failure, sizeof state.window_failure, "%s",
                  reason && *reason ? reason : "SDL gave no reason");
    std::snprintf(window_failure_remedy, sizeof window_failure_remedy, "%s", remedy.c_str());
    add_exit_note(tell_window_failure);
}

// A display answered and SDL's video started, yet the window or its
// renderer was refused there: the settings that shape them, those set.
std::string refused_window_remedy(bool gpu) {
    std::string remedy = "; the display answers but gave no window: ";
    if (gpu) remedy += "set TS_RENDERER=software (in the launcher: Renderer: Original (software)), or ";
    const char* shaping[] = {"TS_WIDTH",      "TS_HEIGHT",        "TS_SCALE",
                             "TS_FULLSCREEN", "SDL_VIDEO_DRIVER", "SDL_RENDER_DRIVER"};
    // Only settings that are set now are named, so the player is not told to remove one that is
    // not there.
    std::vector<const char*> set;
    for (const char* name : shaping)
        if (getenv_nonempty(name)) set.push_back(name);
    if (!set.empty()) {
        remedy += "start again without ";
        // Joins the names as a sentence does: one stands alone, two give "A and B", three give "A,
        // B and C".
        for (size_t i = 0; i < set.size(); ++i)
            remedy += std::string(i == 0 ? "" : i + 1 == set.size() ? " and " : ", ") + set[i];
        remedy += ", or ";
    }
    return remedy + "try the other video driver (SDL_VIDEO_DRIVER=x11 or SDL_VIDEO_DRIVER=wayland)";
}

// Returns GAME_HWND, or 0 on failure. It may only run inside imp_CreateWindowExA, because it reads
// two more of that call's arguments itself.
uint32_t create_window(uint32_t style, uint32_t class_name, uint32_t window_name, int32_t x, int32_t y,
                       int32_t width, int32_t height) {
    UserState& state = user_state();
    char title[128];
    read_name(window_name, title, sizeof title);
    // The SDL window outlives the guest's destroy, so a new window is refused after that too.
    if (state.window) {
        std::fprintf(stderr, "[user] CreateWindowExA(\"%s\"): only one window is supported\n", title);
        return 0;
    }
    if (!init_sdl_video()) {
        remember_window_failure("; " + video_start_remedy());
        return 0;
    }

    // The game passes its rectangle's extent plus one.
    int64_t base_w = int64_t{width} - 1, base_h = int64_t{height} - 1;
    // If either side is too small, both are replaced: 10 by 10 gives 9 by 9 and so 640 by 480. The
    // negative CW_USEDEFAULT ends here as well, and the 64-bit subtraction keeps it from wrapping.
    if (base_w < MIN_BASE || base_h < MIN_BASE) base_w = DEFAULT_BASE_WIDTH, base_h = DEFAULT_BASE_HEIGHT;
    const int32_t scale = window_scale(static_cast<int32_t>(base_w), static_cast<int32_t>(base_h));
    // 641 by 481 at scale 2 gives 1280 by 960. The products fit in an int because
    // window_scale_within limits the scale.
    int32_t win_w = static_cast<int32_t>(base_w) * scale, win_h = static_cast<int32_t>(base_h) * scale;
    // An override replaces the scaled size as it stands; without one the sizes are left alone.
    window_size_override(&win_w, &win_h);

    const bool gpu = renderer_mode() != 0;
    // Hidden at first, so nothing shows before the window is centred and the guest's procedure has
    // accepted it.
    const SDL_WindowFlags flags = direct_window_flags() | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    state.window = SDL_CreateWindow(title, win_w, win_h, flags);
    bool ok = state.window != nullptr;
    // Only one renderer is made. With the GPU one, state.renderer stays null, and the log line
    // below must not ask SDL for its name.
    if (ok && !gpu) ok = (state.renderer = SDL_CreateRenderer(state.window, nullptr)) != nullptr;
    if (ok && gpu) ok = create_direct_renderer(state.window) != 0;
    if (!ok) {
        std::fprintf(stderr, "[user] SDL window: %s\n", SDL_GetError());
        // Before the objects are destroyed, since those SDL calls could replace the error text.
        remember_window_failure(refused_window_remedy(gpu));
        destroy_window_objects();
        return 0;
    }
    SDL_SetWindowPosition(state.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_SetWindowMinimumSize(state.window, MIN_BASE, MIN_BASE);
    if (!state.headless && getenv_nonempty("TS_FULLSCREEN")) SDL_SetWindowFullscreen(state.window, true);
    std::fprintf(stderr, "[user] CreateWindowExA(\"%s\", %dx%d) -> SDL window %dx%d, renderer %s\n", title, width,
                 height, win_w, win_h, gpu ? direct_renderer_driver() : SDL_GetRendererName(state.renderer));
    log_display_state("initial");
    // The retrace status of port 0x3DA follows this display; headless runs keep 60 Hz.
    const SDL_DisplayMode* mode = state.headless ? nullptr : SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(state.window));
    // A display that reports no rate is stored as 0, like a headless run.
    display_refresh_hz.store(mode && mode->refresh_rate > 0.0f ? mode->refresh_rate : 0.0);

    // The CREATESTRUCT must lie in guest memory, because the guest's procedure reads it through
    // lParam.
    const uint32_t cs = arena_alloc_top(CREATESTRUCT_SIZE, 16);
    write_u32(cs + 4, bridge_arg(10));  // hInstance
    // The structure holds height before width and y before x, the reverse of the call's arguments.
    write_i32(cs + 16, height);
    write_i32(cs + 20, width);
    write_i32(cs + 24, y);
    write_i32(cs + 28, x);
    write_u32(cs + 32, style);
    write_u32(cs + 36, window_name);
    write_u32(cs + 40, class_name);
    write_u32(cs + 44, bridge_arg(0));  // dwExStyle
    // state.window is already set, so the procedure can ask for its client rectangle while it
    // handles WM_CREATE.
    if (call_wnd_proc(WM_CREATE, 0, cs) == 0xFFFFFFFFu) {
        std::fprintf(stderr, "[user] WM_CREATE failed\n");
        // The direct renderer is shut down while its window still exists. With the window gone,
        // the guest may try again.
        shutdown_direct_renderer();
        destroy_window_objects();
        return 0;
    }
    // Shown only now, so a window the guest refused never appears.
    if (!state.headless && (style & WS_VISIBLE)) SDL_ShowWindow(state.window);
    return GAME_HWND;
}

}  // namespace

// Reads the settings that hold for the whole run; a later change to these variables has no effect
// until it is called again. No window is made and video is not started here.
void user_init() {
    require_main_thread("user_init");
    UserState& state = user_state();
    SDL_SetAppMetadata(APP_NAME, nullptr, APP_IDENTIFIER);
    state.start_tick = SDL_GetTicks();
    state.headless = getenv_nonempty("TS_HEADLESS") != nullptr;
    // Headless includes quiet and forced focus: there is nobody to answer a box or to click the
    // window.
    state.quiet = state.headless || getenv_nonempty("TS_QUIET");
    state.forced_focus = state.headless || getenv_nonempty("TS_FOCUS");
    if (state.headless) std::fprintf(stderr, "[user] TS_HEADLESS: window remains hidden, scripted focus enabled\n");
    parse_window_scripts();
    load_keymap_env();
    parse_scripted_keys(getenv_nonempty("TS_KEYS"));
}

// Starts video when needed and returns 1 if it is running. It can be called repeatedly, and
// joystick_init is reached on each call that succeeds, not just the first.
int init_sdl_video() {
    require_main_thread("init_sdl_video");
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "[user] SDL video: %s\n", SDL_GetError());
        return 0;
    }
    joystick_init();
    return 1;
}

// Gives the largest scale from start down to 1 at which the window fits the usable area. A null
// usable_wh means the area is unknown, and then only the int limit applies.
int32_t window_scale_within(int32_t start, int32_t base_width, int32_t base_height, const int32_t* usable_wh) {
    int64_t scale = start <= 0 ? 1 : start;
    // The window size is base x scale in an int: a larger scale would wrap.
    const int64_t base = base_width > base_height ? base_width : base_height;
    // The longer side decides: with 640 the scale stops at 3355443, since 640 x 3355444 would pass
    // INT32_MAX.
    if (base > 0 && scale > INT32_MAX / base) scale = INT32_MAX / base > 0 ? INT32_MAX / base : 1;
    if (!usable_wh) return static_cast<int32_t>(scale);
    // 1024 by 768 usable with a 640 by 480 game: 2 needs a width of 1280, so it falls to 1. Scale
    // 1 is kept even where it does not fit.
    while (scale > 1 && (usable_wh[0] < int64_t{base_width} * scale ||
                         int64_t{usable_wh[1]} - USABLE_HEIGHT_RESERVE < int64_t{base_height} * scale))
        --scale;
    return static_cast<int32_t>(scale);
}

int32_t window_scale(int32_t base_width, int32_t base_height) {
    const char* text = getenv_nonempty("TS_SCALE");
    if (text && !is_plain_u32(text)) {
        note_unreadable_setting("TS_SCALE", text, "a whole number of times the game's size, 1 or more");
        // From here on, unreadable text counts as unset and gives the default.
        text = nullptr;
    } else if (text && std::strtoul(text, nullptr, 10) == 0) {
        // 0 is a readable number, so text is kept; window_scale_within then turns the 0 into 1.
        note_unreadable_setting("TS_SCALE", text, "a whole number of times the game's size, 1 or more", "using 1");
    }
    const long start = text ? std::strtol(text, nullptr, 10) : 2;
    // A long can be wider than an int, so a large value is cut to INT32_MAX here and not wrapped
    // by the cast.
    const int32_t clamped = start > INT32_MAX ? INT32_MAX : static_cast<int32_t>(start < 0 ? 0 : start);
    SDL_Rect usable;
    // With no bounds from SDL the wanted scale is taken without a fit check.
    if (!SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &usable))
        return window_scale_within(clamped, base_width, base_height, nullptr);
    const int32_t wh[2] = {usable.w, usable.h};
    return window_scale_within(clamped, base_width, base_height, wh);
}

void imp_RegisterClassA() {
    require_main_thread("RegisterClassA");
    UserState& state = user_state();
    const uint32_t wc = bridge_arg(0);
    // In the guest's WNDCLASSA the procedure is at offset 4 and the class name's address at 36.
    const uint32_t proc = read_u32(wc + 4);
    char name[128];
    read_name(read_u32(wc + 36), name, sizeof name);
    // Registering the same procedure again is no second class and stays unmentioned.
    if (state.window_proc && state.window_proc != proc)
        std::fprintf(stderr, "[user] second window class \"%s\": only one guest WndProc is tracked\n", name);
    state.window_proc = proc;  // the last registration wins
    std::fprintf(stderr, "[user] RegisterClassA(\"%s\") WndProc=0x%08X\n", name, proc);
    bridge_return(GAME_CLASS_ATOM, 1);
}

void imp_CreateWindowExA() {
    require_main_thread("CreateWindowExA");
    // The arguments come as extended style, class, name, style, x, y, width, height. Numbers 0 and
    // 10 are read in create_window; the parent, the menu and the creation parameter are not used.
    const uint32_t hwnd = create_window(bridge_arg(3), bridge_arg(1), bridge_arg(2), static_cast<int32_t>(bridge_arg(4)),
                                        static_cast<int32_t>(bridge_arg(5)), static_cast<int32_t>(bridge_arg(6)),
                                        static_cast<int32_t>(bridge_arg(7)));
    bridge_return(hwnd, 12);
}

void imp_ShowWindow() {
    require_main_thread("ShowWindow");
    UserState& state = user_state();
    const uint32_t hwnd = bridge_arg(0);
    // Taken before the window is shown, because ShowWindow reports whether it was visible earlier.
    const uint32_t was_visible = state.window && !(SDL_GetWindowFlags(state.window) & SDL_WINDOW_HIDDEN) ? 1 : 0;
    if (hwnd == GAME_HWND && window_alive() && !state.headless) {
        SDL_ShowWindow(state.window);
        SDL_RaiseWindow(state.window);
    }
    bridge_return(was_visible, 2);
}

void imp_GetClientRect() {
    require_main_thread("GetClientRect");
    UserState& state = user_state();
    const uint32_t hwnd = bridge_arg(0), rect = bridge_arg(1);
    uint32_t result = 0;
    // Asks for the SDL window, not window_alive(), so a size is still given after the guest has
    // destroyed its window. On failure the guest's rectangle is not written.
    if (hwnd == GAME_HWND && state.window) {
        int w = 0, h = 0;
        // SDL's window size leaves out the title bar and borders, so it is the client area.
        SDL_GetWindowSize(state.window, &w, &h);
        write_i32(rect + 0, 0);
        write_i32(rect + 4, 0);
        write_i32(rect + 8, w);
        write_i32(rect + 12, h);
        result = 1;
    }
    bridge_return(result, 2);
}

void imp_GetSystemMetrics() {
    require_main_thread("GetSystemMetrics");
    const int32_t index = static_cast<int32_t>(bridge_arg(0));
    uint32_t result = 0;
    // Video is started here if needed, because the guest may ask for the screen size before it
    // makes a window. Only index 0 (width) and 1 (height) are answered; the rest give 0 and a log
    // line.
    if (init_sdl_video() && (index == 0 || index == 1)) {
        if (const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(SDL_GetPrimaryDisplay()))
            result = static_cast<uint32_t>(index == 0 ? mode->w : mode->h);
    }
    if (result == 0) std::fprintf(stderr, "[user] GetSystemMetrics(%d): 0\n", index);
    bridge_return(result, 1);
}

void imp_GetFocus() {
    require_main_thread("GetFocus");
    UserState& state = user_state();
    // Without a living window there is no focus, even when it is forced.
    const bool focus =
        window_alive() && (state.forced_focus || (SDL_GetWindowFlags(state.window) & SDL_WINDOW_INPUT_FOCUS));
    bridge_return(focus ? GAME_HWND : 0, 0);
}

void user_reset_for_tests() {
    UserState& state = user_state();
    // Before the state is cleared, since that would lose the pointers needed to destroy the window
    // and renderer.
    destroy_window_objects();
    state = {};
}
