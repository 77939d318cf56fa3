// The screen flow from the intro to the start of play, and the exit delay
// between the title and play.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/hud/hud.h"
#include "game/frontend/events/events.h"
#include "game/frontend/title/title.h"
#include "game/movie/movie.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "game/world/effects/effects.h"
#include "game/world/hits/hits.h"
#include "game/world/location/location.h"
#include "game/world/player/player.h"

namespace {
// run_session's frame: the path buffer, the slot counter that follows it,
// and whether the set-up kept the movie name.
inline constexpr uint32_t SESSION_LOCALS = 0x2C;
inline constexpr uint32_t PATH_BUFFER = 0x28, SLOT_COUNTER = 0x04, NAME_KEPT = 0x2C;
inline constexpr uint32_t DELAY_LOCALS = 8;
inline constexpr uint8_t REQUEST_READ_CLOCK = 0x11, REQUEST_MOVIE_OPEN = 0x17, REQUEST_MOVIE_START = 0x18,
                         REQUEST_MOVIE_CLOSE = 0x19;
inline constexpr uint32_t MOVIE_OPEN_FLAGS = 5;
inline constexpr int32_t DELAY_TICKS = 2;

bool just_pressed(uint32_t word) { return (read_u8(word) & (CONTROL_HELD | CONTROL_CHANGED)) == (CONTROL_HELD | CONTROL_CHANGED); }

void leave(LiftedFrame& f, GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// The length of a guest string, counted no further than limit.
uint32_t measured(uint32_t text, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && read_u8(text + n) != 0) ++n;
    return n;
}

bool request(LiftedFrame& f, GuestContext& g, ReturnVa site, uint8_t selector, uint32_t a, uint32_t b) {
    g.eax = (g.eax & 0xFFFFFF00u) | selector;
    g.edx = a;
    g.ebx = b;
    return call_direct(f, site, system_request);
}

// Prefix and name into the path buffer, open and start. A path too long for
// the buffer counts as a movie that does not open. The calls lie at site +
// 0x0C, + 0x19, + 0x2A and + 0x41.
bool start_movie(LiftedFrame& f, GuestContext& g, uint32_t name, uint32_t site) {
    if (measured(TITLE_MOVIE_PREFIX, SESSION_PATH_SIZE) + measured(name, SESSION_PATH_SIZE) + 1 > SESSION_PATH_SIZE)
        return false;
    g.eax = g.ebp - PATH_BUFFER;
    g.edx = TITLE_MOVIE_PREFIX;
    if (call_direct(f, ReturnVa::at(site + 0x0C), crt_strcpy)) return true;
    g.eax = g.ebp - PATH_BUFFER;
    g.edx = name;
    if (call_direct(f, ReturnVa::at(site + 0x19), crt_strcat)) return true;
    if (request(f, g, ReturnVa::at(site + 0x2A), REQUEST_MOVIE_OPEN, g.ebp - PATH_BUFFER, MOVIE_OPEN_FLAGS)) return true;
    if (g.eax == 0) return false;
    if (request(f, g, ReturnVa::at(site + 0x41), REQUEST_MOVIE_START, 0, 0)) return true;
    movie_wait_deferred.set(0);
    movie_wait.set(1);
    return false;
}

bool clear_page(LiftedFrame& f, GuestContext& g, uint32_t site) {
    if (call_direct(f, ReturnVa::at(site), lock_draw_target)) return true;
    g.eax = current_draw_target.get();
    g.edx = 0;
    g.ebx = static_cast<uint32_t>(static_cast<int32_t>(screen_width.get()) * static_cast<int32_t>(screen_height.get())) * 2;
    if (call_direct(f, ReturnVa::at(site + 0x1C), crt_memset)) return true;
    return call_direct(f, ReturnVa::at(site + 0x21), unlock_draw_target);
}

// Both pages black; the second is not shown. The calls lie from site on.
bool clear_both_pages(LiftedFrame& f, GuestContext& g, uint32_t site) {
    if (clear_page(f, g, site)) return true;
    if (call_direct(f, ReturnVa::at(site + 0x26), flip_page)) return true;
    return clear_page(f, g, site + 0x2B);
}

// One pump pass; a closing window sets quit_request. Answers true when the
// call must end (also when the pump answered 0).
bool pump(LiftedFrame& f, GuestContext& g, uint32_t site, bool& closing) {
    closing = false;
    if (call_direct(f, ReturnVa::at(site), pump_messages)) return true;
    if ((g.eax & 0xFF) == 0) {
        quit_request.set(1);
        closing = true;
        return true;
    }
    return false;
}

uint32_t project_movie_name() {
    const uint32_t project = current_project.get();
    return project == 0 ? 0 : project + PROJECT_MOVIE_NAME;
}
}  // namespace

