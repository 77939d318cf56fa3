// The in-game frame: display modes, the hot keys, the play handler's frame
// and clock, and the event step's dispatch through the guest's table.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/app/tests/app_fixture.h"
#include "game/collision/collision.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/editor/editor_overlay.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"
#include "game/movie/movie.h"
#include "game/world/world.h"
#include "platform/devices/key_tables.h"
#include "platform/devices/mouse.h"
#include "runtime/cpu/dispatch.h"
#include "tests/stand_ins.h"

namespace {

// What the stand-ins saw.
struct Seen {
    std::vector<std::pair<uint32_t, uint32_t>> asked;  // video modes asked for
    std::vector<uint32_t> view;                        // field of view: w, h, x, y, f32
    std::vector<uint32_t> viewport, far_near, modes_set, presets;
    std::vector<std::string> calls;
    uint32_t flips = 0;
    std::vector<std::pair<uint8_t, uint32_t>> requests;  // system requests of interest
} seen;

void accept_up_to_640x480() {
    GuestContext& g = guest();
    seen.asked.push_back({g.eax, g.edx});
    g.eax = g.eax <= 640 && g.edx <= 480 ? 1 : 0;
    stand_in_return();
}
void refuse_all() {
    GuestContext& g = guest();
    seen.asked.push_back({g.eax, g.edx});
    g.eax = 0;
    stand_in_return();
}
void record_viewport() {
    GuestContext& g = guest();
    seen.viewport = {g.eax, g.edx};
    g.eax = 0;
    stand_in_return();
}
void record_view() {
    GuestContext& g = guest();
    seen.view = {g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4)};
    g.eax = 0;
    stand_in_return(4);
}
void record_far() {
    seen.far_near.push_back(guest().eax);
    stand_in_return();
}
void record_near() {
    seen.far_near.push_back(guest().eax);
    stand_in_return();
}
void record_mode() {
    seen.modes_set.push_back(guest().eax);
    stand_in_return();
}
void record_preset() {
    seen.presets.push_back(read_u32(0x49D2BC));
    stand_in_return();
}
void count_flip() {
    ++seen.flips;
    stand_in_return();
}
template <const char* name>
void record_call() {
    seen.calls.push_back(name);
    stand_in_return();
}
void clock_stays() { stand_in_return(); }

constexpr char WORLD[] = "world", CONTROLS[] = "controls", RECORD[] = "record", PLAYBACK[] = "playback",
               PANEL[] = "panel", MOVIE_STEP_CALL[] = "movie_step", EQUIP[] = "equip", SAVE[] = "save",
               ITEMS[] = "items", OVERLAY[] = "overlay";

const std::vector<std::pair<uint32_t, uint32_t>> MODES = {{640, 480}, {320, 240}, {512, 384},
                                                          {800, 600}, {1024, 768}, {400, 300}};

