// The five edge set-ups: every link code's outcome, the Parts' worked
// values for each routine's pairs, the filing order, frame_alloc's call and
// the guards on rows the row pass would not read.
#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "game/raster/lists/tests/lists_fixture.h"

namespace {

// Table 1: the 35 codes that lead somewhere; every other non-zero code is Z.
const std::map<uint32_t, char> TABLE_1 = {
    {0x02, 'B'}, {0x06, 'A'}, {0x12, 'A'}, {0x0A, 'D'}, {0x22, 'D'}, {0x26, 'G'}, {0x1A, 'G'},
    {0x01, 'C'}, {0x05, 'F'}, {0x11, 'F'}, {0x09, 'C'}, {0x21, 'C'}, {0x25, 'F'}, {0x19, 'F'},
    {0x03, 'Z'}, {0x07, 'E'}, {0x13, 'E'}, {0x0B, 'Z'}, {0x23, 'Z'}, {0x27, 'E'}, {0x1B, 'E'},
    {0x41, 'H'}, {0x45, 'J'}, {0x51, 'J'}, {0x49, 'H'}, {0x61, 'H'}, {0x65, 'J'}, {0x59, 'J'},
    {0x43, 'I'}, {0x47, 'K'}, {0x53, 'K'}, {0x4B, 'I'}, {0x63, 'I'}, {0x67, 'K'}, {0x5B, 'K'},
};
// Table 2, per outcome.
struct Outcome {
    bool clears_predecessor, clears_successor, advances;
    bool start;  // a start node at the first visible row
    char filed;  // 'e' row_edge_ends at the bottom, 'j' row_edge_joins at the first visible row
};
const std::map<char, Outcome> TABLE_2 = {
    {'A', {true, false, true, true, 'e'}},   {'B', {true, false, false, true, 'e'}},
    {'C', {false, true, false, false, 0}},   {'D', {true, false, false, true, 0}},
    {'E', {false, false, true, false, 0}},   {'F', {false, true, true, false, 0}},
    {'G', {true, false, true, true, 0}},     {'H', {false, true, false, false, 'j'}},
    {'I', {false, false, false, false, 'j'}}, {'J', {false, true, true, false, 'j'}},
    {'K', {false, false, true, false, 'j'}}, {'Z', {false, false, false, false, 0}},
};
char letter(uint32_t code) {
    if (code == 0) return 0;
    const auto it = TABLE_1.find(code);
    return it == TABLE_1.end() ? 'Z' : it->second;
}

float f32_advance(float value, float step, int32_t dy) {
    return static_cast<float>(static_cast<double>(dy) * static_cast<double>(step) + static_cast<double>(value));
}

std::vector<uint32_t> words(uint32_t at, uint32_t bytes) {
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < bytes; i += 4) w.push_back(read_u32(at + i));
    return w;
}

struct AllocCall {
    uint32_t eax, ebx, ecx, edx, esi, return_va;
};
std::vector<AllocCall> allocs;
void alloc_spy() {
    const GuestContext& g = guest();
    allocs.push_back({g.eax, g.ebx, g.ecx, g.edx, g.esi, read_u32(g.esp)});
    sub_00455218();
}

class EdgeSetups : public ListsTest {
  protected:
    void SetUp() override {
        ListsTest::SetUp();
        allocs.clear();
    }
    void clear_tables() { call_lifted(0x4665FC, {}); }  // reset_row_buckets
};

