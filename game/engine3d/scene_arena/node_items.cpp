// A guest routine run over a node's texture-coordinate pairs.
#include "game/engine3d/engine3d.h"

// 0x4664C4 node_for_each_item: eax = handle, edx = routine. Calls the routine
// with eax = each pair's address, ecx = its index + 1 and edx = its offset;
// the count and the array are read again for every pair. A handle that
// names no node calls nothing. Keeps ebx, ecx, esi, edi, ebp.
void sub_004664C4() {
    LiftedFrame f = lifted_enter(0x4664C4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esi = g.edx;
    if (call_direct(f, 0x4664D2, node_from_handle)) return;
    g.ebx = g.eax;
    f.test(g.ebx, g.ebx);
    if (f.cond(COND_E)) goto done;
    f.cmp(read_u32(g.ebx + NODE_UV_COUNT), 0);
    if (f.cond(COND_LE)) goto done;
    g.ecx = 0;
    g.edx = 0;
    do {
        g.eax = read_u32(g.ebx + NODE_UVS) + g.edx;
        g.ecx = f.inc(g.ecx);
        if (call_indirect(f, 0x4664EA, g.esi)) return;
        g.edx += UV_PAIR_SIZE;
        f.cmp(g.ecx, read_u32(g.ebx + NODE_UV_COUNT));
    } while (f.cond(COND_L));
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4664C4, sub_004664C4);