// 0x436481 run_session: intro, title, exit delay, then a new game unless the
// title loaded one or quit, and the location's start movie. A closing window
// sets quit_request and returns at once. Preserves every register but eax.
void sub_00436481() {
    LiftedFrame f = lifted_enter(0x436481);
    GuestContext& g = guest();
    if (stack_check(f, 0x44)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= SESSION_LOCALS;
    bool closing = false;
    if (call_direct(f, 0x436497, clear_control_words)) return;
    if (call_direct(f, 0x43649C, update_ui_scale)) return;
    if (clear_both_pages(f, g, 0x4364A1)) return;
    if (call_direct(f, 0x436507, enter_front_end_input)) return;
    game_loaded.set(0);
    screen_done.set(0);
    slow_tick_count.set(0);
    back_to_title.set(0);
    leave_play_request.set(0);
    if (call_direct(f, 0x436544, open_screen_input)) return;
    if (start_movie(f, g, INTRO_MOVIE_NAME, 0x436544)) return;
    while (screen_done.get() == 0) {
        if (pump(f, g, 0x4365A0, closing)) {
            if (closing) leave(f, g);
            return;
        }
        if (just_pressed(CONTROL_ESCAPE)) screen_done.set(1);
        if (just_pressed(CONTROL_SPACE)) screen_done.set(1);
        if (movie_step_due.get() != 0) {
            movie_step_due.set(0);
            if (movie_wait.get() == 1) {
                if (call_direct(f, 0x4365F8, flip_page)) return;
                if (call_direct(f, 0x4365FD, movie_step)) return;
            }
        }
    }
    if (call_direct(f, 0x43660E, close_screen_input)) return;
    screen_done.set(0);
    if (start_movie(f, g, TITLE_MOVIE_NAME, 0x43660E)) return;
    if (call_direct(f, 0x436664, layout_front_end)) return;
    while (screen_done.get() == 0) {
        if (pump(f, g, 0x436676, closing)) {
            if (closing) leave(f, g);
            return;
        }
        if (call_direct(f, 0x436694, front_end_loop_a)) return;
    }
    slow_tick_count.set(0);
    screen_done.set(0);
    while (screen_done.get() == 0) {
        if (call_direct(f, 0x4366B8, movie_screen_loop)) return;
        if (pump(f, g, 0x4366BD, closing)) {
            if (closing) leave(f, g);
            return;
        }
    }
    if (movie_wait.get() == 1) {
        if (request(f, g, 0x4366F4, REQUEST_MOVIE_CLOSE, 0, 0)) return;
        movie_wait.set(0);
    }
    if (call_direct(f, 0x436703, draw_front_end_panel)) return;
    if (call_direct(f, 0x436708, leave_front_end_input)) return;
    if (call_direct(f, 0x43670D, flip_page)) return;
    write_u32(CONTROL_ESCAPE, 0);
    write_u32(CONTROL_SPACE, 0);
    write_u32(CONTROL_CTRL, 0);
    if (leave_play_request.get() == 0 && game_loaded.get() == 0) {
        // The name is kept across the reload only when it fits the buffer.
        write_u32(g.ebp - NAME_KEPT, 0);
        const uint32_t name = project_movie_name();
        if (name != 0 && measured(name, SESSION_PATH_SIZE) < SESSION_PATH_SIZE) {
            g.eax = g.ebp - PATH_BUFFER;
            g.edx = name;
            if (call_direct(f, 0x436752, crt_strcpy)) return;
            write_u32(g.ebp - NAME_KEPT, 1);
        }
        if (call_direct(f, 0x436757, clear_place_snapshots)) return;
        if (call_direct(f, 0x43675C, load_project_database)) return;
        if (call_direct(f, 0x436761, inventory_reset)) return;
        for (write_u32(g.ebp - SLOT_COUNTER, 0); static_cast<int32_t>(read_u32(g.ebp - SLOT_COUNTER)) < 3;
             write_u32(g.ebp - SLOT_COUNTER, read_u32(g.ebp - SLOT_COUNTER) + 1)) {
            const uint32_t i = read_u32(g.ebp - SLOT_COUNTER);
            write_u32(EQUIPPED_SLOT_BANK + 4 * i, 0xFFFFFFFFu);
            write_u32(EQUIPPED_SLOT_SPRITE + 4 * i, 0xFFFFFFFFu);
        }
        write_u32(PANEL_SHOWN_ITEM + UI_PAIR_SPRITE, 0xFFFFFFFFu);
        write_u32(PANEL_SHOWN_ITEM, 0xFFFFFFFFu);
        const uint32_t kept_into = project_movie_name();
        if (read_u32(g.ebp - NAME_KEPT) != 0 && kept_into != 0) {
            g.eax = kept_into;
            g.edx = g.ebp - PATH_BUFFER;
            if (call_direct(f, 0x4367C4, crt_strcpy)) return;
        }
        fade_level.set(NEW_GAME_FADE);
        next_project.set(current_project.get());
        movie_wait_deferred.set(0);
    }
    if (clear_both_pages(f, g, 0x4367E7)) return;
    // eax is what the page clear left: the fire seeds its generator from it.
    if (call_direct(f, 0x436848, prime_fire_effect)) return;
    const uint32_t start = project_movie_name();
    if (start != 0 && read_u8(start) != 0) {
        if (start_movie(f, g, start, 0x43684D)) return;
    }
    game_loaded.set(0);
    if (call_direct(f, 0x43689A, clear_control_words)) return;
    leave(f, g);
}
LIFTED_FUNCTION(0x436481, sub_00436481);

// 0x4363C8 movie_screen_loop: one pass of the exit delay; it ends at the
// third slow tick. Preserves every register but eax.
void sub_004363C8() {
    LiftedFrame f = lifted_enter(0x4363C8);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= DELAY_LOCALS;
    if (request(f, g, 0x4363E3, REQUEST_READ_CLOCK, 0, 0)) return;
    last_frame_clock.set(g.eax);
    slow_tick.set(0);
    if (static_cast<int32_t>(last_frame_clock.get() - front_end_tick_clock.get()) > FRONT_END_TICK_TICKS) {
        front_end_tick_clock.set(last_frame_clock.get());
        slow_tick_count.set(slow_tick_count.get() + 1);
        slow_tick.set(1);
    }
    if (movie_step_due.get() != 0) {
        if (call_direct(f, 0x436429, draw_front_end_panel)) return;
        movie_step_due.set(0);
        if (movie_wait.get() == 1) {
            if (call_direct(f, 0x43643E, flip_page)) return;
            if (call_direct(f, 0x436443, movie_step)) return;
        }
    }
    if (static_cast<int32_t>(slow_tick_count.get()) > DELAY_TICKS) screen_done.set(1);
    leave(f, g);
}
LIFTED_FUNCTION(0x4363C8, sub_004363C8);
