/*
 * Turns the setting texts into a PadSettings and a PadMap. load_pad_settings_from settles the mode
 * first, because it decides the default steering and how map targets are read; it then fills in
 * defaults and lets each readable setting override them. parse_pad_map splits the list and gives
 * each entry to pad_map_entry_error, which either changes the map or returns the reason for
 * refusing it. The highest joystick button is worked out last, from the finished map.
 */
#include "platform/devices/pad_map.h"

#include <SDL3/SDL.h>

#include <cstdio>

#include "platform/devices/device_state.h"
#include "platform/devices/key_map.h"
#include "platform/devices/key_tables.h"
#include "platform/devices/pad_tables.h"
#include "runtime/startup/setting_notes.h"

namespace {

// Kept in percent, the unit of the setting text, and divided by 100 where they are stored.
constexpr float DEFAULT_INNER_PERCENT = 10.0f;
constexpr float DEFAULT_OUTER_PERCENT = 95.0f;
constexpr uint32_t MAX_JOYSTICK_BUTTON = 32;

// "20" or "20,90": both percentages with 0 <= inner < outer <= 100, and
// nothing else in the text.
bool parse_deadzone(const char* text, float* inner, float* outer) {
    // The outputs are written only after the last check, so a refused text leaves the caller's
    // defaults in place.
    char* end = nullptr;
    const double a = SDL_strtod(text, &end);
    if (end == text) return false;
    // A lone inner value is still checked against this default: "20" gives 0.20 and 0.95, while
    // "96" is refused because it is not below 95.
    double b = DEFAULT_OUTER_PERCENT;
    if (*end == ',') {
        const char* second = end + 1;
        b = SDL_strtod(second, &end);
        if (end == second) return false;
    }
    // Trailing text refuses the whole setting, so "20,90%" changes nothing.
    if (*end != 0) return false;
    // Written so that a NaN fails.
    if (!(a >= 0 && a < b && b <= 100)) return false;
    *inner = static_cast<float>(a / 100);
    *outer = static_cast<float>(b / 100);
    return true;
}

// The result indexes PAD_BUTTONS and equally the button, key_pair and mapped arrays; -1 means no
// such name.
int pad_button_index(const char* name, size_t length) {
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i)
        if (equals_nocase_len_pad(name, length, PAD_BUTTONS[i].name)) return i;
    return -1;
}

// "button1" .. "button32", without a leading zero; 0 when not one.
uint8_t parse_joystick_button(const char* text, size_t length) {
    constexpr size_t PREFIX = 6;  // "button"
    // One or two digits may follow the prefix, so value stays at 99 or less and cannot overflow.
    if (length < PREFIX + 1 || length > PREFIX + 2 || !equals_nocase_len_pad(text, PREFIX, "button")) return 0;
    uint32_t value = 0;
    for (size_t i = PREFIX; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    // "button07" fails on its leading zero and "button33" on the upper limit.
    if (text[PREFIX] == '0' || value < 1 || value > MAX_JOYSTICK_BUTTON) return 0;
    return static_cast<uint8_t>(value);
}

// Returns null when the entry took effect, otherwise the reason for the message. The map changes
// only on success. A mode other than PAD_MODE_KEYS is read as winmm, so callers leave the off mode
// out.
const char* pad_map_entry_error(const char* entry, size_t length, int32_t mode, PadMap* map, bool* mapped) {
    const char *name, *target;
    size_t name_length, target_length;
    if (!split_key_value_pad(entry, length, &name, &name_length, &target, &target_length))
        return "want BUTTON=TARGET";
    const int i = pad_button_index(name, name_length);
    if (i < 0) return "unknown button name (a b x y lb rb back start ls rs lt rt)";
    // The first accepted entry for a button wins. A refused entry does not set the flag, so a
    // later one may still map that button.
    if (mapped[i]) return "button already mapped";
    if (mode == PAD_MODE_KEYS) {
        const uint8_t vk = parse_key_name_pad(target, target_length);
        if (!vk) return "unknown key name";
        map->key_pair[i] = pad_key_vk_pair(vk);
    } else {
        if (i >= PAD_FIRST_TRIGGER) return "lt and rt are the Z axis in winmm mode, not buttons";
        const uint8_t button = parse_joystick_button(target, target_length);
        if (!button) return "want button1 .. button32";
        map->button[i] = button;
    }
    mapped[i] = true;
    return nullptr;
}

void print_summary(const PadSettings& s, const PadMap& map) {
    const bool stick = (s.direction_flags & PAD_STEER_STICK) != 0;
    const bool dpad = (s.direction_flags & PAD_STEER_DPAD) != 0;
    char buttons[256] = "";
    size_t used = 0;
    // snprintf returns the length it wanted, so after a truncation used can pass the buffer size;
    // this test ends the loop before sizeof buttons - used could wrap around.
    for (int i = 0; i < PAD_BUTTON_COUNT && used < sizeof buttons; ++i) {
        const char* name = PAD_BUTTONS[i].name;
        // n stays 0 for a winmm button without a target, which leaves it out of the line; keys
        // mode prints "none" instead.
        int n = 0;
        if (s.mode == PAD_MODE_KEYS && map.key_pair[i])
            n = std::snprintf(buttons + used, sizeof buttons - used, " %s=vk0x%02X", name, map.key_pair[i] & 0xFF);
        else if (s.mode == PAD_MODE_KEYS)
            n = std::snprintf(buttons + used, sizeof buttons - used, " %s=none", name);
        else if (map.button[i])
            n = std::snprintf(buttons + used, sizeof buttons - used, " %s=button%u", name,
                              static_cast<unsigned>(map.button[i]));
        if (n > 0) used += static_cast<size_t>(n);
    }
    std::fprintf(stderr, "[joy] direction %s%s, buttons:%s\n", stick ? "stick" : "",
                 stick && dpad ? "+dpad" : dpad ? "dpad" : "", buttons);
}

}  // namespace

