// The two end-of-frame routines: row tables consumed, nodes stepped, sorted
// and drawn row by row, directly or through the row buffer.
#include "game/engine3d/row_renderer/tests/row_fixture.h"
#include "runtime/cpu/dispatch.h"

namespace {
constexpr uint32_t TARGET = 0x7A0000;  // the draw target, 100 x 8 pixels
uint32_t layered_rows = 0, plain_rows = 0;
void count_layered() {
    ++layered_rows;
    stand_in_return();
}
void count_plain() {
    ++plain_rows;
    stand_in_return();
}
}  // namespace

class SpanRowsTest : public RowTest {
  protected:
    void SetUp() override {
        RowTest::SetUp();
        commit(TARGET, 0x10000);
        frame_alloc_next.set(arena_next.get());  // the scene pass's reset
        lay_out(0, 100, 0, 4);
    }
    GuestCall run(uint32_t va) {
        const GuestCall c{.eax = TARGET, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    // An edge crossing from pixel x with x step in pixels per row.
    uint32_t moving_edge(int32_t x, int32_t step_pixels, float value = 1.0f) {
        const uint32_t e = edge(x, value);
        write_u32(e + EDGE_X_STEP, static_cast<uint32_t>(step_pixels) << 12);
        return e;
    }
};

TEST_F(SpanRowsTest, EndOfFrameRoutinesAreRowsAtTheirAddresses) {
    EXPECT_EQ(lookup_lifted_function(0x4768CC), &sub_004768CC);
    EXPECT_EQ(lookup_lifted_function(0x476DEC), &sub_00476DEC);
    // render_frame calls whichever end_of_frame_routine holds.
    const StandIn draw(raster_draw_row, record_drawn_row);
    write_u32(0x4AA708, 0x476DEC);
    run(read_u32(0x4AA708));
    EXPECT_EQ(drawn_rows.size(), 4u);
    for (uint32_t va : {0x4665C0u, 0x477448u, 0x47673Cu, 0x4767B4u}) EXPECT_NE(lookup_lifted_function(va), nullptr);
}

TEST_F(SpanRowsTest, EmptyWindowOnlyRelinks) {
    for (uint32_t va : {0x4768CCu, 0x476DECu}) {
        lay_out(0, 100, 3, 0);
        span_node_free_list.set(0x1234);
        write_u32(span_head_node.get() + SPAN_NEXT, 0);
        write_u32(ROW_START_HEADS + 12, 0x5555);
        write_u16(ROW_WARP_TABLE, 1);
        const StandIn draw(raster_draw_row, record_drawn_row);
        drawn_rows.clear();
        run(va);
        EXPECT_TRUE(drawn_rows.empty());
        EXPECT_EQ(span_node_free_list.get(), 0u);
        EXPECT_EQ(current_row.get(), 3);
        EXPECT_EQ(list_order().size(), 4u);
        EXPECT_EQ(read_u32(ROW_START_HEADS + 12), 0x5555u);
        write_u32(ROW_START_HEADS + 12, 0);
        write_u16(ROW_WARP_TABLE, 0);
    }
}

TEST_F(SpanRowsTest, FixedRowsAreDrawnPitchApart) {
    for (int32_t pitch : {100, -100}) {
        view_row_pitch.set(pitch);
        view_top_row_offset.set(pitch < 0 ? 700 : 0);
        const StandIn draw(raster_draw_row, record_drawn_row);
        drawn_rows.clear();
        run(0x4768CC);
        ASSERT_EQ(drawn_rows.size(), 4u);
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t row = TARGET + 2 * static_cast<uint32_t>((pitch < 0 ? 700 : 0) + i * pitch);
            EXPECT_EQ(drawn_rows[i].row, row);
            EXPECT_EQ(drawn_rows[i].current_row, i);
            EXPECT_EQ(drawn_rows[i].records.size(), 2u);
        }
        EXPECT_EQ(current_row.get(), 4);
        EXPECT_EQ(read_u32(span_right_node.get() + SPAN_X_START), 100u << 12);
        EXPECT_EQ(read_u32(span_left_node.get() + SPAN_COVERED), span_head_node.get());
    }
}

// A node enters at row 1 (stepped before it is drawn), leaves at row 3, and
// its node is the first one reused by a node entering at row 3.
TEST_F(SpanRowsTest, NodesEnterStepAndAreReused) {
    const uint32_t a0 = moving_edge(10, 2), a1 = moving_edge(50, 0);
    write_u32(a0 + EDGE_SUCCESSOR, a1);
    file_edge(a0, 3, 1, 3);
    const uint32_t b0 = moving_edge(60, 0), b1 = moving_edge(70, 0);
    write_u32(b0 + EDGE_SUCCESSOR, b1);
    file_edge(b0, 5, 3, -1);
    const StandIn draw(raster_draw_row, record_drawn_row);
    run(0x4768CC);
    ASSERT_EQ(drawn_rows.size(), 4u);
    EXPECT_EQ(drawn_rows[0].records.size(), 2u);
    EXPECT_EQ(drawn_rows[1].records[2], (SpanRecord{50, 12, 3, a0}));
    EXPECT_EQ(drawn_rows[2].records[2], (SpanRecord{50, 14, 3, a0}));
    EXPECT_EQ(drawn_rows[3].records[2], (SpanRecord{70, 60, 5, b0}));
    EXPECT_EQ(read_u32(b0 + EDGE_NODE), read_u32(a0 + EDGE_NODE));
    EXPECT_EQ(span_node_free_list.get(), 0u);
    for (uint32_t t : {ROW_START_HEADS, ROW_END_HEADS, ROW_JOIN_HEADS})
        for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(read_u32(t + 4 * r), 0u);
    EXPECT_EQ(list_order().size(), 5u);
}

// Step 5, 3, 2 become 5, 6, 7 by the chain fix; x_end keeps 2. A joined
// edge is stepped in its own row.
TEST_F(SpanRowsTest, ChainFixAndJoin) {
    const uint32_t e0 = edge_x(5), e1 = edge_x(3), e2 = edge_x(2);
    write_u32(e0 + EDGE_SUCCESSOR, e1);
    write_u32(e1 + EDGE_SUCCESSOR, e2);
    file_edge(e0, 3, 0, -1);
    view_height.set(1);
    const StandIn draw(raster_draw_row, record_drawn_row);
    run(0x4768CC);
    EXPECT_EQ(read_u32(e1 + EDGE_X), 6u);
    EXPECT_EQ(read_u32(e2 + EDGE_X), 7u);
    const uint32_t n = read_u32(e0 + EDGE_NODE);
    EXPECT_EQ(read_u32(n + SPAN_X_END), 2u);

    const uint32_t j = moving_edge(80, 1);
    file_join(j, e2, 1);
    view_height.set(2);
    drawn_rows.clear();
    file_edge(e0, 3, 0, -1);
    run(0x4768CC);
    EXPECT_EQ(read_u32(e2 + EDGE_SUCCESSOR), j);
    EXPECT_EQ(read_u32(j + EDGE_X), 81u << 12);
}

TEST_F(SpanRowsTest, SortIsStableAndKeepsTheRightBordersSide) {
    // Each enters right after the right border, so the list runs right, c,
    // b, a before the sort; b and a share an x and keep that order, c sits
    // on the border's x and stays after it.
    const uint32_t c0 = edge(100), a0 = edge(20), b0 = edge(20);
    for (uint32_t e : {c0, b0, a0}) write_u32(e + EDGE_SUCCESSOR, edge(95));
    file_edge(c0, 3, 0, -1);
    file_edge(b0, 3, 0, -1);
    file_edge(a0, 3, 0, -1);
    view_height.set(1);
    const StandIn draw(raster_draw_row, record_drawn_row);
    run(0x4768CC);
    const auto order = list_order();
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[2], read_u32(b0 + EDGE_NODE));
    EXPECT_EQ(order[3], read_u32(a0 + EDGE_NODE));
    EXPECT_EQ(order[4], span_right_node.get());
    EXPECT_EQ(order[5], read_u32(c0 + EDGE_NODE));
    // x_start -2^31 stays behind the left border.
    const uint32_t m0 = edge_x(0x80000000u);
    write_u32(m0 + EDGE_SUCCESSOR, edge(10));
    file_edge(m0, 3, 0, -1);
    run(0x4768CC);
    EXPECT_EQ(list_order()[2], read_u32(m0 + EDGE_NODE));
}

