// The title's tests: the image's tables and texts planted, every callee
// that reaches a device or another group stood in and logged, and a pump
// stand-in that runs a script of key passes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/hud/hud.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/events/events.h"
#include "game/frontend/frontend.h"
#include "game/frontend/title/title.h"
#include "game/loading/loading.h"
#include "game/movie/movie.h"
#include "game/platform/platform.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "game/world/camera/camera.h"
#include "game/world/hits/hits.h"
#include "game/world/location/location.h"
#include "game/world/player/player.h"
#include "tests/stand_ins.h"

// Gives the title tests a guest memory filled with known tables, names and screen sizes, and
// replaces the callees of the lifted code with fakes. A fake reads its arguments from the guest
// registers or stack, records them in the global title_log, sets eax where a result matters and
// ends with stand_in_return. Time and keys come from the pump: each pass runs title_log.script,
// which may change keys, clock and flags before the lifted code goes on. SetUp empties the log and
// plants the data, so a test must install its script and its own values after it.
inline constexpr uint32_t PROJECT_A = TEST_SCRATCH + 0x1000;  // the current project
inline constexpr uint32_t PROJECT_B = TEST_SCRATCH + 0x2000;  // the reloaded record 0
// A new press needs both bits; a key with CONTROL_HELD alone does not toggle an option.
inline constexpr uint8_t PRESSED = CONTROL_HELD | CONTROL_CHANGED;

// What the stood-in callees saw, in order.
struct TitleLog {
    std::vector<std::string> calls;
    std::vector<uint32_t> sounds;         // sound numbers
    std::vector<std::string> opened;      // request 0x17 paths
    // 0 means that nothing opened; the flow tests set 1 for a movie that did.
    uint32_t open_kind = 0;               // request 0x17's answer
    std::vector<std::vector<uint32_t>> prints;   // x, y, font, dim, format, arg
    std::vector<std::vector<uint32_t>> sprites;  // bank, index, row, x, y
    std::vector<std::string> texts;              // each print's format text
    std::vector<uint32_t> volumes;
    // For example 0x20 makes the lookup fail for sprite 5 only.
    uint32_t missing = 0;  // panel sprites (bit k) the name table lacks
    uint32_t prime_eax = 0;
    // An unusual value, so a test can recognise it when it turns up later in prime_eax.
    uint32_t unlock_eax = 0x5EED;  // what unlock_draw_target leaves in eax
    int pumps = 0;
    // Each pump pass: the script sets the keys and flags; answers al.
    std::function<uint8_t(int)> script;
    // Compares whole names, so "close" does not count "close_screen".
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const std::string& c : calls) n += c == name;
        return n;
    }
};
// Global because the fakes are plain functions with no access to the fixture. It outlives each
// test, which is why SetUp has to replace it.
inline TitleLog title_log;

inline void log_call(const char* name) { title_log.calls.emplace_back(name); }

