// Edges marked as the first list marks them, filed by draw_list_b and
// drawn by the built row pass: the spans open and close on the filed rows,
// a late member joins, and the tables are empty afterwards.
#include "game/raster/lists/tests/lists_fixture.h"
#include "game/render/render.h"

namespace {

constexpr uint32_t TARGET = 0x7A0000;
constexpr int32_t KIND = 6;

class RowPassEndToEnd : public ListsTest {
  protected:
    void SetUp() override {
        ListsTest::SetUp();
        commit(TARGET, 0x10000);
        draw_pointer_b.set(DRAW_LIST_B_VA);
        for (uint32_t i = 0; i <= DRAW_LIST_LAST_INDEX; ++i) write_u32(DRAW_LIST_B_TABLE + 4 * i, 0x4731F3);
        write_u32(DRAW_LIST_B_TABLE + 4 * (KIND + 15), 0x4731FC);  // b1
        lay_out(0, 100, 20, 30);  // rows 20..49
    }
    // An edge at pixel x between the rows, depth 1.0, no steps.
    uint32_t marked(uint32_t code, int32_t x, int32_t row_a, int32_t row_b) {
        const uint32_t e = link_edge(code, row_a, row_b);
        write_u32(e + EDGE_X, static_cast<uint32_t>(x) << 12);
        write_f32(e + EDGE_VALUE, 1.0f);
        return e;
    }
    void draw(uint32_t block) {
        const uint32_t n = scene_node(0, block);
        call_lifted(DRAW_LIST_B_VA, {.eax = n});
        const StandIn rows(raster_draw_row, record_drawn_row);
        drawn_rows.clear();
        call_lifted(0x4768CC, {.eax = TARGET});  // render_span_rows
    }
    // The span of KIND on each drawn row, {x_end, x_start}; {0, 0} when none.
    static std::vector<std::pair<int32_t, int32_t>> kind_spans() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const DrawnRow& d : drawn_rows) {
            std::pair<int32_t, int32_t> span{0, 0};
            for (const SpanRecord& s : d.records)
                if (s.kind == KIND) span = {s.x_end, s.x_start};
            out.push_back(span);
        }
        return out;
    }
    static void expect_tables_empty() {
        for (int32_t r = 20; r < 50; ++r) {
            EXPECT_EQ(read_u32(ROW_START_HEADS + 4 * r), 0u) << r;
            EXPECT_EQ(read_u32(ROW_END_HEADS + 4 * r), 0u) << r;
            EXPECT_EQ(read_u32(ROW_JOIN_HEADS + 4 * r), 0u) << r;
        }
    }
};

TEST_F(RowPassEndToEnd, HeadOpensOnItsTopRowAndClosesOnItsBottomRow) {
    const uint32_t head = marked(LINK_CLASS_HEAD, 10, 25, 40), tail = marked(LINK_CLASS_TAIL, 50, 40, 25);
    write_u32(head + EDGE_SUCCESSOR, tail);
    write_u32(tail + EDGE_PREDECESSOR, head);
    draw(edge_block(KIND, {head, tail}));
    ASSERT_EQ(drawn_rows.size(), 30u);
    const auto spans = kind_spans();
    for (int32_t r = 20; r < 50; ++r) {
        const bool open = r >= 25 && r < 40;
        EXPECT_EQ(spans[r - 20], open ? std::make_pair(50, 10) : std::make_pair(0, 0)) << "row " << r;
    }
    expect_tables_empty();
}

TEST_F(RowPassEndToEnd, LateTailReplacesItsPredecessorsSuccessorFromItsRow) {
    const uint32_t head = marked(LINK_CLASS_HEAD, 10, 25, 40), tail = marked(LINK_CLASS_TAIL, 50, 25, 40);
    const uint32_t late = marked(LINK_CLASS_LATE_TAIL, 30, 30, 40);
    write_u32(head + EDGE_SUCCESSOR, tail);
    write_u32(tail + EDGE_PREDECESSOR, head);
    write_u32(late + EDGE_PREDECESSOR, head);
    write_u32(late + EDGE_SUCCESSOR, 0xBAD0);  // a stale word: the filing clears it
    draw(edge_block(KIND, {late, head, tail}));
    const auto spans = kind_spans();
    for (int32_t r = 25; r < 40; ++r)
        EXPECT_EQ(spans[r - 20], r < 30 ? std::make_pair(50, 10) : std::make_pair(30, 10)) << "row " << r;
    EXPECT_EQ(read_u32(head + EDGE_SUCCESSOR), late);
    expect_tables_empty();
}

}  // namespace
