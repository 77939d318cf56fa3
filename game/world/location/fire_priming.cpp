// The control panel's fire effect, run ahead at each start of play.
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

// 0x4184D3 prime_fire_effect: eight steps of the fire effect on
// fire_buffer. Every register kept.
void sub_004184D3() {
    LiftedFrame f = lifted_enter(0x4184D3);
    if (stack_check(f, 0x24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    for (write_u32(g.ebp - 4, 0); static_cast<int32_t>(read_u32(g.ebp - 4)) < 8;
         write_u32(g.ebp - 4, read_u32(g.ebp - 4) + 1)) {
        g.esi = FIRE_BUFFER;
        if (call_direct(f, 0x4184FD, step_fire_effect)) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4184D3, sub_004184D3);