inline void fake_request() {
    GuestContext& g = guest();
    // Only the low byte of eax selects the request; the upper bits are ignored.
    const uint8_t selector = g.eax & 0xFF;
    if (selector == 0x11) {
        // The clock is answered from guest memory and not logged, so time passes only when a test
        // changes game_clock, and polling does not fill the call list.
        g.eax = game_clock.get();
    } else if (selector == 0x17) {
        // The path is copied as text at once, so later changes to the guest's buffer don't alter
        // the log.
        title_log.opened.push_back(guest_string(g.edx));
        title_log.calls.push_back("open");
        g.eax = title_log.open_kind;
    } else {
        // 0x18 and 0x19 get names of their own; any other selector is logged as "request" and
        // still answered with 1.
        title_log.calls.push_back(selector == 0x18 ? "start" : selector == 0x19 ? "close" : "request");
        g.eax = 1;
    }
    stand_in_return();
}
inline void fake_pump() {
    GuestContext& g = guest();
    // The script gets the number from before the increment: the first pass is 0, while
    // title_log.pumps already reads 1 inside the script.
    const int pass = title_log.pumps++;
    // Without a script the pump keeps answering 1, so the window stays open.
    const uint8_t al = title_log.script ? title_log.script(pass) : 1;
    // A script that never ends the screens closes the window.
    g.eax = pass > 2000 ? 0 : al;
    stand_in_return();
}
inline void fake_sound() {
    // eax points to a sound record. Only its number is logged; kind and flags must be the same for
    // every title sound, so they are checked here.
    title_log.sounds.push_back(read_u8(guest().eax + SOUND_NUMBER));
    EXPECT_EQ(read_u8(guest().eax + SOUND_KIND), SOUND_KIND_BANK);
    EXPECT_EQ(read_u8(guest().eax + SOUND_FLAGS), SOUND_LAST_CHANNEL);
    title_log.calls.push_back("sound");
    stand_in_return();
}
inline void fake_print() {
    // The arguments are on the stack, with the first at esp + 4. The format pointer is the fifth,
    // at esp + 20, and its text is saved separately in texts.
    const uint32_t s = guest().esp;
    title_log.prints.push_back(
        {read_u32(s + 4), read_u32(s + 8), read_u32(s + 12), read_u32(s + 16), read_u32(s + 20), read_u32(s + 24)});
    title_log.texts.push_back(guest_string(read_u32(s + 20)));
    title_log.calls.push_back("print");
    stand_in_return();
}
inline void fake_sprite() {
    GuestContext& g = guest();
    // The first four values come in eax, edx, ebx and ecx, and y is the only one on the stack. The
    // 4 given to stand_in_return matches that one argument.
    title_log.sprites.push_back({g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4)});
    title_log.calls.push_back("sprite");
    stand_in_return(4);
}
// The name table: panel sprite k is bank 0x100 + k, index 0x200 + k.
inline void fake_lookup() {
    GuestContext& g = guest();
    // Turns a name's address back into its sprite number. Normal names are 7 bytes apart and
    // selected ones 5, with the selected table at the higher address: the normal table + 14 gives
    // 2, the selected table + 5 gives 4 + 1 = 5.
    const uint32_t k = g.eax < FRONT_PANEL_NAMES_SELECTED ? (g.eax - FRONT_PANEL_NAMES_NORMAL) / 7
                                                          : 4 + (g.eax - FRONT_PANEL_NAMES_SELECTED) / 5;
    const bool found = (title_log.missing >> k & 1) == 0;
    // Bank and index go out through the pointers in edx and ebx. A missing name writes NO_SPRITE
    // to both, never to just one.
    write_u32(g.edx, found ? 0x100 + k : NO_SPRITE);
    write_u32(g.ebx, found ? 0x200 + k : NO_SPRITE);
    stand_in_return();
}
inline void fake_flip() { log_call("flip"), stand_in_return(); }
inline void fake_movie_step() { log_call("step"), stand_in_return(); }
inline void fake_lock() { log_call("lock"), stand_in_return(); }
// eax is set after logging, as the last thing before the return, so the caller finds exactly
// unlock_eax.
inline void fake_unlock() { log_call("unlock"), guest().eax = title_log.unlock_eax, stand_in_return(); }
inline void fake_memset() {
    GuestContext& g = guest();
    // Checks that a page clear covers the whole draw target with zero bytes at 2 bytes a pixel:
    // 640 * 480 * 2 = 614400. Nothing is actually filled, so the target's address needs no real
    // page behind it.
    EXPECT_EQ(g.eax, current_draw_target.get());
    EXPECT_EQ(g.edx & 0xFF, 0u);
    EXPECT_EQ(g.ebx, screen_width.get() * screen_height.get() * 2);
    log_call("memset");
    stand_in_return();
}
// No thumbnail file: the slot screen's opening shows none.
inline void fake_thumbnail() { guest().eax = 0xFFFFFFFFu, stand_in_return(); }
inline void fake_enter_input() { log_call("enter_input"), stand_in_return(); }
inline void fake_leave_input() { log_call("leave_input"), stand_in_return(); }
inline void fake_open_screen() { log_call("open_screen"), stand_in_return(); }
inline void fake_close_screen() { log_call("close_screen"), stand_in_return(); }
inline void fake_snapshots() { log_call("snapshots"), stand_in_return(); }
// The reload: record 0 comes back as a fresh copy with its own movie name.
inline void fake_reload() {
    log_call("reload");
    put_guest_string(PROJECT_B + PROJECT_MOVIE_NAME, "RECORD0");
    // The current project moves from PROJECT_A to PROJECT_B, so code that kept the old address
    // across the reload would write its changes to the wrong record.
    current_project.set(PROJECT_B);
    stand_in_return();
}
inline void fake_inventory() { log_call("inventory"), stand_in_return(); }
// eax is read first, because it holds what the code before the call left there.
inline void fake_prime() { title_log.prime_eax = guest().eax, log_call("prime"), stand_in_return(); }
// Logged in volumes only, so count() does not see volume changes.
inline void fake_volume() { title_log.volumes.push_back(guest().eax), stand_in_return(); }

