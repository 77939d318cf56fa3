// The per-row work and the row copy of both end-of-frame routines, and the
// record appending of both row passes.
#include "game/engine3d/row_renderer/span_rows.h"

namespace span_rows {

// span_cursor addresses the last record written, not the next free slot, so the new record goes
// one record further on and the cursor moves only once all four fields are stored. A full row
// returns before that and leaves the cursor on the last kept record.
void append_span(uint32_t row, int32_t x_end, int32_t x_start, uint32_t kind, uint32_t edge) {
    const uint32_t at = span_cursor.get() + SPAN_RECORD_SIZE;
    if (at - span_buffer.get() > SPAN_RECORDS_PER_ROW * SPAN_RECORD_SIZE) return;
    // Only x_end is limited, and only when the row is the one-row buffer. A row straight in the
    // draw target keeps its full extent.
    if (row == row_pixel_buffer.get() && x_end > static_cast<int32_t>(ROW_PIXEL_LIMIT))
        x_end = static_cast<int32_t>(ROW_PIXEL_LIMIT);
    write_u32(at + RECORD_X_END, static_cast<uint32_t>(x_end));
    write_u32(at + RECORD_X_START, static_cast<uint32_t>(x_start));
    write_u32(at + RECORD_KIND, kind);
    write_u32(at + RECORD_EDGE, edge);
    span_cursor.set(at);
}

// The stack is threaded through SPAN_COVERED, each node naming the one beneath it and 0 ending it.
// It is rebuilt for each row because the row passes relink it.
void start_row_stack() {
    write_u32(span_right_node.get() + SPAN_COVERED, 0);
    write_u32(span_left_node.get() + SPAN_COVERED, span_head_node.get());
}

void retire_row_nodes(int32_t row, bool clear_empty) {
    const uint32_t head = ROW_END_HEADS + 4 * static_cast<uint32_t>(row);
    uint32_t edge = read_u32(head);
    if (edge == 0 && !clear_empty) return;
    // The walk follows the edges' bucket links, so relinking the nodes on the way does not disturb
    // it.
    for (; edge != 0; edge = read_u32(edge + EDGE_BUCKET_LINK)) {
        const uint32_t n = read_u32(edge + EDGE_NODE);
        // Both neighbours are read before SPAN_NEXT is reused as the free list's link. They are
        // written without a null check, so a retired node must still be in the span list.
        const uint32_t next = read_u32(n + SPAN_NEXT);
        const uint32_t prev = read_u32(n + SPAN_PREV);
        write_u32(prev + SPAN_NEXT, next);
        write_u32(next + SPAN_PREV, prev);
        write_u32(n + SPAN_NEXT, span_node_free_list.get());
        span_node_free_list.set(n);
    }
    write_u32(head, 0);
}

bool activate_row_nodes(LiftedFrame& f, ReturnVa alloc_site, bool clear_empty) {
    GuestContext& g = guest();
    // The start record stays in the guest's edx and the new node arrives in eax, as frame_alloc
    // works on the guest registers.
    g.edx = read_u32(ROW_START_HEADS + 4 * static_cast<uint32_t>(current_row.get()));
    if (g.edx == 0 && !clear_empty) return false;
    for (; g.edx != 0; g.edx = read_u32(g.edx + ROW_START_NEXT)) {
        g.eax = span_node_free_list.get();
        if (g.eax != 0) {
            span_node_free_list.set(read_u32(g.eax + SPAN_NEXT));
        } else {
            g.eax = SPAN_NODE_SIZE;
            // A discarded frame ends the work at once, with the row's start head not yet cleared,
            // and the caller must return without touching the guest frame.
            if (call_direct(f, alloc_site, frame_alloc)) return true;
        }
        const uint32_t n = g.eax;
        const uint32_t edge = read_u32(g.edx + ROW_START_EDGE);
        // x_end, the covered link and the cursor edge are not set here; step_chain writes them
        // when it steps the node's chain later in the same row.
        write_u32(n + SPAN_X_START, read_u32(edge + EDGE_X));
        write_u32(n + SPAN_FIRST_EDGE, edge);
        // This back link is how retire_row_nodes finds the node from the edge in the end list.
        write_u32(edge + EDGE_NODE, n);
        write_u32(n + SPAN_KIND, read_u32(g.edx + ROW_START_KIND));
        // Each node goes directly behind the right border, so start records A, B give the order
        // right, B, A. sort_span_nodes then brings them to their places by x_start.
        const uint32_t right = span_right_node.get();
        const uint32_t after = read_u32(right + SPAN_NEXT);
        write_u32(n + SPAN_NEXT, after);
        write_u32(after + SPAN_PREV, n);
        write_u32(right + SPAN_NEXT, n);
        write_u32(n + SPAN_PREV, right);
    }
    write_u32(ROW_START_HEADS + 4 * static_cast<uint32_t>(current_row.get()), 0);
    return false;
}

// Must run before the stepping, so that a joined edge is stepped and counted as the chain's last
// edge in this same row.
void join_row_edges(int32_t row, bool clear_empty) {
    const uint32_t head = ROW_JOIN_HEADS + 4 * static_cast<uint32_t>(row);
    uint32_t edge = read_u32(head);
    if (edge == 0 && !clear_empty) return;
    for (; edge != 0; edge = read_u32(edge + EDGE_BUCKET_LINK))
        write_u32(read_u32(edge + EDGE_PREDECESSOR) + EDGE_SUCCESSOR, edge);
    write_u32(head, 0);
}

namespace {
void add_s32(uint32_t edge, uint32_t value, uint32_t step) {
    // The sum is unsigned, so negative steps work by wrapping and no signed overflow can arise.
    write_u32(edge + value, read_u32(edge + value) + read_u32(edge + step));
}
// An f32 add on the x87: the double sum of two f32 is exact enough that one
// rounding to f32 gives the single-precision sum.
void add_f32(uint32_t edge, uint32_t value, uint32_t step) {
    const double sum = static_cast<double>(read_f32(edge + value)) + static_cast<double>(read_f32(edge + step));
    write_f32(edge + value, static_cast<float>(sum));
}

// Steps each edge of the node's chain by one row, then refreshes the node from the stepped edges.
// The chain must hold at least one edge, because the first is used before any test for the end.
void step_chain(uint32_t node, StepMode mode) {
    for (uint32_t e = read_u32(node + SPAN_FIRST_EDGE);; e = read_u32(e + EDGE_SUCCESSOR)) {
        const bool last = read_u32(e + EDGE_SUCCESSOR) == 0;
        add_s32(e, EDGE_X, EDGE_X_STEP);
        switch (mode) {
        // Here the A and B extras are integers, while modes 4 and 5 step the same fields as
        // floats. The mode therefore also decides how an edge's fields are read.
        case StepMode::mode1:
        case StepMode::mode3:
            add_s32(e, EDGE_EXTRA_A, EDGE_EXTRA_A_STEP);
            add_s32(e, EDGE_EXTRA_B, EDGE_EXTRA_B_STEP);
            add_f32(e, EDGE_VALUE, EDGE_VALUE_STEP);
            // The last edge has no piece to its right and its C extra is left as it is.
            if (mode == StepMode::mode3 && !last) add_s32(e, EDGE_EXTRA_C, EDGE_EXTRA_C_STEP);
            break;
        case StepMode::mode2:
            add_f32(e, EDGE_VALUE, EDGE_VALUE_STEP);
            break;
        case StepMode::mode4:
            add_f32(e, EDGE_VALUE, EDGE_VALUE_STEP);
            add_f32(e, EDGE_EXTRA_A, EDGE_EXTRA_A_STEP);
            add_f32(e, EDGE_EXTRA_B, EDGE_EXTRA_B_STEP);
            add_s32(e, EDGE_EXTRA_D, EDGE_EXTRA_D_STEP);
            break;
        case StepMode::mode5:
            add_f32(e, EDGE_VALUE, EDGE_VALUE_STEP);
            add_f32(e, EDGE_EXTRA_A, EDGE_EXTRA_A_STEP);
            add_f32(e, EDGE_EXTRA_B, EDGE_EXTRA_B_STEP);
            break;
        default:
            break;
        }
        // The node's extent comes from its first and last edges after stepping. The cursor edge
        // returns to the first so that the next row pass walks the chain from its left end.
        if (last) {
            const uint32_t first = read_u32(node + SPAN_FIRST_EDGE);
            write_u32(node + SPAN_X_START, read_u32(first + EDGE_X));
            write_u32(node + SPAN_X_END, read_u32(e + EDGE_X));
            write_u32(node + SPAN_COVERED, 0);
            write_u32(node + SPAN_CURSOR_EDGE, first);
            return;
        }
    }
}

// An edge left of its predecessor moves one unit right of it; x_end keeps
// the value the node finish gave it.
void fix_chain(uint32_t node) {
    uint32_t e = read_u32(node + SPAN_FIRST_EDGE);
    // Each edge is compared with its predecessor as already mended, so one shift can push on the
    // rest: x values 100, 90, 95 become 100, 101, 102. Equal values stay.
    for (uint32_t next = read_u32(e + EDGE_SUCCESSOR); next != 0; e = next, next = read_u32(e + EDGE_SUCCESSOR))
        if (s32(e + EDGE_X) > s32(next + EDGE_X)) write_u32(next + EDGE_X, read_u32(e + EDGE_X) + 1);
}
}  // namespace

StepResult step_span_nodes(uint32_t table, StepEntryOf entry_of) {
    StepResult result;
    // The right border is stepped too, since it lies between the left border and the tail.
    for (uint32_t n = read_u32(span_left_node.get() + SPAN_NEXT); n != span_tail_node.get();
         n = read_u32(n + SPAN_NEXT)) {
        // The index is unsigned, so a kind below the negated bias wraps to a huge value and fails
        // the range test. Such a node is not stepped, but its chain is still mended.
        const uint32_t index = read_u32(n + SPAN_KIND) + SPAN_KIND_BIAS;
        if (index <= SPAN_KIND_LAST_INDEX) {
            const uint32_t jump_target = read_u32(table + 4 * index);
            const StepEntry entry = entry_of(jump_target);
            // Nodes earlier in the list have already been stepped by now; the caller leaves for
            // the unknown target without sorting or drawing.
            if (entry.mode == StepMode::unknown) {
                result.left = true;
                result.unknown_target = jump_target;
                return result;
            }
            // The counts add up over the row, and render_rows takes the layered pass when their
            // sum is not 0.
            result.count1 += entry.count1;
            result.count2 += entry.count2;
            if (entry.mode != StepMode::chain_fix_only) step_chain(n, entry.mode);
        }
        fix_chain(n);
    }
    return result;
}

void sort_span_nodes() {
    const uint32_t left = span_left_node.get();
    for (uint32_t b = read_u32(left + SPAN_NEXT); b != span_tail_node.get();) {
        // The successor is saved first because moving b rewrites its links.
        const uint32_t next = read_u32(b + SPAN_NEXT);
        const uint32_t p = read_u32(b + SPAN_PREV);
        const int32_t x = s32(b + SPAN_X_START);
        // Everything before b is already in order, so a node in place costs one comparison. With
        // x_start 10, 30, 20, the last is unlinked and the search stops at 10, giving 10, 20, 30.
        // The strict test keeps equal nodes in their order.
        if (p != left && x < s32(p + SPAN_X_START)) {
            write_u32(p + SPAN_NEXT, next);
            write_u32(next + SPAN_PREV, p);
            uint32_t q = read_u32(p + SPAN_PREV);
            while (q != left && x < s32(q + SPAN_X_START)) q = read_u32(q + SPAN_PREV);
            const uint32_t after = read_u32(q + SPAN_NEXT);
            write_u32(b + SPAN_NEXT, after);
            write_u32(after + SPAN_PREV, b);
            write_u32(q + SPAN_NEXT, b);
            write_u32(b + SPAN_PREV, q);
        }
        b = next;
    }
}

// The table has 600 entries; a step past them (or one wrapped negative)
// reads as 0, a plain drawn row.
int16_t warp_entry(uint32_t step) {
    // Only the low 16 bits count: step 0x8000 becomes -32768 and is caught by the test below.
    const int16_t index = static_cast<int16_t>(step);
    if (index < 0 || index >= static_cast<int16_t>(ROW_WARP_ENTRIES)) return 0;
    return read_i16(ROW_WARP_TABLE + 2 * static_cast<uint32_t>(index));
}

void copy_row(LiftedFrame& f, ReturnVa dword_site, ReturnVa byte_site) {
    GuestContext& g = guest();
    if (!(row_slot(SLOT_OUTPUT_ROW) < row_slot(SLOT_TARGET_END))) return;
    uint32_t bytes = surface_row_bytes();
    // A surface 2200 pixels wide would need 4400 bytes, but the buffer holds 4096, so the rest of
    // the output row is left untouched.
    if (bytes > ROW_PIXEL_BUFFER_BYTES) bytes = ROW_PIXEL_BUFFER_BYTES;
    g.esi = row_pixel_buffer.get();
    g.edi = row_slot(SLOT_OUTPUT_ROW);
    g.ecx = bytes >> 2;
    rep_movs(f, dword_site.va, 4);
    // rep movs has advanced esi and edi, so the byte copy continues where the dwords ended. A
    // width of 101 gives 202 bytes: 50 dwords, then 2 bytes.
    g.ecx = bytes & 3;
    rep_movs(f, byte_site.va, 1);
}

}  // namespace span_rows
