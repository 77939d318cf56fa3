// User32 over one SDL window: the window, its posted-message queue, the SDL
// event pump that feeds every input module, and the start-up of the input
// side.
//
// The game sees one window (GAME_HWND) with one tracked window procedure.
// Closing the window posts WM_CLOSE; DefWindowProcA answers it with
// WM_DESTROY, hides the SDL window and marks it destroyed, after which no
// message reaches the window procedure.
// Thread-safety: main thread only (SDL's video and event functions must run
// there); debug builds check it.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;

inline constexpr uint32_t GAME_HWND = 0x7D000100;
inline constexpr uint32_t GAME_ICON = 0x7D000200;
inline constexpr uint32_t GAME_CURSOR = 0x7D000300;
inline constexpr uint32_t GAME_CLASS_ATOM = 0xC001;

inline constexpr uint32_t WM_CREATE = 1;
inline constexpr uint32_t WM_DESTROY = 2;
inline constexpr uint32_t WM_CLOSE = 16;
inline constexpr uint32_t WM_QUIT = 18;
inline constexpr uint32_t PM_REMOVE = 1;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr int POSTED_CAPACITY = 32;

struct PostedMessage {
    uint32_t hwnd, msg, wParam, lParam;
};

struct UserState {
    SDL_Window* window;
    SDL_Renderer* renderer;  // the software presenter's; null on the GPU path
    uint64_t start_tick;      // SDL_GetTicks at user_init
    uint64_t last_pump_tick;  // end of the last complete event pump
    bool headless;
    bool quiet;         // message boxes answer their default button
    bool forced_focus;  // GetFocus always reports the window
    uint32_t window_proc;
    bool window_destroyed;
    bool quit_posted;
    uint32_t quit_code;
    int32_t cursor_count;
    PostedMessage posted[POSTED_CAPACITY];  // oldest first
    int32_t posted_count;
};

UserState& user_state();

// Called once by start-up before the guest entry: application metadata,
// the headless, quiet and focus flags, then the window scripts, the key map
// and the scripted keys.
void user_init();
// Starts SDL video (and the joysticks) unless it runs: 1, or 0 with its line.
int init_sdl_video();
// Drains SDL's events into the window, key, mouse and gamepad state.
void pump_events();
void post_message(uint32_t hwnd, uint32_t msg, uint32_t wParam, uint32_t lParam);
// The 28-byte guest MSG.
void write_guest_msg(uint32_t va, const PostedMessage& m);
// The guest window procedure's answer, 0 when none is tracked.
uint32_t call_wnd_proc(uint32_t msg, uint32_t wParam, uint32_t lParam);
void log_display_state(const char* reason);
// The window exists and DefWindowProcA has not destroyed it.
bool window_alive();
// Flips the window's fullscreen state; false when SDL refuses.
bool toggle_fullscreen();

SDL_Window* sdl_window();
SDL_Renderer* sdl_renderer();
uint32_t ticks_since_start();
// The environment value, null when unset or empty. Any thread.
const char* getenv_nonempty(const char* name);

// The largest scale from TS_SCALE (default 2) at which the base size fits
// the primary display's usable area (less 40 rows).
int32_t window_scale(int32_t base_width, int32_t base_height);
// The same rule over a given usable area (null: none known). Any thread.
int32_t window_scale_within(int32_t start, int32_t base_width, int32_t base_height, const int32_t* usable_wh);

// Windows-1252 to UTF-8, always terminated. Any thread.
void cp1252_to_utf8(const char* text, char* buffer, size_t size);
// Upper case in code page 1252. Any thread.
uint8_t char_upper_1252(uint8_t c);

// Tests: destroys the window and renderer and forgets every state.
void user_reset_for_tests();
