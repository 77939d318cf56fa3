// The frame driver: one pass of pump_messages is one frame of the game. It
// drains the window messages, stands still while the window lacks the
// focus, polls input, forwards the enabled events to the current state's
// queue, paces movies, steps CD music and sound, and runs the state handler.
#include "game/movie/movie.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t WM_QUIT = 18;
inline constexpr uint32_t PM_REMOVE = 1;

// The frame: a Windows MSG (only its message field is read) and the result.
inline constexpr uint32_t LOCAL_MSG = 0;
inline constexpr uint32_t MSG_MESSAGE = 4;
inline constexpr uint32_t LOCAL_RESULT = 28;  // byte
inline constexpr uint32_t PUMP_LOCALS = 32;

// Posts into the queue current_event_queue holds now. With no queue
// installed the event is dropped here, before post_event is reached.
bool forward(LiftedFrame& f, ReturnVa return_va, uint32_t code, uint32_t a, uint32_t b) {
    GuestContext& g = guest();
    g.eax = current_event_queue.get();
    if (g.eax == 0) return false;
    g.edx = code;
    g.ebx = a;
    g.ecx = b;
    return call_direct(f, return_va, post_event);
}

// An entry code that the queue never carries: the game cannot go on.
bool bad_entry(LiftedFrame& f, ReturnVa return_va) {
    GuestContext& g = guest();
    guest_push32(1);
    guest_push32(FATAL_EXIT_CODE);
    guest_push32(BAD_EVENT_TEXT);
    if (call_direct(f, return_va, fatal_error_box)) return true;
    g.esp += 12;
    return false;
}
}  // namespace