class Play : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        seen = Seen{};
        plant_display_modes(MODES);
        put_guest_string(0x4C3DFE, "%dx%d");
        make_play_queue();
    }
    std::string timed_text() { return guest_string(0x5E23F8); }
    uint32_t timed_time() { return read_u32(0x49DAA0); }
    void hold(std::initializer_list<uint8_t> keys) {
        std::memset(guest_ptr(KEY_STATES), 0, 256);
        for (uint8_t k : keys) write_u8(KEY_STATES + k, KEY_DOWN);
    }
    void frame_options() {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        expect_registers_kept(c, call_lifted(0x415AA7, c), KEEP_ALL_BUT_EAX);
    }
    GuestCall handler() {
        const GuestCall c{.eax = 0xAB00, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x416D45, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};

// --- display modes -----------------------------------------------------------

TEST_F(Play, LetterboxBandsAndTheFullView) {
    const StandIn a(video_mode_request, accept_up_to_640x480), b(set_viewport_size, record_viewport),
        c(set_field_of_view, record_view), d(set_far_distance, record_far), e(set_near_distance, record_near);
    struct Case {
        uint32_t mode, letterbox;
        uint32_t width, height, y, v;
    };
    plant_display_modes({{640, 480}, {400, 300}, {320, 200}, {640, 400}, {640, 480}, {640, 480}});
    const Case cases[] = {{0, 1, 640, 480, 60, 360}, {1, 1, 400, 300, 37, 225}, {2, 1, 320, 200, 25, 150},
                          {3, 1, 640, 400, 50, 300}, {1, 0, 400, 300, 0, 300}};
    write_u32(0x6262E4, 0x1234);  // the location's far distance
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        letterbox_view.set(k.letterbox);
        editor_active.set(1);
        last_slow_tick_clock.set(99);
        const GuestCall r = call_lifted(0x41592C, {.eax = k.mode, .ebx = 3, .ecx = 4});
        expect_registers_kept({.eax = k.mode, .ebx = 3, .ecx = 4}, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(display_mode.get(), k.mode);
        EXPECT_EQ(screen_width.get(), k.width);
        EXPECT_EQ(screen_height.get(), k.height);
        EXPECT_EQ(seen.viewport, (std::vector<uint32_t>{k.width, k.height}));
        EXPECT_EQ(seen.view, (std::vector<uint32_t>{k.width, k.v, 0, k.y, 0x4298B852}));
        EXPECT_EQ(editor_active.get(), 0u);
        EXPECT_EQ(last_slow_tick_clock.get(), 0u);
        EXPECT_EQ(timed_text(), std::to_string(k.width) + "x" + std::to_string(k.height));
        EXPECT_EQ(timed_time(), 0x42B40000u);
    }
    EXPECT_EQ(seen.far_near.size(), 10u);
    EXPECT_EQ(seen.far_near[0], 0x1234u);
    EXPECT_EQ(seen.far_near[1], 140u);
}

TEST_F(Play, TheSearchWalksOnCyclicallyAndIsBounded) {
    {
        const StandIn a(video_mode_request, accept_up_to_640x480);
        call_lifted(0x41592C, {.eax = 3});  // 800x600 and 1024x768 refused
        EXPECT_EQ(display_mode.get(), 5u);
        EXPECT_EQ(screen_width.get(), 400u);
        EXPECT_EQ(seen.asked.size(), 3u);
        plant_display_modes({{640, 480}, {640, 480}, {640, 480}, {640, 480}, {640, 480}, {641, 480}});
        call_lifted(0x41592C, {.eax = 5});  // wraps to entry 0
        EXPECT_EQ(display_mode.get(), 0u);
        display_mode.set(2);
        call_lifted(0x41592C, {.eax = 0xFFFFFFFF});  // the mode in use, asked again
        EXPECT_EQ(display_mode.get(), 2u);
        call_lifted(0x41592C, {.eax = 9});  // no such mode: the first
        EXPECT_EQ(display_mode.get(), 0u);
        // While an in-game movie runs nothing changes.
        movie_wait.set(1);
        seen.asked.clear();
        call_lifted(0x41592C, {.eax = 4});
        EXPECT_TRUE(seen.asked.empty());
        EXPECT_EQ(display_mode.get(), 0u);
        movie_wait.set(0);
    }
    // No mode accepted: six tries, then display_mode as it was and nothing set.
    const StandIn a(video_mode_request, refuse_all);
    display_mode.set(1);
    screen_width.set(123);
    seen = Seen{};
    write_u32(0x5E23F8, 0);
    call_lifted(0x41592C, {.eax = 4});
    EXPECT_EQ(seen.asked.size(), 6u);
    EXPECT_EQ(display_mode.get(), 1u);
    EXPECT_EQ(screen_width.get(), 123u);
    EXPECT_EQ(timed_text(), "");
}

TEST_F(Play, FlipPageRecordsTheFinishedTargetAndPresentsIt) {
    const StandIn p(present_page, count_flip);
    current_draw_target.set(0x123000);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    expect_registers_kept(c, call_lifted(0x4158E2, c), KEEP_ALL_BUT_EAX);
    call_lifted(0x4158E2, {});
    EXPECT_EQ(last_finished_target.get(), 0x123000u);
    EXPECT_EQ(seen.flips, 2u);
}

// --- hot keys -------------------------------------------------------------------

TEST_F(Play, HeldKeys) {
    const StandIn a(set_display_mode, record_mode), b(apply_camera_preset, record_preset),
        c(open_equip_menu, record_call<EQUIP>), d(open_save_menu, record_call<SAVE>);
    hold({0x70, 0x75});  // F1 and F6
    frame_options();
    EXPECT_EQ(seen.modes_set, (std::vector<uint32_t>{0, 5}));

    // F11 and F12 together: off, re-applied, on, re-applied.
    seen = Seen{};
    letterbox_view.set(1);
    hold({0x7A, 0x7B});
    frame_options();
    EXPECT_EQ(seen.modes_set, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(letterbox_view.get(), 1u);
    seen = Seen{};
    hold({0x7B});
    frame_options();
    EXPECT_TRUE(seen.modes_set.empty());

    // Ctrl+S+I+R: the shadows' fade blocks the second toggle.
    hold({0x11, 'S', 'I', 'R'});
    letterbox_view.set(0);
    frame_options();
    EXPECT_EQ(read_u32(0x4A3168), 1u);
    EXPECT_EQ(read_u32(0x49DA14), 0u);
    EXPECT_EQ(fade_level.get(), 10.0f);
    frame_options();  // the fade still runs
    EXPECT_EQ(read_u32(0x4A3168), 1u);
    write_u32(fade_level.va, 0x80000000);  // -0.0 counts as done
    hold({0x11, 'I', 'R'});
    frame_options();
    EXPECT_EQ(read_u32(0x49DA14), 1u);
    EXPECT_EQ(timed_time(), 0x42B40000u);

    // Alt and digits: every preset held, in the order 5..9, 0.
    hold({0x12, '0', '5', '7'});
    frame_options();
    EXPECT_EQ(seen.presets, (std::vector<uint32_t>{0, 2, 5}));
    EXPECT_EQ(timed_time(), 0x42700000u);
    hold({'5', 'X'});  // without Alt: nothing
    frame_options();
    EXPECT_EQ(seen.presets.size(), 3u);
    EXPECT_EQ(leave_play_request.get(), 0u);

    hold({0x09, 'L', 0x79});
    frame_options();
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"equip", "save"}));
    EXPECT_EQ(read_u32(0x49D5CC), 1u);  // help_overlay
    hold({0x12, 'X'});
    frame_options();
    EXPECT_EQ(leave_play_request.get(), 1u);
}

