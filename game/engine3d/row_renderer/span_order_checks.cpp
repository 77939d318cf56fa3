// Diagnostics of the span list: the nodes from the left border up to the
// right border must ascend by x_start, and every node's edge chain by x.
// Reached only through guest data.
#include "game/engine3d/engine3d.h"

namespace {
int32_t sx(uint32_t record, uint32_t offset) { return static_cast<int32_t>(read_u32(record + offset)); }
}  // namespace

// 0x47673C check_span_list_order: prints each node out of order and each
// edge pair out of order (with both x and both x steps). Changes eax only.
void sub_0047673C() {
    LiftedFrame f = lifted_enter(0x47673C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    g.esi = span_left_node.get();
    while (g.esi != span_right_node.get()) {
        const uint32_t m = read_u32(g.esi + SPAN_NEXT);
        if (sx(g.esi, SPAN_X_START) > sx(m, SPAN_X_START)) {
            guest_push32(NODE_ORDER_FORMAT);
            if (call_direct(f, 0x476760, crt_printf)) return;
            g.esp += 4;
        }
        for (g.edi = read_u32(g.esi + SPAN_FIRST_EDGE); read_u32(g.edi + EDGE_SUCCESSOR) != 0;
             g.edi = read_u32(g.edi + EDGE_SUCCESSOR)) {
            const uint32_t next = read_u32(g.edi + EDGE_SUCCESSOR);
            if (sx(g.edi, EDGE_X) > sx(next, EDGE_X)) {
                guest_push32(read_u32(next + EDGE_X_STEP));
                guest_push32(read_u32(g.edi + EDGE_X_STEP));
                guest_push32(read_u32(next + EDGE_X));
                guest_push32(read_u32(g.edi + EDGE_X));
                guest_push32(EDGE_ORDER_FORMAT);
                if (call_direct(f, 0x476795, crt_printf)) return;
                g.esp += 20;
            }
        }
        g.esi = read_u32(g.esi + SPAN_NEXT);
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47673C, sub_0047673C);

// 0x4767B4 repair_span_list_order: prints each node out of order and mends
// each edge chain in place: an edge left of its predecessor moves one unit
// right of it, so a run comes out strictly ascending.
void sub_004767B4() {
    LiftedFrame f = lifted_enter(0x4767B4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    g.esi = span_left_node.get();
    while (g.esi != span_right_node.get()) {
        const uint32_t m = read_u32(g.esi + SPAN_NEXT);
        if (sx(g.esi, SPAN_X_START) > sx(m, SPAN_X_START)) {
            guest_push32(REPAIR_NODE_ORDER_FORMAT);
            if (call_direct(f, 0x4767D8, crt_printf)) return;
            g.esp += 4;
        }
        for (g.edi = read_u32(g.esi + SPAN_FIRST_EDGE); read_u32(g.edi + EDGE_SUCCESSOR) != 0;
             g.edi = read_u32(g.edi + EDGE_SUCCESSOR)) {
            const uint32_t next = read_u32(g.edi + EDGE_SUCCESSOR);
            if (sx(g.edi, EDGE_X) > sx(next, EDGE_X)) write_u32(next + EDGE_X, read_u32(g.edi + EDGE_X) + 1);
        }
        g.esi = read_u32(g.esi + SPAN_NEXT);
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4767B4, sub_004767B4);
