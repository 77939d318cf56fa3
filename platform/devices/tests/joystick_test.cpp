/*
 * Checks how gamepads reach the guest, either as winmm joysticks or as held keys. The settings
 * tests parse environment variables straight into a PadSettings and a PadMap, without SDL. The
 * others attach virtual joysticks, change their controls, let SDL update and then read the result
 * through the joystick bridges or the key queries. Variables must be set before joystick_init
 * reads them, and a pad that is attached or removed later is noticed when events are pumped. Log
 * lines are part of the behaviour tested, so they are captured around each step.
 */
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/joystick.h"
#include "platform/devices/key_query.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pad_map.h"
#include "platform/devices/tests/devices_fixture.h"
#include "platform/devices/window.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/guest_memory.h"

namespace {

// The capability record is 404 bytes and is filled to 408, which ends well before INFO at 0x400
// further on.
constexpr uint32_t CAPS = TEST_DATA + 0x1000;
constexpr uint32_t INFO = TEST_DATA + 0x1400;
constexpr uint32_t JOY_RETURNALL = 0xFF;
constexpr uint32_t HELD = 0xFFFF8000u;

// Settings only: nothing of SDL is touched.
class PadSettingsTest : public DevicesTest {
  protected:
    // Variables stay set from one load to the next within a test, so a later call adds to the
    // earlier ones. The settings themselves start from their defaults each time: a refused value
    // gives the default, not what the previous load accepted.
    std::string load(std::initializer_list<std::pair<const char*, const char*>> env) {
        for (const auto& [name, value] : env) SDL_setenv_unsafe(name, value, 1);
        capture_stderr_begin();
        load_pad_settings(&settings, &map);
        return capture_stderr_end();
    }
    PadSettings settings{};
    PadMap map{};
};

TEST_F(PadSettingsTest, AModeThatCannotBeReadIsSaid) {
    EXPECT_EQ(load({{"TS_PAD", "joystick"}}),
              "[settings] TS_PAD=\"joystick\" not understood (expected winmm, keys or off); the default applies\n");
    EXPECT_EQ(settings.mode, PAD_MODE_WINMM);
    // Case is ignored, and a mode that is understood prints nothing.
    EXPECT_EQ(load({{"TS_PAD", "WinMM"}}), "");
}

TEST_F(PadSettingsTest, Defaults) {
    EXPECT_EQ(load({}), "");
    EXPECT_EQ(settings.mode, PAD_MODE_WINMM);
    EXPECT_EQ(settings.direction_flags, PAD_STEER_STICK);
    EXPECT_FLOAT_EQ(settings.deadzone_inner, 0.10f);
    EXPECT_FLOAT_EQ(settings.deadzone_outer, 0.95f);
    // This is the highest joystick button in the map, not the number of pad buttons.
    EXPECT_EQ(settings.max_button, 10);
    // The order is a, b, x, y, lb, rb, back, start, ls, rs, lt, rt. The triggers have no button
    // because winmm mode reports them as an axis.
    const uint8_t buttons[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0};
    // A pair holds up to two key codes, one in each byte: 0x11A2 is the generic Ctrl 0x11 with the
    // left Ctrl 0xA2, while 0x28 is a single key. Both tables are filled whatever the mode.
    const uint16_t keys[12] = {0x11A2, 0x28, 0x12A4, 0x20, 0x31, 0x32, 0x0D, 0x1B, 0, 0, 0x33, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(map.button[i], buttons[i]) << i;
        EXPECT_EQ(map.key_pair[i], keys[i]) << i;
    }
    load({{"TS_PAD", "KEYS"}});
    EXPECT_EQ(settings.mode, PAD_MODE_KEYS);
    // Keys mode steers with stick and d-pad by default, while winmm mode leaves the d-pad to the
    // hat.
    EXPECT_EQ(settings.direction_flags, PAD_STEER_STICK | PAD_STEER_DPAD);
    load({{"TS_PAD", "Off"}});
    EXPECT_EQ(settings.mode, PAD_MODE_OFF);
    load({{"TS_PAD", "xinput"}});
    EXPECT_EQ(settings.mode, PAD_MODE_WINMM);
}

TEST_F(PadSettingsTest, DeadZone) {
    struct Case {
        const char* text;
        bool accepted;
        float inner, outer;
    };
    // The numbers are percentages. One number sets the inner edge and leaves the outer at 95,
    // which is why 95 alone is refused: the two would be equal. A trailing comma, trailing letters
    // and nan are refused as well.
    const Case cases[] = {
        {"20", true, 0.20f, 0.95f},   {"0,100", true, 0.0f, 1.0f}, {"12.5,80", true, 0.125f, 0.80f},
        {"50,40", false, 0, 0},       {"95", false, 0, 0},         {"-1,50", false, 0, 0},
        {"10,101", false, 0, 0},      {"abc", false, 0, 0},        {"20,", false, 0, 0},
        {"20x", false, 0, 0},         {"nan", false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string err = load({{"TS_DEADZONE", c.text}});
        if (c.accepted) {
            EXPECT_EQ(err, "") << c.text;
            EXPECT_FLOAT_EQ(settings.deadzone_inner, c.inner) << c.text;
            EXPECT_FLOAT_EQ(settings.deadzone_outer, c.outer) << c.text;
        } else {
            // The refusal repeats the text as it was given, and both edges return to their
            // defaults, even when one of the two numbers was good.
            EXPECT_EQ(err, std::string("[joy] TS_DEADZONE=") + c.text +
                               " ignored: want inner,outer with 0 <= inner < outer <= 100\n");
            EXPECT_FLOAT_EQ(settings.deadzone_inner, 0.10f) << c.text;
            EXPECT_FLOAT_EQ(settings.deadzone_outer, 0.95f) << c.text;
        }
    }
    // Read in off mode as well.
    load({{"TS_PAD", "off"}, {"TS_DEADZONE", "30"}});
    // The outer edge is not given here, so the single number is enough for this check.
    EXPECT_FLOAT_EQ(settings.deadzone_inner, 0.30f);
}

TEST_F(PadSettingsTest, DirectionAndTheSummaryLine) {
    struct Case {
        const char* mode;
        const char* direction;
        int32_t flags;
        const char* line;
    };
    // The flags are 1 for the stick, 2 for the d-pad and 3 for both. An empty mode counts as winmm
    // without complaint. In keys mode the summary shows the low byte of a pair, so a reads vk0xA2
    // and not the generic Ctrl.
    const Case cases[] = {
        {"", "stick", 1,
         "[joy] direction stick, buttons: a=button1 b=button2 x=button3 y=button4 lb=button5 rb=button6 "
         "back=button7 start=button8 ls=button9 rs=button10\n"},
        {"", "DPad", 2, "[joy] direction dpad, buttons: a=button1"},
        {"keys", "both", 3,
         "[joy] direction stick+dpad, buttons: a=vk0xA2 b=vk0x28 x=vk0xA4 y=vk0x20 lb=vk0x31 rb=vk0x32 "
         "back=vk0x0D start=vk0x1B ls=none rs=none lt=vk0x33 rt=none\n"},
        {"keys", "sideways", 3,
         "[joy] TS_PAD_DIRECTION=sideways ignored: want stick, dpad or both\n[joy] direction stick+dpad"},
    };
    for (const Case& c : cases) {
        const std::string err = load({{"TS_PAD", c.mode}, {"TS_PAD_DIRECTION", c.direction}});
        EXPECT_EQ(settings.direction_flags, c.flags) << c.direction;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix; a row may give just the beginning of the line.
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
    }
    // Off mode reads neither steering nor map, and says nothing of them.
    EXPECT_EQ(load({{"TS_PAD", "off"}, {"TS_PAD_DIRECTION", "dpad"}, {"TS_PADMAP", "a=b"}}), "");
    // The entry a=b would be refused in the other modes, so the empty log above shows that the map
    // was not parsed.
    EXPECT_EQ(settings.direction_flags, PAD_STEER_STICK);
}

TEST_F(PadSettingsTest, PadMapEntries) {
    struct Case {
        const char* mode;
        const char* entries;
        const char* lines;  // the refusals, in order
    };
    // Entries are judged one by one, and a refused one does not stop those after it. Spaces, case
    // and empty entries are tolerated, a leading zero as in button05 is not, and the first mapping
    // of a button wins.
    const Case cases[] = {
        {"", "lt=button3", "\"lt=button3\" ignored: lt and rt are the Z axis in winmm mode, not buttons\n"},
        {"", "a=button0, a=button33, b=button05",
         "\"a=button0\" ignored: want button1 .. button32\n\"a=button33\" ignored: want button1 .. button32\n"
         "\"b=button05\" ignored: want button1 .. button32\n"},
        {"", "a, =button1, q=button1, a=b=c",
         "\"a\" ignored: want BUTTON=TARGET\n\"=button1\" ignored: want BUTTON=TARGET\n"
         "\"q=button1\" ignored: unknown button name (a b x y lb rb back start ls rs lt rt)\n"
         "\"a=b=c\" ignored: want BUTTON=TARGET\n"},
        {"", "a=button12 , b = BUTTON12,, a=button2", "\"a=button2\" ignored: button already mapped\n"},
        {"keys", "a=FOO, lt=space, start=LCTRL, b=button1", "\"a=FOO\" ignored: unknown key name\n"
                                                             "\"b=button1\" ignored: unknown key name\n"},
    };
    for (const Case& c : cases) {
        // The parser changes a map that already holds defaults, so each row starts from a new one;
        // otherwise a row could see buttons an earlier one mapped.
        PadMap fresh{};
        for (int i = 0; i < 12; ++i) fresh.button[i] = static_cast<uint8_t>(i < 10 ? i + 1 : 0);
        map = fresh;
        capture_stderr_begin();
        // Calling the parser directly leaves the summary line out, so the log holds the refusals
        // and nothing else.
        parse_pad_map(c.entries, std::string(c.mode) == "keys" ? PAD_MODE_KEYS : PAD_MODE_WINMM, &map);
        std::string err = capture_stderr_end();
        std::string expected;
        // Builds the expected log by putting the common prefix before each line of the row. The +
        // 1 keeps the line break, so a row's lines must end with one.
        for (const char* p = c.lines; *p;) {
            const char* end = std::strchr(p, '\n');
            expected += "[joy] TS_PADMAP entry " + std::string(p, static_cast<size_t>(end - p + 1));
            p = end + 1;
        }
        EXPECT_EQ(err, expected) << c.entries;
    }
    // Two pad buttons may share one joystick button; wNumButtons follows.
    load({{"TS_PADMAP", "a=button12, b=button12"}});
    EXPECT_EQ(map.button[0], 12);
    EXPECT_EQ(map.button[1], 12);
    // The highest button is now 12, up from 10, because of the two mapped entries.
    EXPECT_EQ(settings.max_button, 12);
    // Keys: a sided key and its generic name give the same pair.
    load({{"TS_PAD", "keys"}, {"TS_PADMAP", "lt=space, start=CTRL, back=rctrl"}});
    // The indexes are those of lt, start and back. Plain CTRL means the left key, so it gives
    // 0x11A2, while rctrl gives 0x11A3 with the same generic half.
    EXPECT_EQ(map.key_pair[10], 0x20);
    EXPECT_EQ(map.key_pair[7], 0x11A2);
    EXPECT_EQ(map.key_pair[6], 0x11A3);
}

// Gamepads as SDL's virtual joysticks of the gamepad type, which SDL maps
// button for button and axis for axis.
class Gamepads : public DevicesTest {
  protected:
    // Virtual joysticks can be attached only while SDL's joystick subsystem runs, and tests attach
    // theirs before joystick_init. SDL counts these starts, so the fixture's one is paired with
    // the quit in TearDown.
    void SetUp() override {
        DevicesTest::SetUp();
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_JOYSTICK));
    }
    // The handles are closed before their devices go, and the base fixture shuts its devices down
    // before the subsystem is left.
    void TearDown() override {
        for (const Pad& p : pads) {
            if (p.handle) SDL_CloseJoystick(p.handle);
            SDL_DetachVirtualJoystick(p.id);
        }
        pads.clear();
        DevicesTest::TearDown();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    // Attaches a pad; its index in `pads`.
    int attach() {
        // SDL_INIT_INTERFACE clears the description and stores its size as the version, which SDL
        // checks on attaching, so it has to come before the other fields are set.
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        // These two ids come back as the first two words of the capability record.
        desc.vendor_id = 0x045E;
        desc.product_id = 0x028E;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = "Test Pad";
        const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        EXPECT_NE(id, 0u) << SDL_GetError();
        SDL_Joystick* handle = SDL_OpenJoystick(id);
        EXPECT_NE(handle, nullptr) << SDL_GetError();
        pads.push_back({id, handle});
        return static_cast<int>(pads.size()) - 1;
    }
    // The entry stays in the list with a null handle, so the indexes of the other pads hold and
    // TearDown does not close the joystick twice.
    void detach(int pad) {
        SDL_CloseJoystick(pads[pad].handle);
        SDL_DetachVirtualJoystick(pads[pad].id);
        pads[pad].handle = nullptr;
    }
    // A gamepad axis value; SDL maps a trigger's 0..32767 from the whole
    // range of the joystick axis beneath it.
    void set_axis(SDL_GamepadAxis a, int16_t value, int pad = 0) {
        // A trigger at rest is -32768 on the axis beneath; a raw 0 would read as half pulled. So 0
        // becomes -32768, 15000 becomes -2767 and 32767 stays 32767.
        const bool trigger = a == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || a == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
        const int raw = !trigger ? value : value <= 0 ? -32768 : 2 * value - 32767;
        SDL_SetJoystickVirtualAxis(pads[pad].handle, a, static_cast<int16_t>(raw));
    }
    // A virtual axis takes its new value when SDL updates the joysticks. set_axis leaves that step
    // out so that several controls can change in one update.
    void axis(SDL_GamepadAxis a, int16_t value, int pad = 0) {
        set_axis(a, value, pad);
        SDL_UpdateJoysticks();
    }
    void button(SDL_GamepadButton b, bool down, int pad = 0) {
        SDL_SetJoystickVirtualButton(pads[pad].handle, b, down);
        SDL_UpdateJoysticks();
    }
    // Goes through set_axis so that triggers return to their own rest value, and updates once at
    // the end.
    void neutral(int pad = 0) {
        for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a) set_axis(static_cast<SDL_GamepadAxis>(a), 0, pad);
        for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b) SDL_SetJoystickVirtualButton(pads[pad].handle, b, false);
        SDL_UpdateJoysticks();
    }
    // The variables have to be in place first, because joystick_init reads the settings.
    std::string init(std::initializer_list<std::pair<const char*, const char*>> env = {}) {
        for (const auto& [name, value] : env) SDL_setenv_unsafe(name, value, 1);
        capture_stderr_begin();
        joystick_init();
        return capture_stderr_end();
    }
    // Returns what was logged while queued events were handled, which includes pads that were
    // added or removed.
    std::string pump() {
        capture_stderr_begin();
        pump_events();
        return capture_stderr_end();
    }
    // joyGetPosEx into a JOYINFOEX whose fields start as 0xCCCCCCCC.
    uint32_t position(uint32_t id, uint32_t flags = JOY_RETURNALL, uint32_t size = 52) {
        // 52 is the size of JOYINFOEX, 13 words. After the fill, a field that still reads
        // 0xCCCCCCCC was not written, which is how tests tell a skipped field from a zero.
        std::memset(guest_ptr(INFO), 0xCC, 52);
        write_u32(INFO, size);
        write_u32(INFO + 4, flags);
        return call_bridge(imp_joyGetPosEx, {id, INFO});
    }
    uint32_t field(uint32_t offset) { return read_u32(INFO + offset); }

    struct Pad {
        SDL_JoystickID id;
        SDL_Joystick* handle;
    };
    // A test names a pad by its index here, which need not be its joystick id.
    std::vector<Pad> pads;
};