// Every code 0..0x80 and two high ones through b1, one edge each: the
// record afterwards is the record before with exactly the outcome's
// changes, and the tables hold exactly its filings.
TEST_F(EdgeSetups, EveryLinkCodeTakesItsOutcome) {
    lay_out(0, 100, 10, 40);  // rows 10..49
    std::vector<uint32_t> codes;
    for (uint32_t c = 0; c <= 0x80; ++c) codes.push_back(c);
    codes.push_back(0x80000006u);
    codes.push_back(0xFFFFFFFFu);
    const uint32_t predecessor = take(EDGE_BYTES), successor = take(EDGE_BYTES);
    for (const uint32_t code : codes) {
        clear_tables();
        const uint32_t e = link_edge(code, 30, 20);  // top 20, bottom 30
        for (uint32_t at = 0x0C; at < EDGE_BYTES; at += 4)
            if (at != EDGE_VERTEX_0 && at != EDGE_VERTEX_1) write_u32(e + at, 0x01010101u * (at / 4));
        write_u32(e + EDGE_X, 0x5000);
        write_u32(e + EDGE_X_STEP, 0x180);
        write_f32(e + EDGE_VALUE, 1.3f);
        write_f32(e + EDGE_VALUE_STEP, 0.1f);
        write_u32(e + EDGE_PREDECESSOR, predecessor);
        write_u32(e + EDGE_SUCCESSOR, successor);
        const uint32_t blk = edge_block(11, {e});
        std::vector<uint32_t> want = words(e, EDGE_BYTES);
        const char l = letter(code);
        set_up(1, blk);
        SCOPED_TRACE(::testing::Message() << "code 0x" << std::hex << code << " outcome " << (l ? l : '-'));
        int32_t first_row = 20;
        if (l != 0) {
            const Outcome o = TABLE_2.at(l);
            want[1] = 0;
            if (o.clears_predecessor) want[EDGE_PREDECESSOR / 4] = 0;
            if (o.clears_successor) want[EDGE_SUCCESSOR / 4] = 0;
            if (o.advances) {
                first_row = 10;
                want[EDGE_X / 4] = 0x5000 - 10 * 0x180;
                want[EDGE_VALUE / 4] = std::bit_cast<uint32_t>(f32_advance(1.3f, 0.1f, -10));
            }
            if (o.filed) want[EDGE_BUCKET_LINK / 4] = 0;  // the row's old head
            const std::vector<int32_t> start_rows = filled_rows(ROW_START_HEADS);
            EXPECT_EQ(start_rows, o.start ? std::vector<int32_t>{first_row} : std::vector<int32_t>{});
            if (o.start) {
                EXPECT_EQ(starts(first_row), std::vector<uint32_t>{e});
                EXPECT_EQ(read_u32(read_u32(ROW_START_HEADS + 4 * first_row) + ROW_START_KIND), 11u);
            }
            EXPECT_EQ(filled_rows(ROW_END_HEADS), o.filed == 'e' ? std::vector<int32_t>{30} : std::vector<int32_t>{});
            EXPECT_EQ(filled_rows(ROW_JOIN_HEADS), o.filed == 'j' ? std::vector<int32_t>{first_row} : std::vector<int32_t>{});
        } else {
            EXPECT_TRUE(filled_rows(ROW_START_HEADS).empty());
        }
        EXPECT_EQ(words(e, EDGE_BYTES), want);
        EXPECT_EQ(link_outcome(code).letter, l);
    }
}

TEST_F(EdgeSetups, HeadInsideTheViewIsFiledAtItsTopAndBottom) {
    lay_out(0, 100, 0, 64);
    const uint32_t e = link_edge(0x02, 40, 25);
    write_u32(e + EDGE_X, 0x7000), write_u32(e + EDGE_X_STEP, 0x123);
    write_f32(e + EDGE_VALUE, 0.7f), write_f32(e + EDGE_VALUE_STEP, 0.3f);
    const uint32_t node_at = frame_alloc_next.get();
    const StandIn spy(frame_alloc, alloc_spy);
    set_up(1, edge_block(-3, {e}));
    EXPECT_EQ(starts(25), std::vector<uint32_t>{e});
    EXPECT_EQ(read_u32(ROW_START_HEADS + 4 * 25), node_at);
    EXPECT_EQ(read_i32(node_at + ROW_START_KIND), -3);
    EXPECT_EQ(ends(40), std::vector<uint32_t>{e});
    EXPECT_EQ(read_u32(e + EDGE_X), 0x7000u);
    EXPECT_EQ(read_f32(e + EDGE_VALUE), 0.7f);
    EXPECT_EQ(frame_alloc_next.get(), node_at + EDGE_START_NODE_SIZE);
    // frame_alloc(16) with the rows in ebx and ecx, the edge in edx and the block in esi.
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].eax, 16u);
    EXPECT_EQ(allocs[0].ebx, 25u);
    EXPECT_EQ(allocs[0].ecx, 40u);
    EXPECT_EQ(allocs[0].edx, e);
    EXPECT_EQ(allocs[0].return_va, 0x466858u);
}

