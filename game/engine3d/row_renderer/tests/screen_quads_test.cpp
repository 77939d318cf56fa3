// The fixed span-list nodes, the row buffers, the row tables' reset and the
// span list's reset.
#include <cmath>

#include "game/engine3d/row_renderer/tests/row_fixture.h"

namespace {
// Counted so the test can tell a stop at the first null result from a routine that goes on to ask
// for the second buffer.
uint32_t failing_malloc_calls = 0;
void failing_malloc() {
    ++failing_malloc_calls;
    // The allocation's result is read from eax, so 0 here is a null pointer to the guest code.
    guest().eax = 0;
    stand_in_return();
}
std::vector<std::vector<uint32_t>> printed;
// The dword at esp is the return address, so the arguments begin at esp + 4: the format first,
// then four values. Five words are always read, even for a message with fewer arguments, so a test
// may compare only the words its format really has.
void record_printf() {
    const GuestContext& g = guest();
    std::vector<uint32_t> args;
    for (uint32_t i = 1; i <= 5; ++i) args.push_back(read_u32(g.esp + 4 * i));
    printed.push_back(args);
    stand_in_return();
}
}  // namespace

// The 504 bytes are four nodes of 36 (144 bytes) followed by six edges of 60 (360 bytes). The
// edges lie in pairs: the right node's at 144, the left's at 264, the head's at 384.
TEST_F(RowTest, CreateTakesTenRecordsFromTheClearedArena) {
    const uint32_t p = arena_next.get();
    // An arbitrary marker: finding it in the head node shows that the kind was read from
    // background_kind and is not a constant like the 4 and 16 of the other nodes.
    const uint32_t kind = 0x77;
    background_kind.set(kind);
    // Each register gets its own value, so that a swapped pair shows up as well as a lost one.
    const GuestCall c{.edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x477330, c);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.eax, row_pixel_buffer.get());
    EXPECT_EQ(arena_next.get(), p + 504);
    EXPECT_EQ(span_left_node.get(), p);
    EXPECT_EQ(span_right_node.get(), p + 36);
    EXPECT_EQ(span_tail_node.get(), p + 72);
    EXPECT_EQ(span_head_node.get(), p + 108);
    // Each row holds a node, its first edge and that edge's successor. The tail has no row because
    // it gets no edges; its first-edge word must stay 0.
    const uint32_t first_edges[3][3] = {{p, p + 264, p + 324}, {p + 36, p + 144, p + 204}, {p + 108, p + 384, p + 444}};
    // An image of the whole block, zero except for the words set below. Comparing all of it also
    // catches a stray write into a field that should have been left clear.
    std::vector<uint32_t> expected((504) / 4, 0);
    // Turns a guest address into a word index, for example p + 324 into 81.
    auto set = [&](uint32_t at, uint32_t v) { expected[(at - p) / 4] = v; };
    for (const auto& n : first_edges) {
        set(n[0] + SPAN_FIRST_EDGE, n[1]);
        set(n[1] + EDGE_SUCCESSOR, n[2]);
    }
    set(p + SPAN_KIND, 4);
    set(p + 36 + SPAN_KIND, 4);
    set(p + 72 + SPAN_KIND, 16);
    set(p + 108 + SPAN_KIND, kind);
    for (uint32_t i = 0; i < expected.size(); ++i) EXPECT_EQ(read_u32(p + 4 * i), expected[i]) << "offset " << 4 * i;
    // ASSERT ends the test at the first bad word instead of printing one failure for each word of
    // the buffer.
    for (uint32_t i = 0; i < ROW_PIXEL_BUFFER_BYTES; i += 4) ASSERT_EQ(read_u32(row_pixel_buffer.get() + i), 0u);
    EXPECT_NE(span_buffer.get(), 0u);
    EXPECT_NE(span_buffer.get(), row_pixel_buffer.get());
}

