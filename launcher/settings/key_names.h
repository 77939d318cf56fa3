// Key and pad-button vocabulary of the launcher: key names in their normal
// (upper-case) form, names of SDL scancodes, the keys the game reads, the
// twelve pad buttons with their defaults, and the keyboard remapping.
// Thread-safety: the constant lists are built once on first use (thread-safe
// statics); everything else works on the caller's values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct PortSettings;

inline constexpr int PAD_BUTTON_COUNT = 12;

struct PadButton {
    const char* name;   // in the settings file and the environment
    const char* label;  // in the gamepad tab
};
extern const PadButton PAD_BUTTONS[PAD_BUTTON_COUNT];

struct GameKey {
    std::string key;
    std::string meaning;
};

struct KeyPair {
    std::string physical;  // the key the player presses
    std::string game;      // the key the game sees instead
};
using KeyMap = std::vector<KeyPair>;

struct ResolvedKey {
    std::string physical;
    bool remapped;
    bool conflict;
};

// The recognised name in normal form, or "" for an unrecognised text.
std::string normalize_key_name(std::string_view text);
bool is_function_key_name(std::string_view text);
std::string scancode_key_name(int scancode);

const std::vector<GameKey>& game_key_list();
const std::vector<std::string>& key_choice_list();

int32_t default_pad_joystick_button(int index);
const char* default_pad_key_name(int index);

void key_map_set(PortSettings& settings, std::string_view game, std::string_view physical);
void apply_wasd_preset(PortSettings& settings);
std::vector<ResolvedKey> resolve_key_map(const PortSettings& settings);
// "" when no two game keys share a physical key, else the first conflict.
std::string key_map_conflicts(const PortSettings& settings);
std::string key_conflict_text(std::map<std::string, std::string>& claims, const std::string& physical,
                              const std::string& game);

}  // namespace launcher