// The return address each routine's frame_alloc call pushes (chosen inside
// the routine; the Parts give none).
TEST_F(EdgeSetups, FrameAllocReturnAddresses) {
    lay_out(0, 100, 0, 64);
    const StandIn spy(frame_alloc, alloc_spy);
    const uint32_t returns[6] = {0, 0x466858, 0x467B44, 0x4681FC, 0x46888C, 0x472B24};
    for (uint32_t n = 1; n <= 5; ++n) {
        allocs.clear();
        const uint32_t blk = edge_block(1, {link_edge(0x02, 5, 9)});
        set_up(n, blk);
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].return_va, returns[n]);
        EXPECT_EQ(allocs[0].esi, blk);
    }
}

// Head 0x06, top 10, view_origin_y 16: six steps of every pair.
TEST_F(EdgeSetups, AdvanceMovesEachRoutinesPairs) {
    lay_out(0, 100, 16, 40);
    struct Case {
        uint32_t n;
        uint32_t a, a_step, b, b_step, c, c_step;  // u, v and the shade by the routine's forms
        uint32_t a_want, b_want, c_want;
        bool float_uv;
        uint32_t shade, shade_step;
    };
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (const Case& k : {
             Case{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 0},
             Case{2, 0x200000, 0x8000, 0x100000, static_cast<uint32_t>(-0x10000), 0x50000, 0x2000, 0x230000, 0xA0000,
                  0x5C000, false, EDGE_EXTRA_C, EDGE_EXTRA_C_STEP},
             Case{3, bits(1.0f), bits(0.5f), bits(2.0f), bits(-0.25f), 0, 0x8000, bits(4.0f), bits(0.5f), 0x30000, true,
                  EDGE_EXTRA_D, EDGE_EXTRA_D_STEP},
             Case{4, 0x10000, 0x20000, 0x50000, static_cast<uint32_t>(-0x8000), 0, 0, 0xD0000, 0x20000, 0, false, 0, 0},
             Case{5, bits(0.3f), bits(0.1f), bits(-0.7f), bits(0.3f), 0, 0, bits(f32_advance(0.3f, 0.1f, 6)),
                  bits(f32_advance(-0.7f, 0.3f, 6)), 0, true, 0, 0},
         }) {
        SCOPED_TRACE(k.n);
        clear_tables();
        const uint32_t e = link_edge(0x06, 10, 30);
        write_u32(e + EDGE_X, 0x4000), write_u32(e + EDGE_X_STEP, 0x1800);
        write_f32(e + EDGE_VALUE, 0.1f), write_f32(e + EDGE_VALUE_STEP, 0.25f);
        const bool uv = k.n != 1;
        if (uv) {
            write_u32(e + EDGE_EXTRA_A, k.a), write_u32(e + EDGE_EXTRA_A_STEP, k.a_step);
            write_u32(e + EDGE_EXTRA_B, k.b), write_u32(e + EDGE_EXTRA_B_STEP, k.b_step);
        }
        if (k.shade) write_u32(e + k.shade, k.c), write_u32(e + k.shade_step, k.c_step);
        // The pairs of the other routines stay as they are.
        const uint32_t other[] = {EDGE_EXTRA_A, EDGE_EXTRA_B, EDGE_EXTRA_C, EDGE_EXTRA_D};
        std::vector<uint32_t> before = words(e, EDGE_BYTES);
        set_up(k.n, edge_block(2, {e}));
        EXPECT_EQ(read_u32(e + EDGE_X), 0x4000u + 0x9000u);
        EXPECT_EQ(read_f32(e + EDGE_VALUE), f32_advance(0.1f, 0.25f, 6));  // 0.1 + 1.5
        if (uv) {
            EXPECT_EQ(read_u32(e + EDGE_EXTRA_A), k.a_want);
            EXPECT_EQ(read_u32(e + EDGE_EXTRA_B), k.b_want);
        }
        if (k.shade) {
            EXPECT_EQ(read_u32(e + k.shade), k.c_want);
        }
        for (const uint32_t at : other) {
            const bool moved = (uv && (at == EDGE_EXTRA_A || at == EDGE_EXTRA_B)) || at == k.shade;
            if (!moved) {
                EXPECT_EQ(read_u32(e + at), before[at / 4]) << at;
            }
        }
        EXPECT_EQ(starts(16), std::vector<uint32_t>{e});
        EXPECT_EQ(ends(30), std::vector<uint32_t>{e});
    }
}

