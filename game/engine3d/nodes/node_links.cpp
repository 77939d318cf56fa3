// Hanging a node under a parent and taking it off again, and the light
// levels of a whole file. A model becomes part of the drawn scene once its
// root hangs below the root camera node.
#include "game/engine3d/engine3d.h"

namespace {
// True when node lies in the subtree of top (top itself included): its
// parent chain reaches top.
bool in_subtree(uint32_t node, uint32_t top) {
    for (; node != 0; node = read_u32(node + NODE_PARENT))
        if (node == top) return true;
    return false;
}
}  // namespace

// 0x457328 node_attach: eax = child handle, edx = parent handle. The child
// becomes the parent's first child. eax = 0 or -1, edx = the child node (0
// when its handle names none); all else kept. A parent inside the child's
// subtree, the child itself included, would close a loop that every tree
// walk then follows forever: refused with -1, nothing changed.
void sub_00457328() {
    LiftedFrame f = lifted_enter(0x457328);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX);
    g.ebx = g.edx;
    if (call_direct(f, 0x457330, node_from_handle)) return;
    g.edx = g.eax;
    f.test(g.edx, g.edx);
    if (f.cond(COND_E)) goto failed;
    g.eax = g.ebx;
    if (call_direct(f, 0x457344, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto failed;
    if (in_subtree(g.eax, g.edx)) goto failed;
    write_u32(g.edx + NODE_PARENT, g.eax);
    write_u32(g.edx + NODE_NEXT_SIBLING, read_u32(g.eax + NODE_FIRST_CHILD));
    write_u32(g.eax + NODE_FIRST_CHILD, g.edx);
    g.eax = 0;
    goto done;
failed:
    g.eax = FAILED;
done:
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457328, sub_00457328);

// 0x457358 node_detach: eax = handle. The node leaves its parent's child
// list and keeps its own children. eax = 0, also without a parent or when
// the parent's list lacks it (then only its parent link goes); -1 for a
// handle that names no node. All but eax kept.
void sub_00457358() {
    LiftedFrame f = lifted_enter(0x457358);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    if (call_direct(f, 0x457360, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        goto done;
    }
    g.edx = read_u32(g.eax + NODE_PARENT);
    if (g.edx == 0) goto success;
    g.ebx = read_u32(g.edx + NODE_FIRST_CHILD);
    write_u32(g.eax + NODE_PARENT, 0);
    if (g.ebx == g.eax) {
        write_u32(g.edx + NODE_FIRST_CHILD, read_u32(g.eax + NODE_NEXT_SIBLING));
        write_u32(g.eax + NODE_NEXT_SIBLING, 0);
        goto success;
    }
    // An empty list cannot hold it; the walk would start at address 0.
    for (; g.ebx != 0 && (g.ecx = read_u32(g.ebx + NODE_NEXT_SIBLING)) != 0; g.ebx = g.ecx) {
        if (g.ecx != g.eax) continue;
        write_u32(g.ebx + NODE_NEXT_SIBLING, read_u32(g.eax + NODE_NEXT_SIBLING));
        write_u32(g.eax + NODE_NEXT_SIBLING, 0);
        break;
    }
success:
    g.eax = 0;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457358, sub_00457358);

// 0x4573D4 file_set_light_levels: eax = any handle of a file, edx = the
// levels; every node of the file gets edx & 0x1F1F. No result; edx
// changed, ebx to ebp kept. A free slot or one beyond the slot table has no
// node table to go through: nothing is written.
void sub_004573D4() {
    LiftedFrame f = lifted_enter(0x4573D4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX);
    g.eax = node_handle_slot(g.eax);
    f.cmp(g.eax, file_slot_capacity.get());
    if (!f.cond(COND_B)) goto done;
    g.eax = slot_file(g.eax);
    if (g.eax == SLOT_FREE) goto done;
    g.ecx = read_u32(g.eax + FILE_BODY);
    f.test(g.ecx, g.ecx);
    if (f.cond(COND_LE)) goto done;
    g.edx = f.logic(g.edx & LIGHT_LEVELS_MASK);
    for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
        f.cmp(g.ecx, read_u32(g.eax + FILE_BODY));
        if (!f.cond(COND_L)) break;
        write_u32(read_u32(g.eax + FILE_TABLE + 4 * g.ecx) + NODE_LIGHT_LEVELS, g.edx);
    }
done:
    guest_pop_registers(SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4573D4, sub_004573D4);