TEST_F(Play, KeyPresses) {
    const StandIn a(open_items_menu, record_call<ITEMS>);
    hold({});
    write_u32(PLAYER_OBJECT + OBJECT_YAW, 1234);
    struct Case {
        uint16_t key;
        uint32_t movie, back;
        uint32_t movie_after, leave_after;
    };
    const Case cases[] = {{0x1B, 1, 1, 0, 0}, {0x20, 1, 1, 0, 1}, {0x20, 1, 0, 0, 0}, {0x20, 0, 1, 0, 0},
                          {0x1B, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        movie_wait.set(c.movie);
        back_to_title.set(c.back);
        leave_play_request.set(0);
        last_key_code.set(c.key);
        frame_options();
        EXPECT_EQ(movie_wait.get(), c.movie_after);
        EXPECT_EQ(leave_play_request.get(), c.leave_after);
    }
    last_key_code.set('P');
    frame_options();
    EXPECT_EQ(read_u32(0x49DA20), 1u);
    EXPECT_EQ(read_u32(0x49DA24), 1234u);
    frame_options();
    EXPECT_EQ(read_u32(0x49DA20), 0u);
    last_key_code.set('J');
    frame_options();
    EXPECT_EQ(read_u8(0x49D2F8), 3);
    last_key_code.set('K');
    frame_options();
    EXPECT_EQ(read_u8(0x49D2F8), 0);
    last_key_code.set(0x97);
    frame_options();
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"items"}));
}

// --- the play handler -------------------------------------------------------------

class Handler : public Play {
  protected:
    void SetUp() override {
        Play::SetUp();
        // The frame constants of the image.
        write_f32(0x4C41BC, 40.0f);  // slow tick interval
        write_f64(0x4C41C4, 200.0);  // rate = 200 / elapsed ticks
        write_f64(0x4C41CC, 30.0);   // delta = 30 / rate
        write_f64(0x4C41D4, 4.0);
        write_f64(0x4C41DC, 0.25);
        write_f64(0x4C41E4, 30.0);
        write_u32(0x49D34A, 2);  // neither recording nor playing back
        game_clock.set(1000);
        write_f32(last_frame_clock.va, 990.0f);
    }
    // Stand-ins for the frame's callees and the clock.
    const StandIn s1{update_clock, clock_stays}, s2{flip_page, count_flip}, s3{world_frame, record_call<WORLD>},
        s4{read_controls, record_call<CONTROLS>}, s5{draw_control_panel, record_call<PANEL>},
        s6{record_control_frame, record_call<RECORD>}, s7{update_control_playback, record_call<PLAYBACK>};
};