// Integer pairs keep the low 32 bits; float pairs round once to f32.
TEST_F(EdgeSetups, WrappingAndRounding) {
    struct Case {
        uint32_t n, value_at, step_at, value, step;
        int32_t dy;
        uint32_t want;
    };
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (const Case& k : {
             Case{2, EDGE_EXTRA_C, EDGE_EXTRA_C_STEP, 0x7FFF0000u, 0x10000u, 1, 0x80000000u},
             Case{2, EDGE_EXTRA_A, EDGE_EXTRA_A_STEP, 0x123456u, 0x40000000u, 4, 0x123456u},
             Case{3, EDGE_EXTRA_D, EDGE_EXTRA_D_STEP, 0x654321u, 0x10000000u, 16, 0x654321u},
             Case{3, EDGE_EXTRA_D, EDGE_EXTRA_D_STEP, 0x50000u, static_cast<uint32_t>(-0x10000), 3, 0x20000u},
             Case{4, EDGE_EXTRA_A, EDGE_EXTRA_A_STEP, 7u, 0x10000000u, 16, 7u},
             Case{1, EDGE_X, EDGE_X_STEP, 0x7FFFF000u, 0x3000u, 1, 0x80002000u},
             Case{3, EDGE_EXTRA_A, EDGE_EXTRA_A_STEP, bits(16777216.0f), bits(1.0f), 1, bits(16777216.0f)},
             Case{3, EDGE_EXTRA_A, EDGE_EXTRA_A_STEP, bits(16777216.0f), bits(1.0f), 3, bits(16777220.0f)},
             Case{5, EDGE_EXTRA_B, EDGE_EXTRA_B_STEP, bits(16777216.0f), bits(1.0f), 1, bits(16777216.0f)},
             Case{5, EDGE_EXTRA_B, EDGE_EXTRA_B_STEP, bits(16777216.0f), bits(1.0f), 3, bits(16777220.0f)},
             Case{2, EDGE_VALUE, EDGE_VALUE_STEP, bits(0.7f), bits(0.1f), 0, bits(0.7f)},
         }) {
        SCOPED_TRACE(::testing::Message() << k.n << " at 0x" << std::hex << k.value_at << " dy " << std::dec << k.dy);
        lay_out(0, 100, 20, 40);
        const uint32_t e = link_edge(0x12, 20 - k.dy, 50);
        write_u32(e + k.value_at, k.value), write_u32(e + k.step_at, k.step);
        set_up(k.n, edge_block(2, {e}));
        EXPECT_EQ(read_u32(e + k.value_at), k.want);
    }
    // dy 0 with an infinite step: the product is a NaN.
    const uint32_t e = link_edge(0x06, 20, 50);
    write_f32(e + EDGE_VALUE, 0.5f), write_f32(e + EDGE_VALUE_STEP, std::numeric_limits<float>::infinity());
    write_f32(e + EDGE_EXTRA_B, 0.5f), write_f32(e + EDGE_EXTRA_B_STEP, 1.0f);
    set_up(5, edge_block(2, {e}));
    EXPECT_TRUE(std::isnan(read_f32(e + EDGE_VALUE)));
    EXPECT_EQ(read_f32(e + EDGE_EXTRA_B), 0.5f);
}

