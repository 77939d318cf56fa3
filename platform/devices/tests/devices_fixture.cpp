/*
 * Gives each device test a known start and a way to call Win32 bridges as guest code does. SetUp
 * clears the settings, picks the drivers, resets the modules and moves into a fresh folder;
 * TearDown resets the modules again and removes the folder. open_window goes through call_bridge
 * to register a class whose procedure address leads to test_window_procedure, which may call
 * bridges itself. Procedure and tests share one static record that reset_devices empties, so a
 * test sets its answers after SetUp.
 */
#include "platform/devices/tests/devices_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gpu/renderer_mode.h"
#include "gpu/surface_registry.h"
#include "platform/devices/gdi.h"
#include "platform/devices/joystick.h"
#include "platform/devices/key_map.h"
#include "platform/devices/key_script.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/mouse.h"
#include "platform/devices/window.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"
#include "tests/test_temp.h"

namespace {

// Cleared before every test, so that values from the developer's shell cannot change a result. A
// setting missing here would leak from one test into the next.
constexpr const char* SETTINGS[] = {
    "TS_HEADLESS", "TS_QUIET",  "TS_FOCUS",    "TS_WIDTH", "TS_HEIGHT",  "TS_SCALE",   "TS_FULLSCREEN",
    "TS_RESIZE",   "TS_MOUSE",  "TS_KEYMAP",   "TS_KEYS",  "TS_FILTER",  "TS_FPS",     "TS_SNAP",
    "TS_SNAP_MS",  "TS_CRASH_AT", "TS_RENDERER", "TS_PAD",  "TS_PADMAP", "TS_PAD_DIRECTION", "TS_DEADZONE",
};

// Arguments go on the stack last to first, so the first one ends up just above the return address,
// as stdcall wants. The bridge has to remove them.
void run_bridge(LiftedFn bridge, std::initializer_list<uint32_t> args) {
    std::vector<uint32_t> a(args);
    for (size_t i = a.size(); i > 0; --i) guest_push32(a[i - 1]);
    guest_push32(DUMMY_RETURN_ADDRESS);
    bridge();
}

// stdcall (hwnd, msg, wParam, lParam): WM_CLOSE goes to DefWindowProcA as a
// game's procedure would pass it, WM_DESTROY posts the quit.
void test_window_procedure() {
    LiftedFrame f = lifted_enter(TEST_WNDPROC);
    GuestContext& g = guest();
    // The return address is at esp, so the four arguments start at esp + 4.
    const SeenMessage m{read_u32(g.esp + 4), read_u32(g.esp + 8), read_u32(g.esp + 12), read_u32(g.esp + 16)};
    test_wnd_proc().seen.push_back(m);
    // The default answer carries the message number, so a test can tell which message it belongs
    // to: WM_PAINT, 0x0F, gives 0x100F.
    uint32_t result = 0x1000 + m.msg;
    if (m.msg == WM_CREATE) {
        result = test_wnd_proc().create_result;
    } else if (m.msg == WM_CLOSE) {
        run_bridge(imp_DefWindowProcA, {m.hwnd, m.msg, m.wParam, m.lParam});
        result = g.eax;
    } else if (m.msg == WM_DESTROY) {
        run_bridge(imp_PostQuitMessage, {test_wnd_proc().quit_code});
        result = 0;
    }
    g.eax = result;
    lifted_return(f, 16);
}
LIFTED_FUNCTION(TEST_WNDPROC, test_window_procedure);

}  // namespace

TestWindowProc& test_wnd_proc() {
    static TestWindowProc p;
    return p;
}

void reset_devices() {
    // Events still queued would reach the next test; without the event subsystem there is no queue
    // to flush.
    if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    gdi_reset_for_tests();
    user_reset_for_tests();
    keyboard_reset_for_tests();
    key_map_reset_for_tests();
    key_script_reset_for_tests();
    mouse_reset_for_tests();
    joystick_reset_for_tests();
    clear_surface_registry();
    renderer_mode_reset_for_tests();
    test_wnd_proc() = {};
}

void DevicesTest::SetUp() {
    // A forked child would inherit SDL's and the GL driver's threads
    // mid-flight; a fresh process runs the death statement instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuestTest::SetUp();
    for (const char* s : SETTINGS) SDL_unsetenv_unsafe(s);
    // Offscreen, SDL's own software renderer: a GL driver would be loaded and
    // unloaded per test, leaving its own allocations to the leak check.
    if (!std::getenv("MORVANE_XVFB")) {
        SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "offscreen", 1);
        SDL_setenv_unsafe("SDL_RENDER_DRIVER", "software", 1);
        SDL_setenv_unsafe("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    }
    // Set after the loop above, which clears these two names as well, and before reset_devices, so
    // that the modules start over with these values.
    SDL_setenv_unsafe("TS_RENDERER", "software", 1);
    SDL_setenv_unsafe("TS_QUIET", "1", 1);
    reset_devices();
    scratch();
    // The game's globals that the input modules read: screen size, the
    // debug flags, the event routing.
    commit(0x49D000, 0x1000);
    commit(0x4A4000, 0x1000);
    commit(0x626000, 0x1000);
    previous_dir = std::filesystem::current_path();
    // The process id and the test name keep tests that run in parallel out of each other's
    // folders.
    dir = test_temp_root() /
          ("devices-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
}

void DevicesTest::TearDown() {
    if (dir.empty()) return;  // skipped before SetUp
    reset_devices();
    // The process leaves the folder before it is deleted, so its current directory never points at
    // a removed one.
    std::filesystem::current_path(previous_dir);
    std::filesystem::remove_all(dir);
    GuestTest::TearDown();
}

uint32_t DevicesTest::call_bridge(LiftedFn bridge, std::initializer_list<uint32_t> args) {
    GuestContext& g = guest();
    const uint32_t before = g.esp;
    run_bridge(bridge, args);
    // An exact match means that the bridge removed the return address and all arguments: for
    // twelve arguments, 4 + 48 = 52 bytes.
    EXPECT_EQ(g.esp, before) << "the bridge left the wrong frame";
    return g.eax;
}

uint32_t DevicesTest::open_window(int32_t width, int32_t height, uint32_t style) {
    const uint32_t wc = TEST_DATA + 0x100;
    // A 32-bit WNDCLASSA is ten words, 40 bytes. Only the procedure at +4 and the class name at
    // +36 are filled in; the rest stays zero.
    std::memset(guest_ptr(wc), 0, 40);
    write_u32(wc + 4, TEST_WNDPROC);
    put_guest_string(TEST_DATA + 0x200, "MorvaneClass");
    write_u32(wc + 36, TEST_DATA + 0x200);
    EXPECT_EQ(call_bridge(imp_RegisterClassA, {wc}), GAME_CLASS_ATOM);
    const uint32_t title = TEST_DATA + 0x240;
    put_guest_string(title, "Morvane");
    return call_bridge(imp_CreateWindowExA, {0, TEST_DATA + 0x200, title, style, 0, 0,
                                             static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0, 0,
                                             0x400000, 0});
}

std::vector<std::string> DevicesTest::files_starting(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    // Directory iteration has no fixed order, so sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}