TEST_F(Handler, AnOrdinaryFrameAndItsClock) {
    const GuestCall r = handler();
    EXPECT_EQ(r.eax & 0xFF, 1u);
    EXPECT_EQ(seen.flips, 1u);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"controls", "world", "panel"}));
    // 10 ticks: rate 20, delta 30 / 20 = 1.5.
    EXPECT_EQ(frames_per_second.get(), 20u);
    EXPECT_EQ(frame_delta.get(), 1.5);
    EXPECT_EQ(read_f32(last_frame_clock.va), 1000.0f);
    EXPECT_EQ(accumulated_game_time.get(), static_cast<float>(1.5 / 30.0));
    EXPECT_EQ(slow_tick.get(), 1u);  // 1000 - 0 > 40
    EXPECT_EQ(last_slow_tick_clock.get(), 1000u);
    EXPECT_EQ(guest_string(r.call_esp - 4 - 24 - 0x14), "20");  // the statistics buffer

    // A second call in the same tick: elapsed 0, rate +inf, the integer
    // indefinite, and the lower limit's 0.2.
    seen = Seen{};
    capture_stderr_begin();
    handler();
    capture_stderr_end();
    EXPECT_EQ(frames_per_second.get(), 0x80000000u);
    EXPECT_EQ(frame_delta.get(), 0.2);
    EXPECT_EQ(slow_tick.get(), 0u);

    // A long gap: the rate is raised to 1.0 and the upper limit gives 5.0.
    game_clock.set(1500);
    handler();
    EXPECT_EQ(frame_delta.get(), 5.0);
    // Recording always steps 1.0; playback keeps the measured step.
    write_u32(0x49D34A, 0);
    game_clock.set(1510);
    handler();
    EXPECT_EQ(frame_delta.get(), 1.0);
    EXPECT_EQ(seen.calls.back(), "panel");
    EXPECT_NE(std::find(seen.calls.begin(), seen.calls.end(), "record"), seen.calls.end());
}

TEST_F(Handler, MoviesSkipFlipControlsAndWorld) {
    movie_wait.set(1);
    event_enable.as<uint8_t>().set(EVENTS_MOVIE_TICKS);
    handler();
    EXPECT_EQ(movie_wait.get(), 1u);
    event_enable.as<uint8_t>().set(0);
    game_clock.set(1010);
    handler();  // the movie has ended: cleared, but this frame is still skipped
    EXPECT_EQ(movie_wait.get(), 0u);
    EXPECT_EQ(seen.flips, 0u);
    EXPECT_TRUE(seen.calls.empty());
    EXPECT_EQ(frames_per_second.get(), 20u);  // the clock keeps running
    game_clock.set(1020);
    handler();
    EXPECT_EQ(seen.flips, 1u);

    // One skipped flip: the rest of the frame runs.
    write_u32(0x4A2F49, 1);
    seen = Seen{};
    handler();
    EXPECT_EQ(seen.flips, 0u);
    EXPECT_EQ(seen.calls.size(), 3u);
    handler();
    EXPECT_EQ(seen.flips, 1u);
}

TEST_F(Handler, LeavingPlayGivesZero) {
    for (uint32_t leave : {1u, 2u, 0u}) {
        leave_play_request.set(leave);
        EXPECT_EQ(handler().eax & 0xFF, leave == 1 ? 0u : 1u) << leave;
    }
}