// Byte offsets in JOYINFOEX. R comes before U, so the right stick's vertical axis precedes its
// horizontal one.
constexpr uint32_t X = 8, Y = 12, Z = 16, R = 20, U = 24, V = 28, BUTTONS = 32, BUTTON_NUMBER = 36, POV = 40;
constexpr uint32_t UNTOUCHED = 0xCCCCCCCCu;

TEST_F(Gamepads, WinmmReportsAPadAsJoystickZero) {
    attach();
    const std::string err = init();
    EXPECT_NE(err.find("[joy] id 0: Test Pad\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[joy] 1 gamepad(s), mode winmm, deadzone inner 10% outer 95%\n"), std::string::npos) << err;
    // This is the number of joystick ids the interface offers, not the number of pads: one pad or
    // none, the answer is 16.
    EXPECT_EQ(call_bridge(imp_joyGetNumDevs, {}), 16u);

    std::memset(guest_ptr(CAPS), 0xCC, 408);
    ASSERT_EQ(call_bridge(imp_joyGetDevCapsA, {0, CAPS, 404}), JOYERR_NOERROR);
    EXPECT_EQ(read_u16(CAPS + 0), 0x045E);
    EXPECT_EQ(read_u16(CAPS + 2), 0x028E);
    EXPECT_STREQ(reinterpret_cast<const char*>(guest_ptr(CAPS + 4)), "Test Pad");
    // Each entry is an offset in JOYCAPSA and its value. The capability word 0x37 is 1 + 2 + 4 for
    // Z, R and U and 0x10 + 0x20 for a hat with four directions. V is not among them, which agrees
    // with 5 axes in use out of 6.
    const uint32_t expected[][2] = {
        {36, 0},  {40, 0xFFFF}, {44, 0},  {48, 0xFFFF}, {52, 0},    {56, 0xFFFF}, {60, 10},  {64, 10},
        {68, 1000}, {72, 0},    {76, 0xFFFF}, {80, 0},  {84, 0xFFFF}, {88, 0},    {92, 0xFFFF}, {96, 0x37},
        {100, 6}, {104, 5},     {108, 32},
    };
    for (const auto& [offset, value] : expected) EXPECT_EQ(read_u32(CAPS + offset), value) << offset;
    EXPECT_EQ(read_u8(CAPS + 112), 0);  // registry key and driver strings empty
    EXPECT_EQ(read_u8(CAPS + 144), 0);
    EXPECT_EQ(read_u8(CAPS + 403), 0);
    EXPECT_EQ(read_u8(CAPS + 404), 0xCC);  // nothing beyond the record

    // A record one byte short is refused, as are a null pointer, an id without a pad and an id
    // past the last.
    EXPECT_EQ(call_bridge(imp_joyGetDevCapsA, {0, CAPS, 403}), JOYERR_PARMS);
    EXPECT_EQ(call_bridge(imp_joyGetDevCapsA, {0, 0, 404}), JOYERR_PARMS);
    EXPECT_EQ(call_bridge(imp_joyGetDevCapsA, {1, CAPS, 404}), JOYERR_PARMS);
    EXPECT_EQ(call_bridge(imp_joyGetDevCapsA, {16, CAPS, 404}), JOYERR_PARMS);
}

