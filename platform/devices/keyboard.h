// The keyboard as the game asks for it: a per-virtual-key state fed by SDL
// key and mouse-button events through the key map (key_query.h answers
// GetAsyncKeyState over it, scripted keys and gamepads); and the five keypad
// debug toggles, which write guest flags and never reach the game as keys.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

struct SDL_KeyboardEvent;
struct SDL_MouseButtonEvent;

struct KeyState {
    uint8_t key_down_count[256];       // sources now holding the key
    uint8_t pressed_since_query[256];  // cleared by the next query of the key
    uint16_t held_pair[512];           // by scancode: the pair its key-down pressed
    uint8_t mouse_button_down[8];
};

KeyState& key_state();

// A virtual-key pair: low byte the (sided) key, high byte the generic key of
// a sided modifier or 0.
uint16_t scancode_to_vk(const SDL_KeyboardEvent& event);

void translate_key_event(const SDL_KeyboardEvent& event);
void mouse_button_event(const SDL_MouseButtonEvent& event);
// True for the keypad 1..5 scancodes (down or up), which it consumes.
bool debug_key_toggle(const SDL_KeyboardEvent& event);
void clear_input_state();
void mark_key_pressed(uint8_t vk);
void key_down_count_inc(uint8_t vk);
void key_down_count_dec(uint8_t vk);

// Tests: everything released.
void keyboard_reset_for_tests();