TEST_F(Handler, TheOverlayHookRunsOnTheHandlersRegisters) {
    // The host hook calls the developer overlay while editor_active is set;
    // its window dispatcher stands in and clobbers a register.
    static uint32_t overlay_calls = 0;
    const StandIn o(::frame_options, [] {
        stand_in_return();
    });
    const StandIn d(editor_window_dispatch, [] {
        ++overlay_calls;
        guest().ebx = 0xBAD;  // the hook puts the registers back
        guest().eax = 1;      // a window ran: no menu
        stand_in_return();
    });
    const StandIn boxes(editor_draw_region_boxes, [] { stand_in_return(); });
    const StandIn zones(editor_draw_zone_boxes, [] { stand_in_return(); });
    const StandIn cursor(draw_bank_sprite, [] { stand_in_return(); });
    const StandIn text(print_plain_text, [] { stand_in_return(4); });  // the statistics once the editor is off
    editor_active.set(1);
    stats_overlay.set(1);  // no statistics while the editor is on
    ASSERT_EQ(lifted_table_finalize(), 1);
    handler();
    EXPECT_EQ(overlay_calls, 1u);
    editor_active.set(0);
    handler();
    EXPECT_EQ(overlay_calls, 1u);
}

// --- the event step -------------------------------------------------------------------

TEST_F(Handler, EveryEventIsTakenInOneCall) {
    // The read position two entries before the end: the drain wraps.
    const uint32_t base = read_u32(QUEUE + QUEUE_BASE);
    write_u32(QUEUE + QUEUE_READ, base + 48 * ENTRY_SIZE);
    write_u32(QUEUE + QUEUE_WRITE, base + 48 * ENTRY_SIZE);
    post(0x33, 0x10041);
    post(0x32);  // below the table: consumed
    post(0x33, 0x42);
    post(0x3B, 5);  // a tick: consumed
    post(0x40);     // above the table: consumed
    post(0x33, 0xFFFF0043);
    handler();
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(read_u32(QUEUE + QUEUE_READ), base + 4 * ENTRY_SIZE);
    EXPECT_EQ(last_key_code.get(), 0x43);  // the last key wins

    // Events posted while the drain runs are taken in the same call; the
    // key code is seen by the hot keys of that call.
    const StandIn m(movie_step, [] {
        seen.calls.push_back("movie_step");
        GuestContext& g = guest();
        const uint32_t eax = g.eax, edx = g.edx, ebx = g.ebx, ecx = g.ecx;
        call_guest_registers(0x43B31A, QUEUE, 0x33, 'P', 0);
        g.eax = eax, g.edx = edx, g.ebx = ebx, g.ecx = ecx;
        stand_in_return();
    });
    write_u32(0x49DA20, 0);
    post(0x3E);
    handler();
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(last_key_code.get(), 'P');
    EXPECT_EQ(read_u32(0x49DA20), 1u);  // paused by the frame's hot keys
    // No events: the key code is 0 for the whole call.
    handler();
    EXPECT_EQ(last_key_code.get(), 0u);
}

TEST_F(Handler, MouseButtonsAndJoysticks) {
    struct Case {
        std::vector<std::pair<uint8_t, std::pair<uint32_t, uint32_t>>> events;
        uint32_t x, y, dx, dy, buttons, left, right;
    };
    const Case cases[] = {
        {{{0x34, {(639u << 16) | 479, 0xFFFF0001}}}, 639, 479, 0xFFFFFFFF, 1, 0, 0, 7},
        {{{0x34, {0, 0x7FFF8000}}}, 0, 0, 32767, 0xFFFF8000, 0, 0, 7},
        {{{0x37, {0, 0}}, {0x35, {0, 0}}, {0x36, {0, 0}}}, 0, 0, 0, 0, 0, 0, 7},
        {{{0x37, {0, 0}}}, 0, 0, 0, 0, 2, 0, 7},
        {{{0x37, {0, 0}}, {0x38, {0, 0}}}, 0, 0, 0, 0, 0, 0, 7},
        {{{0x39, {0xFF9C0064, 1}}}, 0, 0, 65436, 100, 0, 1, 0},
        {{{0x3A, {0xFF9C0064, 1}}}, 0, 0, 0xFFFFFF9C, 100, 0, 0, 1},
    };
    for (const Case& c : cases) {
        write_u32(0x4A314C, 0), write_u32(0x4A3150, 0), write_u32(0x4A3154, 0), write_u32(0x4A3158, 0);
        write_u8(0x4A315C, 0), write_u32(0x4A3160, 0), write_u32(0x4A3164, 7);
        for (const auto& e : c.events) post(e.first, e.second.first, e.second.second);
        handler();
        EXPECT_EQ(read_u32(0x4A314C), c.x);
        EXPECT_EQ(read_u32(0x4A3150), c.y);
        EXPECT_EQ(read_u32(0x4A3154), c.dx);
        EXPECT_EQ(read_u32(0x4A3158), c.dy);
        EXPECT_EQ(read_u8(0x4A315C), c.buttons);
        EXPECT_EQ(read_u32(0x4A3160), c.left);
        EXPECT_EQ(read_u32(0x4A3164), c.right);
    }
}

