// The edge blocks of both set-ups: flat tops and bottoms, shared edges and
// their set-up codes, the set-up numbers and the chop calls' returns.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "game/raster/setups/tests/setups_fixture.h"

// Checks the edge records that A1 and A7 leave behind on small hand-made faces, mostly with both
// routines in one loop. A test selects the material, plants the edge records, sets corners and
// faces, runs the routine and reads the records back from guest memory. Planting comes before each
// run because marks accumulate in the flag word and a record that is already marked is not set up
// again. The cases cover flat edges, a record shared by two faces, clip codes, rounding, the order
// of the chop calls and a step that does not fit in 32 bits.
class SetupEdges : public SetupTest {
  protected:
    void material_for(uint32_t va) { write_u32(BLOCK + BLOCK_MATERIAL, va == A1_VA ? 0 : MATERIAL); }
    // One face over corners 0..2 and edges 0..2, the corners given.
    void one_face(const Corner (&c)[3]) {
        // Planting the records again lets a test call this several times without marks left over
        // from the face before.
        fill_edges(3);
        for (int i = 0; i < 3; ++i) set_corner(i, c[i]);
        set_face(0, {0, 1, 2}, {0, 1, 2});
    }
    // The low byte also holds the clip-code pair, so it equals the mark only when the corners have
    // no above or below bits.
    static uint8_t mark_of(int e) { return read_u8(edge(e) + EDGE_SETUP_FLAGS); }
};

namespace {

const char* routine(uint32_t va) { return va == A1_VA ? " A1" : " A7"; }

}  // namespace

TEST_F(SetupEdges, FlatTopsAndBottomsPassTheirFlatEdgeOver) {
    constexpr int NONE = -1;
    struct Row {
        const char* what;
        SetupTest::Corner c[3];
        int untouched;
        uint8_t marks[3];       // low byte of +4 for the other edges
        // A left edge's +40 names the right edge that starts beside it, even where that edge is
        // flat and is itself passed over.
        int successor[3];       // +40 written (edge number) or NONE
        // The lower of two right edges points back at the long left edge through +36.
        int predecessor[3];     // +36 written or NONE
        // An offset into A7's stack frame. In case 6 the flat edge is a left one, and the f32
        // reciprocal of its zero rise is stored although the edge is not set up.
        uint32_t a7_infinite;   // A7's recip slot of the passed-over left block, 0 none
    };
    const Row rows[] = {
        {"case 3, flat top", {{10, 10, 0.3f}, {30, 50, 0.7f}, {60, 10, 0.1f}}, 2, {0x02, 0x41, 0},
         {2, NONE, NONE}, {NONE, 0, NONE}, 0},
        {"case 3, flat bottom", {{30, 10, 0.3f}, {10, 50, 0.7f}, {60, 50, 0.1f}}, 1, {0x02, 0, 0x01},
         {2, NONE, NONE}, {NONE, NONE, NONE}, 0},
        {"case 5, flat top", {{60, 10, 0.3f}, {10, 10, 0.7f}, {30, 50, 0.1f}}, 0, {0, 0x02, 0x41},
         {NONE, 0, NONE}, {NONE, NONE, 1}, 0},
        {"case 4, flat bottom", {{10, 50, 0.3f}, {60, 50, 0.7f}, {30, 10, 0.1f}}, 0, {0, 0x01, 0x02},
         {NONE, NONE, 1}, {NONE, NONE, NONE}, 0},
        {"case 6, flat top", {{30, 50, 0.3f}, {60, 10, 0.7f}, {10, 10, 0.1f}}, 1, {0x01, 0, 0x02},
         {NONE, NONE, 0}, {NONE, NONE, NONE}, 28},
        {"case 6, flat bottom", {{60, 50, 0.3f}, {30, 10, 0.7f}, {10, 50, 0.1f}}, 2, {0x01, 0x02, 0},
         {NONE, 0, NONE}, {NONE, NONE, NONE}, 60},
    };
    for (const Row& k : rows)
        for (const uint32_t va : {A1_VA, A7_VA}) {
            SCOPED_TRACE(std::string(k.what) + routine(va));
            material_for(va);
            one_face(k.c);
            // The snapshot is taken after planting and before the run, so it serves both the
            // untouched edge and the link fields that should not be written.
            std::vector<std::vector<uint8_t>> before;
            for (int e = 0; e < 3; ++e) before.push_back(edge_bytes(e));
            const GuestCall r = run(va);
            expect_contract(va, r);
            // eax ends as the address of the face's third edge record, also in the rows where that
            // edge is flat.
            EXPECT_EQ(r.eax, edge(2));
            for (int e = 0; e < 3; ++e) {
                if (e == k.untouched) {
                    EXPECT_EQ(edge_bytes(e), before[e]) << e;
                    continue;
                }
                EXPECT_EQ(mark_of(e), k.marks[e]) << e;
                const uint32_t kept_successor = read_u32(edge(e) + EDGE_SUCCESSOR);
                std::vector<uint8_t> b = before[e];
                uint32_t planted_successor, planted_predecessor;
                std::memcpy(&planted_successor, b.data() + EDGE_SUCCESSOR, 4);
                std::memcpy(&planted_predecessor, b.data() + EDGE_PREDECESSOR, 4);
                // Where the row says NONE, the planted bytes must still be there, so a stray write
                // of a link fails as well.
                EXPECT_EQ(kept_successor, k.successor[e] == NONE ? planted_successor : edge(k.successor[e])) << e;
                EXPECT_EQ(read_u32(edge(e) + EDGE_PREDECESSOR),
                          k.predecessor[e] == NONE ? planted_predecessor : edge(k.predecessor[e]))
                    << e;
            }
            if (va == A7_VA && k.a7_infinite != 0)
                EXPECT_EQ(read_f32(frame(va, r) + k.a7_infinite), std::numeric_limits<float>::infinity());
        }
}

