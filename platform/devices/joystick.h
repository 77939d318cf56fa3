// Joysticks over SDL gamepads: the winmm joystick bridges, gamepad events
// from the event pump, and keys held by a gamepad in keys mode.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

union SDL_Event;

// Opens the gamepad subsystem once.
void joystick_init();
// Ignores what it does not know.
void handle_gamepad_event(const SDL_Event& event);
// Keys mode: whether a gamepad now holds the virtual key.
bool pad_key_down(uint8_t vk);