// The members' outcomes, the filing order and the consumed codes.
TEST_F(EdgeSetups, MembersOrderAndSecondCall) {
    lay_out(0, 100, 8, 40);
    const uint32_t p = take(EDGE_BYTES), s = take(EDGE_BYTES);
    // b5's worked head: 0x12, top 3, view_origin_y 8.
    const uint32_t head = link_edge(0x12, 20, 3);
    write_f32(head + EDGE_EXTRA_A, 0.75f), write_f32(head + EDGE_EXTRA_A_STEP, 0.125f);
    write_f32(head + EDGE_EXTRA_B, 0.5f), write_f32(head + EDGE_EXTRA_B_STEP, -0.0625f);
    const uint32_t both = link_edge(0x26, 0, 60);    // G: a start node, no end link
    const uint32_t late = link_edge(0x47, 2, 30);    // K: joins at row 8, links kept
    const uint32_t tail = link_edge(0x05, 1, 30);    // F: loses its successor, not filed
    const uint32_t second = link_edge(0x02, 8, 12);  // B: a second start at row 8
    for (uint32_t e : {head, both, late, tail, second}) write_u32(e + EDGE_PREDECESSOR, p), write_u32(e + EDGE_SUCCESSOR, s);
    const uint32_t blk = edge_block(9, {head, both, late, tail, second});
    set_up(5, blk);
    EXPECT_EQ(read_f32(head + EDGE_EXTRA_A), 1.375f);
    EXPECT_EQ(read_f32(head + EDGE_EXTRA_B), 0.1875f);
    EXPECT_EQ(starts(8), (std::vector<uint32_t>{second, both, head}));  // reverse order of filing
    EXPECT_EQ(ends(20), std::vector<uint32_t>{head});
    EXPECT_EQ(ends(12), std::vector<uint32_t>{second});
    EXPECT_EQ(filled_rows(ROW_END_HEADS), (std::vector<int32_t>{12, 20}));
    EXPECT_EQ(joins(8), std::vector<uint32_t>{late});
    EXPECT_EQ(read_u32(late + EDGE_PREDECESSOR), p);
    EXPECT_EQ(read_u32(late + EDGE_SUCCESSOR), s);
    EXPECT_EQ(read_u32(tail + EDGE_PREDECESSOR), p);
    EXPECT_EQ(read_u32(tail + EDGE_SUCCESSOR), 0u);
    EXPECT_EQ(read_u32(both + EDGE_PREDECESSOR), 0u);
    EXPECT_EQ(read_u32(both + EDGE_SUCCESSOR), s);
    for (uint32_t e : {head, both, late, tail, second}) EXPECT_EQ(read_u32(e + EDGE_SETUP_FLAGS), 0u);
    // A second call finds every code consumed.
    const uint32_t arena = frame_alloc_next.get();
    const float u = read_f32(head + EDGE_EXTRA_A);
    set_up(5, blk);
    EXPECT_EQ(frame_alloc_next.get(), arena);
    EXPECT_EQ(starts(8).size(), 3u);
    EXPECT_EQ(read_f32(head + EDGE_EXTRA_A), u);
    // An empty block reads nothing.
    set_up(5, edge_block(9, {}));
}

TEST_F(EdgeSetups, LitAndUnlitBlocksKeepTheirKindInTheStartNodes) {
    lay_out(0, 100, 0, 40);
    for (const uint32_t n : {2u, 4u}) {
        const uint32_t e = link_edge(0x02, 4, 9);
        set_up(n, edge_block(n == 4 ? static_cast<int32_t>(UNLIT_BLOCK_KIND) : 19, {e}));
        EXPECT_EQ(read_u32(read_u32(ROW_START_HEADS + 4 * 4) + ROW_START_KIND), n == 4 ? UNLIT_BLOCK_KIND : 19u);
        clear_tables();
    }
}