TEST_F(Gamepads, PositionsThroughTheDeadZone) {
    attach();
    init();
    // One control to set before the read; for a button the value is not used.
    struct Control {
        bool is_axis;
        int id;
        int16_t value;
    };
    struct Case {
        const char* what;
        std::vector<Control> controls;
        uint32_t offset, value;
    };
    const auto A = [](SDL_GamepadAxis a, int16_t v) { return Control{true, a, v}; };
    const auto B = [](SDL_GamepadButton b) { return Control{false, b, 1}; };
    // An axis is 0x8000 plus the stick's value, and full left gives 1 and not 0, so both ends lie
    // 32767 from the centre. On Z the left trigger adds and the right one subtracts, so both
    // together cancel. Button n sets bit n - 1: a and start are buttons 1 and 8, giving 0x81. The
    // hat is in hundredths of a degree; opposite directions cancel, and left or right wins over up
    // or down.
    const Case cases[] = {
        {"centred", {}, X, 0x8000},
        {"full right", {A(SDL_GAMEPAD_AXIS_LEFTX, 32767)}, X, 0xFFFF},
        {"full left", {A(SDL_GAMEPAD_AXIS_LEFTX, -32768)}, X, 1},
        {"10% right", {A(SDL_GAMEPAD_AXIS_LEFTX, 3276)}, X, 0x8000},
        {"10% up", {A(SDL_GAMEPAD_AXIS_LEFTY, -3276)}, Y, 0x8000},
        {"full down", {A(SDL_GAMEPAD_AXIS_LEFTY, 32767)}, Y, 0xFFFF},
        {"both triggers", {A(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767), A(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767)}, Z, 0x8000},
        {"left trigger", {A(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767)}, Z, 0xFFFF},
        {"right trigger", {A(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767)}, Z, 1},
        {"right stick right", {A(SDL_GAMEPAD_AXIS_RIGHTX, 32767)}, U, 0xFFFF},
        {"right stick up", {A(SDL_GAMEPAD_AXIS_RIGHTY, -32768)}, R, 1},
        {"v", {A(SDL_GAMEPAD_AXIS_RIGHTY, -32768)}, V, 0x8000},
        {"a and start", {B(SDL_GAMEPAD_BUTTON_SOUTH), B(SDL_GAMEPAD_BUTTON_START)}, BUTTONS, 0x81},
        {"a and start count", {B(SDL_GAMEPAD_BUTTON_SOUTH), B(SDL_GAMEPAD_BUTTON_START)}, BUTTON_NUMBER, 2},
        {"rs", {B(SDL_GAMEPAD_BUTTON_RIGHT_STICK)}, BUTTONS, 0x200},
        {"no hat", {}, POV, 0xFFFF},
        {"hat right", {B(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)}, POV, 9000},
        {"hat left", {B(SDL_GAMEPAD_BUTTON_DPAD_LEFT)}, POV, 27000},
        {"hat up", {B(SDL_GAMEPAD_BUTTON_DPAD_UP)}, POV, 0},
        {"hat down", {B(SDL_GAMEPAD_BUTTON_DPAD_DOWN)}, POV, 18000},
        {"hat up-right: no diagonals", {B(SDL_GAMEPAD_BUTTON_DPAD_UP), B(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)}, POV, 9000},
        {"hat left and right", {B(SDL_GAMEPAD_BUTTON_DPAD_LEFT), B(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)}, POV, 0xFFFF},
        {"stick steers, not the d-pad", {B(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)}, X, 0x8000},
    };
    for (const Case& c : cases) {
        // Lets go of what the previous row pressed, since virtual controls keep their state.
        neutral();
        for (const Control& k : c.controls) {
            if (k.is_axis)
                set_axis(static_cast<SDL_GamepadAxis>(k.id), k.value);
            else
                SDL_SetJoystickVirtualButton(pads[0].handle, k.id, true);
        }
        SDL_UpdateJoysticks();
        // The first read of an id prints a line; it is caught here and dropped.
        capture_stderr_begin();
        ASSERT_EQ(position(0), JOYERR_NOERROR) << c.what;
        capture_stderr_end();
        EXPECT_EQ(field(c.offset), c.value) << c.what;
    }
    // The dead zone is radial: a diagonal keeps its direction.
    neutral();
    SDL_SetJoystickVirtualAxis(pads[0].handle, SDL_GAMEPAD_AXIS_LEFTX, 20000);
    SDL_SetJoystickVirtualAxis(pads[0].handle, SDL_GAMEPAD_AXIS_LEFTY, -20000);
    SDL_UpdateJoysticks();
    position(0);
    EXPECT_EQ(field(X) - 0x8000, 0x8000 - field(Y));
    // The raw tilt has a length of about 28284, or 86%, which is between the two edges, so it is
    // stretched but does not reach full tilt. 23170 is 32767 divided by the square root of 2, one
    // axis's share of a full diagonal.
    EXPECT_GT(field(X), 0x8000u + 20000);  // remapped outwards, not clipped
    EXPECT_LT(field(X), 0x8000u + 23170);
}

