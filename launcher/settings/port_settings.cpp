#include "launcher/settings/port_settings.h"

#include <cerrno>
#include <cstdlib>

namespace launcher {

namespace {

constexpr const char* FILTERS[] = {"pixelart", "nearest", "linear"};
constexpr const char* DIRECTIONS[] = {"stick", "dpad", "both"};

}  // namespace

PortSettings port_settings_defaults() {
    PortSettings s{};
    s.gpu = true;
    s.fullscreen = false;
    s.scale = 2;
    s.filter = "pixelart";
    s.fps = 25;
    s.mute = false;
    s.pad_mode = PAD_MODE_GAME;
    s.direction_set = false;
    s.direction = PAD_DIRECTION_STICK;
    s.deadzone_inner = 10;
    s.deadzone_outer = 95;
    reset_pad_buttons(s);
    return s;
}

void reset_pad_buttons(PortSettings& settings) {
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
        settings.pad_joystick_button[i] = default_pad_joystick_button(i);
        settings.pad_key[i] = default_pad_key_name(i);
    }
}

int32_t default_pad_direction(int32_t mode) { return mode == PAD_MODE_KEYS ? PAD_DIRECTION_BOTH : PAD_DIRECTION_STICK; }

int32_t effective_pad_direction(const PortSettings& settings) {
    return settings.direction_set ? settings.direction : default_pad_direction(settings.pad_mode);
}

bool parse_bool_setting(std::string_view text, bool fallback) {
    if (text == "1") return true;
    if (text == "0") return false;
    for (const char* word : {"true", "yes", "on"})
        if (string_equals_nocase(text, word)) return true;
    for (const char* word : {"false", "no", "off"})
        if (string_equals_nocase(text, word)) return false;
    return fallback;
}

int32_t parse_int_setting(std::string_view text, int32_t fallback, int32_t min, int32_t max) {
    if (text.empty()) return fallback;
    const std::string copy(text);  // strtol needs the terminator
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(copy.c_str(), &end, 10);
    if (end == copy.c_str() || *end != '\0') return fallback;
    if (value < min) return min;
    if (value > max) return max;
    return static_cast<int32_t>(value);
}

int32_t parse_button_setting(std::string_view text) {
    if (text.size() <= 6 || !string_equals_nocase(text.substr(0, 6), "button")) return 0;
    return parse_int_setting(text.substr(6), 0, 0, 32);
}

void port_settings_load(PortSettings& settings, const IniDocument& document) {
    settings = port_settings_defaults();
    const auto get = [&](const char* section, const char* key) { return ini_get(document, section, key, ""); };

    const std::string renderer = get("port", "renderer");
    if (string_equals_nocase(renderer, "software")) settings.gpu = false;
    settings.fullscreen = parse_bool_setting(get("port", "fullscreen"), false);
    settings.scale = parse_int_setting(get("port", "scale"), 2, 1, 6);
    const std::string filter = get("port", "filter");
    for (const char* word : FILTERS)
        if (string_equals_nocase(filter, word)) settings.filter = word;
    settings.fps = parse_int_setting(get("port", "fps"), 25, 0, 240);
    settings.mute = parse_bool_setting(get("port", "mute"), false);

    const std::string mode = get("gamepad", "mode");
    settings.pad_mode = string_equals_nocase(mode, "keys") ? PAD_MODE_KEYS
                        : string_equals_nocase(mode, "off") ? PAD_MODE_OFF
                                                            : PAD_MODE_GAME;
    const std::string direction = get("gamepad", "direction");
    for (int32_t d = 0; d < 3; ++d)
        if (string_equals_nocase(direction, DIRECTIONS[d])) {
            settings.direction = d;
            settings.direction_set = true;
        }
    const std::string deadzone = get("gamepad", "deadzone");
    if (const size_t comma = deadzone.find(','); comma != std::string::npos) {
        const int32_t inner = parse_int_setting(std::string_view(deadzone).substr(0, comma), -1, 0, 100);
        const int32_t outer = parse_int_setting(std::string_view(deadzone).substr(comma + 1), -1, 0, 100);
        if (inner >= 0 && outer >= 0 && inner < outer) {
            settings.deadzone_inner = inner;
            settings.deadzone_outer = outer;
        }
    }

    if (const IniSection* pad = ini_find_section_const(document, "gamepad")) {
        for (const auto& [entry_key, value] : pad->entries) {
            std::string_view key = entry_key;
            const bool key_entry = key.size() > 5 && string_equals_nocase(key.substr(0, 5), "keys_");
            if (key_entry) key.remove_prefix(5);
            int button = -1;
            for (int i = 0; i < PAD_BUTTON_COUNT && button < 0; ++i)
                if (string_equals_nocase(key, PAD_BUTTONS[i].name)) button = i;
            if (button < 0) continue;
            const int32_t n = key_entry ? 0 : parse_button_setting(value);
            if (n >= 1 && button < 10) {
                settings.pad_joystick_button[button] = n;
                continue;
            }
            const std::string name = normalize_key_name(value);
            if (!name.empty() && (key_entry || n == 0)) settings.pad_key[button] = name;
        }
    }

    if (const IniSection* keyboard = ini_find_section_const(document, "keyboard")) {
        for (const auto& [key, value] : keyboard->entries) {
            const std::string physical = normalize_key_name(key);
            const std::string game = normalize_key_name(value);
            if (physical.empty() || game.empty() || physical == game) continue;
            bool known = false;
            for (const KeyPair& p : settings.key_map) known = known || p.physical == physical;
            if (!known) settings.key_map.push_back({physical, game});
        }
    }
}

void port_settings_save(const PortSettings& settings, IniDocument& document) {
    ini_set(document, "port", "renderer", settings.gpu ? "gpu" : "software");
    ini_set(document, "port", "fullscreen", settings.fullscreen ? "1" : "0");
    ini_set(document, "port", "scale", std::to_string(settings.scale));
    ini_set(document, "port", "filter", settings.filter);
    ini_set(document, "port", "fps", std::to_string(settings.fps));
    ini_set(document, "port", "mute", settings.mute ? "1" : "0");

    ini_set(document, "gamepad", "mode",
            settings.pad_mode == PAD_MODE_KEYS ? "keys" : settings.pad_mode == PAD_MODE_OFF ? "off" : "game");
    if (settings.direction_set)
        ini_set(document, "gamepad", "direction",
                settings.direction == 1 ? "dpad" : settings.direction == 2 ? "both" : "stick");
    else
        ini_remove_key(document, "gamepad", "direction");
    ini_set(document, "gamepad", "deadzone",
            std::to_string(settings.deadzone_inner) + "," + std::to_string(settings.deadzone_outer));
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
        const std::string name = PAD_BUTTONS[i].name;
        if (i >= 10 || settings.pad_joystick_button[i] == default_pad_joystick_button(i))
            ini_remove_key(document, "gamepad", name);
        else
            ini_set(document, "gamepad", name, "button" + std::to_string(settings.pad_joystick_button[i]));
        if (settings.pad_key[i] != default_pad_key_name(i))
            ini_set(document, "gamepad", "keys_" + name, settings.pad_key[i]);
        else
            ini_remove_key(document, "gamepad", "keys_" + name);
    }

    ini_clear_section(document, "keyboard");
    for (const KeyPair& p : settings.key_map) ini_set(document, "keyboard", p.physical, p.game);
}

}  // namespace launcher
