// GetAsyncKeyState: a key is down while the keyboard, a scripted key or a
// gamepad in keys mode holds it.
// Thread-safety: main thread only; debug builds check it.
#pragma once

#include <cstdint>

// The GetAsyncKeyState answer (sign-extended), clearing the pressed bit.
uint32_t async_key_state(uint8_t vk);