TEST_F(Gamepads, OnlyTheAskedFieldsAreWrittenAndBadCallsFail) {
    attach();
    init();
    axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
    capture_stderr_begin();
    // The second and third reads ask for X alone and refill the record first, so Z must be
    // untouched at the end even though this read asked for it.
    ASSERT_EQ(position(0, 0x1 | 0x4), JOYERR_NOERROR);  // JOY_RETURNX | JOY_RETURNZ
    ASSERT_EQ(position(0, 0x1), JOYERR_NOERROR);
    ASSERT_EQ(position(0, 0x1), JOYERR_NOERROR);
    const std::string err = capture_stderr_end();
    // The first read of an id says what it saw, once.
    EXPECT_EQ(err, "[joy] id 0 first read: left stick raw 32767,0 -> 32767,0 after the deadzone\n");
    EXPECT_EQ(field(X), 0xFFFFu);
    // 44 and 48 are the two reserved words at the end of the record.
    for (uint32_t offset : {Y, Z, R, U, V, BUTTONS, BUTTON_NUMBER, POV, 44u, 48u}) EXPECT_EQ(field(offset), UNTOUCHED) << offset;

    // The size must be exactly 52: both a smaller and a larger one are refused, and the fields
    // keep their fill.
    EXPECT_EQ(position(0, JOY_RETURNALL, 0), JOYERR_PARMS);
    EXPECT_EQ(position(0, JOY_RETURNALL, 56), JOYERR_PARMS);
    EXPECT_EQ(field(X), UNTOUCHED);
    EXPECT_EQ(call_bridge(imp_joyGetPosEx, {0, 0}), JOYERR_PARMS);
    // An id with no pad and an id outside the table give the same answer, up to the largest
    // unsigned value.
    EXPECT_EQ(position(1), JOYERR_UNPLUGGED);
    EXPECT_EQ(position(16), JOYERR_UNPLUGGED);
    EXPECT_EQ(position(0xFFFFFFFFu), JOYERR_UNPLUGGED);
}

