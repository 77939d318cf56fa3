// The two row passes and their cover-stack inserts, read back from the span
// buffer after a direct call (raster_draw_row stood in by a recorder).
#include <cmath>
#include <limits>

#include "game/engine3d/row_renderer/tests/row_fixture.h"

namespace {
constexpr uint32_t ROW = 0x7F0000;  // a destination row (never written here)
float up(float v) { return std::nextafter(v, std::numeric_limits<float>::infinity()); }
}  // namespace

class RowPassTest : public RowTest {
  protected:
    std::vector<SpanRecord> pass_a() {
        const GuestCall c{.eax = ROW, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        const StandIn draw(raster_draw_row, record_drawn_row);
        drawn_rows.clear();
        const GuestCall r = call_lifted(0x476340, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(drawn_rows.size(), 1u);
        if (!drawn_rows.empty()) {
            EXPECT_EQ(drawn_rows[0].row, ROW);
        }
        return records();
    }
    std::vector<SpanRecord> pass_b() {
        const GuestCall c{.eax = ROW, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        const StandIn draw(raster_draw_row, record_drawn_row);
        drawn_rows.clear();
        const GuestCall r = call_lifted(0x476490, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(drawn_rows.size(), 1u);
        return records();
    }
    SpanRecord left_rec() { return {0, 0, 4, left_first()}; }
    SpanRecord bg_rec(int32_t end, int32_t start) { return {end, start, bg, head_first()}; }
};

TEST_F(RowPassTest, FixedNodesOnlyGiveOneBackgroundStretch) {
    link_row({});
    EXPECT_EQ(pass_a(), (std::vector<SpanRecord>{left_rec(), bg_rec(100, 0)}));
    link_row({});
    EXPECT_EQ(pass_b(), (std::vector<SpanRecord>{left_rec(), bg_rec(100, 0)}));
    lay_out(80, 480, 0, 1);
    link_row({});
    EXPECT_EQ(pass_a(), (std::vector<SpanRecord>{{80, 80, 4, left_first()}, bg_rec(560, 80)}));
}

// Q begins at pixel 40 over O (value 1.0, flat): in front below the tie
// band, behind at or above vN + C, and by the steps inside it.
TEST_F(RowPassTest, TieBandDecidesByTheSteps) {
    struct Case {
        float vQ, sQ;
        bool front;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& k : {Case{0.75f, 1.0f, false}, Case{up(0.75f), 0.0f, false}, Case{up(0.75f), 1e-6f, true},
                          Case{1.0f, 0.0f, false}, Case{1.0f, 1e-6f, true}, Case{up(1.0f), 0.0f, true},
                          Case{0.5f, 0.0f, false}, Case{nan, 0.0f, true}, Case{1.0f, nan, true}}) {
        for (bool layered : {false, true}) {
            const uint32_t o0 = edge(10, 1.0f), o1 = edge(90, 1.0f);
            const uint32_t q0 = edge(40, k.vQ, k.sQ), q1 = edge(60, k.vQ);
            const uint32_t o = node(3, {o0, o1}), q = node(5, {q0, q1});
            link_row({o, q});
            const auto recs = layered ? pass_b() : pass_a();
            std::vector<SpanRecord> want{left_rec(), bg_rec(10, 0)};
            if (k.front) {
                want.insert(want.end(), {{40, 10, 3, o0}, {60, 40, 5, q0}, {90, 60, 3, o0}});
            } else {
                want.push_back({90, 10, 3, o0});
            }
            want.push_back(bg_rec(100, 90));
            EXPECT_EQ(recs, want) << k.vQ << " " << k.sQ << (layered ? " layered" : "");
        }
    }
}

// The top's value 1 + 2^-24 (d = 32 pixels of 2^-29) rounds to 1.0f before
// the tests: against vN + C = 0.75 + 2^-24 + 0.25 it lies in the tie band,
// where Q's larger step puts it in front (unrounded it would stay behind).
TEST_F(RowPassTest, TopValueIsRoundedToF32) {
    const uint32_t o0 = edge(8, 1.0f, std::ldexp(1.0f, -29)), o1 = edge(90, 1.0f);
    const uint32_t q0 = edge(40, up(0.75f), std::ldexp(1.0f, -28)), q1 = edge(60);
    const uint32_t o = node(3, {o0, o1}), q = node(5, {q0, q1});
    link_row({o, q});
    EXPECT_EQ(pass_a(), (std::vector<SpanRecord>{left_rec(), bg_rec(8, 0), {40, 8, 3, o0}, {60, 40, 5, q0},
                                                  {90, 60, 3, o0}, bg_rec(100, 90)}));
}

TEST_F(RowPassTest, PieceEndingWithinAPixelIsAppendedFirst) {
    const uint32_t o0 = edge(10, 1.0f), o1 = edge(50, 1.0f), o2 = edge(90);
    const uint32_t q0 = edge_x((50u << 12) - 100, 2.0f), q1 = edge(60);
    const uint32_t o = node(3, {o0, o1, o2}), q = node(5, {q0, q1});
    link_row({o, q});
    EXPECT_EQ(pass_a(), (std::vector<SpanRecord>{left_rec(), bg_rec(10, 0), {50, 10, 3, o0}, {49, 50, 3, o1},
                                                  {60, 49, 5, q0}, {90, 60, 3, o1}, bg_rec(100, 90)}));
}

TEST_F(RowPassTest, NodesLeftOfTheWindow) {
    lay_out(20, 60, 0, 1);
    // A ends before the window and never shows; B reaches into it and
    // shows from the first column.
    const uint32_t a = node(3, {edge(0, 5.0f), edge(20)});
    const uint32_t b0 = edge(5, 1.0f), b = node(6, {b0, edge(30)});
    link_row({a, b});
    EXPECT_EQ(pass_a(), (std::vector<SpanRecord>{{20, 20, 4, left_first()}, {30, 20, 6, b0}, bg_rec(80, 30)}));
}

TEST_F(RowPassTest, NodeOnTopDropsWhatItOutlasts) {
    const uint32_t a0 = edge(10, 1.0f), a = node(3, {a0, edge(50)});
    const uint32_t b0 = edge(20, 2.0f), b = node(5, {b0, edge(40)});
    const uint32_t c0 = edge(30, 3.0f), c = node(6, {c0, edge(60)});
    link_row({a, b, c});
    EXPECT_EQ(pass_a(), (std::vector<SpanRecord>{left_rec(), bg_rec(10, 0), {20, 10, 3, a0}, {30, 20, 5, b0},
                                                  {60, 30, 6, c0}, bg_rec(100, 60)}));
    EXPECT_EQ(read_u32(c + SPAN_COVERED), span_head_node.get());  // a and b end before c
}

TEST_F(RowPassTest, LayeredPassBuildsUnderSeeThroughNodes) {
    const uint32_t o0 = edge(10, 1.0f), o = node(3, {o0, edge(90)});
    const uint32_t s0 = edge(30, 2.0f), s = node(-3, {s0, edge(60)});
    link_row({o, s});
    EXPECT_EQ(pass_b(), (std::vector<SpanRecord>{left_rec(), bg_rec(10, 0), {30, 10, 3, o0}, {60, 30, -3, s0},
                                                  {90, 30, 3, o0}, bg_rec(100, 90)}));
    const uint32_t p0 = edge(10, 1.0f), p = node(3, {p0, edge(90)});
    const uint32_t t0 = edge(30, 2.0f), t = node(-3, {t0, edge(60)});
    const uint32_t q0 = edge(40, 3.0f), q = node(7, {q0, edge(50)});
    link_row({p, t, q});
    EXPECT_EQ(pass_b(), (std::vector<SpanRecord>{left_rec(), bg_rec(10, 0), {30, 10, 3, p0}, {40, 30, -3, t0},
                                                  {40, 30, 3, p0}, {50, 40, 7, q0}, {60, 50, -3, t0},
                                                  {90, 50, 3, p0}, bg_rec(100, 90)}));
}

// K begins behind the shown see-through S: it is skipped, and taken up when
// the walk comes back from S's start to build what lies beneath it.
TEST_F(RowPassTest, NodeBehindAShownSeeThroughNodeWaitsForTheResume) {
    const uint32_t o0 = edge(10, 1.0f), o = node(3, {o0, edge(90)});
    const uint32_t s0 = edge(30, 2.0f), s = node(-3, {s0, edge(60)});
    const uint32_t k0 = edge(40, 1.5f), k = node(7, {k0, edge(50)});
    link_row({o, s, k});
    EXPECT_EQ(pass_b(), (std::vector<SpanRecord>{left_rec(), bg_rec(10, 0), {30, 10, 3, o0}, {60, 30, -3, s0},
                                                  {40, 30, 3, o0}, {50, 40, 7, k0}, {90, 50, 3, o0},
                                                  bg_rec(100, 90)}));
}

TEST_F(RowPassTest, SeeThroughNodeBehindMakesNoRecord) {
    const uint32_t o0 = edge(10, 2.0f), o = node(3, {o0, edge(90)});
    const uint32_t s0 = edge(30, 1.0f), s = node(-3, {s0, edge(60)});
    link_row({o, s});
    EXPECT_EQ(pass_b(), (std::vector<SpanRecord>{left_rec(), bg_rec(10, 0), {90, 10, 3, o0}, bg_rec(100, 90)}));
}

TEST_F(RowPassTest, FrontTestAndInsertDirectly) {
    // node_stays_in_front on the tie-band edge: vN + C <= vM keeps M.
    const uint32_t m = node(3, {edge(0, 1.0f, 0.5f), edge(90)});
    const uint32_t n1 = node(3, {edge(2, 0.75f), edge(9)});
    const uint32_t n2 = node(3, {edge(2, up(0.75f)), edge(9)});
    const uint32_t n3 = node(3, {edge(2, up(2.0f)), edge(9)});
    for (auto [n, want] : {std::pair{n1, 1u}, {n2, 1u}, {n3, 0u}}) {
        // vM at pixel 2 is 2.0 (d = 2, step 0.5).
        const GuestCall c{.eax = m, .edx = n, .ebx = 2u << 12, .ecx = 7, .esi = 8};
        const GuestCall r = call_lifted(0x4762CC, c);
        EXPECT_EQ(r.eax, want);
        EXPECT_EQ(r.ebx, 2u);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
    }
    write_f32(read_u32(n2 + SPAN_FIRST_EDGE) + EDGE_VALUE, 1.875f);  // tie band: steps 0.5 vs 0
    EXPECT_EQ(call_lifted(0x4762CC, {.eax = m, .edx = n2, .ebx = 2u << 12}).eax, 1u);

    // insert_cover_node: N behind the top goes above the first node it beats.
    const uint32_t top = node(3, {edge(0, 5.0f), edge(60)});
    const uint32_t mid = node(3, {edge(0, 2.0f), edge(70)});
    write_u32(top + SPAN_COVERED, mid);
    write_u32(mid + SPAN_COVERED, span_head_node.get());
    const uint32_t n = node(4, {edge(10, 3.0f), edge(75)});
    const GuestCall c{.eax = top, .edx = n, .ebx = 10u << 12, .ecx = 1, .esi = 2, .edi = 3, .ebp = 4};
    const GuestCall r = call_lifted(0x476030, c);
    EXPECT_EQ(r.eax, top);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
    EXPECT_EQ(read_u32(top + SPAN_COVERED), n);
    EXPECT_EQ(read_u32(n + SPAN_COVERED), mid);
    // The layered insert keeps ebx and gives the same stack.
    write_u32(top + SPAN_COVERED, mid);
    const GuestCall rl = call_lifted(0x476168, c);
    EXPECT_EQ(rl.eax, top);
    expect_registers_kept(c, rl, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(read_u32(top + SPAN_COVERED), n);
    EXPECT_EQ(read_u32(n + SPAN_COVERED), mid);
}

// Pixels 0..2199 each begin one node: 4400 records would be wanted; the row
// keeps the first 2047 and nothing is written past the buffer.
TEST_F(RowPassTest, RecordsStopAtTheBuffersEnd) {
    lay_out(0, 2200, 0, 1);
    std::vector<uint32_t> nodes;
    for (int32_t i = 0; i < 2200; ++i) nodes.push_back(node(3, {edge(i, 1.0f), edge(i + 1)}));
    link_row(nodes);
    const auto recs = pass_a();
    EXPECT_EQ(recs.size(), 2047u);
    EXPECT_EQ(span_cursor.get(), span_buffer.get() + 2047 * 16);
}

// A value of 2^31 keeps the right border under it: the row still ends.
TEST_F(RowPassTest, RowEndsWithoutTheRightBorderOnTop) {
    for (bool layered : {false, true}) {
        const uint32_t h0 = edge(50, 3e9f), h = node(layered ? -4 : 3, {h0, edge(150)});
        link_row({h});
        const auto recs = layered ? pass_b() : pass_a();
        ASSERT_GE(recs.size(), 3u);
        EXPECT_EQ(recs[2], (SpanRecord{150, 50, layered ? -4 : 3, h0}));
    }
    // A node that outlasts the right border drops it from pass A's stack:
    // the background ends the row when its own piece ends. Pass B keeps the
    // border beneath the node and ends when it shows.
    for (bool layered : {false, true}) {
        const uint32_t h0 = edge(50, 3e9f), h = node(3, {h0, edge_x(0x7FFFFFFE)});
        link_row({h});
        std::vector<SpanRecord> want{left_rec(), bg_rec(50, 0), {524287, 50, 3, h0}};
        if (!layered) want.push_back(bg_rec(524287, 524287));
        EXPECT_EQ(layered ? pass_b() : pass_a(), want) << layered;
    }
    // A see-through node in front of the left border itself.
    const uint32_t s0 = edge(-10, 3e9f), s = node(-4, {s0, edge(50)});
    link_row({s});
    const auto recs = pass_b();
    EXPECT_GE(recs.size(), 2u);
}

TEST_F(RowPassTest, RowBufferIsNotDrawnPastItsPixels) {
    lay_out(0, 3000, 0, 1);
    link_row({});
    const GuestCall c{.eax = row_pixel_buffer.get()};
    const StandIn draw(raster_draw_row, record_drawn_row);
    call_lifted(0x476340, c);
    EXPECT_EQ(records(), (std::vector<SpanRecord>{left_rec(), bg_rec(2048, 0)}));
    link_row({});
    call_lifted(0x476340, {.eax = ROW});
    EXPECT_EQ(records(), (std::vector<SpanRecord>{left_rec(), bg_rec(3000, 0)}));
}
