// The input ring: once per pump pass poll_input writes the keys that went
// down, a tick when the timer period passed, a time stamp and joystick
// changes into it; the pump forwards them by the enable bits. Also the tick
// timer that drives the game clock.
#include "game/system/system_globals.h"

namespace {
inline constexpr GuestGlobal<uint32_t> scene_memory_block{0x5E546C};
inline constexpr GuestGlobal<uint32_t> tick_rate_saved{0x5E54AC};
inline constexpr GuestGlobal<uint32_t> timer_rate_saved{0x5E54B0};
inline constexpr GuestGlobal<uint8_t> tick_timer_running{0x5E54B8};
inline constexpr GuestGlobal<uint8_t> tick_timer_paused{0x5E54B9};
inline constexpr GuestGlobal<uint8_t> joystick2_events_on{0x5E54BA};
inline constexpr GuestGlobal<uint8_t> joystick1_events_on{0x5E54BB};
inline constexpr uint32_t SCENE_MEMORY_FREED_TEXT = 0x4C497A;

// Last reported joystick states, packed without alignment.
inline constexpr uint32_t JOYSTICK1_LAST_X = 0x49DAA4;
inline constexpr uint32_t JOYSTICK1_LAST_Y = 0x49DAA8;
inline constexpr uint32_t JOYSTICK1_LAST_POV = 0x49DAAC;
inline constexpr uint32_t JOYSTICK1_LAST_BUTTONS = 0x49DAB0;  // u16
inline constexpr uint32_t JOYSTICK2_LAST_X = 0x49DAB2;
inline constexpr uint32_t JOYSTICK2_LAST_Y = 0x49DAB6;
inline constexpr uint32_t JOYSTICK2_LAST_BUTTONS = 0x49DABA;  // u16

// poll_input's frame: the performance counter and the joystick locals.
inline constexpr uint32_t LOCAL_COUNTER_LOW = 0;
inline constexpr uint32_t LOCAL_COUNTER_HIGH = 4;
inline constexpr uint32_t LOCAL_X = 8;
inline constexpr uint32_t LOCAL_Y = 12;
inline constexpr uint32_t LOCAL_POV = 16;
inline constexpr uint32_t LOCAL_BUTTONS = 20;  // u16
inline constexpr uint32_t POLL_LOCALS = 24;

inline constexpr uint32_t FIRST_REPORTED_KEY = 3;

// mov eax, [input_ring]; mov dl, code; call post_event. ebx and ecx are
// set by the caller; eax and edx come back changed.
bool post_to_ring(LiftedFrame& f, ReturnVa return_va, uint8_t code) {
    GuestContext& g = guest();
    g.eax = input_ring.get();
    g.edx = (g.edx & 0xFFFFFF00u) | code;
    return call_direct(f, return_va, post_event);
}

// The simple routines: stack check, the six saves, a body, the restores.
template <typename Body>
void simple_routine(uint32_t va, uint32_t frame, Body body) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (body(f)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
}  // namespace

// 0x424848 free_and_report: frees the scene memory and says so; the pointer
// keeps its value.
void sub_00424848() {
    simple_routine(0x424848, LIFTED_FRAME(36), [](LiftedFrame& f) {
        GuestContext& g = guest();
        g.eax = scene_memory_block.get();
        if (call_direct(f, 0x42485F, crt_free)) return true;
        guest_push32(SCENE_MEMORY_FREED_TEXT);
        if (call_direct(f, 0x424869, crt_printf)) return true;
        g.esp += 4;
        return false;
    });
}
LIFTED_FUNCTION(0x424848, sub_00424848);

// 0x424881 input_noop: nothing.
void sub_00424881() {
    simple_routine(0x424881, LIFTED_FRAME(32), [](LiftedFrame&) { return false; });
}
LIFTED_FUNCTION(0x424881, sub_00424881);

// 0x4248A2 create_input_ring: eax = capacity; clears the timer and joystick
// bytes, creates the ring; returns al = 1 when it exists.
void sub_004248A2() {
    LiftedFrame f = lifted_enter(0x4248A2);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    tick_timer_running.set(0);
    tick_timer_paused.set(0);
    joystick1_events_on.set(0);
    joystick2_events_on.set(0);
    if (call_direct(f, 0x4248D5, create_event_queue)) return;
    input_ring.set(g.eax);
    f.test(g.eax, g.eax);
    g.eax = (g.eax & 0xFFFFFF00u) | (f.cond(COND_NE) ? 1u : 0u);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4248A2, sub_004248A2);

// 0x42490B destroy_input_ring: stops the timer, then frees the ring; the
// global keeps the freed address.
void sub_0042490B() {
    simple_routine(0x42490B, LIFTED_FRAME(32), [](LiftedFrame& f) {
        GuestContext& g = guest();
        if (call_direct(f, 0x424918, stop_tick_timer)) return true;
        g.eax = input_ring.get();
        return call_direct(f, 0x424922, destroy_event_queue);
    });
}
LIFTED_FUNCTION(0x42490B, sub_0042490B);

// 0x42493B poll_input: keys, tick, time stamp, joysticks, in this order,
// into the ring. A full ring drops the rest of the pass.
void sub_0042493B() {
    LiftedFrame f = lifted_enter(0x42493B);
    GuestContext& g = guest();
    if (stack_check(f, 80)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= POLL_LOCALS;
    g.ebp = g.esp;  // locals
    if (call_direct(f, 0x424952, poll_keyboard)) return;

    for (g.esi = FIRST_REPORTED_KEY;; g.esi += 1) {
        f.cmp(g.esi, 256);
        if (!f.cond(COND_B)) break;
        f.test8(read_u8(KEY_STATES + g.esi), KEY_PRESSED);
        if (f.cond(COND_E)) continue;
        g.ebx = g.esi;
        g.ecx = 0;
        if (post_to_ring(f, 0x424979, EVENT_KEY_PRESSED)) return;
    }

    f.cmp(tick_timer_running.get(), 1);
    if (f.cond(COND_E)) {
        if (call_direct(f, 0x424994, update_clock)) return;
        f.test(clock_timer_flag.get(), clock_timer_flag.get());
        if (!f.cond(COND_E)) {
            g.ebx = 0;
            g.ecx = 0;
            if (post_to_ring(f, 0x4249AD, EVENT_TICK)) return;
            clock_timer_flag.set(0);
        }
    }

    // The counter goes on as the bridge delivers it; its BOOL is ignored.
    guest_push32(g.ebp + LOCAL_COUNTER_LOW);
    if (call_indirect(f, 0x4249C3, read_u32(SLOT_QueryPerformanceCounter))) return;
    g.ebx = read_u32(g.ebp + LOCAL_COUNTER_HIGH);
    g.ecx = read_u32(g.ebp + LOCAL_COUNTER_LOW);
    if (post_to_ring(f, 0x4249D5, EVENT_TIME)) return;

    f.cmp(joystick1_events_on.get(), 1);
    if (f.cond(COND_E)) {
        g.eax = 0;
        g.edx = g.ebp + LOCAL_X;
        g.ebx = g.ebp + LOCAL_Y;
        g.ecx = g.ebp + LOCAL_POV;
        guest_push32(g.ebp + LOCAL_BUTTONS);
        if (call_direct(f, 0x4249FD, joystick_poll_1)) return;
        f.test(g.eax, g.eax);
        const uint32_t x = read_u32(g.ebp + LOCAL_X), y = read_u32(g.ebp + LOCAL_Y);
        const uint32_t pov = read_u32(g.ebp + LOCAL_POV);
        const uint16_t buttons = read_u16(g.ebp + LOCAL_BUTTONS);
        if (!f.cond(COND_E) &&
            (x != read_u32(JOYSTICK1_LAST_X) || y != read_u32(JOYSTICK1_LAST_Y) ||
             pov != read_u32(JOYSTICK1_LAST_POV) || buttons != read_u16(JOYSTICK1_LAST_BUTTONS))) {
            write_u32(JOYSTICK1_LAST_X, x);
            write_u32(JOYSTICK1_LAST_Y, y);
            write_u32(JOYSTICK1_LAST_POV, pov);
            write_u16(JOYSTICK1_LAST_BUTTONS, buttons);
            g.ebx = read_u32(JOYSTICK1_LAST_X) << 16 | (read_u32(JOYSTICK1_LAST_Y) & 0xFFFF);
            g.ecx = read_u32(JOYSTICK1_LAST_POV) << 16 | read_u16(JOYSTICK1_LAST_BUTTONS);
            if (post_to_ring(f, 0x424A8B, EVENT_JOYSTICK_1)) return;
        }
    }

    f.cmp(joystick2_events_on.get(), 1);
    if (f.cond(COND_E)) {
        g.eax = 0;
        g.edx = g.ebp + LOCAL_X;
        g.ebx = g.ebp + LOCAL_Y;
        g.ecx = g.ebp + LOCAL_BUTTONS;
        if (call_direct(f, 0x424AB0, joystick_poll_2)) return;
        f.test(g.eax, g.eax);
        const uint32_t x = read_u32(g.ebp + LOCAL_X), y = read_u32(g.ebp + LOCAL_Y);
        const uint16_t buttons = read_u16(g.ebp + LOCAL_BUTTONS);
        if (!f.cond(COND_E) && (x != read_u32(JOYSTICK2_LAST_X) || y != read_u32(JOYSTICK2_LAST_Y) ||
                                buttons != read_u16(JOYSTICK2_LAST_BUTTONS))) {
            write_u32(JOYSTICK2_LAST_X, x);
            write_u32(JOYSTICK2_LAST_Y, y);
            write_u16(JOYSTICK2_LAST_BUTTONS, buttons);
            g.ebx = read_u32(JOYSTICK2_LAST_X) << 16 | (read_u32(JOYSTICK2_LAST_Y) & 0xFFFF);
            g.ecx = read_u16(JOYSTICK2_LAST_BUTTONS);
            if (post_to_ring(f, 0x424B2E, EVENT_JOYSTICK_2)) return;
        }
    }

    g.esp += POLL_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42493B, sub_0042493B);

// 0x424B4F start_tick_timer: eax = ticks per second, edx = timer events
// per second. Empties the ring (it is always drained by then), restarts the
// clock from 0 and keeps the rates for a resume. edx is not preserved.
void sub_00424B4F() {
    LiftedFrame f = lifted_enter(0x424B4F);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;
    g.edi = g.edx;
    write_u32(input_ring.get() + QUEUE_COUNT, 0);
    if (call_direct(f, 0x424B75, start_clock)) return;
    tick_timer_running.set(1);
    tick_rate_saved.set(g.esi);
    timer_rate_saved.set(g.edi);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x424B4F, sub_00424B4F);

// 0x424BA2 stop_tick_timer: only while running: stop_clock, no pending
// timer event, not running.
void sub_00424BA2() {
    simple_routine(0x424BA2, LIFTED_FRAME(32), [](LiftedFrame& f) {
        f.cmp(tick_timer_running.get(), 1);
        if (!f.cond(COND_E)) return false;
        if (call_direct(f, 0x424BBF, stop_clock)) return true;
        clock_timer_flag.set(0);
        tick_timer_running.set(0);
        return false;
    });
}
LIFTED_FUNCTION(0x424BA2, sub_00424BA2);

// 0x424BE4 pause_tick_timer: stops a running timer and remembers the pause.
void sub_00424BE4() {
    simple_routine(0x424BE4, LIFTED_FRAME(32), [](LiftedFrame& f) {
        f.cmp(tick_timer_running.get(), 1);
        if (!f.cond(COND_E)) return false;
        if (call_direct(f, 0x424C01, stop_tick_timer)) return true;
        tick_timer_paused.set(1);
        return false;
    });
}
LIFTED_FUNCTION(0x424BE4, sub_00424BE4);

// 0x424C1C resume_tick_timer: after a pause, a full start with the saved
// rates: the clock begins again at 0.
void sub_00424C1C() {
    simple_routine(0x424C1C, LIFTED_FRAME(32), [](LiftedFrame& f) {
        GuestContext& g = guest();
        f.cmp(tick_timer_paused.get(), 1);
        if (!f.cond(COND_E)) return false;
        g.eax = tick_rate_saved.get();
        g.edx = timer_rate_saved.get();
        if (call_direct(f, 0x424C45, start_tick_timer)) return true;
        tick_timer_paused.set(0);
        return false;
    });
}
LIFTED_FUNCTION(0x424C1C, sub_00424C1C);

// 0x424C5F .. 0x424CD7: joystick polling on and off for the system requests.
void sub_00424C5F() {
    simple_routine(0x424C5F, LIFTED_FRAME(32), [](LiftedFrame&) { return joystick1_events_on.set(1), false; });
}
LIFTED_FUNCTION(0x424C5F, sub_00424C5F);
void sub_00424C87() {
    simple_routine(0x424C87, LIFTED_FRAME(32), [](LiftedFrame&) { return joystick1_events_on.set(0), false; });
}
LIFTED_FUNCTION(0x424C87, sub_00424C87);
void sub_00424CAF() {
    simple_routine(0x424CAF, LIFTED_FRAME(32), [](LiftedFrame&) { return joystick2_events_on.set(1), false; });
}
LIFTED_FUNCTION(0x424CAF, sub_00424CAF);
void sub_00424CD7() {
    simple_routine(0x424CD7, LIFTED_FRAME(32), [](LiftedFrame&) { return joystick2_events_on.set(0), false; });
}
LIFTED_FUNCTION(0x424CD7, sub_00424CD7);