TEST_F(Gamepads, DpadSteering) {
    attach();
    init({{"TS_PAD_DIRECTION", "dpad"}});
    capture_stderr_begin();
    axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);  // the stick no longer steers
    position(0);
    EXPECT_EQ(field(X), 0x8000u);
    // Each d-pad direction moves its axis all the way by itself, so left and up give 1 on both,
    // without the scaling a stick's diagonal goes through.
    button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
    button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    position(0);
    EXPECT_EQ(field(X), 1u);
    EXPECT_EQ(field(Y), 1u);
    EXPECT_EQ(field(POV), 0xFFFFu);  // the d-pad is the stick now
    button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);  // left and right: neither
    position(0);
    EXPECT_EQ(field(X), 0x8000u);
    capture_stderr_end();
}

TEST_F(Gamepads, BothSteerAndTheDpadWins) {
    attach();
    init({{"TS_PAD_DIRECTION", "both"}});
    capture_stderr_begin();
    axis(SDL_GAMEPAD_AXIS_LEFTX, -32768);
    button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    position(0);
    // The two are merged axis by axis: the d-pad replaces just the axis it presses.
    EXPECT_EQ(field(X), 1u);       // the stick's x stays
    EXPECT_EQ(field(Y), 0xFFFFu);  // the d-pad gives y
    // With both steering, the hat is still reported, unlike with the d-pad alone.
    EXPECT_EQ(field(POV), 18000u);
    button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
    position(0);
    // Down and right are held together, so X comes from the d-pad now and the hat turns to 9000,
    // since left or right wins there.
    EXPECT_EQ(field(X), 0xFFFFu);  // and overrides the stick's x
    EXPECT_EQ(field(POV), 9000u);
    capture_stderr_end();
}

