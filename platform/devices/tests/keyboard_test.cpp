#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/devices/key_map.h"
#include "platform/devices/key_script.h"
#include "platform/devices/key_query.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/tests/devices_fixture.h"
#include "platform/devices/window.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t HELD = 0xFFFF8000u;
constexpr uint32_t HELD_PRESSED = 0xFFFF8001u;
constexpr uint32_t EDITOR_ACTIVE = 0x4A477C;
constexpr uint32_t COLLECTOR_MODE = 0x4AC8C8;

SDL_KeyboardEvent key(uint32_t scancode, bool down, uint32_t keycode = 0, uint16_t mod = 0, bool repeat = false) {
    SDL_KeyboardEvent e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.scancode = static_cast<SDL_Scancode>(scancode);
    e.key = keycode;
    e.mod = mod;
    e.down = down;
    e.repeat = repeat;
    return e;
}

class Keyboard : public DevicesTest {
  protected:
    void SetUp() override {
        DevicesTest::SetUp();
        commit(0x49D000, 0x1000);
        commit(0x4A4000, 0x1000);
        commit(0x4AC000, 0x1000);
    }
    void press(uint32_t scancode, uint16_t mod = 0) { translate_key_event(key(scancode, true, 0, mod)); }
    void release(uint32_t scancode) { translate_key_event(key(scancode, false)); }
    void keymap(const char* text) {
        SDL_setenv_unsafe("TS_KEYMAP", text, 1);
        capture_stderr_begin();
        load_keymap_env();
        log = capture_stderr_end();
    }
    // The next GetAsyncKeyState pumps: 4 ms have passed since the last pump.
    void pump_due() {
        while (SDL_GetTicks() < 4) SDL_Delay(1);
        user_state().last_pump_tick = SDL_GetTicks() - 4;
    }
    std::string log;
};

TEST_F(Keyboard, SidedModifiersAndThePressedBit) {
    press(225);  // left shift
    EXPECT_EQ(async_key_state(0x10), HELD_PRESSED);
    EXPECT_EQ(async_key_state(0x10), HELD);
    EXPECT_EQ(async_key_state(0xA0), HELD_PRESSED);
    EXPECT_EQ(async_key_state(0xA1), 0u);
    translate_key_event(key(225, true, 0, 0, true));  // auto-repeat counts once
    release(225);
    EXPECT_EQ(async_key_state(0x10), 0u);
    // A press and release between two queries leaves bit 0 alone.
    press(4);
    release(4);
    EXPECT_EQ(async_key_state('A'), 1u);
    EXPECT_EQ(async_key_state('A'), 0u);
}