TEST_F(SetupEdges, ASharedEdgeIsSetUpByTheFirstFaceAlone) {
    // Face 0, case 2, has edge 2 as its right edge; face 1, case 3, the same
    // record as its long left edge, with edge 4 to its right.
    const Corner p0{50, 10, 0.3f, 4}, p1{20, 40, 0.7f}, p2{60, 70, 0.1f, 8}, p3{90, 40, 0.9f};
    set_corner(0, p0);
    set_corner(1, p1);
    set_corner(2, p2);
    set_corner(3, p3);
    for (const uint32_t va : {A1_VA, A7_VA}) {
        SCOPED_TRACE(routine(va));
        material_for(va);
        // Each face alone first.
        fill_edges(5);
        set_face(0, {0, 1, 2}, {0, 1, 2});
        run(va);
        // Face 0 alone sets edge 2 up as a right edge, which gives the numbers that must survive
        // the second face.
        const std::vector<uint8_t> first = edge_bytes(2);
        fill_edges(5);
        set_face(0, {0, 2, 3}, {2, 3, 4});
        run(va);
        // Face 1 alone, placed in slot 0, shows the gradient that it writes into its left edge.
        const uint32_t second_grad_x = read_u32(edge(2) + EDGE_PIXEL_STEP);
        const uint16_t second_colour = read_u16(edge(2) + EDGE_COLOUR);

        fill_edges(5);
        set_face(0, {0, 1, 2}, {0, 1, 2});
        set_face(1, {0, 2, 3}, {2, 3, 4});
        // Face 1 alone was run from slot 0 and so used that slot's sample. With a different sample
        // in slot 1, the colour left in the shared record must differ from the one seen before.
        if (va == A7_VA) set_sample(1, FACE_UV_1, 0x00770000);  // a colour of its own
        const GuestCall r = run(va);
        expect_contract(va, r);
        std::vector<uint8_t> want = first;
        // The second face adds only its mark to the flag word: 0x24 | 0x01 from face 0 becomes
        // 0x27.
        want[EDGE_SETUP_FLAGS] |= EDGE_MARK_LEFT;
        EXPECT_EQ(want[EDGE_SETUP_FLAGS], (8 << 2 | 4) | 0x03);  // face 0's code, both marks
        const std::vector<uint8_t> got = edge_bytes(2);
        // A second set-up would write these five words again, so they are compared with face 0's
        // results.
        for (const uint32_t at : {EDGE_SETUP_FLAGS, EDGE_X, EDGE_X_STEP, EDGE_VALUE, EDGE_VALUE_STEP})
            EXPECT_EQ(std::memcmp(got.data() + at, want.data() + at, 4), 0) << at;
        // The gradient and the successor do come from the second face, because they belong to the
        // left edge and face 0 had this edge on its right.
        EXPECT_EQ(read_u32(edge(2) + EDGE_PIXEL_STEP), second_grad_x);
        EXPECT_EQ(read_u32(edge(2) + EDGE_SUCCESSOR), edge(4));
        if (va == A1_VA)
            EXPECT_EQ(read_u16(edge(2) + EDGE_COLOUR), 0x2710);  // the second face reached
        else
            EXPECT_NE(read_u16(edge(2) + EDGE_COLOUR), second_colour);
    }
}