TEST_F(Gamepads, KeysModeHoldsKeysAndReportsNoJoystick) {
    attach();
    const std::string err = init({{"TS_PAD", "keys"}});
    EXPECT_NE(err.find("mode keys"), std::string::npos) << err;
    // In this mode the pad is hidden from the joystick calls, so that one press does not arrive
    // both as a button and as a key.
    EXPECT_EQ(position(0), JOYERR_UNPLUGGED);
    EXPECT_EQ(call_bridge(imp_joyGetDevCapsA, {0, CAPS, 404}), JOYERR_PARMS);
    EXPECT_EQ(call_bridge(imp_joyGetNumDevs, {}), 16u);

    struct Case {
        const char* what;
        bool is_axis;
        int id;
        int16_t value;
        // The codes that must read as held; the other watched codes must read as up.
        std::vector<uint8_t> held;
    };
    const Case cases[] = {
        {"a", false, SDL_GAMEPAD_BUTTON_SOUTH, 1, {0x11, 0xA2}},
        {"y", false, SDL_GAMEPAD_BUTTON_NORTH, 1, {0x20}},
        {"ls: no key", false, SDL_GAMEPAD_BUTTON_LEFT_STICK, 1, {}},
        {"d-pad down", false, SDL_GAMEPAD_BUTTON_DPAD_DOWN, 1, {0x28}},
        {"stick left", true, SDL_GAMEPAD_AXIS_LEFTX, -32768, {0x25}},
        {"stick up", true, SDL_GAMEPAD_AXIS_LEFTY, -32768, {0x26}},
        {"stick half right: above 0x4000 after the dead zone", true, SDL_GAMEPAD_AXIS_LEFTX, 20000, {0x27}},
        {"stick slightly right", true, SDL_GAMEPAD_AXIS_LEFTX, 15000, {}},
        {"left trigger", true, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767, {'3'}},
        {"left trigger lightly", true, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 15000, {}},
    };
    // Code 0 is watched because it marks a button without a key: pressing ls must not make key 0
    // read as down.
    const uint8_t watched[] = {0, 0x11, 0xA2, 0xA3, 0x12, 0x20, 0x25, 0x26, 0x27, 0x28, '1', '3'};
    // A stick direction or trigger counts as held past half of its range, so 20000 holds the right
    // arrow while 15000 holds nothing on either.
    for (const Case& c : cases) {
        neutral();
        if (c.is_axis)
            axis(static_cast<SDL_GamepadAxis>(c.id), c.value);
        else
            button(static_cast<SDL_GamepadButton>(c.id), true);
        for (uint8_t vk : watched) {
            const bool expected = std::find(c.held.begin(), c.held.end(), vk) != c.held.end();
            EXPECT_EQ(pad_key_down(vk), expected) << c.what << " vk 0x" << std::hex << int{vk};
        }
    }
    // Through GetAsyncKeyState; a tap between two queries still shows as pressed.
    neutral();
    // Handling the queued presses of the table first and clearing the keyboard afterwards matters:
    // in the other order they would arrive later and look like new taps.
    pump();
    keyboard_reset_for_tests();
    button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(call_bridge(imp_GetAsyncKeyState, {0xA2}) & 0x8000u, 0x8000u);
    button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    // Press and release both happen before the events are pumped, so the key is already up at the
    // first query.
    button(SDL_GAMEPAD_BUTTON_EAST, true);
    button(SDL_GAMEPAD_BUTTON_EAST, false);
    pump();
    // The low bit means pressed since the last query. Reading it clears it, so the second query
    // gives 0.
    EXPECT_EQ(async_key_state(0x28), 1u);
    EXPECT_EQ(async_key_state(0x28), 0u);
}

