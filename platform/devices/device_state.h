// What every input device shares, below all of them: the window's state
// (its SDL objects, flags and posted messages), the settings reader over the
// environment and the clock since start-up.
// Thread-safety: main thread only, but for getenv_nonempty.
#pragma once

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
    char window_failure[256];  // SDL's reason the last window could not be made; "" when none failed
};

UserState& user_state();

SDL_Window* sdl_window();
SDL_Renderer* sdl_renderer();
// The window exists and DefWindowProcA has not destroyed it.
bool window_alive();
void log_display_state(const char* reason);
// Flips the window's fullscreen state; false when SDL refuses.
bool toggle_fullscreen();

// Milliseconds since user_init.
uint32_t ticks_since_start();
// The environment value, null when unset or empty. Any thread.
const char* getenv_nonempty(const char* name);
