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

#include "platform/devices/device_state.h"
#include "platform/devices/message_queue.h"

// Called once by start-up before the guest entry: application metadata,
// the headless, quiet and focus flags, then the window scripts, the key map
// and the scripted keys.
void user_init();
// Starts SDL video (and the joysticks) unless it runs: 1, or 0 with its line.
int init_sdl_video();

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
