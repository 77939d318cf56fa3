// Key names, scancode names, the key map and its conflicts.
#include <gtest/gtest.h>

#include "launcher/settings/key_names.h"
#include "launcher/settings/port_settings.h"

namespace launcher {
namespace {

// Checks how typed names and scancodes become the canonical key names, what the fixed lists hold,
// and how a key map resolves into rows for the game keys. An unknown name or code gives an empty
// string. The key map test edits the pairs in a PortSettings and then looks at them through the
// stored pairs, the resolved rows and the conflict sentence.
TEST(KeyNames, Normalizes) {
    // Letter case folds, but blanks are not trimmed, so a name with a space at either end is
    // unknown.
    const std::pair<const char*, const char*> cases[] = {
        {"enter", "RETURN"}, {"Escape", "ESC"}, {"back", "BACKSPACE"}, {"a", "A"},   {"7", "7"},
        {"f12", "F12"},      {"F24", "F24"},    {"F25", ""},            {"F0", ""},   {"F100", ""},
        {"F01", "F01"},      {"kp5", "KP5"},    {"KP10", ""},           {"ctrl", "CTRL"}, {"CONTROL", ""},
        {" A", ""},          {"A ", ""},        {";", ""},              {"", ""},     {"backslash", "BACKSLASH"},
        {"lalt", "LALT"},    {"F1x", ""},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(normalize_key_name(text), name) << text;
}

TEST(KeyNames, NamesScancodes) {
    // Digits run from 1 to 9 with 0 last, so 38 is 9 and 39 is 0, and the keypad does the same.
    // The function keys come in two separate runs, 58 to 69 and 104 to 115; 116 lies just past the
    // second.
    const std::pair<int, const char*> cases[] = {
        {4, "A"},    {29, "Z"},       {30, "1"},      {38, "9"},   {39, "0"},    {58, "F1"},   {69, "F12"},
        {104, "F13"}, {115, "F24"},   {89, "KP1"},    {97, "KP9"}, {98, "KP0"},  {40, "RETURN"}, {52, "QUOTE"},
        {82, "UP"},  {224, "LCTRL"},  {230, "RALT"},  {88, ""},    {57, ""},     {50, ""},     {100, ""},
        {227, ""},   {231, ""},       {84, ""},       {3, ""},     {116, ""},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(scancode_key_name(code), name) << code;
}

TEST(KeyNames, Lists) {
    const auto& keys = game_key_list();
    // The size is asserted first so that the test stops before an index could run past the end.
    // Order matters too: the rows of resolve_key_map are addressed by the same positions.
    ASSERT_EQ(keys.size(), 26u);
    EXPECT_EQ(keys[0].key, "UP");
    EXPECT_EQ(keys[10].key, "ESC");
    EXPECT_EQ(keys[16].key, "F6");
    EXPECT_EQ(keys[17].meaning, "Help (hold)");
    EXPECT_EQ(keys[25].key, "0");
    const auto& choices = key_choice_list();
    ASSERT_EQ(choices.size(), 93u);
    EXPECT_EQ(choices[11], "BACKSPACE");
    EXPECT_EQ(choices[12], "0");
    EXPECT_EQ(choices[22], "A");
    EXPECT_EQ(choices[60], "KP0");
    EXPECT_EQ(choices[70], "LCTRL");
    EXPECT_EQ(choices[92], "BACKSLASH");
    EXPECT_EQ(default_pad_joystick_button(0), 1);
    EXPECT_EQ(default_pad_joystick_button(9), 10);
    // Index 10 is a trigger, which has no joystick button but does have a default key.
    EXPECT_EQ(default_pad_joystick_button(10), 0);
    EXPECT_STREQ(default_pad_key_name(4), "1");
    EXPECT_STREQ(default_pad_key_name(8), "");
    EXPECT_STREQ(default_pad_key_name(10), "3");
}

std::string pairs(const PortSettings& s) {
    std::string text;
    for (const KeyPair& p : s.key_map) text += p.physical + "=" + p.game + ";";
    return text;
}

TEST(KeyNames, KeyMapSetAndConflicts) {
    PortSettings s = port_settings_defaults();
    // A key mapped to itself is simply not remapped, so no pair is stored.
    key_map_set(s, "UP", "UP");
    EXPECT_EQ(pairs(s), "");
    key_map_set(s, "UP", "W");
    key_map_set(s, "UP", "W");
    EXPECT_EQ(pairs(s), "W=UP;");
    EXPECT_EQ(key_map_conflicts(s), "");
    // The second claim on W does not push out the first; both pairs stay and the clash is
    // reported.
    key_map_set(s, "DOWN", "W");
    EXPECT_EQ(pairs(s), "W=UP;W=DOWN;");
    EXPECT_EQ(key_map_conflicts(s), "The key W is used for both UP and DOWN.");
    auto rows = resolve_key_map(s);
    EXPECT_TRUE(rows[0].conflict && rows[0].remapped && rows[0].physical == "W");
    EXPECT_TRUE(rows[1].conflict && rows[1].remapped);
    EXPECT_FALSE(rows[2].conflict);
    // An empty physical key removes the pair of that game key only.
    key_map_set(s, "DOWN", "");
    EXPECT_EQ(pairs(s), "W=UP;");

    s.key_map = {{"J", "UP"}};
    rows = resolve_key_map(s);
    EXPECT_EQ(rows[0].physical, "J");
    EXPECT_TRUE(rows[0].remapped && rows[0].conflict);
    EXPECT_EQ(rows[18].physical, "J");  // the game key J itself
    EXPECT_TRUE(!rows[18].remapped && rows[18].conflict);
    EXPECT_EQ(key_map_conflicts(s), "The key J is used for both UP and J.");

    // Neither Q nor TAB is among the listed game keys, so no row changes.
    s.key_map = {{"Q", "TAB"}};
    for (const ResolvedKey& r : resolve_key_map(s)) EXPECT_FALSE(r.remapped || r.conflict);
    EXPECT_EQ(key_map_conflicts(s), "");

    // Two pairs for one game key: the second counts as a free claim.
    s.key_map = {{"Q", "UP"}, {"E", "UP"}, {"E", "TAB"}};
    // UP takes Q from its first pair; the leftover E still counts as claimed for UP and so clashes
    // with TAB.
    EXPECT_EQ(key_map_conflicts(s), "The key E is used for both UP and TAB.");

    s.key_map = {{"X", "Y"}};
    apply_wasd_preset(s);
    // The preset adds its four pairs behind an unrelated one instead of replacing the map.
    EXPECT_EQ(pairs(s), "X=Y;W=UP;A=LEFT;S=DOWN;D=RIGHT;");
    EXPECT_EQ(key_map_conflicts(s), "");
}

}  // namespace
}  // namespace launcher
