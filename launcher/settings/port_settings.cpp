/*
 * Converts between PortSettings and the settings document, and holds the defaults and the value
 * parsers. Loading starts from the defaults and overwrites a field when its text can be used, so
 * missing or unreadable text leaves the default; numbers outside their range are clamped. Notes
 * gathers a message for text not taken as written, while the parsers themselves stay silent.
 * Saving updates the document in place, so entries it does not handle in the port and gamepad
 * sections remain, but the keyboard section is rebuilt.
 */
#include "launcher/settings/port_settings.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace launcher {

namespace {

constexpr const char* FILTERS[] = {"pixelart", "nearest", "linear"};
// The index is the stored direction: the save and export code write 1 as dpad, 2 as both and
// anything else as stick, so the order must not change.
constexpr const char* DIRECTIONS[] = {"stick", "dpad", "both"};

}  // namespace

// The same numbers appear again as fallbacks and in message texts in port_settings_load, and as
// the comparison values in export_port_settings. They have to be changed together.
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

// A chosen direction holds in every mode; without one the direction follows the mode, so switching
// to keys changes it from stick to both.
int32_t effective_pad_direction(const PortSettings& settings) {
    return settings.direction_set ? settings.direction : default_pad_direction(settings.pad_mode);
}

// Words match in any case, and anything else, including empty text, gives the fallback.
bool parse_bool_setting(std::string_view text, bool fallback) {
    if (text == "1") return true;
    if (text == "0") return false;
    for (const char* word : {"true", "yes", "on"})
        if (string_equals_nocase(text, word)) return true;
    for (const char* word : {"false", "no", "off"})
        if (string_equals_nocase(text, word)) return false;
    return fallback;
}

// Text that is not wholly a number gives the fallback, while a number outside the range is
// clamped. With a range of 1 to 6 and fallback 2, "9" gives 6, "0" gives 1 and "3x" gives 2.
int32_t parse_int_setting(std::string_view text, int32_t fallback, int32_t min, int32_t max) {
    if (text.empty()) return fallback;
    const std::string copy(text);  // strtol needs the terminator
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(copy.c_str(), &end, 10);
    if (end == copy.c_str() || *end != '\0') return fallback;
    // The bounds are tested while the value is still a long, so the cast cannot lose digits.
    // strtol returns the largest or smallest long on overflow, which is clamped here as well.
    if (value < min) return min;
    if (value > max) return max;
    return static_cast<int32_t>(value);
}

// Returns 0 for text that names no button, so 0 is not a usable number. "button7" gives 7,
// "button40" is clamped to 32, and both "button" and "buttonx" give 0.
int32_t parse_button_setting(std::string_view text) {
    if (text.size() <= 6 || !string_equals_nocase(text.substr(0, 6), "button")) return 0;
    return parse_int_setting(text.substr(6), 0, 0, 32);
}

namespace {

// What port_settings_load says of a value it does not take as written.
class Notes {
  public:
    // The list is borrowed and must outlive this object. With null, the messages are dropped and
    // loading works the same.
    explicit Notes(std::vector<std::string>* out) : out_(out) {}
    void not_understood(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view expected, std::string_view outcome) const {
        add(section, key, value, "not understood (expected " + std::string(expected) + "); " + std::string(outcome));
    }
    void out_of_range(std::string_view section, std::string_view key, std::string_view value,
                      std::string_view range, std::string_view used) const {
        add(section, key, value, "out of range (" + std::string(range) + "); " + std::string(used) + " applies");
    }

  private:
    void add(std::string_view section, std::string_view key, std::string_view value, const std::string& what) const {
        // A scale of 9, for instance, reads: [port] scale="9" out of range (1 to 6); 6 applies.
        if (out_)
            out_->push_back("[" + std::string(section) + "] " + std::string(key) + "=\"" + std::string(value) + "\" " +
                            what);
    }
    std::vector<std::string>* out_;
};

// parse_int_setting's reading, told: true when the whole text is a number.
bool whole_number(std::string_view text, long* value) {
    // Parses as parse_int_setting does but without clamping, so the caller can tell a bad text
    // from a number outside the range. An overflowing number still counts as a number.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(copy.c_str(), &end, 10);
    return !copy.empty() && end != copy.c_str() && *end == '\0';
}

// Must list the same words as parse_bool_setting, or a word that is accepted there would be
// reported as not understood.
bool bool_word(std::string_view text) {
    for (const char* word : {"1", "0", "true", "yes", "on", "false", "no", "off"})
        if (string_equals_nocase(text, word)) return true;
    return false;
}

int32_t read_int(const Notes& notes, const char* key, std::string_view text, int32_t fallback, int32_t min,
                 int32_t max) {
    // The result comes from here alone; the second parse below only chooses the message. Empty
    // text counts as unset and is not reported.
    const int32_t value = parse_int_setting(text, fallback, min, max);
    if (text.empty()) return value;
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    long number = 0;
    if (!whole_number(text, &number))
        notes.not_understood("port", key, text, "a whole number from " + range,
                             "the default " + std::to_string(fallback) + " applies");
    else if (number < min || number > max)
        notes.out_of_range("port", key, text, range, std::to_string(value));
    return value;
}

bool read_bool(const Notes& notes, const char* key, std::string_view text) {
    if (!text.empty() && !bool_word(text)) notes.not_understood("port", key, text, "1 or 0", "the default 0 applies");
    return parse_bool_setting(text, false);
}

}  // namespace