TEST_F(RowTest, SceneStartStillPutsFileZeroAfterTheQuads) {
    start_scene();
    EXPECT_EQ(first_loaded_file.get(), SCENE_BLOCK + 0x4DF8);
    // The head node starts at 108, so 108 + 36 + 360 = 504, the end of the block: file zero must
    // follow with no gap.
    EXPECT_EQ(span_head_node.get() + 36 + 6 * 60, SCENE_BLOCK + 0x4DF8);  // the head's edges come last
}

TEST_F(RowTest, LayoutsPlaceTheBordersAtTheWindow) {
    // left_end and right_start are fixed point with 12 fraction bits, while right and bottom are
    // whole, inclusive pixels. For the second window, 80 << 12 = 327680, (80 + 480) << 12 =
    // 2293760, 80 + 480 - 1 = 559 and 40 + 400 - 1 = 439. The first window alone could not tell
    // left + width from plain width, since its left is 0.
    struct Case {
        int32_t left, width, top, height;
        uint32_t left_end, right_start;
        int32_t right, bottom;
    };
    for (const Case& k : {Case{0, 640, 0, 480, 0, 2621440, 639, 479}, Case{80, 480, 40, 400, 327680, 2293760, 559, 439}}) {
        const GuestCall c{.edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        view_origin_x.set(k.left);
        view_width.set(k.width);
        view_origin_y.set(k.top);
        view_height.set(k.height);
        const GuestCall r = call_lifted(0x477458, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        const uint32_t left = span_left_node.get(), right = span_right_node.get();
        const uint32_t head = span_head_node.get(), tail = span_tail_node.get();
        const uint32_t le = read_u32(left + SPAN_FIRST_EDGE), re = read_u32(right + SPAN_FIRST_EDGE);
        const uint32_t he = read_u32(head + SPAN_FIRST_EDGE);
        // The left border runs from near the lowest signed 32-bit x up to the window, and the
        // right border from the window to near the highest, so the window is exactly the gap
        // between them.
        EXPECT_EQ(read_u32(left + SPAN_X_START), 0x80000001u);
        EXPECT_EQ(read_u32(left + SPAN_X_END), k.left_end);
        // A node's x_start and x_end repeat the x of its first and second edge; the layout has to
        // write both places alike.
        EXPECT_EQ(read_u32(read_u32(le + EDGE_SUCCESSOR) + EDGE_X), k.left_end);
        EXPECT_EQ(read_u32(le + EDGE_X), 0x80000001u);
        EXPECT_EQ(read_u32(right + SPAN_X_START), k.right_start);
        EXPECT_EQ(read_u32(re + EDGE_X), k.right_start);
        EXPECT_EQ(read_u32(right + SPAN_X_END), 0x7FFFFFFEu);
        EXPECT_EQ(read_u32(read_u32(re + EDGE_SUCCESSOR) + EDGE_X), 0x7FFFFFFEu);
        for (uint32_t e : {le, read_u32(le + EDGE_SUCCESSOR), re, read_u32(re + EDGE_SUCCESSOR)}) {
            // These are the bits of the float 2^31, given to both edges of both borders.
            EXPECT_EQ(read_u32(e + EDGE_VALUE), 0x4F000000u);
            // The OR is zero only if both steps are zero, which keeps the borders in place from
            // row to row.
            EXPECT_EQ(read_u32(e + EDGE_X_STEP) | read_u32(e + EDGE_VALUE_STEP), 0u);
        }
        EXPECT_EQ(read_u32(he + EDGE_X), 0x80000001u);
        EXPECT_EQ(read_u32(read_u32(he + EDGE_SUCCESSOR) + EDGE_X), 0x7FFFFFFFu);
        // The head spans the full range, so it lies under the borders and the window alike.
        EXPECT_EQ(read_u32(head + SPAN_X_START), 0x80000001u);
        EXPECT_EQ(read_u32(head + SPAN_X_END), 0x7FFFFFFFu);
        // The tail begins at the x where the right border ends.
        EXPECT_EQ(read_u32(tail + SPAN_X_START), 0x7FFFFFFEu);
        EXPECT_EQ(read_u32(tail + SPAN_X_END), 0x7FFFFFFFu);
        // The tail is left out because it has no edges for a cursor to point at.
        for (uint32_t n : {left, right, head}) EXPECT_EQ(read_u32(n + SPAN_CURSOR_EDGE), read_u32(n + SPAN_FIRST_EDGE));
        EXPECT_EQ(view_last_column.get(), k.right);
        EXPECT_EQ(view_last_row.get(), k.bottom);
    }
}

TEST_F(RowTest, BackgroundKindReachesTheHeadAndLaterScenes) {
    const GuestCall c{.eax = 7, .edx = 3, .ebx = 1, .ecx = 2};
    const GuestCall r = call_lifted(0x477448, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(background_kind.get(), 7);
    EXPECT_EQ(read_u32(span_head_node.get() + SPAN_KIND), 7u);
    // Creating the nodes takes the head's kind from background_kind, so the stored global is what
    // carries the 7 into the new scene.
    start_scene();
    EXPECT_EQ(read_u32(span_head_node.get() + SPAN_KIND), 7u);
}

TEST_F(RowTest, BeforeTheQuadsExistNothingIsStoredThroughNullNodes) {
    // Each g is a copy of the accessor, but set still writes the guest's variable, as the
    // null-node checks below need.
    for (auto g : {span_left_node, span_right_node, span_tail_node, span_head_node, span_buffer}) g.set(0);
    call_lifted(0x477448, {.eax = 5});
    EXPECT_EQ(background_kind.get(), 5);
    view_origin_x.set(10);
    view_width.set(20);
    call_lifted(0x477458, {});
    // 10 + 20 - 1 = 29: the last column is still worked out when there are no nodes to place.
    EXPECT_EQ(view_last_column.get(), 29);
    EXPECT_EQ(span_cursor.get(), 0u);
}

TEST_F(RowTest, HeapFailureEndsTheGame) {
    exit_statuses.clear();
    failing_malloc_calls = 0;
    const StandIn malloc_(crt_malloc, failing_malloc);
    capture_stderr_begin();
    call_lifted(0x477330, {});
    const std::string err = capture_stderr_end();
    EXPECT_EQ(failing_malloc_calls, 1u);  // nothing goes on after the first failure
    ASSERT_EQ(exit_statuses.size(), 1u);
    // The exit status is -1 seen as an unsigned word.
    EXPECT_EQ(exit_statuses[0], 0xFFFFFFFFu);
    EXPECT_NE(err.find("span buffers"), std::string::npos);
}

TEST_F(RowTest, ResetEmptiesTheTablesAndWritesTheTerminator) {
    // Every word gets its own address, which is never 0, so a word that the reset skips is found
    // and named by the check below.
    for (uint32_t a = ROW_END_HEADS; a < ROW_WARP_TABLE; a += 4) write_u32(a, a);
    // Guard words: one just before the scale table, one just past the cleared range and, below,
    // one just after the three-word terminator. All must survive the reset.
    write_u32(HALF_POWER_SCALES - 4, 0x1234);
    write_u32(ROW_WARP_TABLE, 0x5678);
    const uint32_t p = span_buffer.get();
    write_u32(p + 12, 0xABCD);
    // The second pass runs the reset on state that is already reset and expects the same result.
    for (int pass = 0; pass < 2; ++pass) {
        const GuestCall c{.eax = 3, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(0x4665FC, c);
        EXPECT_EQ(r.eax, 10u);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        for (uint32_t a = ROW_END_HEADS; a < ROW_WARP_TABLE; a += 4) ASSERT_EQ(read_u32(a), 0u) << std::hex << a;
        EXPECT_EQ(span_cursor.get(), p);
        // The terminator is three words, 1, 0 and 0xFFFFFFFF, written where span_cursor points.
        EXPECT_EQ(read_u32(p), 1u);
        EXPECT_EQ(read_u32(p + 4), 0u);
        EXPECT_EQ(read_u32(p + 8), 0xFFFFFFFFu);
        EXPECT_EQ(read_u32(p + 12), 0xABCDu);
        // Entry i is 2^-i, from 1 down to 1/512. Powers of two are exact in a float, so plain
        // equality is enough.
        for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(read_f32(HALF_POWER_SCALES + 4 * i), std::ldexp(1.0f, -static_cast<int>(i)));
        EXPECT_EQ(read_u32(HALF_POWER_SCALES - 4), 0x1234u);
        EXPECT_EQ(read_u32(ROW_WARP_TABLE), 0x5678u);
    }
    span_buffer.set(0);
    call_lifted(0x4665FC, {});  // no buffer: no terminator, no fault
    EXPECT_EQ(span_cursor.get(), 0u);
}

TEST_F(RowTest, FlipFlagIsStoredAsGiven) {
    // The 2 shows that the value isn't reduced to 0 or 1, and the 0 after it that the flag can be
    // cleared again.
    for (uint32_t v : {2u, 0u}) {
        const GuestCall c{.eax = v, .edx = 9};
        expect_registers_kept(c, call_lifted(0x4665C0, c), KEEP_ALL);
        EXPECT_EQ(render_flip_rows.get(), v);
    }
}

TEST_F(RowTest, SpanListResetLinksTheFixedNodes) {
    const uint32_t tail = span_tail_node.get();
    // The reset doesn't write the tail's next, so the 0 that ends the list must be put there
    // first.
    write_u32(tail + SPAN_NEXT, 0);
    const GuestCall c{.edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(0x473270, c);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.eax, span_right_node.get());
    const std::vector<uint32_t> order = list_order();
    EXPECT_EQ(order, (std::vector<uint32_t>{span_head_node.get(), span_left_node.get(), span_right_node.get(), tail}));
}

// Active nodes on both sides of the right bound are dropped without being
// touched; the tail's next stays whatever it holds; the background's
// previous becomes 0; a second reset changes nothing.
TEST_F(RowTest, SpanListResetDropsActiveNodesAndKeepsTheirWords) {
    const uint32_t a = node(3, {edge(10), edge(20)}), b = node(5, {edge(40), edge(60)});
    const uint32_t left = span_left_node.get(), right = span_right_node.get();
    const uint32_t head = span_head_node.get(), tail = span_tail_node.get();
    link_row({a});
    // Splices b in by hand between the right border and the tail, with links in both directions,
    // to get an active node beyond the right bound.
    write_u32(right + SPAN_NEXT, b), write_u32(b + SPAN_PREV, right);
    write_u32(b + SPAN_NEXT, tail), write_u32(tail + SPAN_PREV, b);
    write_u32(tail + SPAN_NEXT, 0x7E57);
    write_u32(head + SPAN_PREV, 0xBAD);
    // The active nodes are saved whole, links included, since the reset must not write to them at
    // all. Of the fixed nodes only the words that aren't links are saved, because relinking is the
    // reset's job.
    std::vector<uint32_t> active, fixed;
    for (uint32_t n : {a, b})
        for (uint32_t i = 0; i < SPAN_NODE_SIZE; i += 4) active.push_back(read_u32(n + i));
    const uint32_t kept_words[] = {SPAN_KIND, SPAN_X_START, SPAN_X_END, SPAN_FIRST_EDGE, SPAN_CURSOR_EDGE, SPAN_COVERED};
    for (uint32_t n : {head, left, right, tail})
        for (uint32_t w : kept_words) fixed.push_back(read_u32(n + w));
    for (int pass = 0; pass < 2; ++pass) {
        const GuestCall c{.eax = 9, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(0x473270, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.eax, right);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(read_u32(head + SPAN_PREV), 0u);
        EXPECT_EQ(read_u32(left + SPAN_NEXT), right);
        EXPECT_EQ(read_u32(right + SPAN_NEXT), tail);
        EXPECT_EQ(read_u32(tail + SPAN_PREV), right);
        EXPECT_EQ(read_u32(tail + SPAN_NEXT), 0x7E57u);
        std::vector<uint32_t> active_now, fixed_now;
        for (uint32_t n : {a, b})
            for (uint32_t i = 0; i < SPAN_NODE_SIZE; i += 4) active_now.push_back(read_u32(n + i));
        for (uint32_t n : {head, left, right, tail})
            for (uint32_t w : kept_words) fixed_now.push_back(read_u32(n + w));
        EXPECT_EQ(active_now, active);
        EXPECT_EQ(fixed_now, fixed);
    }
}

TEST_F(RowTest, OrderChecksReportAndRepair) {
    const StandIn printf_(crt_printf, record_printf);
    const uint32_t a = node(3, {edge_x(0x5000), edge_x(0x3000)});
    // The steps 11 and 22 are recognisable values that show which argument of the message is
    // which.
    write_u32(read_u32(a + SPAN_FIRST_EDGE) + EDGE_X_STEP, 11);
    write_u32(read_u32(read_u32(a + SPAN_FIRST_EDGE) + EDGE_SUCCESSOR) + EDGE_X_STEP, 22);
    write_u32(a + SPAN_X_START, 10);
    // Two edges with equal x count as ordered, so b adds no edge message and the total stays at
    // two.
    const uint32_t b = node(3, {edge_x(5), edge_x(5)});
    write_u32(b + SPAN_X_START, 9);
    link_row({a, b});
    printed.clear();
    const GuestCall c{.edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    expect_registers_kept(c, call_lifted(0x47673C, c), KEEP_ALL_BUT_EAX);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0][0], NODE_ORDER_FORMAT);  // 10 before 9
    EXPECT_EQ(printed[1], (std::vector<uint32_t>{EDGE_ORDER_FORMAT, 0x5000, 0x3000, 11, 22}));
    // This routine only reports: the x that is out of order is left as it was.
    EXPECT_EQ(read_u32(read_u32(read_u32(a + SPAN_FIRST_EDGE) + EDGE_SUCCESSOR) + EDGE_X), 0x3000u);

    // The second routine raises an edge that lies before its predecessor to the predecessor's
    // repaired x + 1: 5, 3, 2 becomes 5, 6, then 7, not 4. Equal neighbours, as in the other node,
    // are left alone.
    const uint32_t chain = node(3, {edge_x(5), edge_x(3), edge_x(2)});
    const uint32_t even = node(3, {edge_x(1), edge_x(1), edge_x(4)});
    // Equal x_start values are in order too, so no node message comes, and the edge repair itself
    // prints nothing.
    write_u32(chain + SPAN_X_START, 0);
    write_u32(even + SPAN_X_START, 0);
    link_row({chain, even});
    printed.clear();
    call_lifted(0x4767B4, c);
    EXPECT_TRUE(printed.empty());
    std::vector<uint32_t> xs;
    for (uint32_t e = read_u32(chain + SPAN_FIRST_EDGE); e != 0; e = read_u32(e + EDGE_SUCCESSOR)) xs.push_back(read_u32(e + EDGE_X));
    EXPECT_EQ(xs, (std::vector<uint32_t>{5, 6, 7}));
    xs.clear();
    for (uint32_t e = read_u32(even + SPAN_FIRST_EDGE); e != 0; e = read_u32(e + EDGE_SUCCESSOR)) xs.push_back(read_u32(e + EDGE_X));
    EXPECT_EQ(xs, (std::vector<uint32_t>{1, 1, 4}));
    // Now 9 stands before 8. The edges were already repaired by the first call, so the node order
    // is all that is left to report.
    write_u32(chain + SPAN_X_START, 9);
    write_u32(even + SPAN_X_START, 8);
    call_lifted(0x4767B4, c);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0][0], REPAIR_NODE_ORDER_FORMAT);

    // The start node is the stop node: nothing is tested.
    span_right_node.set(span_left_node.get());
    printed.clear();
    call_lifted(0x47673C, {});
    EXPECT_TRUE(printed.empty());
}