TEST_F(SetupEdges, SetUpCodesPairTheCornersInIndexOrder) {
    for (const uint32_t va : {A1_VA, A7_VA}) {
        SCOPED_TRACE(routine(va));
        material_for(va);
        // Case 2: vertex0 above the view, vertex1 below, vertex2 both (and
        // bits the set-up does not use).
        one_face({{50, 10, 0.3f, 4}, {20, 40, 0.7f, 8}, {60, 70, 0.1f, 0x1F}});
        run(va);
        // Corner 1's 8 shifted by two gives 0x20, and corner 0's 4 makes it 0x24. Of corner 2's
        // 0x1F only 0x0C counts, so edge 1 gets 0x30 | 8 = 0x38.
        EXPECT_EQ(read_u32(edge(0) + EDGE_SETUP_FLAGS), 0x24u | 0x02);
        EXPECT_EQ(read_u32(edge(1) + EDGE_SETUP_FLAGS), 0x38u | 0x02);
        EXPECT_EQ(read_u32(edge(2) + EDGE_SETUP_FLAGS), 0x34u | 0x01);
        // Case 1 swaps edge1's pair: oc2 in bits 2 and 3.
        one_face({{10, 20, 0.3f}, {40, 50, 0.7f, 4}, {50, 5, 0.1f, 8}});
        run(va);
        // Corner 1's 4 goes to the upper pair as 0x10 and corner 2's 8 stays below it. Index order
        // would have given 0x24 instead of 0x18.
        EXPECT_EQ(read_u32(edge(1) + EDGE_SETUP_FLAGS), 0x18u | 0x01);
        // Corners without above or below bits: the marks alone.
        one_face({{50, 10, 0.3f, 0x43}, {20, 40, 0.7f, 0x10}, {60, 70, 0.1f, 0x20}});
        run(va);
        EXPECT_EQ(read_u32(edge(0) + EDGE_SETUP_FLAGS), 0x02u);
        EXPECT_EQ(read_u32(edge(2) + EDGE_SETUP_FLAGS), 0x01u);
    }
}

TEST_F(SetupEdges, SetUpNumbersChopTowardZeroFromTheStoredStep) {
    struct Row {
        const char* what;
        Corner c[3];
        float k;
        double c_offset;
        int32_t x_step, x;  // edge0's
    };
    // Case 2 faces: edge0 runs from vertex0 down to vertex1.
    const Row rows[] = {
        {"step -2.75", {{0, 0, 0.3f}, {-11, 4, 0.7f}, {30, 40, 0.1f}}, 1.0f, 1.0, -2, 2},
        {"start -10.5", {{0, 0, 0.3f}, {21, 1, 0.7f}, {300, 9, 0.1f}}, 1.0f, 0.5, 21, -10},
        {"start 10.5", {{0, 0, 0.3f}, {-21, 1, 0.7f}, {9, 9, 0.1f}}, 1.0f, 0.5, -21, 10},
        {"K 4096", {{3, 0, 0.3f}, {-17, 7, 0.7f}, {30, 40, 0.1f}}, 4096.0f, 1.0, -11702, 12288 + 11702},
    };
    for (const Row& k : rows)
        for (const uint32_t va : {A1_VA, A7_VA}) {
            SCOPED_TRACE(std::string(k.what) + routine(va));
            material_for(va);
            (va == A1_VA ? setup_a1_slope_scale : setup_a7_slope_scale).set(k.k);
            (va == A1_VA ? setup_a1_start_row_offset : setup_a7_start_row_offset).set(k.c_offset);
            one_face(k.c);
            const GuestCall r = run(va);
            expect_contract(va, r);
            EXPECT_EQ(read_i32(edge(0) + EDGE_X_STEP), k.x_step);
            EXPECT_EQ(read_i32(edge(0) + EDGE_X), k.x);
            // The A start takes the step as stored in f32.
            const float step = read_f32(edge(0) + EDGE_VALUE_STEP);
            // The product and the difference are formed in double and narrowed once, so the f32
            // equality is exact.
            EXPECT_EQ(read_f32(edge(0) + EDGE_VALUE),
                      static_cast<float>(static_cast<double>(k.c[0].a) - k.c_offset * static_cast<double>(step)));
        }
}

