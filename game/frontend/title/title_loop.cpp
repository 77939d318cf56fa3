// One pass of the title screen: the Return word, the slow tick, then the
// item list (Escape, choose, Left, Right) or the chosen item's sub-screen,
// and the panel on each movie step. The choose and Left steps are rows of
// their own behind the loop's jump tables, on the loop's frame.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/frontend/frontend.h"
#include "game/frontend/title/title.h"
#include "game/movie/movie.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "game/world/camera/camera.h"
#include "game/world/effects/effects.h"
#include "game/world/player/player.h"

namespace {
inline constexpr uint32_t LOOP_LOCALS = 0x6C;
// Frame slots below ebp.
inline constexpr uint32_t ESCAPE_SOUND = 0x20;
inline constexpr uint32_t CHOOSE_SOUND = 0x34, CHOOSE_ITEM = 0x38;
inline constexpr uint32_t LEFT_ITEM = 0x3C, LEFT_SOUND = 0x50;
inline constexpr uint32_t RIGHT_ITEM = 0x54, RIGHT_SOUND = 0x68;
inline constexpr uint8_t REQUEST_READ_CLOCK = 0x11;
inline constexpr uint16_t KEY_RETURN = 0x0D;

// The bodies the tables name.
enum Body : uint32_t {
    CHOOSE_NEW_GAME = 0x436142,
    CHOOSE_LOAD = 0x43616A,
    CHOOSE_OPTIONS = 0x436187,
    CHOOSE_QUIT = 0x436198,
    LEFT_FROM_0 = 0x4361F9,
    LEFT_FROM_1 = 0x436205,
    LEFT_FROM_2 = 0x436211,
    LEFT_FROM_3 = 0x43621D,
    RIGHT_FROM_0 = 0x436289,
    RIGHT_FROM_1 = 0x436295,
    RIGHT_FROM_2 = 0x4362A1,
    RIGHT_FROM_3 = 0x4362AD,
};

bool just_pressed(uint32_t word) { return (read_u8(word) & (CONTROL_HELD | CONTROL_CHANGED)) == (CONTROL_HELD | CONTROL_CHANGED); }

// The title loop's epilogue.
void loop_return(LiftedFrame& f, GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// A table target that is none of the loop's bodies: resolved as a jump out.
void jump_out(LiftedFrame& f, GuestContext& g, uint32_t target) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    tail_jump(f, target);
}

// An interface sound {kind 1, sound, flags 0x20} built at ebp - slot.
bool interface_sound(LiftedFrame& f, GuestContext& g, uint32_t slot, uint32_t sound, ReturnVa site) {
    write_u8(g.ebp - slot, SOUND_KIND_BANK);
    write_u32(g.ebp - slot + SOUND_NUMBER, sound);
    write_u8(g.ebp - slot + SOUND_FLAGS, SOUND_LAST_CHANNEL);
    g.eax = g.ebp - slot;
    return call_direct(f, site, play_sound);
}

// The Right step at 0x436248, then the panel step and the return. Answers
// true when the pass ended by a jump out.
bool right_panel_return(LiftedFrame& f, GuestContext& g) {
    if (just_pressed(CONTROL_RIGHT)) {
        write_u32(g.ebp - RIGHT_ITEM, title_item.get());
        f.cmp(read_u32(g.ebp - RIGHT_ITEM), 3);
        if (!f.cond(COND_A)) {
            const uint32_t target = read_u32(TITLE_RIGHT_TABLE + 4 * read_u32(g.ebp - RIGHT_ITEM));
            switch (target) {
            case RIGHT_FROM_0: title_item.set(1); break;
            case RIGHT_FROM_1: title_item.set(3); break;
            case RIGHT_FROM_2: title_item.set(0); break;
            case RIGHT_FROM_3: title_item.set(2); break;
            default: jump_out(f, g, target); return true;
            }
        }
        slow_tick_count.set(0);
        if (interface_sound(f, g, RIGHT_SOUND, SOUND_MOVE, 0x4362D8)) return true;
    }
    // The panel step at 0x436394.
    if (movie_step_due.get() != 0) {
        if (call_direct(f, 0x4363A0, draw_front_end_panel)) return true;
        movie_step_due.set(0);
        if (movie_wait.get() == 1) {
            if (call_direct(f, 0x4363B5, flip_page)) return true;
            if (call_direct(f, 0x4363BA, movie_step)) return true;
        }
    }
    loop_return(f, g);
    return true;
}

// The panel step alone (the sub-screens' passes), then the return.
void panel_return(LiftedFrame& f, GuestContext& g) {
    if (movie_step_due.get() != 0) {
        if (call_direct(f, 0x4363A0, draw_front_end_panel)) return;
        movie_step_due.set(0);
        if (movie_wait.get() == 1) {
            if (call_direct(f, 0x4363B5, flip_page)) return;
            if (call_direct(f, 0x4363BA, movie_step)) return;
        }
    }
    loop_return(f, g);
}
}  // namespace

