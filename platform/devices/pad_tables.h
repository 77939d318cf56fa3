// The fixed tables of the gamepads: the twelve pad buttons with their names,
// SDL sources and default targets, and the d-pad's direction keys.
// Thread-safety: constant data.
#pragma once

#include <SDL3/SDL_gamepad.h>

#include <cstdint>

inline constexpr int PAD_BUTTON_COUNT = 12;
// The last two pad buttons are the triggers, read from axes.
inline constexpr int PAD_FIRST_TRIGGER = 10;

struct PadButton {
    const char* name;
    int32_t source;  // SDL_GamepadButton, or SDL_GamepadAxis for the triggers
    uint8_t default_button;      // winmm joystick button, 0 = none
    uint16_t default_key_pair;   // keys mode, 0 = none
};
extern const PadButton PAD_BUTTONS[PAD_BUTTON_COUNT];

struct PadDirection {
    SDL_GamepadButton button;
    uint8_t vk;
};
// Up, down, left, right.
extern const PadDirection PAD_DIRECTIONS[4];
