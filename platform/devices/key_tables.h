// The fixed tables of the keyboard: SDL scancodes to virtual keys, key
// names, and the keypad debug toggles.
// Thread-safety: constant data.
#pragma once

#include <cstdint>

// Virtual-key pair of a single scancode (rule 4 of the translation), 0 when
// the table has none. Keypad period depends on NumLock and is not here.
uint16_t single_scancode_vk(uint32_t scancode);
// The pair a generic or sided modifier key presses (shift, ctrl, alt with
// their left or right key); any other key alone.
uint16_t vk_with_sided_variant(uint8_t vk);
// Keypad 1..9, 0 (scancodes 89..98) with NumLock off.
inline constexpr uint8_t KEYPAD_NAVIGATION_VK[10] = {0x23, 0x28, 0x22, 0x25, 0x0C, 0x27, 0x24, 0x26, 0x21, 0x2D};

struct KeyName {
    const char* name;
    uint8_t vk;
};
extern const KeyName KEY_NAMES[38];

struct DebugToggle {
    uint32_t scancode;
    uint32_t guest_flag;
    bool byte_wide;
};
extern const DebugToggle DEBUG_TOGGLES[5];