// Rows outside the tables or the view are not filed: a row of -1 would be
// among the half-power scales, an end row of 1024 among the starts, a join
// row of 1024 in the warp table.
TEST_F(EdgeSetups, NothingIsFiledOutsideTheTablesOrTheView) {
    // Planted after each layout, which rebuilds the scales.
    const auto plant = [] {
        for (uint32_t i = 0; i < HALF_POWER_COUNT; ++i) write_u32(HALF_POWER_SCALES + 4 * i, 0xC0DE0000u + i);
        for (uint32_t i = 0; i < 8; ++i) write_u32(ROW_WARP_TABLE + 4 * i, 0x3A0000u + i);
    };
    const auto untouched = [] {
        for (uint32_t i = 0; i < HALF_POWER_COUNT; ++i) EXPECT_EQ(read_u32(HALF_POWER_SCALES + 4 * i), 0xC0DE0000u + i);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u32(ROW_WARP_TABLE + 4 * i), 0x3A0000u + i);
    };
    lay_out(0, 100, -5, 20);  // rows -5..14
    plant();
    const uint32_t above = link_edge(0x06, -10, 6), late = link_edge(0x45, -8, 6), inside = link_edge(0x02, -3, 4);
    const uint32_t low = link_edge(0x02, 2, 9);
    for (uint32_t e : {late}) write_u32(e + EDGE_PREDECESSOR, low);
    set_up(1, edge_block(1, {above, late, inside, low}));
    untouched();
    EXPECT_EQ(filled_rows(ROW_START_HEADS), std::vector<int32_t>{2});
    EXPECT_EQ(filled_rows(ROW_END_HEADS), std::vector<int32_t>{9});
    EXPECT_TRUE(filled_rows(ROW_JOIN_HEADS).empty());
    EXPECT_EQ(read_u32(above + EDGE_X), 0u);  // still advanced and consumed
    EXPECT_EQ(read_u32(above + EDGE_SETUP_FLAGS), 0u);

    lay_out(0, 100, 1000, 40);  // rows 1000..1039
    plant();
    const uint32_t deep = link_edge(0x02, 1010, 1030), past = link_edge(0x02, 1024, 1030);
    const uint32_t join = link_edge(0x41, 1024, 1030);
    write_u32(join + EDGE_PREDECESSOR, deep);
    write_u32(join + EDGE_SUCCESSOR, past);
    set_up(1, edge_block(1, {deep, past, join}));
    untouched();
    EXPECT_EQ(filled_rows(ROW_START_HEADS), std::vector<int32_t>{1010});
    EXPECT_TRUE(filled_rows(ROW_END_HEADS).empty());  // its span stays open to the view's end
    EXPECT_TRUE(filled_rows(ROW_JOIN_HEADS).empty());
    EXPECT_EQ(read_u32(join + EDGE_SUCCESSOR), 0u);
}

// The row one past the view is never read: nothing is filed there.
TEST_F(EdgeSetups, RowPastTheViewIsNotFiled) {
    lay_out(0, 100, 10, 20);  // rows 10..29
    const uint32_t p = take(EDGE_BYTES);
    const uint32_t head = link_edge(0x02, 12, 30), beyond = link_edge(0x02, 30, 34), late = link_edge(0x41, 30, 34);
    write_u32(late + EDGE_PREDECESSOR, p);
    set_up(1, edge_block(1, {head, beyond, late}));
    EXPECT_EQ(filled_rows(ROW_START_HEADS), std::vector<int32_t>{12});
    EXPECT_TRUE(filled_rows(ROW_END_HEADS).empty());
    EXPECT_TRUE(filled_rows(ROW_JOIN_HEADS).empty());
}

// A head that covers no row gets neither its start node nor its end link:
// the row pass would retire it before opening it. A late member without
// a predecessor is consumed but not filed.
TEST_F(EdgeSetups, HeadsCoveringNoRowAndLateMembersWithoutPredecessor) {
    lay_out(0, 100, 16, 40);
    const uint32_t flat = link_edge(0x02, 30, 30), clipped = link_edge(0x06, 10, 14);
    const uint32_t orphan = link_edge(0x41, 20, 30), orphan_above = link_edge(0x47, 12, 30);
    write_u32(flat + EDGE_PREDECESSOR, 0x1234), write_u32(orphan + EDGE_SUCCESSOR, 0x5678);
    write_u32(orphan_above + EDGE_X_STEP, 0x1000);
    const uint32_t arena = frame_alloc_next.get();
    set_up(1, edge_block(1, {flat, clipped, orphan, orphan_above}));
    EXPECT_EQ(frame_alloc_next.get(), arena);
    EXPECT_TRUE(filled_rows(ROW_START_HEADS).empty());
    EXPECT_TRUE(filled_rows(ROW_END_HEADS).empty());
    EXPECT_TRUE(filled_rows(ROW_JOIN_HEADS).empty());
    EXPECT_EQ(read_u32(flat + EDGE_PREDECESSOR), 0u);
    EXPECT_EQ(read_u32(orphan + EDGE_SUCCESSOR), 0u);
    EXPECT_EQ(read_u32(orphan_above + EDGE_X), 0x4000u);
    for (uint32_t e : {flat, clipped, orphan, orphan_above}) EXPECT_EQ(read_u32(e + EDGE_SETUP_FLAGS), 0u);
}

}  // namespace
