// The gamepad settings: TS_PAD, TS_DEADZONE, TS_PAD_DIRECTION and the button
// map TS_PADMAP, with the list and key-name parsing of the key map.
// Thread-safety: read once by joystick_init on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t PAD_MODE_WINMM = 0;
inline constexpr int32_t PAD_MODE_KEYS = 1;
inline constexpr int32_t PAD_MODE_OFF = 2;
inline constexpr int32_t PAD_STEER_STICK = 1;  // direction_flags bits
inline constexpr int32_t PAD_STEER_DPAD = 2;

struct PadSettings {
    int32_t mode;
    int32_t direction_flags;
    float deadzone_inner;  // fractions of full deflection
    float deadzone_outer;
    int32_t max_button;  // reported as wNumButtons
};

struct PadMap {
    uint8_t button[12];     // winmm joystick button 1..32, 0 = none
    uint16_t key_pair[12];  // keys mode: virtual-key pair, 0 = none
};

// The settings and the map from the environment, with one line for each
// refused setting or entry and the summary line when steering or the map was
// set.
void load_pad_settings(PadSettings* settings, PadMap* map);
// The same from the texts of TS_PAD, TS_PAD_DIRECTION, TS_DEADZONE and
// TS_PADMAP, each null when unset or empty.
struct PadSettingTexts {
    const char* pad;
    const char* direction;
    const char* deadzone;
    const char* padmap;
};
void load_pad_settings_from(const PadSettingTexts& texts, PadSettings* settings, PadMap* map);
// Applies the BUTTON=TARGET entries of a TS_PADMAP text for the mode.
void parse_pad_map(const char* text, int32_t mode, PadMap* map);

// The key map's parsers, for this module.
bool next_list_entry_pad(const char** cursor, const char** entry, size_t* length);
bool split_key_value_pad(const char* entry, size_t length, const char** key, size_t* key_length,
                         const char** value, size_t* value_length);
bool equals_nocase_len_pad(const char* text, size_t length, const char* name);
uint8_t parse_key_name_pad(const char* text, size_t length);
uint16_t pad_key_vk_pair(uint8_t vk);
