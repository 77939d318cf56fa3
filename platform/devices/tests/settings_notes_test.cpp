// Every setting given a value it cannot read says so on one line: its own
// tag where it has one ([joy], [keys]), else "[settings]". The disc-mode
// refusal of TS_READ_ROOTS is in the file-roots tests.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <functional>
#include <string>

#include "platform/devices/cd_audio.h"
#include "platform/devices/gdi.h"
#include "platform/devices/key_map.h"
#include "platform/devices/pad_map.h"
#include "platform/devices/tests/devices_fixture.h"
#include "platform/devices/window.h"
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"
#include "runtime/crash/crash_report.h"
#include "runtime/crash/phys_diagnostics.h"
#include "runtime/crash/symbols.h"

namespace {

class SettingNotes : public DevicesTest {};

// The reset makes the next present the first one again, so the settings read at that point are
// read anew for each case.
void first_present() {
    present_hooks_reset_for_tests();
    present_hooks(DibSlot{});
}

// Only the log matters here; the settings and the map that were loaded are thrown away.
void pads() {
    PadSettings settings{};
    PadMap map{};
    load_pad_settings(&settings, &map);
}

// Builds the whole line, newline included, so that a match also fixes how the line ends.
// TS_SNAP_MS set to 1s, for example, ends in "(expected a whole number); the default applies".
std::string note(const std::string& name, const std::string& value, const std::string& expected,
                 const std::string& outcome = "the default applies") {
    return "[settings] " + name + "=\"" + value + "\" not understood (expected " + expected + "); " + outcome + "\n";
}

}  // namespace

// Each case sets one variable, runs the code that reads it with stderr captured, and looks for the
// expected line anywhere in the log, so other output does no harm.
TEST_F(SettingNotes, EverySettingThatCannotBeReadSaysSoOnce) {
    // Nothing is created under this name, so it serves both as a symbol file and as a folder that
    // is not there.
    const std::string missing = (dir / "missing").string();
    struct Case {
        const char* name;
        std::string value;
        std::function<void()> read;
        std::string line;
    } cases[] = {
        {"TS_SCALE", "0", [] { window_scale(64, 64); },
         note("TS_SCALE", "0", "a whole number of times the game's size, 1 or more", "using 1")},
        {"TS_SCALE", "2x", [] { window_scale(64, 64); },
         note("TS_SCALE", "2x", "a whole number of times the game's size, 1 or more")},
        {"TS_SNAP", "5,x", first_present,
         note("TS_SNAP", "5,x", "up to 16 frame numbers separated by ','", "only the frames before the fault are taken")},
        {"TS_SNAP", "first", first_present,
         note("TS_SNAP", "first", "up to 16 frame numbers separated by ','", "no snapshots")},
        {"TS_SNAP_MS", "1s", first_present, note("TS_SNAP_MS", "1s", "a whole number")},
        {"TS_CRASH_AT", "-3", first_present, note("TS_CRASH_AT", "-3", "a whole number")},
        {"TS_PAD", "joystick", pads, note("TS_PAD", "joystick", "winmm, keys or off")},
        {"TS_DEADZONE", "90,10", pads,
         "[joy] TS_DEADZONE=90,10 ignored: want inner,outer with 0 <= inner < outer <= 100\n"},
        {"TS_PAD_DIRECTION", "left", pads, "[joy] TS_PAD_DIRECTION=left ignored: want stick, dpad or both\n"},
        {"TS_KEYMAP", "A=NOPE",
         [] {
             // Forgets any map loaded earlier. The line expected for this case stops after
             // "ignored: ", so the reason that follows is left open.
             key_map_reset_for_tests();
             load_keymap_env();
         },
         "[keys] TS_KEYMAP entry \"A=NOPE\" ignored: "},
        {"TS_PROBE_N", "many",
         [] {
             phys_reset_for_tests();
             // Registering a probe is what gets TS_PROBE_N read; the arguments play no part in the
             // expected line.
             register_probe(0x401000, 0, 0, 0, 0, 0, 0, 0, 0);
         },
         note("TS_PROBE_N", "many", "a whole number of lines", "using 300")},
        {"TS_PHYS_INVARIANT", "yes",
         [] {
             phys_reset_for_tests();
             phys_sweep_hook(0, TEST_SCRATCH, 0, 0);
         },
         note("TS_PHYS_INVARIANT", "yes", "1 (on) or 0 (off)", "off")},
        {"TS_PHYS_CAPTURE", "on",
         [] {
             phys_reset_for_tests();
             phys_print_sweep();
             // If the second sweep read the setting again, the note would appear twice and the
             // check for a repeated line would fail.
             phys_print_sweep();  // read once
         },
         note("TS_PHYS_CAPTURE", "on", "1 (on) or 0 (off)", "off")},
        {"TS_DUMP", "none", [] { note_dump_setting(); },
         note("TS_DUMP", "none", "0, mini or full", "a crash writes a full-memory dump")},
        {"TS_SYMS", missing,
         [] {
             symbols_reset_for_tests();
             load_symbol_file();
         },
         note("TS_SYMS", missing, "a symbol file that can be read", "no function names")},
        {"TS_CD_DIR", missing,
         [] {
             cd_reset_for_tests();
             discover_cd_tracks();
         },
         note("TS_CD_DIR", missing, "a folder that exists", "no CD music")},
        {"TS_FILES_LOG", "lots",
         [this] {
             // Keeps the write root inside the test's own folder while the file roots are set up.
             // The loop knows only the case's own variable, so this one is removed here.
             SDL_setenv_unsafe("TS_WRITE_ROOT", (dir / "sandbox").c_str(), 1);
             reset_file_roots_for_tests();
             init_file_roots(nullptr);
             SDL_unsetenv_unsafe("TS_WRITE_ROOT");
         },
         note("TS_FILES_LOG", "lots", "a number of lines, 0 for none")},
    };
    for (const Case& c : cases) {
        SDL_setenv_unsafe(c.name, c.value.c_str(), 1);
        capture_stderr_begin();
        c.read();
        const std::string log = capture_stderr_end();
        // Unset before the checks, so that the next case does not inherit it: first_present, for
        // one, reads TS_SNAP, TS_SNAP_MS and TS_CRASH_AT alike.
        SDL_unsetenv_unsafe(c.name);
        const size_t at = log.find(c.line);
        EXPECT_NE(at, std::string::npos) << c.name << "=" << c.value << ":\n" << log;
        if (at != std::string::npos) {
            // Searching on from one character past the first match finds a second copy of the
            // line, if there is one.
            EXPECT_EQ(log.find(c.line, at + 1), std::string::npos) << c.name << " said twice:\n" << log;
        }
    }
    // The cases leave state made from bad values, such as file roots inside this test's folder;
    // resetting it keeps it from tests that run later in the same process.
    symbols_reset_for_tests();
    phys_reset_for_tests();
    cd_reset_for_tests();
    reset_file_roots_for_tests();
}
