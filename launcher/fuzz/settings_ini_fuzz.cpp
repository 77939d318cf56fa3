// The input as a settings file: parsed, loaded as port settings, saved and
// written back. Every loaded setting stays in its range, the written text
// reads back to itself, and what the launcher would hand the game passes
// the game's own readers of TS_KEYMAP and the pad settings without an
// ignored entry.
#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "launcher/settings/export_settings.h"
#include "platform/devices/joystick.h"
#include "platform/devices/key_map.h"
#include "platform/devices/pad_map.h"
#include "tests/fuzz_guest.h"

namespace {

// The first pair with the name wins, and the result points into `pairs`, so it lasts only while
// `pairs` is left alone. Null means the name is absent, which is different from a pair whose value
// is empty.
const std::string* find_pair(const launcher::EnvironmentPairs& pairs, const char* name) {
    for (const launcher::EnvironmentPair& p : pairs)
        if (p.name == name) return &p.value;
    return nullptr;
}

// check_keymap takes 0 as a name the game does not know.
uint8_t vk_of(const std::string& name) { return parse_key_name(name.data(), name.size()); }

void check_ranges(const launcher::PortSettings& s) {
    fuzz_require(s.scale >= 1 && s.scale <= 6, "scale in range");
    fuzz_require(s.fps >= 0 && s.fps <= 240, "fps in range");
    fuzz_require(s.filter == "pixelart" || s.filter == "nearest" || s.filter == "linear", "filter word");
    fuzz_require(s.pad_mode >= 0 && s.pad_mode <= 2, "pad mode");
    fuzz_require(s.direction >= 0 && s.direction <= 2, "direction");
    // The inner edge must stay strictly below the outer: 99 and 100 pass, 50 and 50 do not.
    fuzz_require(s.deadzone_inner >= 0 && s.deadzone_inner < s.deadzone_outer && s.deadzone_outer <= 100,
                 "dead zone in range");
    for (int i = 0; i < launcher::PAD_BUTTON_COUNT; ++i) {
        fuzz_require(s.pad_joystick_button[i] >= 0 && s.pad_joystick_button[i] <= 32, "joystick button");
        fuzz_require(i < 10 || s.pad_joystick_button[i] == 0, "no trigger buttons");
        // An empty name is allowed here; another must already be in the form normalize_key_name
        // gives. Key map names below may not be empty.
        fuzz_require(s.pad_key[i].empty() || launcher::normalize_key_name(s.pad_key[i]) == s.pad_key[i],
                     "pad keys are key names");
    }
    for (const launcher::KeyPair& p : s.key_map) {
        fuzz_require(!p.physical.empty() && launcher::normalize_key_name(p.physical) == p.physical, "physical name");
        fuzz_require(!p.game.empty() && launcher::normalize_key_name(p.game) == p.game, "game name");
        fuzz_require(p.physical != p.game, "no pair to itself");
    }
}

// TS_KEYMAP through the game's parser: every pair it takes, up to its
// capacity, counting names that mean one key (F1 and F01) once.
void check_keymap(const launcher::PortSettings& s, const launcher::EnvironmentPairs& pairs) {
    const std::string* text = find_pair(pairs, "TS_KEYMAP");
    // Checked both ways: an empty key map must leave the variable out, and a filled one must
    // export it.
    fuzz_require((text != nullptr) == !s.key_map.empty(), "TS_KEYMAP when there is a key map");
    if (!text) return;
    // The parsed map outlives one input, so without this reset the count below could include pairs
    // from an earlier run.
    key_map_reset_for_tests();
    parse_keymap_entries(text->c_str(), "TS_KEYMAP");
    std::set<uint8_t> physical;
    for (const launcher::KeyPair& p : s.key_map) {
        fuzz_require(vk_of(p.physical) != 0 && vk_of(p.game) != 0, "the game knows the key names");
        // The set stops growing at KEYMAP_CAPACITY, so with three distinct keys beyond it the
        // expected count is still the capacity.
        if (physical.size() < KEYMAP_CAPACITY) physical.insert(vk_of(p.physical));
    }
    fuzz_require(key_map().count == static_cast<int32_t>(physical.size()), "no key map entry ignored");
}

// A variable that was not exported reaches the game's reader as a null text, so leaving one out is
// tested along with its value.
void check_pads(const launcher::PortSettings& s, const launcher::EnvironmentPairs& pairs) {
    const auto given = [&](const char* name) {
        const std::string* v = find_pair(pairs, name);
        return v ? v->c_str() : nullptr;
    };
    const PadSettingTexts texts{given("TS_PAD"), given("TS_PAD_DIRECTION"), given("TS_DEADZONE"), given("TS_PADMAP")};
    PadSettings settings{};
    PadMap map{};
    load_pad_settings_from(texts, &settings, &map);
    fuzz_require(settings.mode == s.pad_mode, "pad mode handed over");
    // The settings hold whole percents and the game fractions: 25 must arrive as 0.25. The
    // tolerance allows for float rounding yet is far below one percent's step of 0.01.
    fuzz_require(std::fabs(settings.deadzone_inner - s.deadzone_inner / 100.0f) < 1e-5f &&
                     std::fabs(settings.deadzone_outer - s.deadzone_outer / 100.0f) < 1e-5f,
                 "dead zone handed over");
    if (s.pad_mode == launcher::PAD_MODE_OFF) return;
    const int32_t direction = launcher::effective_pad_direction(s);
    // 1 steers by the pad's cross alone, 2 by stick and cross, and what remains by the stick
    // alone.
    const int32_t flags = direction == 1 ? PAD_STEER_DPAD : direction == 2 ? PAD_STEER_STICK | PAD_STEER_DPAD
                                                                           : PAD_STEER_STICK;
    fuzz_require(settings.direction_flags == flags, "direction handed over");
    for (int i = 0; i < launcher::PAD_BUTTON_COUNT; ++i) {
        if (s.pad_mode == launcher::PAD_MODE_KEYS) {
            if (!s.pad_key[i].empty())
                fuzz_require(map.key_pair[i] == pad_key_vk_pair(vk_of(s.pad_key[i])), "pad key handed over");
        } else if (i < 10) {
            fuzz_require(map.button[i] == s.pad_joystick_button[i], "joystick button handed over");
        }
    }
}

}  // namespace

// Ranges are checked straight after the load, before a save could hide a bad value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    launcher::IniDocument document = launcher::ini_parse(text);
    launcher::PortSettings settings{};
    launcher::port_settings_load(settings, document);
    check_ranges(settings);
    // Saved into the document parsed from the input, so the writer is tested on more than an empty
    // document.
    launcher::port_settings_save(settings, document);
    const std::string once = launcher::ini_serialize(document);
    fuzz_require(launcher::ini_serialize(launcher::ini_parse(once)) == once, "written text reads back to itself");
    launcher::PortSettings again{};
    launcher::port_settings_load(again, launcher::ini_parse(once));
    // A fresh parse of the same text takes the second save, so a difference comes from loading or
    // saving the settings.
    launcher::IniDocument resaved = launcher::ini_parse(once);
    launcher::port_settings_save(again, resaved);
    fuzz_require(launcher::ini_serialize(resaved) == once, "saved settings load back unchanged");

    launcher::EnvironmentPairs pairs;
    launcher::export_port_settings(settings, pairs);
    check_keymap(settings, pairs);
    check_pads(settings, pairs);
    return 0;
}
