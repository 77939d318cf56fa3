/*
 * Turns user text and scancodes into one set of key names and works out which physical key stands
 * for which game key. The other functions compare names exactly, so text has to pass through
 * normalize_key_name before it is stored in a key map. resolve_key_map and key_map_conflicts walk
 * game_key_list in the same order and draw pairs through take_physical, the first to mark clashing
 * rows and the second to word the first clash. The pad tables share one button index from 0 to
 * PAD_BUTTON_COUNT - 1.
 */
#include "launcher/settings/key_names.h"

#include <cctype>

#include "launcher/settings/port_settings.h"

namespace launcher {

namespace {

// Names that normalize_key_name accepts by lookup; letters, digits, function keys and keypad
// digits are recognised by their form instead. key_choice_list also draws on this table, so a name
// added here becomes a choice too.
constexpr const char* NAMED_KEYS[] = {
    "UP",     "DOWN",   "LEFT",     "RIGHT",    "RETURN", "ESC",   "SPACE",  "TAB",       "BACKSPACE",
    "CTRL",   "SHIFT",  "ALT",      "LCTRL",    "RCTRL",  "LSHIFT", "RSHIFT", "LALT",     "RALT",
    "INSERT", "DELETE", "HOME",     "END",      "PAGEUP", "PAGEDOWN", "MINUS", "EQUALS",  "COMMA",
    "PERIOD", "SLASH",  "SEMICOLON", "QUOTE",   "GRAVE",  "LBRACKET", "RBRACKET", "BACKSLASH",
};

struct ScancodeName {
    int scancode;
    const char* name;
};

// Scancodes outside the regular runs that scancode_key_name computes. The names must be spelled as
// in NAMED_KEYS, or normalize_key_name would reject them.
constexpr ScancodeName SCANCODE_NAMES[] = {
    {40, "RETURN"},  {41, "ESC"},      {42, "BACKSPACE"}, {43, "TAB"},     {44, "SPACE"},   {45, "MINUS"},
    {46, "EQUALS"},  {47, "LBRACKET"}, {48, "RBRACKET"},  {49, "BACKSLASH"}, {51, "SEMICOLON"}, {52, "QUOTE"},
    {53, "GRAVE"},   {54, "COMMA"},    {55, "PERIOD"},    {56, "SLASH"},   {73, "INSERT"},  {74, "HOME"},
    {75, "PAGEUP"},  {76, "DELETE"},   {77, "END"},       {78, "PAGEDOWN"}, {79, "RIGHT"},  {80, "LEFT"},
    {81, "DOWN"},    {82, "UP"},       {224, "LCTRL"},    {225, "LSHIFT"}, {226, "LALT"},   {228, "RCTRL"},
    {229, "RSHIFT"}, {230, "RALT"},
};

// Indexed like PAD_BUTTONS. The two zeros belong to the triggers, which have no joystick button.
constexpr int32_t DEFAULT_JOYSTICK_BUTTONS[PAD_BUTTON_COUNT] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0};
constexpr const char* DEFAULT_PAD_KEYS[PAD_BUTTON_COUNT] = {"CTRL", "DOWN", "ALT", "SPACE", "1", "2",
                                                            "RETURN", "ESC", "", "", "3", ""};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The row's physical key: the first free pair for the game key (marked
// taken), else the game key's own name.
std::string take_physical(const KeyMap& map, std::vector<bool>& taken, const std::string& game, bool* remapped) {
    // A pair is handed out once, so a second pair for the same game key stays unmarked and the
    // callers deal with it afterwards.
    for (size_t i = 0; i < map.size(); ++i)
        if (!taken[i] && map[i].game == game) {
            taken[i] = true;
            if (remapped) *remapped = true;
            return map[i].physical;
        }
    if (remapped) *remapped = false;
    return game;
}

}  // namespace

