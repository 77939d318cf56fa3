// What the network uses of the location rules that are not built yet.
#include "game/world/world.h"

// 0x42A57C attach_shared_model: eax = a network node; clones node_model into
// its +0x50 and hangs the clone under the root camera node. Returns eax = 0,
// or -1 with +0x50 = -1. Keeps every other register. PLACEHOLDER: the clone
// fails: +0x50 = -1, eax = -1.
void sub_0042A57C() {
    LiftedFrame f = lifted_enter(0x42A57C);
    GuestContext& g = guest();
    write_u32(g.eax + NET_MODEL, 0xFFFFFFFFu);
    g.eax = 0xFFFFFFFFu;
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A57C, sub_0042A57C);
