// Relocation of a model's node tree in place: one delta for the ten address
// fields of every node and both face-block lists below it. The walk keeps no
// stack: it descends through first_child and climbs back through parent.
#include "game/engine3d/engine3d.h"

namespace {
// The ten fields, in the order they are relocated.
inline constexpr uint32_t NODE_ADDRESS_FIELDS[10] = {
    NODE_VERTICES,    NODE_UVS,         NODE_NORMALS, NODE_PLANES,      NODE_ATTACHMENTS,
    NODE_FACE_BLOCKS, NODE_EDGE_BLOCKS, NODE_PARENT,  NODE_FIRST_CHILD, NODE_NEXT_SIBLING,
};
inline constexpr uint32_t DESCENDING = 1;
inline constexpr uint32_t CLIMBING = 2;
}  // namespace

// 0x455D6C relocate_node: eax = node, edx = delta. Adds the delta to every
// non-zero address field, then relocates both face-block lists. Returns
// eax = 0, edx = delta; keeps ebx, ecx, esi, edi, ebp.
void sub_00455D6C() {
    LiftedFrame f = lifted_enter(0x455D6C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebx = g.edx;
    g.ecx = g.eax;
    for (const uint32_t field : NODE_ADDRESS_FIELDS) {
        g.eax = read_u32(g.ecx + field);
        f.test(g.eax, g.eax);
        if (!f.cond(COND_E)) write_u32(g.ecx + field, g.eax + g.ebx);
    }
    g.eax = read_u32(g.ecx + NODE_FACE_BLOCKS);
    g.edx = g.ebx;
    if (call_direct(f, 0x455E2F, relocate_face_blocks_a)) return;
    g.eax = read_u32(g.ecx + NODE_EDGE_BLOCKS);
    g.edx = g.ebx;
    if (call_direct(f, 0x455E3E, relocate_face_blocks_b)) return;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455D6C, sub_00455D6C);

// 0x455E48 relocate_node_tree: eax = start node (non-zero), edx = delta.
// Every node the walk reaches is relocated once, before its children; the
// walk ends when a climb reaches a parent of 0, so it goes on through the
// start node's later siblings. Returns eax = 0, edx = delta; keeps ebx,
// ecx, esi, edi, ebp.
void sub_00455E48() {
    LiftedFrame f = lifted_enter(0x455E48);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ecx = g.eax;
    g.esi = g.edx;
    g.ebx = DESCENDING;
descend:
    f.test(read_u32(g.ecx + NODE_FIRST_CHILD), read_u32(g.ecx + NODE_FIRST_CHILD));
    if (f.cond(COND_E)) {
        g.ebx = CLIMBING;
        g.eax = g.ecx;
        g.edx = g.esi;
        if (call_direct(f, 0x455E6A, relocate_node)) return;
    } else {
        g.eax = g.ecx;
        g.edx = g.esi;
        if (call_direct(f, 0x455E75, relocate_node)) return;
        g.ecx = read_u32(g.ecx + NODE_FIRST_CHILD);
    }
loop_test:
    f.test(g.ecx, g.ecx);
    if (f.cond(COND_E)) goto leave;
    f.cmp(g.ebx, DESCENDING);
    if (f.cond(COND_BE)) goto descend;
    g.eax = read_u32(g.ecx + NODE_NEXT_SIBLING);
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        g.ecx = g.eax;
        g.ebx = DESCENDING;
    } else {
        g.ecx = read_u32(g.ecx + NODE_PARENT);
    }
    goto loop_test;
leave:  // 0x455EAC, the instructions tree_walk_exit shares
    g.eax = f.logic(0);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455E48, sub_00455E48);

// 0x455EAC tree_walk_exit: the exit of relocate_node_tree, which
// resolve_tree_materials jumps to: eax = 0 (xor), pops ebp, edi, esi, ecx,
// ebx, returns.
void sub_00455EAC() {
    LiftedFrame f = lifted_enter_fragment(0x455EAC);
    GuestContext& g = guest();
    g.eax = f.logic(0);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455EAC, sub_00455EAC);