// The order is fixed by the default tables above and by code that treats indexes 10 and 11, the
// triggers, as having no button number.
const PadButton PAD_BUTTONS[PAD_BUTTON_COUNT] = {
    {"a", "A"},          {"b", "B"},           {"x", "X"},    {"y", "Y"},
    {"lb", "Left bumper"}, {"rb", "Right bumper"}, {"back", "Back"}, {"start", "Start"},
    {"ls", "Left stick click"}, {"rs", "Right stick click"}, {"lt", "Left trigger"}, {"rt", "Right trigger"},
};

// Accepts F1 to F24 with a capital F, so callers fold the case first. F0 and F25 fail the range
// test.
bool is_function_key_name(std::string_view text) {
    if ((text.size() != 2 && text.size() != 3) || text[0] != 'F') return false;
    int value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (!is_digit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    return value >= 1 && value <= 24;
}

// Folds to upper case first, so that the alias, form and table tests need one spelling each:
// "enter" becomes RETURN and "kp5" becomes KP5.
std::string normalize_key_name(std::string_view text) {
    std::string name(text);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "ENTER") return "RETURN";
    if (name == "ESCAPE") return "ESC";
    if (name == "BACK") return "BACKSPACE";
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return name;
    if (is_function_key_name(name)) return name;
    if (name.size() == 3 && name[0] == 'K' && name[1] == 'P' && is_digit(name[2])) return name;
    for (const char* named : NAMED_KEYS)
        if (name == named) return name;
    return "";
}

// Scancodes follow the USB keyboard order, in which 0 comes after 9 and so needs its own case, as
// does KP0. For example, 4 gives A, 30 gives 1, 58 gives F1 and 104 gives F13. An unlisted code
// gives "".
std::string scancode_key_name(int scancode) {
    if (scancode >= 4 && scancode <= 29) return std::string(1, static_cast<char>('A' + scancode - 4));
    if (scancode >= 30 && scancode <= 38) return std::string(1, static_cast<char>('1' + scancode - 30));
    if (scancode == 39) return "0";
    if (scancode >= 58 && scancode <= 69) return "F" + std::to_string(scancode - 57);
    if (scancode >= 104 && scancode <= 115) return "F" + std::to_string(scancode - 104 + 13);
    if (scancode >= 89 && scancode <= 97) return "KP" + std::to_string(scancode - 88);
    if (scancode == 98) return "KP0";
    for (const ScancodeName& s : SCANCODE_NAMES)
        if (s.scancode == scancode) return s.name;
    return "";
}

// The order matters: resolve_key_map returns its rows in it, and it decides which key is named
// first in a conflict message.
const std::vector<GameKey>& game_key_list() {
    static const std::vector<GameKey> list = [] {
        std::vector<GameKey> keys = {
            {"UP", "Run"},          {"DOWN", "Backwards"},    {"LEFT", "Turn left"},    {"RIGHT", "Turn right"},
            {"CTRL", "Jump / kick"}, {"ALT", "Walk / punch"}, {"SPACE", "Combat mode"}, {"1", "Magic slot 1"},
            {"2", "Magic slot 2"},  {"3", "Magic slot 3"},    {"ESC", "Interface"},
        };
        for (int f = 1; f <= 6; ++f) keys.push_back({"F" + std::to_string(f), "Resolution"});
        keys.push_back({"F10", "Help (hold)"});
        keys.push_back({"J", "Joypad"});
        keys.push_back({"K", "Keyboard"});
        for (const char* digit : {"5", "6", "7", "8", "9", "0"}) keys.push_back({digit, "Camera (with Alt)"});
        return keys;
    }();
    return list;
}

const std::vector<std::string>& key_choice_list() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> keys = {"UP",    "DOWN",   "LEFT", "RIGHT", "CTRL", "ALT",
                                         "SHIFT", "SPACE", "RETURN", "ESC", "TAB",  "BACKSPACE"};
        for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
        for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
        for (int f = 1; f <= 12; ++f) keys.push_back("F" + std::to_string(f));
        for (int d = 0; d <= 9; ++d) keys.push_back("KP" + std::to_string(d));
        for (const char* named : NAMED_KEYS) {
            bool listed = false;
            // Skips names already placed in the hand-ordered start of the list, so that no choice
            // appears twice.
            for (const std::string& k : keys) listed = listed || k == named;
            if (!listed) keys.emplace_back(named);
        }
        return keys;
    }();
    return list;
}

