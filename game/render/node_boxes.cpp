// Node box outlines and box queries, from what the last overlay pass stored:
// the drawers join the screen corners with draw_line, the queries read the
// count, the record and scaled sums of placed corners.
#include "game/render/box_edges_table.h"
#include "game/render/render.h"

namespace {

UnitState unit;

inline constexpr uint16_t BOX_EDGE_COLOUR = 0xFF;

// The 12 lines of the box at ebp, into the target at esi, in edi's colour;
// the calls return to First, First + Stride, ...
// True: return at once.
template <uint32_t First, uint32_t Stride>
bool draw_box_outline(LiftedFrame& f) {
    GuestContext& g = guest();
    for (uint32_t i = 0; i < 12; ++i) {
        const BoxEdge e = BOX_EDGES[i];
        guest_push32(g.edi);
        guest_push32(read_u32(g.ebp + BOX_SCREEN_Y + 4u * e.to));
        g.eax = g.esi;
        g.edx = read_u32(g.ebp + BOX_SCREEN_X + 4u * e.from);
        g.ebx = read_u32(g.ebp + BOX_SCREEN_Y + 4u * e.from);
        g.ecx = read_u32(g.ebp + BOX_SCREEN_X + 4u * e.to);
        if (call_direct(f, ReturnVa::at(First + Stride * i), draw_line)) return true;
    }
    return false;
}

}  // namespace