void parse_pad_map(const char* text, int32_t mode, PadMap* map) {
    // The flags last for one text only, and buttons the text does not name keep what the map
    // already holds.
    bool mapped[PAD_BUTTON_COUNT] = {};
    const char* cursor = text;
    const char* entry;
    size_t length;
    // A bad entry is reported and skipped, and the rest of the list still applies. The entry is
    // printed by length because it points into the longer text.
    while (next_list_entry_pad(&cursor, &entry, &length))
        if (const char* error = pad_map_entry_error(entry, length, mode, map, mapped))
            std::fprintf(stderr, "[joy] TS_PADMAP entry \"%.*s\" ignored: %s\n", static_cast<int>(length), entry,
                         error);
}

void load_pad_settings(PadSettings* s, PadMap* map) {
    const PadSettingTexts texts{getenv_nonempty("TS_PAD"), getenv_nonempty("TS_PAD_DIRECTION"),
                                getenv_nonempty("TS_DEADZONE"), getenv_nonempty("TS_PADMAP")};
    load_pad_settings_from(texts, s, map);
}

void load_pad_settings_from(const PadSettingTexts& texts, PadSettings* s, PadMap* map) {
    *s = {};
    const char* pad = texts.pad;
    if (pad && SDL_strcasecmp(pad, "keys") == 0)
        s->mode = PAD_MODE_KEYS;
    else if (pad && SDL_strcasecmp(pad, "off") == 0)
        s->mode = PAD_MODE_OFF;
    else
        s->mode = PAD_MODE_WINMM;
    // Unknown text also ends up in winmm mode, so this comparison tells a requested winmm from a
    // fallback.
    if (pad && s->mode == PAD_MODE_WINMM && SDL_strcasecmp(pad, "winmm") != 0)
        note_unreadable_setting("TS_PAD", pad, "winmm, keys or off");

    s->deadzone_inner = DEFAULT_INNER_PERCENT / 100;
    s->deadzone_outer = DEFAULT_OUTER_PERCENT / 100;
    if (const char* dz = texts.deadzone; dz && !parse_deadzone(dz, &s->deadzone_inner, &s->deadzone_outer))
        std::fprintf(stderr, "[joy] TS_DEADZONE=%s ignored: want inner,outer with 0 <= inner < outer <= 100\n", dz);

    s->direction_flags = s->mode == PAD_MODE_KEYS ? PAD_STEER_STICK | PAD_STEER_DPAD : PAD_STEER_STICK;
    // The defaults have to be in place before parse_pad_map, which overwrites only the buttons it
    // is given.
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
        map->button[i] = PAD_BUTTONS[i].default_button;
        map->key_pair[i] = PAD_BUTTONS[i].default_key_pair;
    }

    // These stay null in the off mode, so there the two settings are neither checked nor
    // summarised.
    const char* direction = nullptr;
    const char* padmap = nullptr;
    if (s->mode != PAD_MODE_OFF) {
        direction = texts.direction;
        if (direction) {
            if (SDL_strcasecmp(direction, "stick") == 0)
                s->direction_flags = PAD_STEER_STICK;
            else if (SDL_strcasecmp(direction, "dpad") == 0)
                s->direction_flags = PAD_STEER_DPAD;
            else if (SDL_strcasecmp(direction, "both") == 0)
                s->direction_flags = PAD_STEER_STICK | PAD_STEER_DPAD;
            else
                std::fprintf(stderr, "[joy] TS_PAD_DIRECTION=%s ignored: want stick, dpad or both\n", direction);
        }
        padmap = texts.padmap;
        if (padmap) parse_pad_map(padmap, s->mode, map);
    }

    // This is the highest button number in use, not a count: targets 1, 2 and 9 give 9.
    for (uint8_t b : map->button)
        if (b > s->max_button) s->max_button = b;
    if (direction || padmap) print_summary(*s, *map);
}

// The parsers behave exactly as the key map's; these are the names this
// module knows them by.
bool next_list_entry_pad(const char** cursor, const char** entry, size_t* length) {
    return next_list_entry(cursor, entry, length);
}
bool split_key_value_pad(const char* entry, size_t length, const char** key, size_t* key_length,
                         const char** value, size_t* value_length) {
    return split_key_value(entry, length, key, key_length, value, value_length);
}
bool equals_nocase_len_pad(const char* text, size_t length, const char* name) {
    return equals_nocase_len(text, length, name);
}
uint8_t parse_key_name_pad(const char* text, size_t length) { return parse_key_name(text, length); }
uint16_t pad_key_vk_pair(uint8_t vk) { return vk_with_sided_variant(vk); }