int32_t default_pad_joystick_button(int index) {
    return index >= 0 && index < PAD_BUTTON_COUNT ? DEFAULT_JOYSTICK_BUTTONS[index] : 0;
}

const char* default_pad_key_name(int index) {
    return index >= 0 && index < PAD_BUTTON_COUNT ? DEFAULT_PAD_KEYS[index] : "";
}

// Replaces whatever pairs the game key had. An empty physical key, or the game key itself, just
// restores the default, since a missing pair means that the key stands for itself. The views must
// not point into the map, whose strings the erase may move or destroy.
void key_map_set(PortSettings& settings, std::string_view game, std::string_view physical) {
    KeyMap& map = settings.key_map;
    std::erase_if(map, [&](const KeyPair& p) { return p.game == game; });
    if (physical.empty() || physical == game) return;
    map.push_back({std::string(physical), std::string(game)});
}

// Touches the pairs of the four direction keys alone. A pair that uses W for another game key
// stays and then shows up as a conflict.
void apply_wasd_preset(PortSettings& settings) {
    key_map_set(settings, "UP", "W");
    key_map_set(settings, "LEFT", "A");
    key_map_set(settings, "DOWN", "S");
    key_map_set(settings, "RIGHT", "D");
}

// Returns one row for each entry of game_key_list. With the single pair SPACE=CTRL, the CTRL row
// resolves to SPACE and the SPACE row keeps its own name, so SPACE is counted twice and both rows
// are marked.
std::vector<ResolvedKey> resolve_key_map(const PortSettings& settings) {
    const KeyMap& map = settings.key_map;
    std::vector<bool> taken(map.size(), false);
    std::map<std::string, int> count;
    std::vector<ResolvedKey> rows;
    for (const GameKey& g : game_key_list()) {
        ResolvedKey row{};
        row.physical = take_physical(map, taken, g.key, &row.remapped);
        ++count[row.physical];
        rows.push_back(row);
    }
    // Pairs left over are second pairs for a listed game key or pairs for an unlisted one. They
    // have no row but still occupy a physical key.
    for (size_t i = 0; i < map.size(); ++i)
        if (!taken[i]) ++count[map[i].physical];
    // Needs the finished counts, because a later row or leftover pair can clash with an earlier
    // row.
    for (ResolvedKey& row : rows) row.conflict = count[row.physical] > 1;
    return rows;
}

// The first game key to ask for a physical key gets it recorded in claims; a later one gets the
// message and the record stays as it was. Callers must pass the same map for the whole check.
std::string key_conflict_text(std::map<std::string, std::string>& claims, const std::string& physical,
                              const std::string& game) {
    const auto it = claims.find(physical);
    if (it == claims.end()) {
        claims.emplace(physical, game);
        return "";
    }
    return "The key " + physical + " is used for both " + it->second + " and " + game + ".";
}

// Listed game keys claim first and leftover pairs after them. SPACE=CTRL reports SPACE as used for
// both CTRL and SPACE, in list order.
std::string key_map_conflicts(const PortSettings& settings) {
    const KeyMap& map = settings.key_map;
    std::vector<bool> taken(map.size(), false);
    std::map<std::string, std::string> claims;
    for (const GameKey& g : game_key_list()) {
        const std::string physical = take_physical(map, taken, g.key, nullptr);
        std::string text = key_conflict_text(claims, physical, g.key);
        if (!text.empty()) return text;
    }
    for (size_t i = 0; i < map.size(); ++i) {
        if (taken[i]) continue;
        std::string text = key_conflict_text(claims, map[i].physical, map[i].game);
        if (!text.empty()) return text;
    }
    return "";
}

}  // namespace launcher
