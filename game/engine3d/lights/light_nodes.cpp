// The node light lists: up to eight light slots a node, one byte each. A
// handle that names no node is ignored rather than reach address 0.
#include "game/engine3d/engine3d.h"

// 0x477E14 bind_light_to_node: eax = slot, edx = NodeHandle; appends the
// slot's low byte unless the list holds eight. Keeps ebx, ecx, esi, edi,
// ebp.
void sub_00477E14() {
    LiftedFrame f = lifted_enter(0x477E14);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX);
    g.ebx = g.eax;
    g.eax = g.edx;
    if (call_direct(f, 0x477E20, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        g.edx = read_u32(g.eax + NODE_LIGHT_COUNT);
        f.cmp(g.edx, NODE_LIGHT_CAPACITY);
        if (!f.cond(COND_E)) {
            write_u8(g.eax + NODE_LIGHTS + g.edx, static_cast<uint8_t>(g.ebx));
            write_u32(g.eax + NODE_LIGHT_COUNT, f.inc(g.edx));
        }
    }
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x477E14, sub_00477E14);

// 0x477E3C unbind_light_from_node: eax = slot, edx = NodeHandle; removes the
// first entry equal to the slot (all 32 bits), moving the last entry into
// its place; the vacated byte stays. Keeps ebx, ecx, esi, edi, ebp.
void sub_00477E3C() {
    LiftedFrame f = lifted_enter(0x477E3C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    g.ebx = g.eax;
    g.eax = g.edx;
    if (call_direct(f, 0x477E48, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        for (g.ecx = 0;; ++g.ecx) {
            f.cmp(g.ecx, read_u32(g.eax + NODE_LIGHT_COUNT));
            if (!f.cond(COND_L)) break;
            g.edx = read_u8(g.eax + NODE_LIGHTS + g.ecx);
            f.cmp(g.edx, g.ebx);
            if (!f.cond(COND_E)) continue;
            g.edx = f.dec(read_u32(g.eax + NODE_LIGHT_COUNT));
            write_u32(g.eax + NODE_LIGHT_COUNT, g.edx);
            write_u8(g.eax + NODE_LIGHTS + g.ecx, read_u8(g.eax + NODE_LIGHTS + g.edx));
            break;
        }
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x477E3C, sub_00477E3C);
