// The port settings as the game's environment.
#include <gtest/gtest.h>

#include "launcher/settings/export_settings.h"

namespace launcher {
namespace {

// Checks which settings turn into environment pairs and in what form. The helper joins the pairs
// into one string in the order they were added, so a single comparison pins names, values, order
// and the absence of extra pairs. The tests start from the defaults, change a few fields and
// compare; a setting equal to its default is expected to leave no pair.
std::string exported(const PortSettings& s) {
    EnvironmentPairs pairs;
    export_port_settings(s, pairs);
    std::string text;
    for (const EnvironmentPair& p : pairs) text += p.name + "=" + p.value + ";";
    return text;
}

TEST(ExportSettings, OnlyWhatDiffersFromTheDefaults) {
    PortSettings s = port_settings_defaults();
    EXPECT_EQ(exported(s), "");
    // Assigning a value that equals the default must not count as a change.
    s.scale = 2;
    s.fps = 25;
    s.filter = "pixelart";
    s.direction_set = true;  // stick in game mode is the default
    EXPECT_EQ(exported(s), "");

    s = port_settings_defaults();
    s.gpu = false;
    s.fullscreen = true;
    s.scale = 3;
    s.filter = "linear";
    s.fps = 0;
    s.mute = true;
    // Only the outer bound moves, yet the pair carries both: the inner default 10 goes out with
    // the new 80.
    s.deadzone_outer = 80;
    EXPECT_EQ(exported(s),
              "TS_RENDERER=software;TS_FULLSCREEN=1;TS_SCALE=3;TS_FILTER=linear;TS_FPS=0;TS_MUTE=1;"
              "TS_DEADZONE=10,80;");
}

TEST(ExportSettings, PadDirectionAndMaps) {
    // A chosen direction is exported only where it differs from the mode's own default, which is
    // stick in game mode and both in keys mode. With the pad off it is left out even when chosen.
    const struct {
        int32_t mode;
        bool set;
        int32_t direction;
        const char* text;
    } directions[] = {
        {PAD_MODE_KEYS, true, PAD_DIRECTION_BOTH, "TS_PAD=keys;"},
        {PAD_MODE_KEYS, true, PAD_DIRECTION_STICK, "TS_PAD=keys;TS_PAD_DIRECTION=stick;"},
        {PAD_MODE_GAME, true, PAD_DIRECTION_STICK, ""},
        {PAD_MODE_GAME, true, PAD_DIRECTION_DPAD, "TS_PAD_DIRECTION=dpad;"},
        {PAD_MODE_GAME, false, PAD_DIRECTION_DPAD, ""},
        {PAD_MODE_OFF, true, PAD_DIRECTION_DPAD, "TS_PAD=off;"},
    };
    for (const auto& c : directions) {
        PortSettings s = port_settings_defaults();
        s.pad_mode = c.mode;
        s.direction_set = c.set;
        s.direction = c.direction;
        EXPECT_EQ(exported(s), c.text) << c.mode << " " << c.direction;
    }

    PortSettings s = port_settings_defaults();
    s.pad_joystick_button[0] = 3;
    s.pad_joystick_button[1] = 1;
    s.pad_key[2] = "SPACE";  // keys are not exported in game mode
    EXPECT_EQ(exported(s), "TS_PADMAP=a=button3,b=button1;");

    s = port_settings_defaults();
    s.pad_mode = PAD_MODE_KEYS;
    s.pad_key[0] = "SPACE";
    s.pad_key[10] = "4";
    s.pad_key[1] = "";  // cleared: the game keeps its default
    s.pad_joystick_button[3] = 9;
    EXPECT_EQ(exported(s), "TS_PAD=keys;TS_PADMAP=a=SPACE,lt=4;");

    // The pad keys set above are still there; turning the pad off drops the whole TS_PADMAP.
    s.pad_mode = PAD_MODE_OFF;
    s.key_map = {{"Q", "UP"}, {"Q", "DOWN"}};  // conflicts are the hand-over's concern
    EXPECT_EQ(exported(s), "TS_PAD=off;TS_KEYMAP=Q=UP,Q=DOWN;");

    s = port_settings_defaults();
    apply_wasd_preset(s);
    EXPECT_EQ(exported(s), "TS_KEYMAP=W=UP,A=LEFT,S=DOWN,D=RIGHT;");
}

}  // namespace
}  // namespace launcher
