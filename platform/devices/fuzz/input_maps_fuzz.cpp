// The key map (TS_KEYMAP) and the pad settings (TS_PAD, TS_PAD_DIRECTION,
// TS_DEADZONE, TS_PADMAP). The first byte chooses; for the pads the text is
// four lines, one per setting. Whatever the text, the map holds at most its
// capacity of distinct keys and the pad settings stay in their ranges.
#include <SDL3/SDL.h>

#include <string>

#include "platform/devices/joystick.h"
#include "platform/devices/key_map.h"
#include "platform/devices/pad_map.h"
#include "tests/fuzz_guest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        key_map_reset_for_tests();
        parse_keymap_entries(text.c_str(), "TS_KEYMAP");
        const KeyMap& map = key_map();
        fuzz_require(map.count >= 0 && map.count <= KEYMAP_CAPACITY, "key map within capacity");
        for (int32_t i = 0; i < map.count; ++i) {
            fuzz_require(map.physical[i] != 0 && map.game[i] != 0, "mapped keys are keys");
            for (int32_t j = 0; j < i; ++j) fuzz_require(map.physical[i] != map.physical[j], "each key mapped once");
        }
        for (uint32_t pair = 0; pair < 0x10000; pair += 0x101) apply_keymap(static_cast<uint16_t>(pair));
        return 0;
    }
    // Handed over as texts: a setenv per input would grow the environment
    // for ever (replaced values are never freed).
    std::string values[4];
    size_t start = 0;
    for (std::string& value : values) {
        const size_t end = text.find('\n', start);
        value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    const auto given = [](const std::string& v) { return v.empty() ? nullptr : v.c_str(); };
    const PadSettingTexts texts{given(values[0]), given(values[1]), given(values[2]), given(values[3])};
    PadSettings settings{};
    PadMap map{};
    load_pad_settings_from(texts, &settings, &map);
    fuzz_require(settings.deadzone_inner >= 0 && settings.deadzone_inner < settings.deadzone_outer &&
                     settings.deadzone_outer <= 1,
                 "dead zone in range");
    fuzz_require(settings.max_button >= 0 && settings.max_button <= 32, "buttons in range");
    for (uint8_t b : map.button) fuzz_require(b <= 32, "button targets in range");
    return 0;
}
