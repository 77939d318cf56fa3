/*
 * Compares the settings field by field with the defaults and appends a pair for a difference, so
 * an untouched result of port_settings_defaults adds nothing. The literals 2, "pixelart", 25, 10
 * and 95 repeat the values set there and must change with them, or a non-default value could be
 * left out.
 */
#include "launcher/settings/export_settings.h"

namespace launcher {

void export_port_settings(const PortSettings& s, EnvironmentPairs& pairs) {
    const auto add = [&](const char* name, std::string value) { pairs.push_back({name, std::move(value)}); };
    if (!s.gpu) add("TS_RENDERER", "software");
    if (s.fullscreen) add("TS_FULLSCREEN", "1");
    if (s.scale != 2) add("TS_SCALE", std::to_string(s.scale));
    if (s.filter != "pixelart") add("TS_FILTER", s.filter);
    if (s.fps != 25) add("TS_FPS", std::to_string(s.fps));
    if (s.mute) add("TS_MUTE", "1");
    if (s.pad_mode != PAD_MODE_GAME) add("TS_PAD", s.pad_mode == PAD_MODE_KEYS ? "keys" : "off");
    if (s.deadzone_inner != 10 || s.deadzone_outer != 95)
        add("TS_DEADZONE", std::to_string(s.deadzone_inner) + "," + std::to_string(s.deadzone_outer));
    // An explicit direction counts only against the default of the current mode: in keys mode
    // "both" adds nothing, while "stick" is exported.
    if (s.pad_mode != PAD_MODE_OFF && s.direction_set && s.direction != default_pad_direction(s.pad_mode))
        add("TS_PAD_DIRECTION", s.direction == 1 ? "dpad" : s.direction == 2 ? "both" : "stick");
    if (!s.key_map.empty()) {
        std::string list;
        for (const KeyPair& p : s.key_map) list += (list.empty() ? "" : ",") + p.physical + "=" + p.game;
        add("TS_KEYMAP", list);
    }
    if (s.pad_mode != PAD_MODE_OFF) {
        std::string list;
        for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
            std::string value;
            // Keys mode exports key names and the other active mode exports button numbers.
            // Entries 10 and 11, the triggers, have no button number, so they appear in keys mode
            // only.
            if (s.pad_mode == PAD_MODE_KEYS) {
                if (s.pad_key[i] != default_pad_key_name(i) && !s.pad_key[i].empty()) value = s.pad_key[i];
            } else if (i < 10 && s.pad_joystick_button[i] != default_pad_joystick_button(i)) {
                value = "button" + std::to_string(s.pad_joystick_button[i]);
            }
            if (!value.empty()) list += (list.empty() ? "" : ",") + std::string(PAD_BUTTONS[i].name) + "=" + value;
        }
        if (!list.empty()) add("TS_PADMAP", list);
    }
}

}  // namespace launcher
