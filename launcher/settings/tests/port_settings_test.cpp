// Port settings read from and written into their three sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/settings/port_settings.h"

namespace launcher {
namespace {

// Checks the three settings sections in both directions: from text through ini_parse and
// port_settings_load into a PortSettings, and back through port_settings_save and ini_serialize.
// The loading helper starts from a zeroed struct, so the defaults seen after loading an empty text
// were put there by the load itself. The same load, given a list, shows which values it reports.
// Saving merges into a document that may already hold entries, and the last test reads the saved
// text back to close the loop.
PortSettings loaded(const std::string& text) {
    PortSettings s{};
    port_settings_load(s, ini_parse(text));
    return s;
}

TEST(PortSettings, ValueReaders) {
    const std::pair<const char*, bool> bools[] = {{"1", true},  {"YES", true},  {"On", true},  {"true", true},
                                                  {"0", false}, {"No", false},  {"OFF", false}, {"false", false}};
    // The fallback passed in is the opposite of the expected value, so a reader that merely
    // returned its fallback would fail.
    for (const auto& [text, value] : bools) EXPECT_EQ(parse_bool_setting(text, !value), value) << text;
    EXPECT_TRUE(parse_bool_setting("2", true));
    EXPECT_FALSE(parse_bool_setting("2", false));
    EXPECT_FALSE(parse_bool_setting("", false));

    // A readable number outside the range goes to the nearest bound, while text that is not a
    // whole number gives the fallback: with 1 to 6 and fallback 2, "9" gives 6 but "3x" gives 2. A
    // number of twenty digits still counts as too large and gives 240. Blanks or a plus in front
    // are accepted, a blank behind is not. In the last case the fallback -1 lies outside the
    // range, so the result 0 can only come from clamping.
    const struct {
        const char* text;
        int32_t fallback, min, max, value;
    } ints[] = {
        {"9", 2, 1, 6, 6},     {"0", 2, 1, 6, 1},      {"3x", 2, 1, 6, 2},    {"", 2, 1, 6, 2},
        {"-5", 25, 0, 240, 0}, {"1000", 25, 0, 240, 240}, {" 7", 25, 0, 240, 7}, {"+8", 25, 0, 240, 8},
        {"99999999999999999999", 25, 0, 240, 240}, {"-", 25, 0, 240, 25}, {"4 ", 25, 0, 240, 25},
        {"-7", -1, 0, 100, 0},
    };
    for (const auto& c : ints) EXPECT_EQ(parse_int_setting(c.text, c.fallback, c.min, c.max), c.value) << c.text;

    // 0 stands for no button and is also the answer to text that does not fit, so "button0" and
    // "buttonx" give the same result. Only a number above the limit is clamped: 99 becomes 32.
    const std::pair<const char*, int32_t> buttons[] = {{"button3", 3}, {"Button07", 7}, {"BUTTON99", 32},
                                                       {"button", 0},  {"button0", 0},  {"button-2", 0},
                                                       {"3", 0},       {"buttonx", 0},  {"butto3", 0}};
    for (const auto& [text, value] : buttons) EXPECT_EQ(parse_button_setting(text), value) << text;
}

TEST(PortSettings, LoadsPortSection) {
    const PortSettings d = loaded("");
    EXPECT_TRUE(d.gpu);
    EXPECT_EQ(d.scale, 2);
    EXPECT_EQ(d.filter, "pixelart");
    EXPECT_EQ(d.fps, 25);
    EXPECT_EQ(d.pad_mode, PAD_MODE_GAME);
    EXPECT_EQ(d.deadzone_inner, 10);
    EXPECT_EQ(d.deadzone_outer, 95);
    EXPECT_EQ(d.pad_key[1], "DOWN");
    EXPECT_EQ(d.pad_joystick_button[3], 4);

    EXPECT_FALSE(loaded("[port]\nrenderer = SoftWare").gpu);
    // "Direct" is an accepted spelling, which a later check expects to load without a report; a
    // name such as "vulkan" also ends as gpu, the default.
    EXPECT_TRUE(loaded("[port]\nrenderer = Direct").gpu);
    EXPECT_TRUE(loaded("[port]\nrenderer = vulkan").gpu);
    EXPECT_TRUE(loaded("[PORT]\nfullscreen = YES").fullscreen);
    EXPECT_TRUE(loaded("[port]\nfullscreen = On").fullscreen);
    EXPECT_FALSE(loaded("[port]\nfullscreen = 2").fullscreen);
    EXPECT_EQ(loaded("[port]\nscale = 9").scale, 6);
    EXPECT_EQ(loaded("[port]\nscale = 0").scale, 1);
    EXPECT_EQ(loaded("[port]\nscale = 3x").scale, 2);
    // The lower bound 0 means uncapped, so a negative number lifts the cap instead of falling back
    // to 25.
    EXPECT_EQ(loaded("[port]\nfps = -5").fps, 0);
    EXPECT_EQ(loaded("[port]\nfps = 1000").fps, 240);
    // The stored name is lowercase however it was typed.
    EXPECT_EQ(loaded("[port]\nfilter = Linear").filter, "linear");
    EXPECT_EQ(loaded("[port]\nfilter = bilinear").filter, "pixelart");
    EXPECT_TRUE(loaded("[port]\nmute = true").mute);

    // Inner must be below outer, and a pair that fails is replaced whole by 10,95. A single bound
    // out of range is clamped, so -3,50 becomes 0,50; 150,200 clamped would be 100,100, which
    // breaks the order, and the defaults apply. A blank after the comma is accepted, a blank
    // before it is not.
    const std::pair<const char*, std::pair<int, int>> deadzones[] = {
        {"20,80", {20, 80}},  {"80,20", {10, 95}}, {"50,50", {10, 95}},   {"50", {10, 95}},
        {"20 ,80", {10, 95}}, {"20, 80", {20, 80}}, {"150,200", {10, 95}}, {"0,100", {0, 100}},
        {"-3,50", {0, 50}},   {"1,2,3", {10, 95}},
    };
    for (const auto& [text, zone] : deadzones) {
        const PortSettings s = loaded(std::string("[gamepad]\ndeadzone = ") + text);
        EXPECT_EQ(std::make_pair(s.deadzone_inner, s.deadzone_outer), zone) << text;
    }
}

TEST(PortSettings, LoadsGamepadAndKeyboard) {
    // The button and the key of b live in separate fields and entries, so both can be set whatever
    // the mode is.
    PortSettings s = loaded("[gamepad]\nmode = KEYS\ndirection = DPad\nb = button7\nkeys_b = ctrl\n");
    EXPECT_EQ(s.pad_mode, PAD_MODE_KEYS);
    EXPECT_TRUE(s.direction_set);
    EXPECT_EQ(s.direction, PAD_DIRECTION_DPAD);
    EXPECT_EQ(s.pad_joystick_button[1], 7);
    EXPECT_EQ(s.pad_key[1], "CTRL");
    // A key name given to the plain button entry is taken as the pad key, without a keys_ entry.
    EXPECT_EQ(loaded("[gamepad]\nb = ESCAPE").pad_key[1], "ESC");
    EXPECT_EQ(loaded("[gamepad]\na = CTRL\nx = SPACE").pad_key[2], "SPACE");
    // Indexes 10 and 11 are the triggers. They take no joystick button, so both stay 0 whatever
    // the file names, and the unknown key name leaves lt at its default 3.
    s = loaded("[gamepad]\nlt = button2\nkeys_lt = nonsense\nrt = button4\n");
    EXPECT_EQ(s.pad_joystick_button[10], 0);
    EXPECT_EQ(s.pad_key[10], "3");
    EXPECT_EQ(s.pad_joystick_button[11], 0);
    EXPECT_EQ(s.pad_key[11], "");
    EXPECT_EQ(loaded("[gamepad]\nmode = off").pad_mode, PAD_MODE_OFF);
    EXPECT_EQ(loaded("[gamepad]\nmode = joystick").pad_mode, PAD_MODE_GAME);
    // A direction that is not understood leaves direction_set false, so the default of the mode
    // decides.
    EXPECT_FALSE(loaded("[gamepad]\ndirection = left").direction_set);
    // Without a choice, keys mode uses both and off gives stick; a chosen direction wins over the
    // default of the mode.
    EXPECT_EQ(effective_pad_direction(loaded("[gamepad]\nmode = keys")), PAD_DIRECTION_BOTH);
    EXPECT_EQ(effective_pad_direction(loaded("[gamepad]\nmode = off")), PAD_DIRECTION_STICK);
    EXPECT_EQ(effective_pad_direction(loaded("[gamepad]\nmode = keys\ndirection = stick")), PAD_DIRECTION_STICK);

    // Duplicates are settled in two places. W and w are one key to the document, which keeps the
    // last value, DOWN. ENTER and RETURN are two entries there and become one name only in the
    // load, where the first, UP, wins. Two physical keys for one game key are both kept. A key
    // mapped to itself and a pair with an unknown name on either side leave nothing, so the last
    // case keeps only E.
    const struct {
        const char* keyboard;
        std::vector<std::pair<std::string, std::string>> pairs;
    } maps[] = {
        {"ENTER = UP\nRETURN = DOWN", {{"RETURN", "UP"}}},
        {"W = UP\nw = DOWN", {{"W", "DOWN"}}},
        {"W = UP\nI = UP", {{"W", "UP"}, {"I", "UP"}}},
        {"Q = q\nZ = nonsense\nnonsense = Z\nE = f1", {{"E", "F1"}}},
    };
    for (const auto& m : maps) {
        s = loaded(std::string("[keyboard]\n") + m.keyboard);
        std::vector<std::pair<std::string, std::string>> got;
        for (const KeyPair& p : s.key_map) got.emplace_back(p.physical, p.game);
        EXPECT_EQ(got, m.pairs) << m.keyboard;
    }
}

// Runs the same load with the optional list and drops the struct, since only the reports matter
// here.
std::vector<std::string> problems(const std::string& text) {
    PortSettings s{};
    std::vector<std::string> out;
    port_settings_load(s, ini_parse(text), &out);
    return out;
}

// Each value not taken as written is named once with what is used instead.
TEST(PortSettings, NamesValuesNotTaken) {
    // There are two kinds of report: text that cannot be read names the default, and a readable
    // number outside the range names the bound used instead. The buttons show the border between
    // them: button99 is out of range and becomes button32, but button0 is not understood because 0
    // means none.
    const std::pair<const char*, const char*> cases[] = {
        {"[port]\nrenderer = sofware",
         "[port] renderer=\"sofware\" not understood (expected gpu or software); the default gpu applies"},
        {"[port]\nscale = abc",
         "[port] scale=\"abc\" not understood (expected a whole number from 1 to 6); the default 2 applies"},
        {"[port]\nscale = 0", "[port] scale=\"0\" out of range (1 to 6); 1 applies"},
        {"[port]\nfps = 1000", "[port] fps=\"1000\" out of range (0 to 240); 240 applies"},
        {"[port]\nfps = 4 ", ""},  // the document trims
        {"[port]\nfps = 3.5",
         "[port] fps=\"3.5\" not understood (expected a whole number from 0 to 240); the default 25 applies"},
        {"[port]\nfullscreen = 2", "[port] fullscreen=\"2\" not understood (expected 1 or 0); the default 0 applies"},
        {"[port]\nmute = maybe", "[port] mute=\"maybe\" not understood (expected 1 or 0); the default 0 applies"},
        {"[port]\nfilter = bilinear",
         "[port] filter=\"bilinear\" not understood (expected pixelart, nearest or linear); the default pixelart "
         "applies"},
        {"[gamepad]\nmode = joystick",
         "[gamepad] mode=\"joystick\" not understood (expected game, keys or off); the default game applies"},
        {"[gamepad]\ndirection = left",
         "[gamepad] direction=\"left\" not understood (expected stick, dpad or both); the mode's default applies"},
        {"[gamepad]\ndeadzone = 80,20",
         "[gamepad] deadzone=\"80,20\" not understood (expected INNER,OUTER from 0 to 100 with INNER below OUTER); "
         "the default 10,95 applies"},
        {"[gamepad]\ndeadzone = -3,50", "[gamepad] deadzone=\"-3,50\" out of range (0 to 100); 0,50 applies"},
        {"[gamepad]\nb = button99", "[gamepad] b=\"button99\" out of range (button1 to button32); button32 applies"},
        {"[gamepad]\nb = button0",
         "[gamepad] b=\"button0\" not understood (expected buttonN or a key name); the default applies"},
        {"[gamepad]\nlt = button2",
         "[gamepad] lt=\"button2\" not understood (expected a key name); the default applies"},
        {"[gamepad]\nkeys_x = nonsense",
         "[gamepad] keys_x=\"nonsense\" not understood (expected a key name); the default applies"},
        {"[keyboard]\nZ = nonsense",
         "[keyboard] Z=\"nonsense\" not understood (expected a key name on both sides); the key is not remapped"},
        {"[keyboard]\nnonsense = Z",
         "[keyboard] nonsense=\"Z\" not understood (expected a key name on both sides); the key is not remapped"},
    };
    for (const auto& [text, line] : cases) {
        const std::vector<std::string> got = problems(text);
        // An empty text in the table means that no report may appear.
        if (*line == '\0') {
            EXPECT_TRUE(got.empty()) << text << ": " << (got.empty() ? "" : got[0]);
        } else {
            EXPECT_EQ(got, std::vector<std::string>{line}) << text;
        }
    }
    // A bad value does not stop the load, so three of them in one section give three reports.
    EXPECT_EQ(problems("[port]\nrenderer = x\nscale = y\nfps = 300\n").size(), 3u);

    // Accepted spellings, empty values and unknown keys say nothing; nor
    // does a document the launcher wrote, whatever it holds.
    EXPECT_EQ(problems("[PORT]\nrenderer = Direct\nfullscreen = YES\nscale =\nfilter = Linear\nmute = off\n"
                       "[gamepad]\nmode = KEYS\ndirection = DPad\ndeadzone = 20, 80\nb = button7\nkeys_b = ctrl\n"
                       "keys_a =\nextra = kept\n[keyboard]\nENTER = UP\nQ = q\nW =\n"),
              std::vector<std::string>{});
    // The values sit at the edges: an fps of 0, the highest button, a cleared key and a trigger
    // key. If the save wrote one of them in a form the load does not take, the launcher would
    // complain about its own file.
    PortSettings s = port_settings_defaults();
    s.gpu = false;
    s.fps = 0;
    s.pad_joystick_button[0] = 32;
    s.pad_key[0] = "";
    s.pad_key[11] = "F10";
    s.direction_set = true;
    s.key_map = {{"W", "UP"}};
    IniDocument d;
    port_settings_save(s, d);
    EXPECT_EQ(problems(ini_serialize(d)), std::vector<std::string>{});
}

TEST(PortSettings, SavesInOrderAndReadsBack) {
    IniDocument d;
    // The [port] values are written even when they are defaults, but [gamepad] gets only the mode
    // and the deadzone: the direction appears once chosen, buttons and keys once they differ. An
    // empty key map does not create [keyboard].
    port_settings_save(port_settings_defaults(), d);
    EXPECT_EQ(ini_serialize(d),
              "[port]\nrenderer = gpu\nfullscreen = 0\nscale = 2\nfilter = pixelart\nfps = 25\nmute = 0\n\n"
              "[gamepad]\nmode = game\ndeadzone = 10,95\n");

    PortSettings s = port_settings_defaults();
    s.gpu = false;
    s.pad_mode = PAD_MODE_KEYS;
    s.direction_set = true;
    s.direction = 7;  // out of range: written as stick
    s.pad_joystick_button[0] = 3;
    s.pad_joystick_button[10] = 9;  // triggers have no joystick button
    s.pad_key[0] = "";
    s.pad_key[11] = "F10";
    s.key_map = {{"W", "UP"}};
    // The save starts from a document already in use. The unknown entry extra survives in its
    // place, the old lt entry goes because a trigger at its default is not written, and the old
    // keyboard pair is replaced by the current map. Existing sections keep their order, so [port],
    // which is new here, comes last.
    d = ini_parse("[gamepad]\nextra = kept\nlt = button2\n[keyboard]\nold = X\n");
    port_settings_save(s, d);
    const std::string once = ini_serialize(d);
    EXPECT_EQ(once,
              "[gamepad]\nextra = kept\nmode = keys\ndirection = stick\ndeadzone = 10,95\na = button3\nkeys_a =\n"
              "keys_rt = F10\n\n[keyboard]\nW = UP\n\n"
              "[port]\nrenderer = software\nfullscreen = 0\nscale = 2\nfilter = pixelart\nfps = 25\nmute = 0\n");
    // Saving again over its own result must change nothing, or entries would pile up or move with
    // each save.
    port_settings_save(s, d);
    EXPECT_EQ(ini_serialize(d), once);

    PortSettings back{};
    port_settings_load(back, ini_parse(once));
    EXPECT_EQ(back.pad_key[0], "CTRL");  // an empty key reads back as the default
    EXPECT_EQ(back.pad_joystick_button[0], 3);
    EXPECT_EQ(back.pad_key[11], "F10");

    // With an empty map the old pair must go while the header of [keyboard] stays, since that
    // section already exists in the document.
    s.key_map.clear();
    port_settings_save(s, d);
    EXPECT_NE(ini_serialize(d).find("[keyboard]\n\n[port]"), std::string::npos);
}

}  // namespace
}  // namespace launcher