TEST_F(Keyboard, ScancodeTranslation) {
    struct Case {
        uint32_t scancode, keycode;
        uint16_t mod;
        uint16_t pair;
    };
    const Case cases[] = {
        {20, 'a', 0, 'A'},             // the layout's letter wins over the scancode's
        {4, 0, 0, 'A'},   {39, 0, 0, '0'},   {30, 0, 0, '1'},   {58, 0, 0, 0x70},  {69, 0, 0, 0x7B},
        {104, 0, 0, 0x7C}, {115, 0, 0, 0x87}, {95, 0, SDL_KMOD_NUM, 0x67}, {95, 0, 0, 0x24},
        {98, 0, SDL_KMOD_NUM, 0x60},   {98, 0, 0, 0x2D},  {93, 0, 0, 0x0C},  {99, 0, SDL_KMOD_NUM, 0x6E},
        {99, 0, 0, 0x2E}, {88, 0, 0, 0x0D},  {50, 0, 0, 0xDC},  {228, 0, 0, 0x11A3}, {230, 0, 0, 0x12A5},
        {231, 0, 0, 0x5C}, {116, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scancode_to_vk(key(c.scancode, true, c.keycode, c.mod)), c.pair) << c.scancode;
}

TEST_F(Keyboard, KeyMapRemapsPhysicalKeys) {
    keymap("LCTRL=SPACE, SHIFT = X,KP7=F12,,");
    EXPECT_EQ(key_map().count, 3);
    EXPECT_NE(log.find("[keys] TS_KEYMAP: physical vk 0xA2 -> game vk 0x20\n"), std::string::npos) << log;
    press(224);  // left ctrl reads as Space
    EXPECT_EQ(async_key_state(0x20), HELD_PRESSED);
    EXPECT_EQ(async_key_state(0x11), 0u);
    press(228);  // right ctrl is still ctrl
    EXPECT_EQ(async_key_state(0x11), HELD_PRESSED);
    EXPECT_EQ(async_key_state(0xA3), HELD_PRESSED);
    press(229);  // SHIFT remaps both shifts
    EXPECT_EQ(async_key_state('X'), HELD_PRESSED);
    EXPECT_EQ(async_key_state(0x10), 0u);
    press(95, SDL_KMOD_NUM);  // keypad 7 with NumLock
    EXPECT_EQ(async_key_state(0x7B), HELD_PRESSED);

    // The up releases what the down pressed, even after the map changed.
    key_map_reset_for_tests();
    release(224);
    EXPECT_EQ(async_key_state(0x20), 0u);
    EXPECT_EQ(async_key_state(0x11), HELD);  // right ctrl still down
}

TEST_F(Keyboard, TwoKeysOnOneGameKeyHoldItUntilBothAreUp) {
    keymap("A=SPACE");
    press(4);
    press(44);
    release(4);
    EXPECT_EQ(async_key_state(0x20), HELD_PRESSED);
    release(44);
    EXPECT_EQ(async_key_state(0x20), 0u);
}

TEST_F(Keyboard, KeyMapEntriesThatAreIgnored) {
    std::string many;
    for (int i = 0; i < 24; ++i) many += "F" + std::to_string(i + 1) + "=A,";
    for (char c = 'A'; c <= 'Z'; ++c) many += std::string(1, c) + "=B,";
    for (char c = '0'; c <= '9'; ++c) many += std::string(1, c) + "=C,";
    many += "UP=D,DOWN=E,LEFT=F,RIGHT=G,";  // entries 61..64, then one too many
    many += "TAB=H";
    keymap(many.c_str());
    EXPECT_EQ(key_map().count, 64);
    EXPECT_NE(log.find("[keys] TS_KEYMAP entry \"TAB=H\" ignored: too many entries\n"), std::string::npos) << log;

    key_map_reset_for_tests();
    keymap("A=B, a=C,F25=A,A=F99,B=C=D,=X, Q= ,KP10=A");
    EXPECT_EQ(key_map().count, 1);
    for (const char* line : {"\"a=C\" ignored: physical key already mapped\n",
                             "\"F25=A\" ignored: unknown physical key name\n",
                             "\"A=F99\" ignored: unknown game key name\n", "\"B=C=D\" ignored: want PHYSICAL=GAME\n",
                             "\"=X\" ignored: want PHYSICAL=GAME\n", "\"Q=\" ignored: want PHYSICAL=GAME\n",
                             "\"KP10=A\" ignored: unknown physical key name\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

TEST_F(Keyboard, KeyNames) {
    struct Case {
        const char* name;
        uint8_t vk;
    };
    const Case cases[] = {{"a", 'A'},       {"7", '7'},        {"f1", 0x70},   {"F24", 0x87},  {"F0", 0},
                          {"F25", 0},       {"F011", 0},       {"kp0", 0x60},  {"KP9", 0x69},  {"Escape", 0x1B},
                          {"backslash", 0xDC}, {"LShift", 0xA0}, {"quote", 0xDE}, {"", 0},      {"?", 0},
                          {"SPACEBAR", 0}};
    for (const Case& c : cases) EXPECT_EQ(parse_key_name(c.name, std::strlen(c.name)), c.vk) << c.name;
}

TEST_F(Keyboard, MouseButtonsAndFocusLoss) {
    SDL_MouseButtonEvent b{};
    b.button = 3;
    b.down = true;
    mouse_button_event(b);
    mouse_button_event(b);  // a repeated down changes nothing
    EXPECT_EQ(async_key_state(0x02), HELD_PRESSED);
    b.button = 4;
    mouse_button_event(b);
    press(4);
    clear_input_state();
    // Released, but the pressed bit survives the focus loss.
    EXPECT_EQ(async_key_state(0x05), 1u);
    EXPECT_EQ(async_key_state('A'), 1u);
    release(4);  // finds no held pair
    b.down = false;
    mouse_button_event(b);
    EXPECT_EQ(key_state().key_down_count[0x05], 0);
}

TEST_F(Keyboard, EventsThroughThePumpReachGetAsyncKeyState) {
    SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
    user_init();
    ASSERT_EQ(open_window(), GAME_HWND);
    SDL_Event e{};
    e.key = key(4, true, 'a');
    ASSERT_TRUE(SDL_PushEvent(&e));
    e.key = key(93, true, 0, SDL_KMOD_NUM);  // keypad 5: the editor toggle, never a key
    ASSERT_TRUE(SDL_PushEvent(&e));
    e.key = key(91, true);
    ASSERT_TRUE(SDL_PushEvent(&e));
    e.key = key(91, true, 0, 0, true);  // repeat: no second toggle
    ASSERT_TRUE(SDL_PushEvent(&e));
    pump_due();
    capture_stderr_begin();
    EXPECT_EQ(call_bridge(imp_GetAsyncKeyState, {0x41}), HELD_PRESSED);
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("[debug] [0x004A477C] = 1\n[debug] [0x004AC8C8] = 1\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("[debug] [0x004AC8C8] = 0"), std::string::npos) << err;
    EXPECT_EQ(read_u32(EDITOR_ACTIVE), 1u);
    EXPECT_EQ(read_u8(COLLECTOR_MODE), 1u);
    EXPECT_EQ(call_bridge(imp_GetAsyncKeyState, {0x65}), 0u);
    EXPECT_EQ(call_bridge(imp_GetAsyncKeyState, {0x0C}), 0u);
    // Only the low byte of the argument counts.
    EXPECT_EQ(call_bridge(imp_GetAsyncKeyState, {0x1241}), HELD);
}

TEST_F(Keyboard, ScriptedKeysHold150Ms) {
    capture_stderr_begin();
    parse_scripted_keys("500:SPACE,900:F11, 100:KP5,200:NOPE,300:A,x:B,400:C");
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("[keys] 500ms SPACE -> vk 0x20\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[keys] 200ms NOPE -> vk 0x00\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("400ms"), std::string::npos) << err;  // parsing stopped at "x:B"
    EXPECT_NE(err.find("[settings] TS_KEYS=\"200:NOPE\" not understood (expected MS:KEY entries separated by ','"),
              std::string::npos) << err;
    EXPECT_NE(err.find("[settings] TS_KEYS=\"x:B,400:C\" not understood (expected MS:KEY"), std::string::npos) << err;
    EXPECT_NE(err.find("); it and the entries after it are ignored\n"), std::string::npos) << err;
    EXPECT_EQ(scripted_key_count(), 4);
    EXPECT_FALSE(scripted_key_down_at(0x20, 499));
    EXPECT_TRUE(scripted_key_down_at(0x20, 500));
    EXPECT_TRUE(scripted_key_down_at(0x20, 649));
    EXPECT_FALSE(scripted_key_down_at(0x20, 650));
    EXPECT_FALSE(scripted_key_down_at(0x65, 120));  // keypad 5 is a toggle, never held
    EXPECT_TRUE(scripted_key_down_at('A', 300));

    key_script_reset_for_tests();
}

// Without a key table of the game's, a poll that reads a press down is its
// read: a run too slow to poll within the hold still sees every press, each
// apart from the next, and a press is up at the first poll once it was read
// and its time lies 150 ms back.
TEST_F(Keyboard, ScriptedPressesSurviveSlowPolls) {
    capture_stderr_begin();
    parse_scripted_keys("300:SPACE,800:SPACE,2500:X");
    capture_stderr_end();
    capture_stderr_begin();
    EXPECT_TRUE(scripted_key_down_at(0x20, 1000));   // the first press, polled late
    EXPECT_FALSE(scripted_key_down_at(0x20, 1400));  // read and held: up
    EXPECT_TRUE(scripted_key_down_at(0x20, 1401));   // the second press after the up poll
    EXPECT_FALSE(scripted_key_down_at(0x20, 1402));  // read, and 602 ms after its time
    EXPECT_FALSE(scripted_key_down_at(0x20, 9000));  // no press left
    EXPECT_TRUE(scripted_key_down_at('X', 2550));    // other keys keep their own presses
    EXPECT_TRUE(scripted_key_down_at('X', 2649));
    EXPECT_FALSE(scripted_key_down_at('X', 2650));
    EXPECT_EQ(capture_stderr_end(),
              "[keys] 300ms vk 0x20 delivered at 1000ms, 700 ms late\n"
              "[keys] 800ms vk 0x20 delivered at 1401ms, 601 ms late\n");
}

// A slow game over the boot's own key script. It copies each poll into its
// key table as its keyboard poll does (bit 0 down, bit 1 went down in this
// poll, bit 2 went up) and, at a screen change, wipes the table right after
// a poll, as its keyboard reset does.
uint8_t slow_table[256];
bool slow_table_holds(uint8_t vk) { return slow_table[vk] & 0x01; }

struct SlowPoll {
    uint32_t ms;
    bool wipe = false;
};

// What the game saw of one key: the polls in which it went down and the
// first poll that read each press up.
struct SlowSeen {
    std::vector<uint32_t> down, up;
    bool operator==(const SlowSeen&) const = default;
};

SlowSeen slow_game(uint8_t vk, const std::vector<SlowPoll>& polls) {
    SlowSeen seen;
    bool held = false;
    for (const SlowPoll& p : polls) {
        const bool down = scripted_key_down_at(vk, p.ms);
        uint8_t& b = slow_table[vk];
        if (down)
            b = (b & 0x01) ? b & ~0x06 : (b | 0x03) & ~0x04;
        else
            b = (b & 0x01) ? (b & ~0x03) | 0x04 : b & ~0x06;
        if (held && !down) seen.up.push_back(p.ms);
        held = down;
        if (p.wipe) b = 0;
        if (b & 0x02) seen.down.push_back(p.ms);
    }
    return seen;
}

std::vector<SlowPoll> every(uint32_t step, uint32_t from, uint32_t to) {
    std::vector<SlowPoll> polls;
    for (uint32_t t = from; t <= to; t += step) polls.push_back({t});
    return polls;
}

TEST_F(Keyboard, ScriptedPressesWaitForTheGamesRead) {
    constexpr const char* BOOT_KEYS = "300:SPACE,800:SPACE,2500:ALT,2500:X,4000:ALT,4000:X";
    std::vector<SlowPoll> late;
    for (uint32_t t = 1000; t <= 1008; ++t) late.push_back({t});
    late.insert(late.begin(), {0});
    const std::vector<SlowPoll> wiped = {{300}, {310}, {320, true}, {330}, {340}, {500},
                                         {800}, {810}, {820},       {830}, {1000}};
    const std::vector<SlowPoll> twice_wiped = {{300}, {310}, {320, true}, {330, true}, {900},
                                               {901}, {902}, {903},       {904},       {905}, {960}};
    const struct {
        const char* what;
        std::vector<SlowPoll> polls;
        SlowSeen seen;
        const char* lines;
    } cases[] = {
        // Polled every 40 ms: two polls read the key up after its time, the
        // third reads it down, the next finds it kept; up at the first poll
        // 150 ms after its time.
        {"read once", every(40, 0, 1200), {{400, 880}, {480, 960}}, ""},
        // The first poll comes 700 ms late: each press is down for one pass
        // of the game and says how late it came.
        {"read late", late, {{1002, 1006}, {1003, 1007}},
         "[keys] 300ms vk 0x20 delivered at 1002ms, 702 ms late\n"
         "[keys] 800ms vk 0x20 delivered at 1006ms, 206 ms late\n"},
        // Both presses due before the game polls again: still two presses,
        // polls reading the key up between them.
        {"two presses back to back", every(600, 0, 4800), {{1800, 4200}, {2400, 4800}},
         "[keys] 300ms vk 0x20 delivered at 1800ms, 1500 ms late\n"
         "[keys] 800ms vk 0x20 delivered at 4200ms, 3400 ms late\n"},
        // A screen change wipes the poll that read the press down: it stays
        // down until a later poll finds it kept.
        {"a poll the game wipes", wiped, {{330, 820}, {500, 1000}}, ""},
        {"two polls the game wipes", twice_wiped, {{900, 904}, {901, 960}},
         "[keys] 800ms vk 0x20 delivered at 904ms, 104 ms late\n"},
    };
    const KeyTableReader previous = set_key_table_reader(slow_table_holds);
    for (const auto& k : cases) {
        key_script_reset_for_tests();
        std::memset(slow_table, 0, sizeof slow_table);
        capture_stderr_begin();
        parse_scripted_keys(BOOT_KEYS);
        capture_stderr_end();
        capture_stderr_begin();
        const SlowSeen seen = slow_game(0x20, k.polls);
        const std::string lines = capture_stderr_end();
        EXPECT_EQ(seen.down, k.seen.down) << k.what;
        EXPECT_EQ(seen.up, k.seen.up) << k.what;
        EXPECT_EQ(lines, k.lines) << k.what;
    }
    // A key the game never polls stays due until the end of the run, which
    // releases it with a line; a press still to come says nothing.
    key_script_reset_for_tests();
    std::memset(slow_table, 0, sizeof slow_table);
    capture_stderr_begin();
    parse_scripted_keys(BOOT_KEYS);
    capture_stderr_end();
    capture_stderr_begin();
    EXPECT_EQ(slow_game(0x20, every(40, 0, 3000)), (SlowSeen{{400, 880}, {480, 960}}));
    finish_scripted_keys_at(3000);
    EXPECT_EQ(capture_stderr_end(), "[keys] 2500ms vk 0x12 never read by the game\n"
                                    "[keys] 2500ms vk 0x58 never read by the game\n");
    EXPECT_FALSE(scripted_key_down_at('X', 3001));
    EXPECT_FALSE(scripted_key_down_at('X', 4001));
    set_key_table_reader(previous);
}

TEST_F(Keyboard, ScriptedKeysStopAtTheirCapacity) {
    std::string many;
    for (int i = 0; i < 70; ++i) many += std::to_string(i) + ":Z,";
    capture_stderr_begin();
    parse_scripted_keys(many.c_str());
    capture_stderr_end();
    EXPECT_EQ(scripted_key_count(), SCRIPTED_KEY_CAPACITY);
}

TEST_F(Keyboard, ScriptedKeysReachTheGameAndTheToggles) {
    SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
    SDL_setenv_unsafe("TS_KEYS", "0:SPACE,0:KP5,0:F11", 1);
    user_init();
    ASSERT_EQ(open_window(), GAME_HWND);
    user_state().start_tick = SDL_GetTicks();  // the script's clock starts once the window is there
    pump_due();
    capture_stderr_begin();
    EXPECT_EQ(call_bridge(imp_GetAsyncKeyState, {0x20}), HELD);  // scripts never set bit 0
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("[debug] [0x004A477C] = 1\n[display] headless F11 ignored\n"), std::string::npos) << err;
    EXPECT_EQ(read_u32(EDITOR_ACTIVE), 1u);
}

TEST_F(Keyboard, ScriptedF11TogglesFullscreen) {
    SDL_setenv_unsafe("TS_KEYS", "0:F11", 1);
    user_init();
    ASSERT_EQ(open_window(), GAME_HWND);
    pump_events();
    SDL_SyncWindow(sdl_window());
    EXPECT_TRUE(SDL_GetWindowFlags(sdl_window()) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(Keyboard, WindowScriptGrammar) {
    struct Case {
        const char* name;
        const char* value;
        bool valid;
    };
    const Case cases[] = {
        {"TS_MOUSE", "10:move:100:50", true},
        {"TS_MOUSE", "10:move:-32767:32767,10:left-down:1:1,11:left-up:1:1,12:right-down:0:0,13:right-up:0:0", true},
        {"TS_MOUSE", "10:move:100,50", false},
        {"TS_MOUSE", "20:move:1:1,10:move:2:2", false},
        {"TS_MOUSE", "10:move:1:1,", false},
        {"TS_MOUSE", "10:Move:1:1", false},
        {"TS_MOUSE", "10:move:32768:1", false},
        {"TS_MOUSE", "10:move:1:1 ", false},
        {"TS_RESIZE", "0:16384x64", true},
        {"TS_RESIZE", "0:800x600,4294967295:64x64", true},
        {"TS_RESIZE", "0:0800x600", false},
        {"TS_RESIZE", "0:63x600", false},
        {"TS_RESIZE", "0:800x600,", false},
        {"TS_RESIZE", "4294967296:800x600", false},
        {"TS_RESIZE", "0:800X600", false},
        {"TS_RESIZE", "0: 800x600", false},
    };
    for (const Case& c : cases) {
        if (c.valid) {
            SDL_setenv_unsafe(c.name, c.value, 1);
            parse_window_scripts();
            EXPECT_GT(resize_step_count() + mouse_step_count(), 0) << c.value;
            key_script_reset_for_tests();
            SDL_unsetenv_unsafe(c.name);
        } else {
            // The line shows the expected form; the program ends with 1, not an abort.
            const std::string line = std::string("FATAL: ") + c.name + "=.* not understood: expected " +
                                     (c.name == std::string("TS_MOUSE") ? "MS:KIND:X:Y" : "MS:WIDTHxHEIGHT");
            EXPECT_EXIT(
                {
                    SDL_setenv_unsafe(c.name, c.value, 1);
                    parse_window_scripts();
                },
                ::testing::ExitedWithCode(1), line)
                << c.value;
        }
    }
    std::string steps;
    for (int i = 0; i < 129; ++i) steps += (i ? "," : "") + std::to_string(i) + ":64x64";
    EXPECT_EXIT(
        {
            SDL_setenv_unsafe("TS_RESIZE", steps.c_str(), 1);
            parse_window_scripts();
        },
        ::testing::ExitedWithCode(1), "FATAL: TS_RESIZE=.* not understood: expected MS:WIDTHxHEIGHT entries");
    SDL_setenv_unsafe("TS_MOUSE", "5:left-down:-7:9", 1);
    parse_window_scripts();
    ASSERT_EQ(mouse_step_count(), 1);
    EXPECT_EQ(mouse_step(0).kind, 1);
    EXPECT_EQ(mouse_step(0).x, -7.0f);
    EXPECT_EQ(mouse_step(0).y, 9.0f);
}

TEST_F(Keyboard, ScriptedResizeAndMouseSteps) {
    SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
    SDL_setenv_unsafe("TS_RESIZE", "0:800x600", 1);
    SDL_setenv_unsafe("TS_MOUSE", "0:left-down:10:20,0:left-up:10:20", 1);
    user_init();
    ASSERT_EQ(open_window(), GAME_HWND);
    capture_stderr_begin();
    pump_events();
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("reason=resize\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[mouse-script] ms=0 kind=1 client=10.000,20.000 logical="), std::string::npos) << err;
    EXPECT_NE(err.find("[mouse-script] ms=0 kind=2 "), std::string::npos) << err;
    int w = 0, h = 0;
    SDL_SyncWindow(sdl_window());
    SDL_GetWindowSize(sdl_window(), &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(async_key_state(0x01), 1u);  // the scripted click went through the key state
    EXPECT_EQ(resize_step(0).fired, 1u);
}

}  // namespace
