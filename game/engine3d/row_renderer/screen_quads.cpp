// The screen quads: the four fixed span-list nodes (background head, left and
// right borders, tail), their six edges, and the row renderers' two buffers.
#include <cstdio>

#include "game/engine3d/engine3d.h"

namespace {
// The memset of the row buffer carries its count and fill byte in ebx and
// edx across both mallocs.
inline constexpr uint32_t FILL_BYTE = 0;

// The row renderers cannot run without both blocks: end the game as
// frame_alloc does when its arena runs out.
bool buffers_missing(LiftedFrame& f, ReturnVa exit_site) {
    GuestContext& g = guest();
    std::fprintf(stderr, "create_screen_quads: no memory for the span buffers\n");
    g.eax = 0xFFFFFFFFu;
    return call_direct(f, exit_site, crt_exit);
}

void store_border_edge(uint32_t edge, uint32_t x) {
    write_u32(edge + EDGE_X, x);
    write_u32(edge + EDGE_X_STEP, 0);
    write_u32(edge + EDGE_VALUE, BORDER_VALUE_BITS);
    write_u32(edge + EDGE_VALUE_STEP, 0);
}
}  // namespace

// 0x477330 create_screen_quads: takes the ten records, 504 bytes, from the
// scene arena (which scene_init has just cleared: every field not set here
// stays 0), and the span buffer and the cleared row buffer from the heap.
// Returns eax = the row buffer; keeps every other register.
void sub_00477330() {
    LiftedFrame f = lifted_enter(0x477330);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.eax = SPAN_NODE_SIZE;
    if (call_direct(f, 0x47733F, arena_advance)) return;
    span_left_node.set(g.eax);
    g.eax = SPAN_NODE_SIZE;
    if (call_direct(f, 0x47734B, arena_advance)) return;
    span_right_node.set(g.eax);
    g.eax = SPAN_NODE_SIZE;
    if (call_direct(f, 0x477357, arena_advance)) return;
    span_tail_node.set(g.eax);
    g.eax = SPAN_NODE_SIZE;
    if (call_direct(f, 0x477363, arena_advance)) return;
    span_head_node.set(g.eax);

    g.eax = FIXED_EDGE_SIZE;
    if (call_direct(f, 0x47736F, arena_advance)) return;
    write_u32(span_right_node.get() + SPAN_FIRST_EDGE, g.eax);
    g.eax = FIXED_EDGE_SIZE;
    if (call_direct(f, 0x47737E, arena_advance)) return;
    write_u32(read_u32(span_right_node.get() + SPAN_FIRST_EDGE) + EDGE_SUCCESSOR, g.eax);
    g.eax = FIXED_EDGE_SIZE;
    if (call_direct(f, 0x47738D, arena_advance)) return;
    write_u32(span_left_node.get() + SPAN_FIRST_EDGE, g.eax);
    g.eax = FIXED_EDGE_SIZE;
    if (call_direct(f, 0x47739C, arena_advance)) return;
    write_u32(read_u32(span_left_node.get() + SPAN_FIRST_EDGE) + EDGE_SUCCESSOR, g.eax);
    g.eax = FIXED_EDGE_SIZE;
    if (call_direct(f, 0x4773AB, arena_advance)) return;
    write_u32(span_head_node.get() + SPAN_FIRST_EDGE, g.eax);
    g.eax = FIXED_EDGE_SIZE;
    if (call_direct(f, 0x4773BA, arena_advance)) return;
    write_u32(read_u32(span_head_node.get() + SPAN_FIRST_EDGE) + EDGE_SUCCESSOR, g.eax);

    write_u32(span_left_node.get() + SPAN_KIND, SPAN_KIND_BORDER);
    write_u32(span_right_node.get() + SPAN_KIND, SPAN_KIND_BORDER);
    write_u32(span_tail_node.get() + SPAN_KIND, SPAN_KIND_TAIL);
    write_u32(span_head_node.get() + SPAN_KIND, static_cast<uint32_t>(background_kind.get()));

    g.ebx = ROW_PIXEL_BUFFER_BYTES;
    g.edx = FILL_BYTE;
    g.eax = SPAN_BUFFER_BYTES;
    if (call_direct(f, 0x477410, crt_malloc)) return;
    span_buffer.set(g.eax);
    if (g.eax == 0) {
        if (buffers_missing(f, 0x477415)) return;
        guest_pop_registers(SAVE_EBX | SAVE_EDX);
        lifted_return(f);
        return;
    }
    g.eax = g.ebx;
    if (call_direct(f, 0x47742A, crt_malloc)) return;
    row_pixel_buffer.set(g.eax);
    if (g.eax == 0) {
        if (buffers_missing(f, 0x47742F)) return;
        guest_pop_registers(SAVE_EBX | SAVE_EDX);
        lifted_return(f);
        return;
    }
    if (call_direct(f, 0x477440, crt_memset)) return;
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x477330, sub_00477330);

