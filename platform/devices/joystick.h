// Joysticks over SDL gamepads: the winmm joystick bridges, gamepad events
// from the event pump, and keys held by a gamepad in keys mode.
//
// Up to 16 gamepads sit in slots; the slot number is the winmm joystick id.
// TS_PAD chooses the mode: winmm joysticks (the default), keyboard keys, or
// off. Both live modes share the radial dead zone (TS_DEADZONE), the choice
// of steering controls (TS_PAD_DIRECTION) and the button map (TS_PADMAP).
// Thread-safety: main thread only; debug builds check it.
#pragma once

#include <SDL3/SDL_gamepad.h>

#include <cstdint>

#include "platform/devices/pad_map.h"

union SDL_Event;

inline constexpr int GAMEPAD_SLOT_COUNT = 16;

inline constexpr uint32_t JOYERR_NOERROR = 0;
inline constexpr uint32_t JOYERR_PARMS = 165;
inline constexpr uint32_t JOYERR_UNPLUGGED = 167;

const PadSettings& pad_settings();
const PadMap& pad_map();

// Reads the settings and opens the gamepads, once per process.
void joystick_init();
// The winmm mode's gamepad of a joystick id, or null.
SDL_Gamepad* gamepad_by_id(uint32_t id);
// Puts the gamepad into the lowest free slot unless a slot holds it already.
void gamepad_open(SDL_JoystickID id);
// Gamepad added, removed and button-down; ignores what it does not know.
void handle_gamepad_event(const SDL_Event& event);
// Keys mode: whether a gamepad now holds the virtual key.
bool pad_key_down(uint8_t vk);

// 0 at and below the inner dead zone, 1 at and above the outer one.
float deadzone_curve(float r);
// A stick through the radial dead zone: the direction stays, the magnitude
// is remapped; each output in -32767..32767.
void read_stick_deadzone(SDL_Gamepad* pad, SDL_GamepadAxis x_axis, SDL_GamepadAxis y_axis, int32_t* x, int32_t* y);
// A trigger through the dead-zone curve, 0..32767.
int32_t trigger_value(SDL_Gamepad* pad, SDL_GamepadAxis axis);

// Tests: every gamepad closed, the settings to be read again.
void joystick_reset_for_tests();