TEST_F(Gamepads, PadsComeAndGo) {
    // Starting without a pad is no failure, and pads attached later are still found.
    std::string err = init();
    EXPECT_NE(err.find("[joy] 0 gamepad(s), mode winmm"), std::string::npos) << err;
    EXPECT_EQ(position(0), JOYERR_UNPLUGGED);
    attach();
    attach();
    err = pump();
    EXPECT_NE(err.find("[joy] id 0: "), std::string::npos) << err;
    EXPECT_NE(err.find("[joy] id 1: "), std::string::npos) << err;
    // Opening a pad twice would give it a second id, so an event for one already open must be
    // ignored.
    EXPECT_EQ(pump(), "");  // a second added event for an open pad changes nothing
    capture_stderr_begin();
    EXPECT_EQ(position(1), JOYERR_NOERROR);
    capture_stderr_end();

    // The other pad keeps id 1; ids do not move up when a lower one becomes free.
    detach(0);
    err = pump();
    EXPECT_EQ(err, "[joy] id 0 removed\n");
    EXPECT_EQ(position(0), JOYERR_UNPLUGGED);
    capture_stderr_begin();
    EXPECT_EQ(position(1), JOYERR_NOERROR);
    capture_stderr_end();
    // The free slot goes to the next pad.
    attach();
    // The new pad takes the lowest free id, 0, and not 2.
    err = pump();
    EXPECT_NE(err.find("[joy] id 0: "), std::string::npos) << err;
    capture_stderr_begin();
    EXPECT_EQ(position(0), JOYERR_NOERROR);
    capture_stderr_end();
}