// 0x46115C draw_box_edges: eax = target, edx = node; every box of the node in
// colour 0xFF, the count read again after each box. Nothing for a node with
// flag 0x08, no boxes or no box array. ebx, ecx, esi, edi, ebp kept.
void sub_0046115C() {
    LiftedFrame f = lifted_enter(0x46115C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    if ((read_u8(g.edx + NODE_FLAGS) & NODE_NO_BOXES) == 0 &&
        read_i32(g.edx + NODE_ATTACHMENT_COUNT) > 0 && read_u32(g.edx + NODE_ATTACHMENTS) != 0) {
        g.esi = g.eax;
        guest_push32(g.edx);  // [esp+4]: the node
        guest_push32(0);      // [esp]: the box number
        do {
            g.ebp = read_u32(read_u32(g.esp + 4) + NODE_ATTACHMENTS) + read_u32(g.esp) * NODE_BOX_SIZE;
            g.edi = BOX_EDGE_COLOUR;
            if (draw_box_outline<0x4611B5, 0x1F>(f)) return;
            write_u32(g.esp, read_u32(g.esp) + 1);
            f.cmp(read_u32(g.esp), read_u32(read_u32(g.esp + 4) + NODE_ATTACHMENT_COUNT));
        } while (f.cond(COND_L));
        g.esp += 8;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46115C, sub_0046115C);

// 0x461334 draw_box_edges_b: eax = target, edx = handle, ebx = box index (not
// checked against the count), cx = colour. Nothing for a node with flag
// 0x08 or 0x40, or for a handle that names no node. esi, edi, ebp kept.
void sub_00461334() {
    LiftedFrame f = lifted_enter(0x461334);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;
    g.edi = g.ecx & 0xFFFFu;
    g.eax = g.edx;
    if (call_direct(f, 0x46133F, node_from_handle)) return;
    if (g.eax != 0 && (read_u8(g.eax + NODE_FLAGS) & (NODE_NO_BOXES | NODE_NO_BOX_B)) == 0) {
        g.ebp = read_u32(g.eax + NODE_ATTACHMENTS) + g.ebx * NODE_BOX_SIZE;
        if (draw_box_outline<0x461380, 0x1B>(f)) return;
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x461334, sub_00461334);

// 0x4614B0 draw_tree_boxes: eax = target, edx = start node. The pre-order
// walk of the overlay pass from the start node, which it does not draw; it
// does not stop at the start node's subtree but goes on with its later
// siblings and those of every ancestor. A start node of 0 draws nothing.
// eax = 0; ebx, ecx, esi, edi, ebp kept.
void sub_004614B0() {
    LiftedFrame f = lifted_enter(0x4614B0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.edi = g.eax;  // the target
    g.esi = g.edx;  // the current node
    g.ebp = 1;      // 1 going down, 0 going up
    while (g.esi != 0) {
        if (g.ebp != 0) {
            const uint32_t child = read_u32(g.esi + NODE_FIRST_CHILD);
            if (child != 0) {
                g.esi = child;
                g.eax = g.edi;
                g.edx = g.esi;
                if (call_direct(f, 0x4614F3, draw_box_edges)) return;
                continue;
            }
            g.ebp = 0;
            continue;
        }
        const uint32_t sibling = read_u32(g.esi + NODE_NEXT_SIBLING);
        if (sibling != 0) {
            g.esi = sibling;
            g.ebp = 1;
            g.eax = g.edi;
            g.edx = g.esi;
            if (call_direct(f, 0x461502, draw_box_edges)) return;
        } else {
            g.esi = read_u32(g.esi + NODE_PARENT);
        }
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4614B0, sub_004614B0);

// 0x46151C node_box_count: eax = handle; eax = its box count, 0 for a
// handle that names no node. All other registers kept.
void sub_0046151C() {
    LiftedFrame f = lifted_enter(0x46151C);
    GuestContext& g = guest();
    if (call_direct(f, 0x461521, node_from_handle)) return;
    if (g.eax != 0) g.eax = read_u32(g.eax + NODE_ATTACHMENT_COUNT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46151C, sub_0046151C);

// 0x461528 node_box_record: eax = handle, edx = index; eax = the record's
// address (not checked against the count), 0 for a handle that names no
// node. edx is saved; all registers but eax kept.
void sub_00461528() {
    LiftedFrame f = lifted_enter(0x461528);
    GuestContext& g = guest();
    guest_push32(g.edx);
    if (call_direct(f, 0x46152E, node_from_handle)) return;
    g.edx = guest_pop32(&g.esp);
    if (g.eax != 0) g.eax = read_u32(g.eax + NODE_ATTACHMENTS) + g.edx * NODE_BOX_SIZE;
    lifted_return(f);
}
LIFTED_FUNCTION(0x461528, sub_00461528);

// 0x461550 node_box_points: eax = handle, edx = box index, ebx = A, ecx = B,
// [esp+4] = C, [esp+8] = D, each three i32. Out = trunc((Pk + P0) x
// box_point_scale) per axis, from the placed corners: A with the opposite
// corner 6, B, C, D with its neighbours 1, 4, 3. eax = 0, or -1 with nothing
// written for a handle that names no node. ebx, ecx, esi, edi, ebp kept;
// ret 8.
void sub_00461550() {
    LiftedFrame f = lifted_enter(0x461550);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.edx;  // the box index
    if (call_direct(f, 0x461560, node_from_handle)) return;
    if (g.eax == 0) {
        g.eax = 0xFFFFFFFFu;
    } else {
        g.ebp = read_u32(g.eax + NODE_ATTACHMENTS) + g.esi * NODE_BOX_SIZE;
        static constexpr struct {
            uint32_t corner;
            ReturnVa sites[3];
        } outputs[4] = {
            {6, {0x46159A, 0x4615B1, 0x4615C9}},
            {1, {0x4615E1, 0x4615F8, 0x461610}},
            {4, {0x461628, 0x46163F, 0x461657}},
            {3, {0x46166F, 0x461687, 0x4616A1}},
        };
        fpu_load(static_cast<double>(box_point_scale.get()));
        for (uint32_t o = 0; o < 4; ++o) {
            g.edi = o == 0 ? g.ebx : o == 1 ? g.ecx : read_u32(g.esp + 12 + 4 * (o - 1));  // past esi, edi, ebp
            for (uint32_t axis = 0; axis < 3; ++axis) {
                const uint32_t p0 = g.ebp + BOX_PLACED + 4 * axis;
                const uint32_t pk = g.ebp + BOX_PLACED + VEC3_SIZE * outputs[o].corner + 4 * axis;
                double sum = static_cast<double>(read_f32(pk)) + static_cast<double>(read_f32(p0));
                fpu_load(sum * fpu_st(0));
                const ReturnVa site = outputs[o].sites[axis];
                if (call_direct(f, site, float_to_int_chop)) return;
                write_i32(g.edi + 4 * axis, fistp32(unit, site.va));
            }
        }
        fpu_unload();
        g.eax = 0;
    }
    g.edx = g.esi;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x461550, sub_00461550);
