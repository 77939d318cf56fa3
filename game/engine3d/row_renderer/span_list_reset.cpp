// The span list's reset at the start of each end-of-frame routine: the four
// fixed nodes linked head, left, right, tail, which drops every node the
// previous frame left in the list.
#include "game/engine3d/engine3d.h"

// 0x473270 span_list_reset: seven stores; the tail's next stays the 0 that
// layout_screen_quads gave it. Returns eax = span_right_node; keeps the rest
// (the end-of-frame routines keep the draw target in edx across it).
void sub_00473270() {
    LiftedFrame f = lifted_enter(0x473270);
    GuestContext& g = guest();
    guest_push32(g.ecx);
    guest_push32(g.edx);
    g.eax = span_head_node.get();
    g.edx = span_left_node.get();
    write_u32(g.eax + SPAN_PREV, 0);
    write_u32(g.eax + SPAN_NEXT, g.edx);
    g.ecx = span_right_node.get();
    write_u32(g.edx + SPAN_PREV, g.eax);
    g.eax = g.ecx;
    write_u32(g.edx + SPAN_NEXT, g.ecx);
    g.ecx = span_tail_node.get();
    write_u32(g.eax + SPAN_PREV, g.edx);
    write_u32(g.eax + SPAN_NEXT, g.ecx);
    write_u32(g.ecx + SPAN_PREV, g.eax);
    g.edx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x473270, sub_00473270);
