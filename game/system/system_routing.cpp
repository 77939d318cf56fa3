// Start and stop of the system layer, and the reset of the event routing.
#include "game/sound/sound.h"
#include "game/system/system_globals.h"

// 0x43A13A movie_playing_bits: returns eax = event_enable & 0x60, non-zero
// while a movie plays. Preserves all but eax.
void sub_0043A13A() {
    LiftedFrame f = lifted_enter(0x43A13A);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    g.eax = f.logic(event_enable.get() & EVENTS_MOVIE);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A13A, sub_0043A13A);

// 0x43A169 system_start: eax = notification capacity, edx = ring capacity;
// returns al = 1 when both queues exist. The ring is not tried when the
// notification queue failed. Preserves all but eax.
void sub_0043A169() {
    LiftedFrame f = lifted_enter(0x43A169);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    g.edi = g.edx;
    if (call_direct(f, 0x43A17F, joystick_open)) return;
    if (call_direct(f, 0x43A184, joystick_open_2)) return;
    g.eax = g.esi;
    if (call_direct(f, 0x43A18B, create_event_queue)) return;
    movie_notify_queue.set(g.eax);
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax &= 0xFFFFFF00u;
    } else {
        g.eax = g.edi;
        if (call_direct(f, 0x43A1A2, create_input_ring)) return;
        f.test8(g.eax, g.eax);
        g.eax = (g.eax & 0xFFFFFF00u) | (f.cond(COND_NE) ? 1u : 0u);
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A169, sub_0043A169);

// 0x43A1CD system_stop: the ring (its timer first), the notification queue,
// the sound driver, and the CD device when it is open. Globals keep their
// values. Preserves all but eax.
void sub_0043A1CD() {
    LiftedFrame f = lifted_enter(0x43A1CD);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (call_direct(f, 0x43A1E1, destroy_input_ring)) return;
    g.eax = movie_notify_queue.get();
    if (call_direct(f, 0x43A1EB, destroy_event_queue)) return;
    if (call_direct(f, 0x43A1F0, sound_shutdown)) return;
    f.test(device_bits.get(), DEVICE_CD_OPEN);
    if (!f.cond(COND_E))
        if (call_direct(f, 0x43A200, cd_close)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A1CD, sub_0043A1CD);

// 0x43A210 clear_event_routing: empties both system queues (count 0, the
// positions stay), clears queue, handler and all four enable bytes. Both
// queues must exist. Preserves all but eax.
void sub_0043A210() {
    LiftedFrame f = lifted_enter(0x43A210);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    g.eax = movie_notify_queue.get();
    write_u32(g.eax + QUEUE_COUNT, 0);
    g.eax = input_ring.get();
    write_u32(g.eax + QUEUE_COUNT, 0);
    current_event_queue.set(0);
    current_state_handler.set(0);
    event_enable.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A210, sub_0043A210);