TEST_F(Handler, MovieStepsAndTheMovieEnd) {
    const StandIn m(movie_step, record_call<MOVIE_STEP_CALL>);
    movie_wait_deferred.set(1);
    post(0x3E);
    handler();
    EXPECT_TRUE(seen.calls.empty() || seen.calls[0] != "movie_step");
    movie_wait_deferred.set(0);
    movie_wait.set(1);
    event_enable.as<uint8_t>().set(EVENTS_MOVIE_TICKS);
    seen = Seen{};
    post(0x3E);
    handler();
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"movie_step"}));
    EXPECT_EQ(seen.flips, 1u);  // the movie's frame shown

    // The end: no palette actor, so no follow-up; back to the title asked.
    back_to_title.set(1);
    post(0x3F);
    handler();
    EXPECT_EQ(movie_wait.get(), 0u);
    EXPECT_EQ(leave_play_request.get(), 1u);
}

TEST_F(Handler, TheFollowUpMovieIsBounded) {
    static std::vector<std::string> opened;
    opened.clear();
    const StandIn p(any_palette_actor_active, [] {
        guest().eax = 1;
        stand_in_return();
    });
    const StandIn o(movie_open, [] {
        opened.push_back(guest_string(guest().eax));
        guest().eax = 0;
        stand_in_return();
    });
    put_guest_string(0x4C41AB, "%s\\%s");
    put_guest_string(0x4A0030, "C:\\GAME");
    write_u32(current_project.va, 0x65FB04);
    put_guest_string(0x65FB04 + PROJECT_FOLLOW_UP_MOVIE, "NEXT.MVX");
    post(0x3F);
    handler();
    EXPECT_EQ(opened, (std::vector<std::string>{"C:\\GAME\\NEXT.MVX"}));
    EXPECT_EQ(leave_play_request.get(), 0u);
    // A path of 260 bytes or more starts nothing, and writes nothing past the buffer.
    put_guest_string(0x4A0030, std::string(250, 'D'));
    put_guest_string(0x65FB04 + PROJECT_FOLLOW_UP_MOVIE, "TEN.CHARS!");
    post(0x3F);
    handler();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Handler, MouseEventsArePostedOnlyWhilePlayOrItsInputHandlerRuns) {
    // The host's mouse delivery reads current_state_handler and the queue.
    current_event_queue.set(QUEUE);
    for (uint32_t handler_va : {0x416D45u, 0x40E75Cu, 0x4339CFu}) {
        current_state_handler.set(handler_va);
        mouse_reset_for_tests();
        SDL_Event e{};
        e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.down = true;
        queue_mouse_button(&e.button);
        deliver_mouse_to_guest();
        EXPECT_EQ(queued(), handler_va == 0x4339CF ? 0u : 2u) << std::hex << handler_va;
        handler();
        EXPECT_EQ(queued(), 0u);
    }
}

TEST_F(Handler, TheHostsCouplings) {
    // The keypad toggles write the switches the handler reads; the mouse
    // clamp reads the screen size set_display_mode writes; the mouse is
    // posted for the play handler's address.
    EXPECT_EQ(DEBUG_TOGGLES[0].guest_flag, stats_overlay.va);
    EXPECT_EQ(DEBUG_TOGGLES[1].guest_flag, debug_panel.va);
    EXPECT_EQ(DEBUG_TOGGLES[3].guest_flag, fixed_step_debug.va);
    EXPECT_EQ(DEBUG_TOGGLES[4].guest_flag, editor_active.va);
    EXPECT_EQ(SCREEN_WIDTH_VA, screen_width.va);
    EXPECT_EQ(SCREEN_HEIGHT_VA, screen_height.va);
    EXPECT_EQ(PLAY_STATE_HANDLER_VA, PLAY_STATE_HANDLER);
    // The handler's loop head and event step are rows of their own.
    EXPECT_NE(lookup_lifted_function(0x416D66), nullptr);
    EXPECT_NE(lookup_lifted_function(0x416DAB), nullptr);
    // The fixed step: 2.0 while playing back, 1.0 while recording.
    fixed_step_debug.set(1);
    write_u32(0x49D34A, 1);
    handler();
    EXPECT_EQ(frame_delta.get(), 2.0);
    write_u32(0x49D34A, 0);
    game_clock.set(1010);
    handler();
    EXPECT_EQ(frame_delta.get(), 1.0);
}