TEST_F(Gamepads, SixteenSlotsAtMost) {
    // One pad more than there are ids. Ids 0 to 15 are given out and the last pad gets none, while
    // the summary still counts all 17 found.
    for (int i = 0; i < 17; ++i) attach();
    const std::string err = init();
    EXPECT_NE(err.find("[joy] id 15: "), std::string::npos) << err;
    EXPECT_EQ(err.find("[joy] id 16"), std::string::npos) << err;
    EXPECT_NE(err.find("[joy] 17 gamepad(s)"), std::string::npos) << err;
}

TEST_F(Gamepads, OffModeOpensNothing) {
    attach();
    EXPECT_EQ(init({{"TS_PAD", "off"}, {"TS_PADMAP", "a=button2"}}), "");
    // The fixture has the joystick subsystem running already, so the gamepad subsystem is the one
    // that shows whether joystick_init started something.
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_GAMEPAD));
    EXPECT_EQ(pump(), "");
    // The number of ids is the same in off mode; a guest learns from the failing calls that there
    // is no pad.
    EXPECT_EQ(call_bridge(imp_joyGetNumDevs, {}), 16u);
    EXPECT_EQ(position(0), JOYERR_UNPLUGGED);
    EXPECT_EQ(call_bridge(imp_joyGetDevCapsA, {0, CAPS, 404}), JOYERR_PARMS);
    EXPECT_FALSE(pad_key_down(0x11));
}

TEST_F(Gamepads, OffTheMainThreadStopsInDebugBuilds) {
#ifdef NDEBUG
    // The thread check is absent when NDEBUG is defined, so there is no stop to test.
    GTEST_SKIP() << "the check is in debug builds";
#else
    // The child process starts the thread and waits for it, so the stop happens before the
    // statement can finish. The bridge is called directly, with no arguments set up, so the thread
    // check has to come before they are used. The doubled backslashes make the brackets literal in
    // the pattern.
    EXPECT_DEATH(std::thread([] { imp_joyGetPosEx(); }).join(), "\\[user\\] joyGetPosEx called off the main thread");
    EXPECT_DEATH(std::thread([] { joystick_init(); }).join(), "\\[user\\] joystick_init called off the main thread");
#endif
}

}  // namespace