TEST_F(SetupEdges, GradientsUseEachRoutinesInverse) {
    // Area -3, numerator 5: 5 times 1/-3 in double (A1), in f32 (A7).
    for (const uint32_t va : {A1_VA, A7_VA}) {
        material_for(va);
        // Here gx = (1 * 2 - 1 * -3) / -3. The f32 inverse is slightly too large in magnitude,
        // which moves the result to the next f32 value.
        one_face({{0, 0, 0.0f}, {-1, 1, 2.0f}, {1, 2, -1.0f}});
        run(va);
        EXPECT_EQ(read_f32(edge(0) + EDGE_PIXEL_STEP), va == A1_VA ? -1.6666666269302368f : -1.6666667461395264f);
    }
}

TEST_F(SetupEdges, A7LeftEdgesStepByTheF32Reciprocal) {
    // dx = dy = 25: a left edge (face 0's edge0) steps x by 25 times
    // f32(1/25) = 0.03999999910593033, a right edge (face 1's edge2) by 1.
    set_corner(0, {0, 0, 0.3f});
    // Face 0 has its middle corner on the left, which makes edge 0 a left edge. Edge 5 is face 1's
    // long right edge with the same run and rise of 25.
    set_corner(1, {25, 25, 0.7f});
    set_corner(2, {80, 60, 0.1f});
    set_corner(3, {100, 0, 0.3f});
    set_corner(4, {70, 10, 0.7f});
    set_corner(5, {125, 25, 0.1f});
    for (const uint32_t va : {A1_VA, A7_VA}) {
        material_for(va);
        fill_edges(6);
        set_face(0, {0, 1, 2}, {0, 1, 2});
        set_face(1, {3, 4, 5}, {3, 4, 5});
        run(va);
        // 25 * 0.03999999910593033 * 4096 is about 4095.9999, and the chop drops the fraction.
        EXPECT_EQ(read_i32(edge(0) + EDGE_X_STEP), va == A1_VA ? 4096 : 4095);
        EXPECT_EQ(read_i32(edge(5) + EDGE_X_STEP), 4096);
    }
}