TEST_F(Handler, GiveItemsRunsFourteenFrames) {
    static std::vector<std::string> given;
    given.clear();
    const StandIn i(inventory_add_item, [] {
        EXPECT_EQ(guest().eax, PLAYER_OBJECT);
        given.push_back(guest_string(guest().edx));
        guest().eax = 1;
        stand_in_return();
    });
    for (uint32_t k = 0; k < 14; ++k) put_guest_string(0x49DB12 + 9 * k, "ITEM" + std::to_string(k));
    write_u32(0x49D5E0, 1);
    for (uint32_t k = 0; k < 15; ++k) handler();
    ASSERT_EQ(given.size(), 14u);
    EXPECT_EQ(given[13], "ITEM13");
    EXPECT_EQ(read_u32(0x49D5E0), 0u);
    EXPECT_EQ(read_u32(0x49D5E4), 0u);
}

TEST_F(Handler, TheStatistics) {
    static std::vector<std::string> printed;
    printed.clear();
    const StandIn p(print_plain_text, [] {
        const GuestContext& g = guest();
        EXPECT_EQ(g.ecx, 0x100u);
        printed.push_back(guest_string(g.eax) + " " + std::to_string(g.edx) + "," + std::to_string(g.ebx) + " " +
                          std::to_string(read_u32(g.esp + 4)));
        stand_in_return(4);
    });
    put_guest_string(0x4C41EC, "FPS");
    put_guest_string(0x4C41F7, "%d");
    put_guest_string(0x4C41FA, "%f");
    put_guest_string(0x4C41FD, "ARENA");
    put_guest_string(0x4C4206, "FREE");
    write_u32(0x661EE0, 0x100000);  // arena base, next and end
    write_u32(0x661EE4, 0x180000);
    write_u32(0x661E2C, 0x200000);
    stats_overlay.set(1);
    handler();
    // 1000 ticks are 5 s; the game time is 1.5 / 30 after this frame.
    EXPECT_EQ(printed, (std::vector<std::string>{"FPS 32,16 0", "20 192,16 1", "5 256,16 1", "4.950000 300,16 1",
                                                 "ARENA 32,28 1", "1048576 128,28 1", "FREE 32,40 1",
                                                 "524288 128,40 1"}));
}

// The clock is an i32 to the statistics: from 0x80000000 on it counts as
// negative, and the division by 200 rounds toward zero.
TEST_F(Handler, TheStatisticsTakeTheClockAsSigned) {
    static std::vector<std::string> printed;
    printed.clear();
    const StandIn p(print_plain_text, [] {
        const GuestContext& g = guest();
        EXPECT_EQ(g.ecx, 0x100u);
        printed.push_back(guest_string(g.eax) + " " + std::to_string(g.edx) + "," + std::to_string(g.ebx) + " " +
                          std::to_string(read_u32(g.esp + 4)));
        stand_in_return(4);
    });
    put_guest_string(0x4C41EC, "FPS");
    put_guest_string(0x4C41F7, "%d");
    put_guest_string(0x4C41FA, "%f");
    put_guest_string(0x4C41FD, "ARENA");
    put_guest_string(0x4C4206, "FREE");
    write_u32(0x661EE0, 0x100000);  // arena base, next and end
    write_u32(0x661EE4, 0x180000);
    write_u32(0x661E2C, 0x200000);
    stats_overlay.set(1);
    game_clock.set(0x80000001u);  // -2147483647: -10737418.2 seconds
    write_f32(last_frame_clock.va, static_cast<float>(0x80000001u) - 10.0f);
    handler();
    ASSERT_EQ(printed.size(), 8u);
    EXPECT_EQ(printed[2], "-10737418 256,16 1");
    char drift[64];
    std::snprintf(drift, sizeof drift, "%f 300,16 1", -10737418.0 - static_cast<double>(accumulated_game_time.get()));
    EXPECT_EQ(printed[3], drift);
}

}  // namespace

