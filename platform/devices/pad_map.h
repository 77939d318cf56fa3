// The gamepad settings: TS_PAD, TS_DEADZONE, TS_PAD_DIRECTION and the button
// map TS_PADMAP, with the list and key-name parsing of the key map.
// Thread-safety: read once by joystick_init on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/devices/joystick.h"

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
