// The intro's input state: a queue and a state handler of its own around
// the intro movie, saving and giving back the pair that was current.
#include "game/app/app_globals.h"
#include "game/frontend/frontend.h"
#include "game/system/system_globals.h"
#include "game/world/player/player.h"

namespace {

inline constexpr uint8_t REQUEST_READ_CLOCK = 0x11, REQUEST_SET_ROUTING = 0x27, REQUEST_EVENT_QUEUE = 0x28,
                         REQUEST_STATE_HANDLER = 0x29;
inline constexpr uint8_t EVENT_MOTION = 0x34, EVENT_LEFT_DOWN = 0x35, EVENT_LEFT_UP = 0x36, EVENT_RIGHT_DOWN = 0x37,
                         EVENT_RIGHT_UP = 0x38;

bool request(LiftedFrame& f, GuestContext& g, ReturnVa return_va, uint8_t selector, uint32_t a, uint32_t b) {
    g.eax = (g.eax & 0xFFFFFF00u) | selector;
    g.edx = a;
    g.ebx = b;
    return call_direct(f, return_va, system_request);
}

// One event of the intro's queue.
void take_event(uint8_t code, uint32_t a, uint32_t b) {
    switch (code) {
    case EVENT_KEY_PRESSED:
        last_key_code.set(static_cast<uint16_t>(a));
        break;
    case EVENT_MOTION:
        mouse_x.set(a >> 16);
        mouse_y.set(a & 0xFFFF);
        mouse_dx.set(b >> 16);
        mouse_dy.set(b & 0xFFFF);
        if (static_cast<int32_t>(mouse_dx.get()) > 0x7FFF) mouse_dx.as<uint16_t>(2).set(0xFFFF);
        if (static_cast<int32_t>(mouse_dy.get()) > 0x7FFF) mouse_dy.as<uint16_t>(2).set(0xFFFF);
        break;
    case EVENT_LEFT_DOWN:
        mouse_buttons.set(mouse_buttons.get() | 0x01);
        mouse_left_held.set(1);
        break;
    case EVENT_LEFT_UP:
        mouse_buttons.set(mouse_buttons.get() & 0xFE);
        mouse_left_held.set(0);
        break;
    case EVENT_RIGHT_DOWN:
        mouse_buttons.set(mouse_buttons.get() | 0x02);
        mouse_right_held.set(1);
        break;
    case EVENT_RIGHT_UP:
        mouse_buttons.set(mouse_buttons.get() & 0xFD);
        mouse_right_held.set(0);
        break;
    case EVENT_MOVIE_STEP:
        movie_step_due.set(movie_wait_deferred.get() == 1 ? 0 : 1);
        break;
    case MOVIE_EVENT_END:
        screen_done.set(1);
        break;
    default:
        break;
    }
}

}  // namespace

// 0x4339CF screen_input_handler: takes every event of the intro's queue
// into the key code, the pointer, movie steps and screen_done, reads the
// controls and keeps the frame clock: slow_tick after more than 40 ticks,
// frame_delta = K2 / rate with rate = K1 / ticks, raised to 1.0 below it.
// eax = 1. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_004339CF() {
    LiftedFrame f = lifted_enter(0x4339CF);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 4;
    last_key_code.set(0);
    for (;;) {
        const uint32_t queue = intro_event_queue.get();
        if (queue == 0 || read_u32(queue + QUEUE_COUNT) == 0) break;
        const uint32_t entry = read_u32(queue + QUEUE_READ);
        take_event(read_u8(entry + ENTRY_CODE), read_u32(entry + ENTRY_A), read_u32(entry + ENTRY_B));
        queue_take_entry(queue);
    }
    if (call_direct(f, 0x433BB0, read_controls)) return;
    write_u32(g.esp, last_frame_clock.get());
    if (request(f, g, 0x433BC5, REQUEST_READ_CLOCK, 0, 0)) return;
    last_frame_clock.set(g.eax);
    const int32_t elapsed = static_cast<int32_t>(g.eax - read_u32(g.esp));
    slow_tick.set(0);
    if (static_cast<int32_t>(g.eax - last_slow_tick_clock.get()) > 40) {
        last_slow_tick_clock.set(g.eax);
        slow_tick.set(1);
    }
    double rate = screen_rate_constant.get() / static_cast<double>(elapsed);
    if (rate < 1.0) rate = 1.0;
    frame_delta.set(screen_step_constant.get() / rate);
    g.eax = 1;
    g.esp += 4;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4339CF, sub_004339CF);

// 0x433C4E open_screen_input: a queue of 50 and screen_input_handler become
// current, the pair before them saved. A queue that cannot be made installs
// nothing. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00433C4E() {
    LiftedFrame f = lifted_enter(0x433C4E);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = INTRO_QUEUE_CAPACITY;
    if (call_direct(f, 0x433C65, create_event_queue)) return;
    intro_event_queue.set(g.eax);
    if (g.eax != 0) {
        if (request(f, g, 0x433C7A, REQUEST_EVENT_QUEUE, 0, 0)) return;
        intro_saved_queue.set(g.eax);
        if (request(f, g, 0x433C8E, REQUEST_STATE_HANDLER, 0, 0)) return;
        intro_saved_handler.set(g.eax);
        if (request(f, g, 0x433CA7, REQUEST_SET_ROUTING, intro_event_queue.get(), SCREEN_INPUT_HANDLER)) return;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x433C4E, sub_00433C4E);

// 0x433CB9 close_screen_input: destroys the intro's queue and makes the
// saved pair current again; nothing while there is no queue. Preserves ebx,
// ecx, edx, esi, edi, ebp.
void sub_00433CB9() {
    LiftedFrame f = lifted_enter(0x433CB9);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (intro_event_queue.get() != 0) {
        g.eax = intro_event_queue.get();
        if (call_direct(f, 0x433CD0, destroy_event_queue)) return;
        if (request(f, g, 0x433CE9, REQUEST_SET_ROUTING, intro_saved_queue.get(), intro_saved_handler.get())) return;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x433CB9, sub_00433CB9);
