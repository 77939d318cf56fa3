/*
 * Keeps a count of holders per virtual key, raised and lowered by key and mouse-button events. A
 * key-down is translated to a pair, passed through the key map and remembered by scancode, so that
 * the matching key-up releases the same pair. Mouse buttons use a down flag for the same purpose.
 * The debug toggles bypass this state and flip guest memory directly, so a caller has to offer
 * them an event before translating it.
 */
#include "platform/devices/keyboard.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/devices/key_map.h"
#include "platform/devices/key_tables.h"
#include "runtime/memory/guest_memory.h"

namespace {

KeyState keys;

// Must equal the length of held_pair, which is indexed by scancode.
constexpr uint32_t SCANCODE_LIMIT = 512;
// VK_LBUTTON, VK_MBUTTON, VK_RBUTTON, VK_XBUTTON1, VK_XBUTTON2 for SDL
// buttons 1..5.
constexpr uint8_t MOUSE_BUTTON_VK[6] = {0, 0x01, 0x04, 0x02, 0x05, 0x06};

bool numlock(const SDL_KeyboardEvent& e) { return (e.mod & SDL_KMOD_NUM) != 0; }

}  // namespace

KeyState& key_state() { return keys; }

// The rules run in order and the first match wins. A letter from the layout beats the physical
// position, so a key that types 'q' gives 'Q' wherever it sits; all other keys go by scancode.
uint16_t scancode_to_vk(const SDL_KeyboardEvent& e) {
    // Letters follow the keyboard layout.
    if (e.key >= 'a' && e.key <= 'z') return static_cast<uint16_t>(e.key - 'a' + 'A');
    const uint32_t sc = e.scancode;
    // Reached when the layout yields no Latin letter for the key; the position then decides, so
    // scancode 4 gives 'A'.
    if (sc >= 4 && sc <= 29) return static_cast<uint16_t>('A' + sc - 4);
    if (sc >= 30 && sc <= 38) return static_cast<uint16_t>('1' + sc - 30);
    // Zero comes after nine in scancode order, so it can't join the '1' + n range above.
    if (sc == 39) return '0';
    if (sc >= 58 && sc <= 69) return static_cast<uint16_t>(0x70 + sc - 58);
    if (sc >= 104 && sc <= 115) return static_cast<uint16_t>(0x7C + sc - 104);
    if (sc >= 89 && sc <= 98) {
        const uint32_t i = sc - 89;  // KP_1..KP_9, KP_0
        if (!numlock(e)) return KEYPAD_NAVIGATION_VK[i];
        // Index 9 is keypad 0 and gives 0x60; index 0 is keypad 1 and gives 0x61.
        return static_cast<uint16_t>(i == 9 ? 0x60 : 0x61 + i);
    }
    if (sc == 99) return numlock(e) ? 0x6E : 0x2E;
    return single_scancode_vk(sc);
}

void key_down_count_inc(uint8_t vk) {
    // Saturates, because wrapping from 255 to 0 would make a held key read as up.
    if (keys.key_down_count[vk] < 255) ++keys.key_down_count[vk];
    keys.pressed_since_query[vk] = 1;
}

void key_down_count_dec(uint8_t vk) {
    // A release without a counted press leaves zero instead of wrapping to 255, which would read
    // as held.
    if (keys.key_down_count[vk] > 0) --keys.key_down_count[vk];
}

void mark_key_pressed(uint8_t vk) { keys.pressed_since_query[vk] = 1; }

void translate_key_event(const SDL_KeyboardEvent& e) {
    if (e.scancode >= SCANCODE_LIMIT) return;
    uint16_t& held = keys.held_pair[e.scancode];
    if (e.down) {
        const uint16_t pair = apply_keymap(scancode_to_vk(e));
        // Auto-repeat finds the pair already held: each physical key counts once.
        if (pair == 0 || held != 0) return;
        held = pair;
        key_down_count_inc(pair & 0xFF);
        // A sided modifier also counts for its generic key. With both Ctrl keys down, 0x11 has
        // count 2, so releasing one of them leaves it held.
        if (pair >> 8) key_down_count_inc(pair >> 8);
        return;
    }
    // The up releases what the down pressed, whatever the map says now.
    const uint16_t pair = held;
    // Cleared so that the next down counts again. An up whose down was never recorded finds zero
    // here and releases nothing.
    held = 0;
    if (pair & 0xFF) key_down_count_dec(pair & 0xFF);
    if (pair >> 8) key_down_count_dec(pair >> 8);
}

void mouse_button_event(const SDL_MouseButtonEvent& e) {
    if (e.button < 1 || e.button > 5) return;
    const uint8_t vk = MOUSE_BUTTON_VK[e.button];
    // The flag lets a repeated down or a stray up pass without changing the count, keeping presses
    // and releases paired.
    if (e.down && !keys.mouse_button_down[e.button]) {
        keys.mouse_button_down[e.button] = 1;
        key_down_count_inc(vk);
    } else if (!e.down && keys.mouse_button_down[e.button]) {
        keys.mouse_button_down[e.button] = 0;
        key_down_count_dec(vk);
    }
}

bool debug_key_toggle(const SDL_KeyboardEvent& e) {
    for (const DebugToggle& t : DEBUG_TOGGLES) {
        if (t.scancode != e.scancode) continue;
        // Repeats and key-ups change nothing but still return true below, so the caller doesn't
        // pass them on as keys.
        if (e.down && !e.repeat) {
            uint32_t value;
            // The width matters: a 32-bit write to a byte flag would also overwrite the three
            // bytes after it.
            if (t.byte_wide) {
                value = read_u8(t.guest_flag) == 0 ? 1 : 0;
                write_u8(t.guest_flag, static_cast<uint8_t>(value));
            } else {
                value = read_u32(t.guest_flag) == 0 ? 1 : 0;
                write_u32(t.guest_flag, value);
            }
            std::fprintf(stderr, "[debug] [0x%08X] = %u\n", t.guest_flag, value);
        }
        return true;
    }
    return false;
}

// Counts, held pairs and button flags are cleared together; a pair left behind would block the
// key's next down. pressed_since_query is kept, so a press made before the clear can still be
// reported.
void clear_input_state() {
    std::memset(keys.key_down_count, 0, sizeof keys.key_down_count);
    std::memset(keys.held_pair, 0, sizeof keys.held_pair);
    std::memset(keys.mouse_button_down, 0, sizeof keys.mouse_button_down);
}

void keyboard_reset_for_tests() { keys = {}; }