// 0x43A64C pump_messages: one pass; returns al = 0 to quit, anything else
// to go on (the upper bits of eax are what the last call left). Saves ebx,
// ecx, edx, esi, edi, ebp.
void sub_0043A64C() {
    LiftedFrame f = lifted_enter(0x43A64C);
    GuestContext& g = guest();
    if (stack_check(f, 96)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= PUMP_LOCALS;
    g.ebp = g.esp;
    const uint32_t msg = g.ebp + LOCAL_MSG;

    // Window messages. WM_QUIT ends the pass at once; what is still queued
    // behind it stays queued.
    for (;;) {
        guest_push32(PM_REMOVE);
        guest_push32(0);
        guest_push32(0);
        guest_push32(0);
        guest_push32(msg);
        if (call_indirect(f, 0x43A675, read_u32(SLOT_PeekMessageA))) return;
        f.test(g.eax, g.eax);
        if (f.cond(COND_E)) break;
        f.cmp(read_u32(msg + MSG_MESSAGE), WM_QUIT);
        if (f.cond(COND_E)) {
            write_u8(g.ebp + LOCAL_RESULT, 0);
            goto done;
        }
        guest_push32(msg);
        if (call_indirect(f, 0x43A693, read_u32(SLOT_TranslateMessage))) return;
        guest_push32(msg);
        if (call_indirect(f, 0x43A69C, read_u32(SLOT_DispatchMessageA))) return;
    }

    // In the background the game stands still: no clock, no input, no
    // movies, music or sound, no handler.
    if (call_indirect(f, 0x43A6A6, read_u32(SLOT_GetFocus))) return;
    f.cmp(g.eax, main_window.get());
    if (!f.cond(COND_E)) {
        write_u8(g.ebp + LOCAL_RESULT, 1);
        goto done;
    }

    if (call_direct(f, 0x43A6BB, poll_input)) return;

    // The input ring, oldest first.
    for (;;) {
        g.esi = input_ring.get();
        f.test(read_u32(g.esi + QUEUE_COUNT), read_u32(g.esi + QUEUE_COUNT));
        if (f.cond(COND_E)) break;
        g.edi = read_u32(g.esi + QUEUE_READ);
        const uint8_t code = read_u8(g.edi + ENTRY_CODE);
        const uint32_t a = read_u32(g.edi + ENTRY_A), b = read_u32(g.edi + ENTRY_B);
        switch (code) {
        case EVENT_KEY_PRESSED:
            if (event_enable.as<uint8_t>().get() & EVENTS_KEY)
                if (forward(f, 0x43A713, EVENT_KEY_PRESSED, a, b)) return;
            break;
        case EVENT_JOYSTICK_1:
            if (device_bits.get() & DEVICE_JOYSTICK_1)
                if (forward(f, 0x43A73A, code, a, b)) return;
            break;
        case EVENT_JOYSTICK_2:
            if (device_bits.get() & DEVICE_JOYSTICK_2)
                if (forward(f, 0x43A761, code, a, b)) return;
            break;
        case EVENT_TICK:
            // Countdown end, then the tick with the countdown as it now
            // stands, then the movie step.
            if (event_enable.as<uint8_t>().get() & EVENTS_COUNTDOWN) {
                countdown_ticks.set(f.dec(countdown_ticks.get()));
                if (f.cond(COND_E)) {
                    if (forward(f, 0x43A795, EVENT_COUNTDOWN_DONE, 0, 0)) return;
                    event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() & ~EVENTS_COUNTDOWN);
                }
            }
            if (event_enable.as<uint8_t>().get() & EVENTS_TICK)
                if (forward(f, 0x43A7BE, EVENT_TICK, countdown_ticks.get(), 0)) return;
            if (event_enable.as<uint8_t>().get() & EVENTS_MOVIE_TICKS)
                if (forward(f, 0x43A7DE, EVENT_MOVIE_STEP, 0, 0)) return;
            break;
        case EVENT_TIME:
            if (event_enable.as<uint8_t>().get() & EVENTS_TIME)
                if (forward(f, 0x43A80B, EVENT_TIME, a, b)) return;
            break;
        default:
            if (bad_entry(f, 0x43A822)) return;
            break;
        }
        queue_take_entry(input_ring.get());
    }

    if (event_enable.as<uint8_t>().get() & EVENTS_MOVIE_FRAMES) {
        if (call_direct(f, 0x43A85A, movie_frame_due)) return;
        f.test8(g.eax, g.eax);
        if (!f.cond(COND_E))
            if (forward(f, 0x43A879, EVENT_MOVIE_STEP, 0, 0)) return;
    }

    // The notifications of the movie players.
    for (;;) {
        g.esi = movie_notify_queue.get();
        f.test(read_u32(g.esi + QUEUE_COUNT), read_u32(g.esi + QUEUE_COUNT));
        if (f.cond(COND_E)) break;
        g.edi = read_u32(g.esi + QUEUE_READ);
        switch (read_u8(g.edi + ENTRY_CODE)) {
        case MOVIE_EVENT_STOP:
            event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() & 0x9F);
            pump_running.set(0);
            break;
        case MOVIE_EVENT_END:
            // Forwarded whatever the enable bits say.
            event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() & 0x9F);
            if (forward(f, 0x43A8E0, MOVIE_EVENT_END, 0, 0)) return;
            break;
        default:
            if (bad_entry(f, 0x43A8F7)) return;
            break;
        }
        queue_take_entry(movie_notify_queue.get());
    }

    if (event_enable.as<uint8_t>().get() & EVENTS_MOVIE)
        if (call_direct(f, 0x43A935, movie_pump_stream)) return;
    if (device_bits.get() & DEVICE_CD_MUSIC)
        if (call_direct(f, 0x43A947, cd_music_loop)) return;
    if (call_direct(f, 0x43A94C, sound_update)) return;

    write_u8(g.ebp + LOCAL_RESULT, pump_running.get());
    if (pump_running.get() != 0 && current_state_handler.get() != 0) {
        // An unresolved handler leaves eax = 0: the pass then asks to quit.
        if (call_indirect(f, 0x43A977, current_state_handler.get())) return;
        write_u8(g.ebp + LOCAL_RESULT, static_cast<uint8_t>(g.eax));
    }

done:
    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.ebp + LOCAL_RESULT);
    g.esp += PUMP_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A64C, sub_0043A64C);
