#include "game/engine3d/row_renderer/tests/row_fixture.h"

std::vector<DrawnRow> drawn_rows;

void record_drawn_row() {
    GuestContext& g = guest();
    const uint32_t last = read_u32(g.esp + 8);
    EXPECT_EQ(read_u32(span_buffer.get() + RECORD_KIND), 0xFFFFFFFFu);  // the terminator ends the walk
    // The records are copied out now, because the span buffer is reused by the next row.
    DrawnRow d{read_u32(g.esp + 4), current_row.get(), RowTest::records()};
    EXPECT_EQ(last, span_cursor.get());
    drawn_rows.push_back(d);
    stand_in_return();
}

void RowTest::SetUp() {
    SceneTest::SetUp();
    drawn_rows.clear();
    cover_tolerance.set(TOLERANCE);
    layered_cover_tolerance.set(TOLERANCE);
    front_test_tolerance.set(TOLERANCE);
    fill_step_tables(A_MODE2, B_MODE2);
    call_lifted(0x477448, {.eax = static_cast<uint32_t>(bg)});  // set_background_kind
    view_surface_width.set(100);
    view_surface_height.set(8);
    // Comes after the surface width is set, as lay_out derives the row offset and pitch from it.
    lay_out(0, 100, 0, 1);
    next_scratch = scratch();
}

void RowTest::lay_out(int32_t left, int32_t width, int32_t top, int32_t height) {
    view_origin_x.set(left);
    view_width.set(width);
    view_origin_y.set(top);
    view_height.set(height);
    call_lifted(0x477458, {});
    // Counted in pixels, not bytes: top 2 on a surface 100 wide gives 200, which render_rows
    // doubles.
    view_top_row_offset.set(top * view_surface_width.get());
    view_row_pitch.set(view_surface_width.get());
}

uint32_t RowTest::take(uint32_t n) {
    const uint32_t at = next_scratch;
    // Zeroed memory matters: a successor of 0 ends a chain and a link of 0 ends a list.
    for (uint32_t i = 0; i < n; i += 4) write_u32(at + i, 0);
    // Blocks advance in multiples of 16, so a 36-byte node takes 48.
    next_scratch += (n + 15) & ~15u;
    return at;
}

uint32_t RowTest::edge_x(uint32_t x, float value, float pixel_step) {
    const uint32_t e = take(0x70);
    write_u32(e + EDGE_X, x);
    write_f32(e + EDGE_VALUE, value);
    write_f32(e + EDGE_PIXEL_STEP, pixel_step);
    return e;
}

// Needs at least one edge, in order from left to right. The last edge is not given a successor, so
// it must be fresh for the chain to end there.
uint32_t RowTest::node(int32_t kind, const std::vector<uint32_t>& edges) {
    const uint32_t n = take(SPAN_NODE_SIZE);
    for (size_t i = 0; i + 1 < edges.size(); ++i) write_u32(edges[i] + EDGE_SUCCESSOR, edges[i + 1]);
    write_u32(n + SPAN_KIND, static_cast<uint32_t>(kind));
    write_u32(n + SPAN_X_START, read_u32(edges.front() + EDGE_X));
    write_u32(n + SPAN_X_END, read_u32(edges.back() + EDGE_X));
    write_u32(n + SPAN_FIRST_EDGE, edges.front());
    write_u32(n + SPAN_CURSOR_EDGE, edges.front());
    return n;
}

// The nodes stay in the order given, since nothing sorts them before a direct row pass. The right
// border's link to the tail is left as span_list_reset made it.
void RowTest::link_row(const std::vector<uint32_t>& nodes) {
    call_lifted(0x473270, {});  // span_list_reset
    uint32_t prev = span_left_node.get();
    for (uint32_t n : nodes) {
        write_u32(prev + SPAN_NEXT, n);
        write_u32(n + SPAN_PREV, prev);
        prev = n;
    }
    write_u32(prev + SPAN_NEXT, span_right_node.get());
    write_u32(span_right_node.get() + SPAN_PREV, prev);
    write_u32(span_left_node.get() + SPAN_COVERED, span_head_node.get());
    write_u32(span_right_node.get() + SPAN_COVERED, 0);
}

std::vector<uint32_t> RowTest::list_order() {
    std::vector<uint32_t> order;
    uint32_t prev = 0;
    // The limit of 1000 nodes ends the walk on a circular list; the back links are checked on the
    // way, the head's being 0.
    for (uint32_t n = span_head_node.get(); n != 0 && order.size() < 1000; n = read_u32(n + SPAN_NEXT)) {
        EXPECT_EQ(read_u32(n + SPAN_PREV), prev);
        order.push_back(n);
        prev = n;
    }
    return order;
}

std::vector<SpanRecord> RowTest::records() {
    std::vector<SpanRecord> out;
    // The cursor is inclusive, so a cursor still on the terminator gives no records.
    for (uint32_t r = span_buffer.get() + SPAN_RECORD_SIZE; r <= span_cursor.get(); r += SPAN_RECORD_SIZE)
        out.push_back({static_cast<int32_t>(read_u32(r)), static_cast<int32_t>(read_u32(r + 4)),
                       static_cast<int32_t>(read_u32(r + 8)), read_u32(r + 12)});
    return out;
}

// Each entry is pushed at the front of its row's list, so the last filed comes first. A row
// retires before it activates, so bottom must lie below top, and the node shows in rows top to
// bottom - 1.
void RowTest::file_edge(uint32_t e, int32_t kind, int32_t top, int32_t bottom) {
    const uint32_t s = take(16);
    const uint32_t start_head = ROW_START_HEADS + 4 * static_cast<uint32_t>(top);
    write_u32(s + ROW_START_NEXT, read_u32(start_head));
    write_u32(s + ROW_START_EDGE, e);
    write_u32(s + ROW_START_KIND, static_cast<uint32_t>(kind));
    write_u32(start_head, s);
    if (bottom >= 0) {
        const uint32_t end_head = ROW_END_HEADS + 4 * static_cast<uint32_t>(bottom);
        write_u32(e + EDGE_BUCKET_LINK, read_u32(end_head));
        write_u32(end_head, e);
    }
}

// Uses the same bucket link as the end list, so an edge can wait in only one of the two lists at a
// time.
void RowTest::file_join(uint32_t e, uint32_t predecessor, int32_t row) {
    const uint32_t head = ROW_JOIN_HEADS + 4 * static_cast<uint32_t>(row);
    write_u32(e + EDGE_PREDECESSOR, predecessor);
    write_u32(e + EDGE_BUCKET_LINK, read_u32(head));
    write_u32(head, e);
}

void RowTest::fill_step_tables(uint32_t entry_a, uint32_t entry_b) {
    // Both tables are filled for kinds -15 to 30, table indices 0 to 45; a test wanting another
    // entry for one kind overwrites it afterwards with set_step.
    for (int32_t k = -15; k <= 30; ++k) {
        set_step(SPAN_KIND_JUMP_TABLE_A, k, entry_a);
        set_step(SPAN_KIND_JUMP_TABLE_B, k, entry_b);
    }
}
