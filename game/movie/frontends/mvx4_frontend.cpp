// The MVX4 front end: the two static frame buffers handed to the decoder.
#include "game/movie/frontends/frontends.h"

#include "game/movie/mvx4/mvx4.h"
#include "runtime/cpu/dispatch.h"

// 0x4263D9 mvx4_decoder_init: eax = MovieHeader. Allocates nothing, so it
// cannot fail; EAX comes back as buffer A.
void sub_004263D9() {
    LiftedFrame f = lifted_enter(0x4263D9);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    write_u32(g.ebp - 4, g.eax);
    mvx4_frame_ptr_a.set(MVX4_FRAME_BUFFER_A);
    mvx4_frame_ptr_b.set(MVX4_FRAME_BUFFER_B);
    g.ebx = MVX4_FRAME_BUFFER_B;
    g.eax = MVX4_FRAME_BUFFER_A;
    g.edi = read_u32(g.ebp - 4);
    if (call_direct(f, 0x42641A, mvx4_setup)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4263D9, sub_004263D9);

// 0x426423 mvx4_decoder_close: the buffers are static; nothing is freed.
void sub_00426423() {
    LiftedFrame f = lifted_enter(0x426423);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    if (call_direct(f, 0x426440, mvx4_teardown)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x426423, sub_00426423);