// 0x477448 set_background_kind: eax = the head node's span kind, kept for
// later scene set-ups too. Before the first create_screen_quads there is no
// head node to store into. Changes no register.
void sub_00477448() {
    LiftedFrame f = lifted_enter(0x477448);
    GuestContext& g = guest();
    background_kind.set(static_cast<int32_t>(g.eax));
    if (const uint32_t head = span_head_node.get(); head != 0) write_u32(head + SPAN_KIND, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x477448, sub_00477448);

// 0x477458 layout_screen_quads: puts the border nodes at the view window's
// first and last column, stores its last column and row, and empties the row
// tables. Without the fixed nodes (no create_screen_quads yet) only the view
// and the tables are set. Keeps every register but eax.
void sub_00477458() {
    LiftedFrame f = lifted_enter(0x477458);
    const uint32_t left_x = static_cast<uint32_t>(view_origin_x.get());
    const uint32_t right_x = left_x + static_cast<uint32_t>(view_width.get());
    const uint32_t left = span_left_node.get();
    const uint32_t right = span_right_node.get();
    const uint32_t tail = span_tail_node.get();
    const uint32_t head = span_head_node.get();
    const bool nodes = left != 0 && right != 0 && tail != 0 && head != 0;
    if (nodes) {
        uint32_t edge = read_u32(right + SPAN_FIRST_EDGE);
        store_border_edge(edge, right_x << 12);
        write_u32(right + SPAN_CURSOR_EDGE, edge);
        edge = read_u32(edge + EDGE_SUCCESSOR);
        store_border_edge(edge, SPAN_X_TAIL);
        write_u32(edge + EDGE_SUCCESSOR, 0);

        edge = read_u32(left + SPAN_FIRST_EDGE);
        store_border_edge(edge, SPAN_X_LEFTMOST);
        write_u32(left + SPAN_CURSOR_EDGE, edge);
        edge = read_u32(edge + EDGE_SUCCESSOR);
        store_border_edge(edge, left_x << 12);
        write_u32(edge + EDGE_SUCCESSOR, 0);

        edge = read_u32(head + SPAN_FIRST_EDGE);
        write_u32(edge + EDGE_X, SPAN_X_LEFTMOST);
        write_u32(edge + EDGE_X_STEP, 0);
        write_u32(edge + EDGE_VALUE, 0);
        write_u32(edge + EDGE_VALUE_STEP, 0);
        write_u32(head + SPAN_CURSOR_EDGE, edge);
        edge = read_u32(edge + EDGE_SUCCESSOR);
        write_u32(edge + EDGE_X, SPAN_X_RIGHTMOST);
        write_u32(edge + EDGE_X_STEP, 0);
        write_u32(edge + EDGE_VALUE, 0);
        write_u32(edge + EDGE_VALUE_STEP, 0);
        write_u32(edge + EDGE_SUCCESSOR, 0);

        write_u32(left + SPAN_X_START, SPAN_X_LEFTMOST);
        write_u32(left + SPAN_X_END, left_x << 12);
        write_u32(right + SPAN_X_END, SPAN_X_TAIL);
        write_u32(right + SPAN_X_START, right_x << 12);

        write_u32(tail + SPAN_X_START, SPAN_X_TAIL);
        write_u32(tail + SPAN_X_END, SPAN_X_RIGHTMOST);
        write_u32(tail + SPAN_NEXT, 0);
        write_u32(tail + SPAN_FIRST_EDGE, 0);
        write_u32(tail + SPAN_CURSOR_EDGE, 0);
        write_u32(tail + SPAN_COVERED, 0);
    }
    view_last_column.set(static_cast<int32_t>(right_x - 1));
    if (nodes) {
        write_u32(head + SPAN_X_START, SPAN_X_LEFTMOST);
        write_u32(head + SPAN_X_END, SPAN_X_RIGHTMOST);
    }
    view_last_row.set(static_cast<int32_t>(static_cast<uint32_t>(view_origin_y.get()) +
                                         static_cast<uint32_t>(view_height.get()) - 1));
    if (call_direct(f, 0x47752A, reset_row_buckets)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x477458, sub_00477458);