// 0x435FAE front_end_loop_a: one pass of the title. Preserves every register
// but eax.
void sub_00435FAE() {
    LiftedFrame f = lifted_enter(0x435FAE);
    GuestContext& g = guest();
    if (stack_check(f, 0x88)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOOP_LOCALS;
    g.eax = return_key_word.va;
    g.edx = last_key_code.get() == KEY_RETURN ? 1 : 0;
    if (call_direct(f, 0x435FD8, update_control_word)) return;
    g.eax = (g.eax & 0xFFFFFF00u) | REQUEST_READ_CLOCK;
    g.edx = 0;
    g.ebx = 0;
    if (call_direct(f, 0x435FE6, system_request)) return;
    last_frame_clock.set(g.eax);
    slow_tick.set(0);
    if (static_cast<int32_t>(last_frame_clock.get() - front_end_tick_clock.get()) > FRONT_END_TICK_TICKS) {
        front_end_tick_clock.set(last_frame_clock.get());
        slow_tick_count.set(title_subscreen.get() == 0 ? slow_tick_count.get() + 1 : 0);
        slow_tick.set(1);
    }
    if (title_subscreen.get() == 0) {
        if (just_pressed(CONTROL_ESCAPE)) {
            leave_play_request.set(1);
            screen_done.set(1);
            slow_tick_count.set(0);
            if (interface_sound(f, g, ESCAPE_SOUND, SOUND_CHOOSE, 0x436086)) return;
            title_item.set(TITLE_ITEM_QUIT);
        }
        if (just_pressed(CONTROL_SPACE) || (read_u8(KEY_STATES + KEY_RETURN) & 0x01) != 0) {
            jump_fragment(f, 0x436103);
            return;
        }
        if (just_pressed(CONTROL_LEFT)) {
            jump_fragment(f, 0x4361DF);
            return;
        }
        right_panel_return(f, g);
        return;
    }
    if (title_subscreen.get() == 1) {
        if (title_item.get() == TITLE_ITEM_LOAD) {
            g.eax = 0;
            if (call_direct(f, 0x4362EB, draw_slot_screen)) return;
            if (title_slots_primed.get() == 0) {
                title_slots_primed.set(1);
                last_key_code.set(0);
            }
            if (slot_screen_done.get() == 0) {
                if (call_direct(f, 0x436322, run_slot_screen)) return;
                if (g.eax != 0) title_slot_result.set(g.eax);
            } else if (skip_next_flip.get() == 0) {
                if (slot_screen_cancelled.get() == 0) {
                    screen_done.set(1);
                    game_loaded.set(1);
                    title_slot_result.set(0);
                }
                title_subscreen.set(0);
            }
        } else if (title_item.get() == TITLE_ITEM_OPTIONS) {
            if (call_direct(f, 0x436380, draw_options_page)) return;
            g.eax = title_subscreen.va;
            if (call_direct(f, 0x43638A, options_page_input)) return;
        }
    }
    panel_return(f, g);
}
LIFTED_FUNCTION(0x435FAE, sub_00435FAE);

// 0x436103 title_choose_step: the choose sound and the chosen item's action,
// then Left, Right and the panel. After a load or options choice the pass
// skips Left and Right: a move there would leave the sub-screen open on an
// item it does not serve.
void sub_00436103() {
    LiftedFrame f = lifted_enter_fragment(0x436103);
    GuestContext& g = guest();
    slow_tick_count.set(0);
    if (interface_sound(f, g, CHOOSE_SOUND, SOUND_CHOOSE, 0x436124)) return;
    write_u32(g.ebp - CHOOSE_ITEM, title_item.get());
    f.cmp(read_u32(g.ebp - CHOOSE_ITEM), 3);
    if (!f.cond(COND_A)) {
        const uint32_t target = read_u32(TITLE_CHOOSE_TABLE + 4 * read_u32(g.ebp - CHOOSE_ITEM));
        switch (target) {
        case CHOOSE_NEW_GAME:
            // No project yet: there is no name to write.
            if (current_project.get() != 0) {
                g.eax = current_project.get() + PROJECT_MOVIE_NAME;
                g.edx = NEW_GAME_MOVIE_NAME;
                if (call_direct(f, 0x436156, crt_strcpy)) return;
            }
            back_to_title.set(0);
            screen_done.set(1);
            break;
        case CHOOSE_LOAD:
            title_subscreen.set(1);
            title_slots_primed.set(0);
            g.eax = 0;
            if (call_direct(f, 0x436185, select_latest_save_slot)) return;
            break;
        case CHOOSE_OPTIONS:
            title_subscreen.set(1);
            if (call_direct(f, 0x436196, select_layout_variant)) return;
            break;
        case CHOOSE_QUIT:
            back_to_title.set(0);
            leave_play_request.set(1);
            screen_done.set(leave_play_request.get());
            break;
        default: jump_out(f, g, target); return;
        }
    }
    if (title_subscreen.get() != 0) {
        panel_return(f, g);
        return;
    }
    if (just_pressed(CONTROL_LEFT)) {
        jump_fragment(f, 0x4361DF);
        return;
    }
    right_panel_return(f, g);
}
LIFTED_FUNCTION(0x436103, sub_00436103);

// 0x4361DF title_left_step: turns the selection anticlockwise, then Right and
// the panel.
void sub_004361DF() {
    LiftedFrame f = lifted_enter_fragment(0x4361DF);
    GuestContext& g = guest();
    write_u32(g.ebp - LEFT_ITEM, title_item.get());
    f.cmp(read_u32(g.ebp - LEFT_ITEM), 3);
    if (!f.cond(COND_A)) {
        const uint32_t target = read_u32(TITLE_LEFT_TABLE + 4 * read_u32(g.ebp - LEFT_ITEM));
        switch (target) {
        case LEFT_FROM_0: title_item.set(2); break;
        case LEFT_FROM_1: title_item.set(0); break;
        case LEFT_FROM_2: title_item.set(3); break;
        case LEFT_FROM_3: title_item.set(1); break;
        default: jump_out(f, g, target); return;
        }
    }
    slow_tick_count.set(0);
    if (interface_sound(f, g, LEFT_SOUND, SOUND_MOVE, 0x436248)) return;
    right_panel_return(f, g);
}
LIFTED_FUNCTION(0x4361DF, sub_004361DF);