// Discards whatever settings held before, so the result depends on the document alone.
void port_settings_load(PortSettings& settings, const IniDocument& document, std::vector<std::string>* problems) {
    settings = port_settings_defaults();
    const Notes notes(problems);
    // A missing key and an empty value both arrive as "", and neither is reported.
    const auto get = [&](const char* section, const char* key) { return ini_get(document, section, key, ""); };

    const std::string renderer = get("port", "renderer");
    // "direct" is accepted as another word for gpu, so it leaves the default without a message.
    if (string_equals_nocase(renderer, "software"))
        settings.gpu = false;
    else if (!renderer.empty() && !string_equals_nocase(renderer, "gpu") && !string_equals_nocase(renderer, "direct"))
        notes.not_understood("port", "renderer", renderer, "gpu or software", "the default gpu applies");
    settings.fullscreen = read_bool(notes, "fullscreen", get("port", "fullscreen"));
    settings.scale = read_int(notes, "scale", get("port", "scale"), 2, 1, 6);
    const std::string filter = get("port", "filter");
    bool filter_known = filter.empty();
    for (const char* word : FILTERS)
        if (string_equals_nocase(filter, word)) {
            // Stores the table's spelling, not the user's, because export_port_settings compares
            // the filter exactly: "PixelArt" must become "pixelart" to count as the default.
            settings.filter = word;
            filter_known = true;
        }
    if (!filter_known)
        notes.not_understood("port", "filter", filter, "pixelart, nearest or linear", "the default pixelart applies");
    settings.fps = read_int(notes, "fps", get("port", "fps"), 25, 0, 240);
    settings.mute = read_bool(notes, "mute", get("port", "mute"));

    const std::string mode = get("gamepad", "mode");
    settings.pad_mode = string_equals_nocase(mode, "keys") ? PAD_MODE_KEYS
                        : string_equals_nocase(mode, "off") ? PAD_MODE_OFF
                                                            : PAD_MODE_GAME;
    // Game mode is also the result for unknown text, so the word has to be checked again to tell
    // the two apart.
    if (!mode.empty() && settings.pad_mode == PAD_MODE_GAME && !string_equals_nocase(mode, "game"))
        notes.not_understood("gamepad", "mode", mode, "game, keys or off", "the default game applies");
    const std::string direction = get("gamepad", "direction");
    for (int32_t d = 0; d < 3; ++d)
        if (string_equals_nocase(direction, DIRECTIONS[d])) {
            settings.direction = d;
            settings.direction_set = true;
        }
    if (!direction.empty() && !settings.direction_set)
        notes.not_understood("gamepad", "direction", direction, "stick, dpad or both", "the mode's default applies");
    const std::string deadzone = get("gamepad", "deadzone");
    bool deadzone_taken = deadzone.empty();
    if (const size_t comma = deadzone.find(','); comma != std::string::npos) {
        const std::string_view first = std::string_view(deadzone).substr(0, comma);
        const std::string_view second = std::string_view(deadzone).substr(comma + 1);
        // The fallback -1 lies outside the clamped range and so marks text that is not a number.
        // "5,120" gives 5 and 100, while "x,95" gives -1 and is refused.
        const int32_t inner = parse_int_setting(first, -1, 0, 100);
        const int32_t outer = parse_int_setting(second, -1, 0, 100);
        // The order is tested after clamping, so "100,120" becomes 100 and 100 and is refused.
        // Both values are taken or neither is, which keeps inner below outer.
        if (inner >= 0 && outer >= 0 && inner < outer) {
            settings.deadzone_inner = inner;
            settings.deadzone_outer = outer;
            deadzone_taken = true;
            long a = 0, b = 0;
            // Compares the numbers as written with those in use, so that a clamped pair is taken
            // but still reported.
            if (whole_number(first, &a) && whole_number(second, &b) && (a != inner || b != outer))
                notes.out_of_range("gamepad", "deadzone", deadzone, "0 to 100",
                                   std::to_string(inner) + "," + std::to_string(outer));
        }
    }
    if (!deadzone_taken)
        notes.not_understood("gamepad", "deadzone", deadzone, "INNER,OUTER from 0 to 100 with INNER below OUTER",
                             "the default 10,95 applies");

    if (const IniSection* pad = ini_find_section_const(document, "gamepad")) {
        for (const auto& [entry_key, value] : pad->entries) {
            std::string_view key = entry_key;
            // The prefix marks an entry that holds a key name only. A plain button name may hold
            // either buttonN or a key name.
            const bool key_entry = key.size() > 5 && string_equals_nocase(key.substr(0, 5), "keys_");
            if (key_entry) key.remove_prefix(5);
            int button = -1;
            for (int i = 0; i < PAD_BUTTON_COUNT && button < 0; ++i)
                if (string_equals_nocase(key, PAD_BUTTONS[i].name)) button = i;
            // Mode, direction, deadzone and unknown entries match no button and are passed over
            // without a message.
            if (button < 0) continue;
            // A keys_ entry is never read as a button number, so keys_a = button3 ends up as a
            // message below.
            const int32_t n = key_entry ? 0 : parse_button_setting(value);
            // Triggers have no joystick button, so lt = button3 is not taken here and is reported
            // as not understood.
            if (n >= 1 && button < 10) {
                settings.pad_joystick_button[button] = n;
                long number = 0;
                // Skipping six characters stays in bounds, as a result of 1 or more means that
                // text follows "button". The number is read again because the first parse hid the
                // clamping.
                if (whole_number(std::string_view(value).substr(6), &number) && number > 32)
                    notes.out_of_range("gamepad", entry_key, value, "button1 to button32", "button32");
                continue;
            }
            const std::string name = normalize_key_name(value);
            // Both a = SPACE and keys_a = SPACE set the key of button a. If the document holds
            // both, the later entry wins.
            if (!name.empty() && (key_entry || n == 0)) {
                settings.pad_key[button] = name;
            } else if (!value.empty()) {
                const std::string expected = key_entry || button >= 10 ? "a key name" : "buttonN or a key name";
                notes.not_understood("gamepad", entry_key, value, expected, "the default applies");
            }
        }
    }

    if (const IniSection* keyboard = ini_find_section_const(document, "keyboard")) {
        for (const auto& [key, value] : keyboard->entries) {
            // The left side is the key pressed and the right side the key the game sees, as in
            // W=UP.
            const std::string physical = normalize_key_name(key);
            const std::string game = normalize_key_name(value);
            if (physical.empty() || game.empty()) {
                if (!value.empty())
                    notes.not_understood("keyboard", key, value, "a key name on both sides", "the key is not remapped");
                continue;
            }
            if (physical == game) continue;
            bool known = false;
            // Different spellings can name one key: ENTER and RETURN are separate entries in the
            // document but normalize alike, and the first one is kept.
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
    // An unset direction is removed instead of written, since a written one would load as an
    // explicit choice and stop following the mode.
    if (settings.direction_set)
        ini_set(document, "gamepad", "direction",
                settings.direction == 1 ? "dpad" : settings.direction == 2 ? "both" : "stick");
    else
        ini_remove_key(document, "gamepad", "direction");
    ini_set(document, "gamepad", "deadzone",
            std::to_string(settings.deadzone_inner) + "," + std::to_string(settings.deadzone_outer));
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
        const std::string name = PAD_BUTTONS[i].name;
        // Plain trigger entries are always removed, and a plain entry that held a key name is
        // replaced: a = SPACE is saved as keys_a = SPACE. Values equal to the default are removed,
        // so the file lists just the changes.
        if (i >= 10 || settings.pad_joystick_button[i] == default_pad_joystick_button(i))
            ini_remove_key(document, "gamepad", name);
        else
            ini_set(document, "gamepad", name, "button" + std::to_string(settings.pad_joystick_button[i]));
        if (settings.pad_key[i] != default_pad_key_name(i))
            ini_set(document, "gamepad", "keys_" + name, settings.pad_key[i]);
        else
            ini_remove_key(document, "gamepad", "keys_" + name);
    }

    // Cleared first because ini_set only adds or replaces; otherwise remappings removed from
    // key_map would come back at the next load.
    ini_clear_section(document, "keyboard");
    for (const KeyPair& p : settings.key_map) ini_set(document, "keyboard", p.physical, p.game);
}

}  // namespace launcher
