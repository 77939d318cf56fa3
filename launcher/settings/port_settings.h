// The port's own settings that the launcher edits: renderer, window, frame
// cap, sound, gamepad and keyboard remapping, kept in the sections [port],
// [gamepad] and [keyboard] of the settings file. A bad value in the file
// falls back to its default or is clamped, and is named to the caller.
// Thread-safety: plain values; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/settings/ini.h"
#include "launcher/settings/key_names.h"

namespace launcher {

enum PadMode : int32_t { PAD_MODE_GAME = 0, PAD_MODE_KEYS = 1, PAD_MODE_OFF = 2 };
enum PadDirection : int32_t { PAD_DIRECTION_STICK = 0, PAD_DIRECTION_DPAD = 1, PAD_DIRECTION_BOTH = 2 };

struct PortSettings {
    bool gpu;
    bool fullscreen;
    int32_t scale;       // 1..6
    std::string filter;  // "pixelart", "nearest" or "linear"
    int32_t fps;         // 0..240, 0 uncapped
    bool mute;
    int32_t pad_mode;    // PadMode
    bool direction_set;  // a direction was chosen
    int32_t direction;   // PadDirection, meaningful when direction_set
    int32_t deadzone_inner;  // percent, below deadzone_outer
    int32_t deadzone_outer;
    int32_t pad_joystick_button[PAD_BUTTON_COUNT];  // 1..32, 0 none
    std::string pad_key[PAD_BUTTON_COUNT];          // key names, "" none
    KeyMap key_map;
};

PortSettings port_settings_defaults();
void reset_pad_buttons(PortSettings& settings);
int32_t effective_pad_direction(const PortSettings& settings);
int32_t default_pad_direction(int32_t mode);

// Each value not taken as written adds one text to `problems`:
// [section] key="value" not understood (expected ...); the default ... applies
// [section] key="value" out of range (min to max); used applies
void port_settings_load(PortSettings& settings, const IniDocument& document,
                        std::vector<std::string>* problems = nullptr);
void port_settings_save(const PortSettings& settings, IniDocument& document);

bool parse_bool_setting(std::string_view text, bool fallback);
int32_t parse_int_setting(std::string_view text, int32_t fallback, int32_t min, int32_t max);
int32_t parse_button_setting(std::string_view text);

}  // namespace launcher