TEST_F(SetupEdges, ChopCallsReturnToTheirBlocksStores) {
    // A face of each case, every block setting up.
    struct Row {
        int32_t y[3];
        uint32_t a1[6], a7[6];
    };
    // The rows follow cases 1 to 6 in order. All three values differ in each row, so no edge is
    // flat and each of the three edges makes two chop calls, for its step and then its start.
    const Row rows[] = {
        {{20, 50, 5},
         {0x466EBE, 0x466EDB, 0x466F50, 0x466F6D, 0x466FD7, 0x466FF4},
         {0x471BF3, 0x471C16, 0x471CBC, 0x471CDF, 0x471D70, 0x471D93}},
        {{10, 40, 70},
         {0x467087, 0x4670A4, 0x46711E, 0x46713B, 0x4671B7, 0x4671D4},
         {0x471E55, 0x471E78, 0x471F28, 0x471F4B, 0x471FF0, 0x472013}},
        {{10, 70, 40},
         {0x467246, 0x467263, 0x4672E5, 0x467302, 0x467392, 0x4673AF},
         {0x47208C, 0x4720AF, 0x47215F, 0x472182, 0x472215, 0x472238}},
        {{70, 40, 10},
         {0x467428, 0x467445, 0x4674B4, 0x4674D1, 0x46753B, 0x467558},
         {0x4722C7, 0x4722EA, 0x472373, 0x472396, 0x472424, 0x472447}},
        {{40, 10, 70},
         {0x4675EF, 0x46760C, 0x467675, 0x467692, 0x46770D, 0x46772A},
         {0x4724F9, 0x47251C, 0x4725A7, 0x4725CA, 0x47266F, 0x472692}},
        {{70, 10, 40},
         {0x4677A3, 0x4677C0, 0x467831, 0x46784E, 0x4678FF, 0x46791C},
         {0x472712, 0x472735, 0x4727C7, 0x4727EA, 0x4728D3, 0x4728F6}},
    };
    for (const Row& k : rows)
        for (const uint32_t va : {A1_VA, A7_VA}) {
            SCOPED_TRACE(std::to_string(k.y[0]) + "," + std::to_string(k.y[1]) + "," + std::to_string(k.y[2]) +
                         routine(va));
            material_for(va);
            // Columns that give these rows a negative area.
            const int32_t xs[6][3] = {{0, 100, 37}, {100, 0, 37}, {37, 0, 100},
                                      {0, 37, 100}, {100, 37, 0}, {37, 100, 0}};
            bool found = false;
            for (const auto& x : xs) {
                // Only a negative area passes the cull. For rows 20, 50, 5 the first columns give
                // 100 * -45 - (-63 * 30) = -2610 and are taken.
                const int64_t area = int64_t(x[1] - x[0]) * (k.y[2] - k.y[1]) - int64_t(x[2] - x[1]) * (k.y[1] - k.y[0]);
                if (area >= 0) continue;
                one_face({{x[0], k.y[0], 0.3f}, {x[1], k.y[1], 0.7f}, {x[2], k.y[2], 0.1f}});
                found = true;
                break;
            }
            ASSERT_TRUE(found);
            // Declared inside the loop, so each run has a spy of its own that is in place before
            // the routine starts.
            const ChopSpy spy;
            const GuestCall r = run(va);
            expect_contract(va, r);
            const uint32_t* want = va == A1_VA ? k.a1 : k.a7;
            // Comparing whole vectors checks the order and the number of calls, not just that each
            // address occurs.
            EXPECT_EQ(spy.returns(), std::vector<uint32_t>(want, want + 6));
        }
}

TEST_F(SetupEdges, AStepOutOfRangeStoresIndefiniteAndGoesOn) {
    // Case 2 with edge0 1048576 columns over one row: q K = -2^32.
    for (const uint32_t va : {A1_VA, A7_VA}) {
        SCOPED_TRACE(routine(va));
        material_for(va);
        one_face({{-100, 0, 0.3f}, {-100 - 1048576, 1, 0.7f}, {-100, 100, 0.1f}});
        // The capture surrounds the run alone, and it ends before the first expectation can print.
        capture_stderr_begin();
        const GuestCall r = run(va);
        const std::string text = capture_stderr_end();
        expect_contract(va, r);
        // 0x80000000 is the x87 integer indefinite, the value a masked invalid conversion to 32
        // bits stores; the routine carries on with it as -2^31.
        EXPECT_EQ(read_u32(edge(0) + EDGE_X_STEP), 0x80000000u);
        // The start is -100 * 4096 = -409600 and a step of -2^31 is subtracted, which gives
        // 2147074048 and still fits. The constant is added in two parts because 2147483648 is not
        // an int.
        EXPECT_EQ(read_i32(edge(0) + EDGE_X), -409600 + 2147483647 + 1);  // X - C (-2^31)
        EXPECT_NE(text.find(va == A1_VA ? "[fpu] fistp m32 of -4.29497e+09 at 0x00467087: integer indefinite"
                                        : "[fpu] fistp m32 of -4.29497e+09 at 0x00471E55: integer indefinite"),
                  std::string::npos)
            << text;
        EXPECT_NE(read_u8(edge(2) + EDGE_SETUP_FLAGS), 0);  // the rest of the face goes on
    }
}