// Base of the title's test fixtures. Its members put the fakes in place and its SetUp plants the
// guest data; derived fixtures call this SetUp first and then override single values.
class TitleTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        title_log = TitleLog{};
        // The jump tables as the image holds them.
        const uint32_t choose[4] = {0x436142, 0x43616A, 0x436187, 0x436198};
        const uint32_t left[4] = {0x4361F9, 0x436205, 0x436211, 0x43621D};
        const uint32_t right[4] = {0x436289, 0x436295, 0x4362A1, 0x4362AD};
        const uint32_t highlight[4] = {0x430A93, 0x430A9C, 0x430AA5, 0x430AAE};
        const uint32_t toggle[4] = {0x430DCB, 0x430DDE, 0x430DE7, 0x430E0F};
        // Each table holds four 4-byte code addresses, so entry 2 of the toggle table lies at + 8
        // and reads 0x430DE7. The lifted code jumps through these tables in guest memory, so they
        // must be filled before any call.
        for (uint32_t i = 0; i < 4; ++i) {
            write_u32(TITLE_CHOOSE_TABLE + 4 * i, choose[i]);
            write_u32(TITLE_LEFT_TABLE + 4 * i, left[i]);
            write_u32(TITLE_RIGHT_TABLE + 4 * i, right[i]);
            write_u32(OPTIONS_HIGHLIGHT_TABLE + 4 * i, highlight[i]);
            write_u32(OPTIONS_TOGGLE_TABLE + 4 * i, toggle[i]);
        }
        // Four characters with the backslash; a name is appended directly, as in MOV\TITLE.
        put_guest_string(TITLE_MOVIE_PREFIX, "MOV\\");
        put_guest_string(INTRO_MOVIE_NAME, "INTRO");
        put_guest_string(TITLE_MOVIE_NAME, "TITLE");
        put_guest_string(NEW_GAME_MOVIE_NAME, "NEWGAME");
        current_project.set(PROJECT_A);
        put_guest_string(PROJECT_A + PROJECT_MOVIE_NAME, "PLACE");
        screen_width.set(640);
        screen_height.set(480);
        // fake_memset compares the destination of every page clear with this address.
        current_draw_target.set(TEST_SCRATCH + 0x8000);
        ui_scale_x.set(1);
        ui_scale_y.set(1);
        layout_width.set(640);
        layout_height.set(480);
        title_item.set(0);
        title_subscreen.set(0);
        // The same numbers that fake_lookup gives out, so a sprite has the same bank and index
        // whether or not the lookup has run: sprite 5 is 0x105 and 0x205.
        for (uint32_t k = 0; k < 8; ++k) {
            write_u32(FRONT_PANEL_SPRITE_BANK + 4 * k, 0x100 + k);
            write_u32(FRONT_PANEL_SPRITE_INDEX + 4 * k, 0x200 + k);
        }
        for (uint32_t i = 0; i < 4; ++i) write_u32(TITLE_ITEM_TEXTS + 4 * i, 0x300 + i);
    }
    // Scripts call this at the start of a pass, since a key byte keeps its value until something
    // clears it. Whole words are zeroed although tests write only their low byte.
    void clear_keys() {
        for (uint32_t w : WORDS) write_u32(w, 0);
        return_key_word.set(0);
        // Return is kept in two places, the word above and this byte of the key table, and both
        // have to be cleared.
        write_u8(KEY_STATES + 0x0D, 0);
        last_key_code.set(0);
    }
    // Return is not in this list because clear_keys() clears it through return_key_word.
    static constexpr uint32_t WORDS[6] = {CONTROL_UP, CONTROL_DOWN, CONTROL_LEFT, CONTROL_RIGHT, CONTROL_SPACE,
                                          CONTROL_ESCAPE};

    // GoogleTest builds a new fixture object for each test, so these members exist before SetUp
    // runs and go away with the object. A callee that should be faked in all title tests needs its
    // pair here.
    const StandIn request_{system_request, fake_request};
    const StandIn pump_{pump_messages, fake_pump};
    const StandIn sound_{play_sound, fake_sound};
    const StandIn print_{print_text, fake_print};
    const StandIn sprite_{draw_ui_sprite, fake_sprite};
    const StandIn flip_{flip_page, fake_flip};
    const StandIn step_{movie_step, fake_movie_step};
    const StandIn lock_{lock_draw_target, fake_lock};
    const StandIn unlock_{unlock_draw_target, fake_unlock};
    const StandIn memset_{crt_memset, fake_memset};
    const StandIn enter_{enter_front_end_input, fake_enter_input};
    const StandIn leave_{leave_front_end_input, fake_leave_input};
    const StandIn open_{open_screen_input, fake_open_screen};
    const StandIn close_{close_screen_input, fake_close_screen};
    const StandIn snapshots_{clear_place_snapshots, fake_snapshots};
    const StandIn reload_{load_project_database, fake_reload};
    const StandIn inventory_{inventory_reset, fake_inventory};
    const StandIn prime_{prime_fire_effect, fake_prime};
    const StandIn volume_{set_master_volume, fake_volume};
    const StandIn lookup_{ui_sprite_lookup_by_name, fake_lookup};
    const StandIn thumbnail_{load_slot_thumbnail, fake_thumbnail};
};