TEST_F(SpanRowsTest, StepModesByKind) {
    // Mode 3 steps +0x58 on all edges but the last; a kind outside -15..30
    // is not stepped at all; a counting entry sends the row to pass B.
    set_step(SPAN_KIND_JUMP_TABLE_A, 7, 0x476BF4);
    set_step(SPAN_KIND_JUMP_TABLE_A, 8, A_COUNT2_MODE2);
    const uint32_t m0 = moving_edge(10, 1), m1 = moving_edge(40, 1);
    write_u32(m0 + EDGE_SUCCESSOR, m1);
    for (uint32_t e : {m0, m1}) {
        write_u32(e + EDGE_EXTRA_C, 100);
        write_u32(e + EDGE_EXTRA_C_STEP, 3);
        write_u32(e + EDGE_EXTRA_A_STEP, 0xFFFFFFFFu);
        write_f32(e + EDGE_VALUE_STEP, 0.1f);
    }
    file_edge(m0, 7, 0, -1);
    const uint32_t o0 = moving_edge(60, 5), o1 = moving_edge(70, 5);
    write_u32(o0 + EDGE_SUCCESSOR, o1);
    file_edge(o0, 31, 0, -1);
    // The node of kind 31 keeps the undefined fields of a new node, which a
    // row pass cannot walk: the passes are counted, not run.
    layered_rows = plain_rows = 0;
    const StandIn plain(resolve_row_spans, count_plain);
    const StandIn layered(resolve_row_spans_layered, count_layered);
    run(0x4768CC);
    EXPECT_EQ(plain_rows, 4u);
    EXPECT_EQ(layered_rows, 0u);
    EXPECT_EQ(read_u32(m0 + EDGE_EXTRA_C), 112u);
    EXPECT_EQ(read_u32(m1 + EDGE_EXTRA_C), 100u);
    EXPECT_EQ(read_u32(m1 + EDGE_EXTRA_A), 0xFFFFFFFCu);
    float v = 1.0f;
    for (int i = 0; i < 4; ++i) v = static_cast<float>(static_cast<double>(v) + static_cast<double>(0.1f));
    EXPECT_EQ(read_f32(m0 + EDGE_VALUE), v);
    EXPECT_EQ(read_u32(o0 + EDGE_X), 60u << 12);
    const uint32_t o = read_u32(o0 + EDGE_NODE);
    EXPECT_EQ(read_u32(o + SPAN_X_START), 60u << 12);

    const uint32_t c0 = edge(20), c1 = edge(30);
    write_u32(c0 + EDGE_SUCCESSOR, c1);
    file_edge(c0, 8, 1, -1);
    plain_rows = 0;
    run(0x4768CC);
    EXPECT_EQ(plain_rows, 1u);
    EXPECT_EQ(layered_rows, 3u);  // rows 1..3
}