namespace {

// The return addresses of the frame's calls, which crash reports and the
// stack walk show: each callee records [esp] and returns at once.
struct ReturnSeen {
    std::string who;
    uint32_t return_va;
    bool operator==(const ReturnSeen&) const = default;
};
std::vector<ReturnSeen> returns_seen;
void PrintTo(const ReturnSeen& r, std::ostream* os) { *os << r.who << " 0x" << std::hex << r.return_va; }
template <const char* who, uint32_t pop = 0>
void record_return() {
    returns_seen.push_back({who, read_u32(guest().esp)});
    stand_in_return(pop);
}
// The clock request answers the game clock.
template <const char* who>
void record_request() {
    guest().eax = game_clock.get();
    record_return<who>();
}
constexpr char FLIP[] = "flip", READ[] = "controls", REC[] = "record", PLAY[] = "playback", WORLD_FRAME[] = "world",
               PANEL_DRAW[] = "panel", HELP[] = "help", DEBUG[] = "debug", REQUEST[] = "request", ADD[] = "add",
               CHOP[] = "chop", ITOA[] = "itoa", PRINT[] = "print", SPRINTF[] = "sprintf", OPTIONS[] = "options",
               MOVIE_BITS[] = "movie";

TEST_F(Handler, TheFramesCallsReturnWhereGiven) {
    const StandIn a(flip_page, record_return<FLIP>), b(read_controls, record_return<READ>),
        c(record_control_frame, record_return<REC>), d(update_control_playback, record_return<PLAY>),
        e(world_frame, record_return<WORLD_FRAME>), p(draw_control_panel, record_return<PANEL_DRAW>),
        h(draw_help_page, record_return<HELP>), v(draw_debug_values, record_return<DEBUG>),
        q(system_request, record_request<REQUEST>), i(inventory_add_item, record_return<ADD>),
        t(float_to_int_chop, record_return<CHOP>), n(crt_itoa, record_return<ITOA>),
        w(print_plain_text, record_return<PRINT, 4>), s(crt_sprintf, record_return<SPRINTF>),
        o(::frame_options, record_return<OPTIONS>), m(movie_playing_bits, record_return<MOVIE_BITS>);
    returns_seen.clear();
    const StackChecks checks;
    write_u32(0x49D34A, 0);  // recording
    write_u32(0x49D5E0, 1);  // give items
    stats_overlay.set(1);
    handler();
    ASSERT_FALSE(checks.seen().empty());
    EXPECT_EQ(checks.seen()[0].return_va, 0x416D4Fu);
    const std::vector<ReturnSeen> want = {
        {FLIP, 0x417026},    {READ, 0x417037},    {REC, 0x41706F},     {WORLD_FRAME, 0x41707D}, {PANEL_DRAW, 0x417087},
        {HELP, 0x41708C},    {DEBUG, 0x417091},   {REQUEST, 0x4170BC}, {ADD, 0x41710C},         {CHOP, 0x41714B},
        {CHOP, 0x41718B},    {ITOA, 0x417238},    {PRINT, 0x4172D4},   {PRINT, 0x4172ED},       {REQUEST, 0x4172FB},
        {SPRINTF, 0x417319}, {PRINT, 0x417335},   {REQUEST, 0x417343}, {SPRINTF, 0x417378},     {PRINT, 0x417394},
        {PRINT, 0x4173AF},   {ITOA, 0x4173C7},    {PRINT, 0x4173E0},   {PRINT, 0x4173FB},       {ITOA, 0x417421},
        {PRINT, 0x41743A},   {OPTIONS, 0x41743F},
    };
    EXPECT_EQ(returns_seen, want);

    // Playing back, and while a movie plays.
    returns_seen.clear();
    write_u32(0x49D34A, 1);
    stats_overlay.set(0);
    handler();
    ASSERT_GE(returns_seen.size(), 3u);
    EXPECT_EQ(returns_seen[2], (ReturnSeen{PLAY, 0x417076}));
    returns_seen.clear();
    write_u32(0x49D5B4, 1);  // movie_wait
    handler();
    ASSERT_FALSE(returns_seen.empty());
    EXPECT_EQ(returns_seen[0], (ReturnSeen{MOVIE_BITS, 0x417098}));
}

}  // namespace
