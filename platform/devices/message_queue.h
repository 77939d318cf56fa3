// The posted-message queue, the SDL event pump and the message loop's
// bridges.
// Thread-safety: main thread only; debug builds check it.
#pragma once

#include <cstdint>

#include "platform/devices/device_state.h"

// Drains SDL's events into the window, key, mouse and gamepad state.
void pump_events();
void post_message(uint32_t hwnd, uint32_t msg, uint32_t wParam, uint32_t lParam);
// The 28-byte guest MSG.
void write_guest_msg(uint32_t va, const PostedMessage& m);
// The guest window procedure's answer, 0 when none is tracked.
uint32_t call_wnd_proc(uint32_t msg, uint32_t wParam, uint32_t lParam);
