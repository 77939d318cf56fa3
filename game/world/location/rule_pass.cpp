// The world frame's entry to the location rule pass, and the network nodes'
// copies of the shared model.
#include "game/app/app_globals.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

// 0x42A037 run_location_rules_entry: eax = the object of the frame. Runs the
// rule pass only while fade_level is +0.0 or -0.0, so no rule acts during a
// transition. eax is what the pass left, or the object. Keeps the rest.
void sub_0042A037() {
    LiftedFrame f = lifted_enter(0x42A037);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    guest_push32(g.edx);
    g.edx = fade_level.as<uint32_t>().get() & 0x7FFFFFFFu;
    if (f.test(g.edx, g.edx), f.cond(COND_E)) {
        if (call_direct(f, 0x42A05B, run_location_rules)) return;
    }
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A037, sub_0042A037);

// 0x42A57C attach_shared_model: eax = a network node. Copies node_model into
// the node's +0x50 (-1 when the copy fails) and hangs the copy under the
// root camera node. eax = node_attach's 0 or -1; keeps every other register.
void sub_0042A57C() {
    LiftedFrame f = lifted_enter(0x42A57C);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;
    g.eax = node_model.get();
    if (call_direct(f, 0x42A597, clone_model)) return;
    write_u32(g.esi + NET_MODEL, g.eax);
    g.eax = read_u32(g.esi + NET_MODEL);
    g.edx = 0;  // the root camera node
    if (call_direct(f, 0x42A5A6, node_attach)) return;
    guest_pop_registers(SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A57C, sub_0042A57C);
