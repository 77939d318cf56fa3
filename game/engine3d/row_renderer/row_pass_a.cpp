// Row pass A: one row's span list resolved front to back into span records
// with the cover stack, for rows without see-through spans.
#include "game/engine3d/row_renderer/span_rows.h"

using namespace span_rows;

// 0x476030 insert_cover_node: eax = the top T (its cursor_edge stored), edx =
// the node N, ebx = x (N's x_start). Returns eax = N when it goes on top,
// dropping the nodes beneath that end no later than it; else T, with N
// placed in the stack above the first node it is in front of (or nowhere).
// Ended nodes met on the way are unlinked. Keeps ecx, esi, edi, ebp.
void sub_00476030() {
    LiftedFrame f = lifted_enter(0x476030);
    GuestContext& g = guest();
    const uint32_t top = g.eax;
    const uint32_t node = g.edx;
    const uint32_t x = g.ebx;
    const float tolerance = cover_tolerance.get();
    const uint32_t first = read_u32(node + SPAN_FIRST_EDGE);
    const float vN = read_f32(first + EDGE_VALUE);
    const float sN = read_f32(first + EDGE_PIXEL_STEP);
    const uint32_t top_edge = read_u32(top + SPAN_CURSOR_EDGE);
    if (in_front_of_top(value_at(top_edge, x), read_f32(top_edge + EDGE_PIXEL_STEP), vN, sN, tolerance)) {
        uint32_t e = top;
        while (e != 0 && s32(node + SPAN_X_END) >= s32(e + SPAN_X_END)) e = read_u32(e + SPAN_COVERED);
        write_u32(node + SPAN_COVERED, e);
        g.eax = node;
        lifted_return(f);
        return;
    }
    g.eax = top;
    uint32_t p = top;
    if (read_u32(p + SPAN_COVERED) != 0) {
        for (;;) {
            const uint32_t e = read_u32(p + SPAN_COVERED);
            if (s32(node + SPAN_X_END) > s32(p + SPAN_X_END)) {
                if (s32(e + SPAN_X_END) <= static_cast<int32_t>(x)) {
                    const uint32_t below = read_u32(e + SPAN_COVERED);
                    write_u32(p + SPAN_COVERED, below);
                    if (below == 0) break;
                    continue;
                }
                const uint32_t edge = edge_at(read_u32(e + SPAN_CURSOR_EDGE), x);
                write_u32(e + SPAN_CURSOR_EDGE, edge);
                if (in_front_below(value_at(edge, x), read_f32(edge + EDGE_PIXEL_STEP), vN, sN, tolerance)) {
                    write_u32(node + SPAN_COVERED, e);
                    write_u32(p + SPAN_COVERED, node);
                    break;
                }
            }
            if (read_u32(e + SPAN_COVERED) == 0) break;
            p = e;
        }
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x476030, sub_00476030);

// 0x476340 resolve_row_spans: eax = column 0 of the destination row. Walks
// the view window's columns left to right: T (esi) is the node in front,
// E (edi) its edge, xs (ebp) where T's stretch began, N (ecx) the next node
// of the list; one record per stretch of one piece, then raster_draw_row.
// The row ends when the right border comes on top (or, should a value of
// 2^31 or more keep it under, when the stack runs out). Keeps ebx..ebp.
void sub_00476340() {
    LiftedFrame f = lifted_enter(0x476340);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest_push32(g.eax);  // the row, for the draw
    span_cursor.set(span_buffer.get());
    g.esi = span_left_node.get();
    g.ecx = read_u32(g.esi + SPAN_NEXT);
    g.ebp = static_cast<uint32_t>(px(read_u32(g.esi + SPAN_X_END)));
    g.edi = read_u32(g.esi + SPAN_CURSOR_EDGE);
    while (placeable(g.ecx) && s32(g.ecx + SPAN_X_START) < s32(span_left_node.get() + SPAN_X_END)) {
        if (s32(g.ecx + SPAN_X_END) > s32(span_left_node.get() + SPAN_X_END)) {
            g.eax = g.esi;
            g.edx = g.ecx;
            g.ebx = read_u32(g.ecx + SPAN_X_START);
            if (call_direct(f, 0x476390, insert_cover_node)) return;
            g.esi = g.eax;
        }
        g.ecx = read_u32(g.ecx + SPAN_NEXT);
    }
    while (g.esi != span_right_node.get()) {
        const uint32_t s = read_u32(g.edi + EDGE_SUCCESSOR);
        bool ended = s == 0;  // a chain of one edge has no piece
        if (!ended && placeable(g.ecx) && px(read_u32(s + EDGE_X) - read_u32(g.ecx + SPAN_X_START)) > 0) {
            write_u32(g.esi + SPAN_CURSOR_EDGE, g.edi);
            g.eax = g.esi;
            g.edx = g.ecx;
            g.ebx = read_u32(g.ecx + SPAN_X_START);
            if (call_direct(f, 0x476410, insert_cover_node)) return;
            if (g.eax != g.esi) {
                const int32_t start = px(read_u32(g.ecx + SPAN_X_START));
                append_span(read_u32(g.esp), start, static_cast<int32_t>(g.ebp), read_u32(g.esi + SPAN_KIND), g.edi);
                g.ebp = static_cast<uint32_t>(start);
                g.esi = g.eax;
                g.edi = read_u32(g.esi + SPAN_CURSOR_EDGE);
            }
            g.ecx = read_u32(g.ecx + SPAN_NEXT);
            continue;
        }
        if (!ended) {
            write_u32(g.esi + SPAN_CURSOR_EDGE, g.edi);
            const int32_t end = px(read_u32(s + EDGE_X));
            append_span(read_u32(g.esp), end, static_cast<int32_t>(g.ebp), read_u32(g.esi + SPAN_KIND), g.edi);
            g.edi = s;
            g.ebp = static_cast<uint32_t>(end);
            ended = read_u32(s + EDGE_SUCCESSOR) == 0;
        }
        if (!ended) continue;
        const uint32_t at = pixel_x(static_cast<int32_t>(g.ebp));
        g.esi = read_u32(g.esi + SPAN_COVERED);
        while (g.esi != 0 && static_cast<int32_t>(at) > s32(g.esi + SPAN_X_END)) g.esi = read_u32(g.esi + SPAN_COVERED);
        if (g.esi == 0) break;
        g.edi = edge_at(read_u32(g.esi + SPAN_CURSOR_EDGE), at);
        write_u32(g.esi + SPAN_CURSOR_EDGE, g.edi);
    }
    guest_push32(span_cursor.get());
    guest_push32(read_u32(g.esp + 4));
    if (call_direct(f, 0x476480, raster_draw_row)) return;
    g.esp += 8;
    g.esp += 4;  // the row
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x476340, sub_00476340);