// Each routine's switch takes its own thirteen entries, sends the row to
// pass B on exactly the counting ones, and leaves on the other's entries.
TEST_F(SpanRowsTest, EachRoutineTakesItsOwnStepEntries) {
    struct Routine {
        uint32_t va, table, other_mode2;
        uint32_t entries[13];
    };
    const Routine routines[] = {
        {0x4768CC, SPAN_KIND_JUMP_TABLE_A, B_MODE2,
         {0x476A6B, 0x476A6C, 0x476A6D, 0x476A6E, 0x476BB7, 0x476BB8, 0x476BF4, 0x476C35, 0x476C36, 0x476C37,
          0x476C38, 0x476C9B, 0x476ADC}},
        {0x476DEC, SPAN_KIND_JUMP_TABLE_B, A_MODE2,
         {0x476FBC, 0x476FBD, 0x476FBE, 0x476FBF, 0x477174, 0x477175, 0x4771B1, 0x477201, 0x477202, 0x477203,
          0x477204, 0x477267, 0x477037}},
    };
    const bool counting[13] = {true, false, true, false, true, false, false, true, false, true, false, false, false};
    lay_out(0, 100, 0, 1);
    const StandIn plain(resolve_row_spans, count_plain);
    const StandIn layered(resolve_row_spans_layered, count_layered);
    for (const Routine& r : routines)
        for (int i = 0; i <= 13; ++i) {
            const uint32_t entry = i < 13 ? r.entries[i] : r.other_mode2;
            SCOPED_TRACE(testing::Message() << std::hex << r.va << " entry " << entry);
            set_step(r.table, 3, entry);
            const uint32_t e0 = edge(10);
            write_u32(e0 + EDGE_SUCCESSOR, edge(20));
            file_edge(e0, 3, 0, -1);
            layered_rows = plain_rows = 0;
            capture_stderr_begin();
            const GuestCall c{.eax = TARGET, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
            expect_registers_kept(c, call_lifted(r.va, c), KEEP_ALL_BUT_EAX);
            const bool left = capture_stderr_end().find("ITAIL: unresolved VA") != std::string::npos;
            EXPECT_EQ(left, i == 13);
            EXPECT_EQ(layered_rows, i < 13 && counting[i] ? 1u : 0u);
            EXPECT_EQ(plain_rows, i < 13 && !counting[i] ? 1u : 0u);
            write_u32(ROW_START_HEADS, 0);  // not taken when the routine left
        }
}

TEST_F(SpanRowsTest, UnknownStepEntryLeavesAsATailJump) {
    set_step(SPAN_KIND_JUMP_TABLE_A, 3, 0xE0001230);
    const uint32_t e0 = edge(10);
    write_u32(e0 + EDGE_SUCCESSOR, edge(20));
    file_edge(e0, 3, 0, -1);
    capture_stderr_begin();
    const GuestCall c{.eax = TARGET, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    expect_registers_kept(c, call_lifted(0x4768CC, c), KEEP_ALL_BUT_EAX);  // the frame is gone first
    EXPECT_NE(capture_stderr_end().find("ITAIL: unresolved VA 0xE0001230 from 0x004768CC"), std::string::npos);
}

// An entry of 0 is a jump to address 0 like any other value: the pass does
// not step the kinds before it and then draw the row.
TEST_F(SpanRowsTest, AZeroStepEntryLeavesAsATailJumpToo) {
    set_step(SPAN_KIND_JUMP_TABLE_A, 3, 0);
    const uint32_t e0 = edge(10);
    write_u32(e0 + EDGE_SUCCESSOR, edge(20));
    file_edge(e0, 3, 0, -1);
    const StandIn draw(raster_draw_row, record_drawn_row);
    drawn_rows.clear();
    capture_stderr_begin();
    const GuestCall c{.eax = TARGET, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    expect_registers_kept(c, call_lifted(0x4768CC, c), KEEP_ALL_BUT_EAX);
    EXPECT_NE(capture_stderr_end().find("ITAIL: unresolved VA 0x00000000 from 0x004768CC"), std::string::npos);
    EXPECT_TRUE(drawn_rows.empty());
}

TEST_F(SpanRowsTest, RowsOutsideTheTablesArePassedOver) {
    view_surface_height.set(2000);
    lay_out(0, 100, 1020, 8);
    write_u32(ROW_WARP_TABLE, 0x00010001);
    const StandIn draw(raster_draw_row, record_drawn_row);
    run(0x4768CC);
    ASSERT_EQ(drawn_rows.size(), 4u);
    EXPECT_EQ(drawn_rows.back().current_row, 1023);
    EXPECT_EQ(current_row.get(), 1028);
    EXPECT_EQ(read_u32(ROW_WARP_TABLE), 0x00010001u);
}

class WarpedRowsTest : public SpanRowsTest {
  protected:
    void SetUp() override {
        SpanRowsTest::SetUp();
        for (uint32_t i = 0; i < ROW_WARP_ENTRIES; ++i) write_u16(ROW_WARP_TABLE + 2 * i, 0);
        for (uint32_t i = 0; i < 0x10000; i += 2) write_u16(TARGET + i, 0xEEEE);
    }
    // Draws row r's buffer as r + 1 in every pixel, so copies show which
    // row they carry.
    static void fill_row() {
        const int32_t r = current_row.get();
        for (uint32_t i = 0; i < 100; ++i) write_u16(row_pixel_buffer.get() + 2 * i, static_cast<uint16_t>(r + 1));
        stand_in_return();
    }
    // The row each output row of the target holds (0 for none).
    std::vector<int> output() {
        std::vector<int> rows;
        for (uint32_t y = 0; y < 8; ++y) {
            const uint16_t p = read_u16(TARGET + 200 * y);
            EXPECT_EQ(read_u16(TARGET + 200 * y + 198), p);
            rows.push_back(p == 0xEEEE ? 0 : p);
        }
        return rows;
    }
    void warp(std::initializer_list<int16_t> entries) {
        uint32_t i = 0;
        for (int16_t e : entries) write_u16(ROW_WARP_TABLE + 2 * i++, static_cast<uint16_t>(e));
    }
};

TEST_F(WarpedRowsTest, EntriesRepeatDrawAndDrop) {
    struct Case {
        std::initializer_list<int16_t> entries;
        std::vector<int> rows;
    };
    const StandIn draw(raster_draw_row, fill_row);
    for (const Case& k : {Case{{0, 0, 0, 0}, {1, 2, 3, 4, 0, 0, 0, 0}}, Case{{0, 3, 0, 0, 0}, {1, 1, 2, 3, 4, 0, 0, 0}},
                          Case{{0, -5, 0, 0}, {1, 3, 4, 0, 0, 0, 0, 0}}}) {
        for (uint32_t i = 0; i < 0x10000; i += 2) write_u16(TARGET + i, 0xEEEE);
        warp(k.entries);
        run(0x476DEC);
        EXPECT_EQ(output(), k.rows);
        EXPECT_EQ(current_row.get(), 4);
    }
}

TEST_F(WarpedRowsTest, RepeatFirstCopiesTheOldBuffer) {
    for (uint32_t i = 0; i < 100; ++i) write_u16(row_pixel_buffer.get() + 2 * i, 9);
    warp({2, 0, 0, 0, 0, 5});  // the entry after the last row is never read
    const StandIn draw(raster_draw_row, fill_row);
    run(0x476DEC);
    EXPECT_EQ(output(), (std::vector<int>{9, 1, 2, 3, 4, 0, 0, 0}));
}

TEST_F(WarpedRowsTest, CopiesStayInsideTheTargetAndTheBuffer) {
    // 640 pixels: 1280 bytes as 320 dwords, nothing after.
    view_surface_width.set(640);
    view_surface_height.set(2);
    lay_out(0, 640, 0, 3);
    for (uint32_t i = 0; i < 640; ++i) write_u16(row_pixel_buffer.get() + 2 * i, 0x1234);
    run(0x476DEC);
    for (uint32_t i = 0; i < 1280; i += 2) ASSERT_EQ(read_u16(TARGET + i), 0x1234) << i;
    EXPECT_EQ(read_u16(TARGET + 2560), 0xEEEE);  // row 2 lies past the two-row target
    // 3000 pixels: the 4096-byte buffer is copied and no more.
    view_surface_width.set(3000);
    view_surface_height.set(1);
    lay_out(0, 3000, 0, 1);
    run(0x476DEC);
    EXPECT_EQ(read_u16(TARGET + 4094), 0);  // the buffer's last pixel, never drawn
    EXPECT_EQ(read_u16(TARGET + 4096), 0xEEEE);
}

TEST_F(WarpedRowsTest, StepsPastTheTableReadAsZero) {
    view_surface_height.set(700);
    lay_out(0, 100, 0, 601);
    commit(TARGET, 0x30000);
    write_u16(ROW_WARP_TABLE + 2 * 600, 1);  // the first word past the table
    const StandIn draw(raster_draw_row, fill_row);
    run(0x476DEC);
    EXPECT_EQ(read_u16(TARGET + 200 * 600), 601);
    EXPECT_EQ(read_u16(TARGET + 200 * 601), 0);  // no repeat of the last row
    write_u16(ROW_WARP_TABLE + 2 * 600, 0);
}
