// The textured set-ups A4, A5 and A6: the walk and its contract, the
// gradients' worked values, the texture levels and rescales, the shades,
// the six cases with their ties and marks, and the edge numbers.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "game/raster/setups/tests/setups_a4_a6_fixture.h"
#include "game/raster/setups/textured_edges.h"

namespace {

using namespace setup_edges;
using Corner = TexturedTest::Corner;

// Tests that loop over this array assert what the three routines have in common. Where one of them
// differs, the test uses rows that name their own routine.
constexpr uint32_t ROUTINES[3] = {A4_VA, A5_VA, A6_VA};

// One triangle and what its three edges must hold afterwards. Edge 0 is A-B, edge 1 is B-C and
// edge 2 is C-A. In row 2b, A(0,0) and B(0,10) make edge 0 the long left side with mark 2, its +40
// names edge 2, and edge 1, marked 0x41, names edge 0 at +36. ChopReturnAddresses pairs the first
// six rows with its address table by index, so those rows must keep their places.
struct ShapedCase {
    const char* name;
    Corner c[3];
    // Zero is an expectation too: that edge must keep every filled byte. It occurs just in the tie
    // rows, on the side whose two corners share a y.
    uint8_t flags[3];      // fresh edges, no clip bits
    int partner[3];        // the edge +40 names (-1: not written)
    int left_link[3];      // the edge +36 names (-1: not written)
};

// One face of each case, then the ties; every area negative.
const ShapedCase CASES[] = {
    {"1", {{-10, 5, 0.5f}, {2, 10, 0.5f}, {0, 0, 0.5f}}, {2, 1, 2}, {1, -1, 1}, {-1, -1, -1}},
    {"2a", {{0, 0, 0.5f}, {-5, 5, 0.5f}, {0, 10, 0.5f}}, {2, 2, 1}, {2, 2, -1}, {-1, -1, -1}},
    {"2b", {{0, 0, 0.5f}, {0, 10, 0.5f}, {10, 5, 0.5f}}, {2, 0x41, 1}, {2, -1, -1}, {-1, 0, -1}},
    {"3a", {{0, 10, 0.5f}, {10, 5, 0.5f}, {0, 0, 0.5f}}, {0x41, 1, 2}, {-1, -1, 1}, {2, -1, -1}},
    {"3b", {{10, 5, 0.5f}, {0, 0, 0.5f}, {0, 10, 0.5f}}, {1, 2, 0x41}, {-1, 0, -1}, {-1, -1, 1}},
    {"3c", {{0, 10, 0.5f}, {0, 0, 0.5f}, {-5, 5, 0.5f}}, {1, 2, 2}, {-1, 0, 0}, {-1, -1, -1}},
    {"yA=yB<yC", {{10, 0, 0.5f}, {0, 0, 0.5f}, {0, 10, 0.5f}}, {0, 2, 0x41}, {-1, 0, -1}, {-1, -1, 1}},
    {"yA=yB>yC", {{0, 10, 0.5f}, {10, 10, 0.5f}, {0, 0, 0.5f}}, {0, 1, 2}, {-1, -1, 1}, {-1, -1, -1}},
    {"yA=yC<yB", {{0, 0, 0.5f}, {0, 10, 0.5f}, {10, 0, 0.5f}}, {2, 0x41, 0}, {2, -1, -1}, {-1, 0, -1}},
    {"yA=yC>yB", {{0, 10, 0.5f}, {0, 0, 0.5f}, {-10, 10, 0.5f}}, {1, 2, 0}, {-1, 0, -1}, {-1, -1, -1}},
    {"yB=yC>yA", {{0, 0, 0.5f}, {0, 10, 0.5f}, {10, 10, 0.5f}}, {2, 0, 1}, {2, -1, -1}, {-1, -1, -1}},
    {"yB=yC<yA", {{0, 10, 0.5f}, {0, 0, 0.5f}, {-10, 0, 0.5f}}, {1, 0, 2}, {-1, -1, 0}, {-1, -1, -1}},
};

float f32_of(uint32_t va) { return read_f32(va); }

}  // namespace

class TexturedWalk : public TexturedTest {};

// With no face linked, the registers, stack and x87 state must come back exactly as after a full
// walk.
TEST_F(TexturedWalk, EmptyListKeepsEverything) {
    for (const uint32_t va : ROUTINES) {
        const GuestCall r = run(va);
        expect_contract(r);
    }
}

// Three faces in one list with separate edges: 0 to 2 for flags 3, 3 to 5 for flags 1, 6 to 8 for
// flags 8. The marks on the last three also show that the walk goes on past both skipped faces.
TEST_F(TexturedWalk, FlagsResetSkipOrSetUp) {
    const Corner c[3] = {{0, 0, 0.5f}, {0, 10, 0.5f}, {10, 5, 0.5f}};
    for (const uint32_t va : ROUTINES) {
        // 3: +52 of the three edges cleared, nothing else; 1: the vertices
        // are not even read; 8: set up like 0.
        fill_edges(9);
        set_face(0, c, 3);
        set_face(1, c, 1);
        for (const uint32_t at : {FACE_CORNER_A, FACE_CORNER_B, FACE_CORNER_C}) write_u32(face(1) + at, UNMAPPED);
        set_face(2, c, 8);
        expect_contract(run(va));
        for (int e = 0; e < 6; ++e) {
            std::vector<uint8_t> want(TEXTURED_EDGE_BYTES);
            fill_edges(0);
            // Rebuilds the fill pattern by hand: byte b of edge e is 0x80 + b + 3e, so edge 2
            // starts with 0x86. The shift by 3 per edge exposes a write that lands on the wrong
            // edge.
            for (uint32_t b = 0; b < TEXTURED_EDGE_BYTES; ++b) want[b] = static_cast<uint8_t>(0x80 + b + 3 * e);
            for (uint32_t b = 4; b < 8; ++b) want[b] = 0;
            if (e < 3)
                for (uint32_t b = EDGE_CACHE; b < EDGE_CACHE + 4; ++b) want[b] = 0;
            EXPECT_EQ(edge_bytes(e), want) << std::hex << va << " edge " << e;
        }
        // Face 2 has the shape of case 2b, so its edges must carry that case's marks 2, 0x41 and
        // 1.
        EXPECT_EQ(read_u32(edge(6) + EDGE_SETUP_FLAGS), 2u) << std::hex << va;
        EXPECT_EQ(read_u32(edge(7) + EDGE_SETUP_FLAGS), 0x41u);
        EXPECT_EQ(read_u32(edge(8) + EDGE_SETUP_FLAGS), 1u);
    }
}

// The area here is (xB - xA)(yC - yA) - (yB - yA)(xC - xA), twice the triangle's signed area, held
// in 32 bits. Zero is culled like a positive value. The second half of the test checks that a
// culled face leaves neither edge bytes nor state behind for the next one.
TEST_F(TexturedWalk, OnlyNegativeAreasAreSetUpAndACulledFaceLeavesNoTrace) {
    struct Area {
        Corner c[3];
        bool kept;
    };
    // The last two rows bracket the wrap. 65536 squared is 2^32, whose low 32 bits are 0, so that
    // face is culled although its true area is negative; 6553 squared is 42941809, which fits, so
    // the sign survives.
    const Area areas[] = {
        {{{0, 0, 0.5f}, {0, 10, 0.5f}, {10, 0, 0.5f}}, true},        // -100
        {{{0, 0, 0.5f}, {10, 0, 0.5f}, {0, 10, 0.5f}}, false},       // +100
        {{{0, 0, 0.5f}, {5, 5, 0.5f}, {10, 10, 0.5f}}, false},       // collinear
        {{{0, 0, 0.5f}, {0, 65536, 0.5f}, {65536, 0, 0.5f}}, false}, // 2^32 wraps to 0
        {{{0, 0, 0.5f}, {0, 6553, 0.5f}, {6553, 0, 0.5f}}, true},
    };
    for (const uint32_t va : ROUTINES)
        for (const Area& a : areas) {
            fill_edges(3);
            set_face(0, a.c);
            run(va);
            // fill_edges leaves this dword zero and set-up puts a mark into it, so nonzero means
            // the face was kept.
            EXPECT_EQ(read_u32(edge(0) + EDGE_SETUP_FLAGS) != 0, a.kept) << std::hex << va << " " << a.c[1].y;
        }
    // A face after a culled one is set up as if alone.
    const Corner culled[3] = {{0, 0, 0.5f}, {10, 0, 0.5f}, {0, 10, 0.5f}};
    // The area is -7 * 9 - 19 * 18 = -405, so the face is kept. Uneven positions, depths and
    // texture coordinates make it likely that a value left over from the culled face would change
    // some edge byte.
    const Corner kept[3] = {{3, -7, 0.3f, 0, 5, 9}, {-4, 12, 0.7f, 0, 300, -40}, {21, 2, 0.1f, 0, -77, 610}};
    for (const uint32_t va : ROUTINES) {
        fill_edges(6);
        set_face(0, kept);
        run(va);
        std::vector<std::vector<uint8_t>> alone;
        for (int e = 0; e < 3; ++e) alone.push_back(edge_bytes(e));
        fill_edges(6);
        set_face(0, culled);
        set_face(1, kept);
        // Points face 1 at edges 0 to 2, the same ones the culled face names. The fill pattern
        // depends on the edge's index, so only the same edges can be compared byte for byte with
        // the run of the face alone.
        for (int e = 0; e < 3; ++e) write_u32(face(1) + (e == 0 ? FACE_EDGE_01 : e == 1 ? FACE_EDGE_12 : FACE_EDGE_20), edge(e));
        run(va);
        for (int e = 0; e < 3; ++e) EXPECT_EQ(edge_bytes(e), alone[e]) << std::hex << va << " edge " << e;
    }
}

class TexturedGradients : public TexturedTest {};

// Reads the gradients from the routine's own stack frame, where they stay readable after the
// return, and then checks the copies stored in the left edge.
TEST_F(TexturedGradients, WorkedValuesOfA4AndA5) {
    // A4: A(0,0) B(0,10) C(10,0); the inverse area rounded first, so dwdx
    // ties to the f32 below 0.05.
    fill_edges(3);
    set_face(0, {{0, 0, 0.5f, 0, 0, 0}, {0, 10, 0.5f, 0, 0, 640}, {10, 0, 1.0f, 0, 640, 0}});
    GuestCall r = run(A4_VA);
    uint32_t fr = frame(r);
    EXPECT_EQ(f32_of(fr + AF_INV_AREA), -0.009999999776482582f);
    // Compared as a double to pin the exact f32. The product 5 * 0.009999999776482582 lies halfway
    // between two f32 neighbours and goes to the even one, 0.04999999701976776; dividing 0.5 by 10
    // directly would give 0.05f, one step higher.
    EXPECT_EQ(static_cast<double>(f32_of(fr + AF_GRAD_X)), 0.04999999701976776);
    // Compared as bits because a float comparison treats +0 and -0 as equal; here the zero must be
    // positive.
    EXPECT_EQ(std::bit_cast<uint32_t>(f32_of(fr + AF_GRAD_Y)), 0u);
    EXPECT_EQ(f32_of(fr + AF_DUDX), 64.0f);
    EXPECT_EQ(f32_of(fr + AF_DVDX), 0.0f);
    EXPECT_EQ(read_i32(edge(0) + EDGE_EXTRA_A_PIXEL_STEP), 64);
    EXPECT_EQ(read_u32(edge(0) + EDGE_PIXEL_STEP), std::bit_cast<uint32_t>(f32_of(fr + AF_GRAD_X)));

    // A5: inv_z 1.0, 1.5, 2.0; v_dx a negative zero.
    fill_edges(3);
    set_face(0, {{0, 0, 1.0f, 0, 0, 0}, {0, 10, 1.5f, 0, 0, 2560}, {10, 0, 2.0f, 0, 2560, 0}});
    r = run(A5_VA);
    fr = frame(r);
    // One unit below 0.1f, which is 0x3DCCCCCD. The depth rises by 1.0 over 10 pixels, and the
    // loss again comes from rounding the inverse area first.
    EXPECT_EQ(std::bit_cast<uint32_t>(f32_of(fr + AF_GRAD_X)), 0x3DCCCCCCu);
    EXPECT_EQ(f32_of(fr + AF_GRAD_Y), 0.049999997f);
    EXPECT_EQ(f32_of(fr + AF_DUDX), 256.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(f32_of(fr + AF_DVDX)), 0x80000000u);
    // The 1-2 differences are corner C minus corner B: u is 2560 - 0 and v is 0 - 2560.
    EXPECT_EQ(f32_of(fr + AF_DU12), 2560.0f);
    EXPECT_EQ(f32_of(fr + AF_DV12), -2560.0f);
    EXPECT_EQ(read_u32(edge(0) + EDGE_PIXEL_STEP), 0x3DCCCCCCu);
}

// Recomputes each expected field in double and narrows to f32 only at the steps where the routine
// is expected to round. An added or dropped cast can change the last bit and break the exact
// comparisons.
TEST_F(TexturedGradients, A6FieldsOfOneFace) {
    // q 0.5, 0.25, 0.1 over A(0,0) B(0,10) C(10,0): every field from the
    // formulas, the 16-pixel gradients scaled by 16.
    fill_edges(3);
    set_face(0, {{0, 0, 0.5f, 0, 100, 7}, {0, 10, 0.25f, 0, 300, 900}, {10, 0, 0.1f, 0, -50, 40}}, 0, 0);
    run(A6_VA);
    const double inv = x87::narrow(1.0 / -100.0);
    // The depths go through f32 first, so q2 is the f32 nearest to 0.1, widened, and not the
    // double 0.1.
    const double q0 = 0.5f, q1 = 0.25f, q2 = 0.1f;
    const double dq10 = q1 - q0, dq21 = q2 - q1;
    // With dq10 = -0.25 and dq21 = -0.15 this is (2.5 + 1.5) * -0.01 = -0.04, the same as (q2 -
    // q0) / 10 along the side from A to C. The whole expression is rounded once, at the end.
    const float dq_dx = static_cast<float>((dq10 * -10.0 - dq21 * 10.0) * inv);
    // Coordinates are multiplied by depth before any gradient is taken: u * q is 50, 75 and -5, v
    // * q is 3.5, 225 and 4. Each product is rounded to f32 here, and the differences below start
    // from the rounded values.
    const float uq0 = static_cast<float>(100 * q0), uq1 = static_cast<float>(300 * q1);
    const float vq0 = static_cast<float>(7 * q0), vq1 = static_cast<float>(900 * q1), vq2 = static_cast<float>(40 * q2);
    const float uq2 = static_cast<float>(-50 * q2);
    const float duq10 = static_cast<float>(double(uq1) - uq0), duq21 = static_cast<float>(double(uq2) - uq1);
    const float duq_dx = static_cast<float>((double(duq10) * -10.0 - double(duq21) * 10.0) * inv);
    const float dvq21 = static_cast<float>(double(vq2) - vq1);
    // u and v do not round alike. The 1-0 difference of v enters its gradient at full precision
    // and is narrowed only for the row step below, while u uses the narrowed duq10 in both places.
    // The result is -0.01 * (-2215 + 2210) = 0.05.
    const float dvq_dx = static_cast<float>(inv * (-10.0 * (double(vq1) - vq0) - 10.0 * double(dvq21)));
    const float dvq10 = static_cast<float>(double(vq1) - vq0);
    // Case 2b: edge 0-1 is the long left edge from corner 0.
    const double r = x87::narrow(1.0 / 10.0);
    // The row step is the difference along the edge times the f32 reciprocal of its height: 25 *
    // 0.1 = 2.5 for u and 221.5 * 0.1 = 22.15 for v.
    const float u_step = static_cast<float>(double(duq10) * r), v_step = static_cast<float>(r * double(dvq10));
    const uint32_t e = edge(0);
    EXPECT_EQ(read_f32(e + EDGE_PIXEL_STEP), dq_dx);
    EXPECT_EQ(read_f32(e + EDGE_EXTRA_A_STEP), u_step);
    EXPECT_EQ(read_f32(e + EDGE_EXTRA_B_STEP), v_step);
    // The start value lies one row step before the corner, so u begins at 50 - 2.5 = 47.5 and v at
    // 3.5 - 22.15 = -18.65.
    EXPECT_EQ(read_f32(e + EDGE_EXTRA_A), static_cast<float>(double(uq0) - double(u_step) * 1.0));
    EXPECT_EQ(read_f32(e + EDGE_EXTRA_B), static_cast<float>(double(vq0) - 1.0 * double(v_step)));
    EXPECT_EQ(read_f32(e + EDGE_EXTRA_A_PIXEL_STEP), duq_dx);
    EXPECT_EQ(read_f32(e + EDGE_EXTRA_B_PIXEL_STEP), dvq_dx);
    // The three 16-pixel gradients reuse the narrowed per-pixel values: -0.04, -5.5 and 0.05
    // become -0.64, -88 and 0.8.
    EXPECT_EQ(read_f32(e + EDGE_EXTRA_C), static_cast<float>(double(dq_dx) * 16.0));
    EXPECT_EQ(read_f32(e + EDGE_EXTRA_C_STEP), static_cast<float>(double(duq_dx) * 16.0));
    EXPECT_EQ(read_f32(e + EDGE_EXTRA_C_PIXEL_STEP), static_cast<float>(16.0 * double(dvq_dx)));
    EXPECT_EQ(read_u32(e + EDGE_MATERIAL), TEXTURE_WORD);
    EXPECT_EQ(read_u8(e + EDGE_SHADE), 31);
    EXPECT_EQ(read_u8(e + EDGE_TEXTURE_LEVEL), 0);
}

class TexturedLevels : public TexturedTest {};

// The routine takes the smaller of the squared u and v rates as its measure and climbs a level
// only when the measure is above a bound. The first row gives min(640 * 640 / 100, 160 * 160 /
// 100) = min(4096, 256) = 256.
TEST_F(TexturedLevels, MeasureIsTheSmallerRateAndTiesStayLow) {
    set_kind(LEVELLED_KIND_AFFINE);
    struct Row {
        int32_t ub, uc, vb;
        float measure;
        uint8_t level;
    };
    // Over A(0,0) B(0,10) C(10,0) the squared rates are (uC^2 + uB^2) / 100.
    const Row rows[] = {
        {0, 640, 160, 256.0f, 4},      // u 4096, v 256
        {0, 2560, 2560, 65536.0f, 6},  // equal rates
        {50, 3000, 0, 0.0f, 0},        // v constant
    };
    for (const uint32_t va : {A4_VA, A5_VA})
        for (const Row& k : rows) {
            fill_edges(3);
            // The base of 5 on each v must not affect the result, since only differences between
            // corners enter the rates.
            set_face(0, {{0, 0, 0.5f, 0, 0, 5}, {0, 10, 0.5f, 0, k.ub, 5 + k.vb}, {10, 0, 0.5f, 0, k.uc, 5}});
            const uint32_t fr = frame(run(va));
            EXPECT_EQ(f32_of(fr + AF_MEASURE), k.measure) << std::hex << va << " " << k.uc;
            EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), k.level) << std::hex << va << " " << k.uc;
        }
    // A measure equal to the bound between levels 3 and 4 stays on 3.
    set_thresholds(SETUP_A5_LEVEL_THRESHOLDS, {2.5, 10.0, 40.0, 256.0, 640.0, 2560.0});
    // The same coordinates as the first row, so the measure is again 256, now exactly the fourth
    // bound. The default thresholds gave level 4 for it; the tie must give 3.
    fill_edges(3);
    set_face(0, {{0, 0, 0.5f, 0, 0, 0}, {0, 10, 0.5f, 0, 0, 160}, {10, 0, 0.5f, 0, 640, 0}});
    run(A5_VA);
    EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), 3);
}

// The integer coordinates and the float differences are scaled separately. In the first row, level
// 1 halves u to 3, -3 and 0 by chopping, while the 0-1 difference goes from -14 to -7.0.
// Subtracting the chopped coordinates would give -6, so the difference must not be recomputed
// after the rescale. At level 2 the factor is a quarter: 23 becomes 5 and the difference 16
// becomes 4.0.
TEST_F(TexturedLevels, RescaleChopsCoordinatesTowardZeroAndScalesTheFloats) {
    set_kind(LEVELLED_KIND_AFFINE);
    struct Row {
        uint32_t va;
        int32_t u[3], v[3];
        int32_t u_after[3];
        float du01_after;
        uint8_t level;
    };
    const Row rows[] = {
        {A4_VA, {7, -7, -1}, {0, 15, 10}, {3, -3, 0}, -7.0f, 1},
        {A4_VA, {3, 6, 20}, {0, 15, 10}, {1, 3, 10}, 1.5f, 1},
        {A5_VA, {-7, 9, 23}, {0, 40, 0}, {-1, 2, 5}, 4.0f, 2},
    };
    for (const Row& k : rows) {
        fill_edges(3);
        set_face(0, {{0, 0, 0.5f, 0, k.u[0], k.v[0]}, {0, 10, 0.5f, 0, k.u[1], k.v[1]}, {10, 0, 0.5f, 0, k.u[2], k.v[2]}});
        const uint32_t fr = frame(run(k.va));
        EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), k.level) << k.u[0];
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_i32(fr + AF_U + 4 * i), k.u_after[i]) << k.u[0] << " " << i;
        EXPECT_EQ(f32_of(fr + AF_DU01), k.du01_after) << k.u[0];
    }
}

// Runs the same face twice, first without a level and then at level 3, and compares the edge
// fields. The texture fields must shrink by 8 while geometry and depth stay bit for bit.
TEST_F(TexturedLevels, A6ScalesItsFourteenValuesButNotTheDepthGradient) {
    const Corner c[3] = {{0, 0, 0.3f, 0, 0, 0}, {0, 10, 0.7f, 0, 50, 80}, {10, 0, 0.45f, 0, 60, 0}};
    fill_edges(3);
    set_face(0, c);
    run(A6_VA);
    // A copy is needed because the second fill_edges and run overwrite the same edge.
    const std::vector<uint8_t> flat = edge_bytes(0);
    set_kind(LEVELLED_KIND_PERSPECTIVE);
    fill_edges(3);
    set_face(0, c);
    run(A6_VA);
    EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), 3);
    const auto before = [&](uint32_t off) {
        float v;
        std::memcpy(&v, flat.data() + off, 4);
        return v;
    };
    // The comparison can be exact because multiplying these values by 0.125 changes only the
    // exponent of an f32, whether it happens before or after the other roundings.
    for (const uint32_t off : {EDGE_EXTRA_A, EDGE_EXTRA_B, EDGE_EXTRA_A_STEP, EDGE_EXTRA_B_STEP, EDGE_EXTRA_A_PIXEL_STEP,
                               EDGE_EXTRA_B_PIXEL_STEP, EDGE_EXTRA_C_STEP, EDGE_EXTRA_C_PIXEL_STEP})
        EXPECT_EQ(read_f32(edge(0) + off), before(off) * 0.125f) << off;
    // EDGE_EXTRA_C belongs to this group because it holds 16 times the depth gradient, unlike its
    // two neighbours, which hold texture gradients.
    for (const uint32_t off : {EDGE_PIXEL_STEP, EDGE_EXTRA_C, EDGE_X, EDGE_X_STEP, EDGE_VALUE, EDGE_VALUE_STEP})
        EXPECT_EQ(read_u32(edge(0) + off), std::bit_cast<uint32_t>(before(off))) << off;
}

TEST_F(TexturedLevels, OtherKindsNeverReadAThreshold) {
    // Thresholds below every measure would give level 6 to the levelled kind.
    for (const uint32_t at : {SETUP_A4_LEVEL_THRESHOLDS, SETUP_A5_LEVEL_THRESHOLDS, SETUP_A6_LEVEL_THRESHOLDS})
        set_thresholds(at, {-6.0, -5.0, -4.0, -3.0, -2.0, -1.0});
    const Corner c[3] = {{0, 0, 0.5f, 0, 0, 0}, {0, 10, 0.5f, 0, 400, 500}, {10, 0, 0.5f, 0, 700, 0}};
    for (const int32_t kind : {24, 20, 21, 22, -1})
        for (const uint32_t va : ROUTINES) {
            set_kind(kind);
            fill_edges(3);
            set_face(0, c);
            run(va);
            // Each routine picks a level for one kind alone: A6 for the perspective one, A4 and A5
            // for the affine one. The measure comes from squares, so it is above all six negative
            // bounds and a levelled run must reach 6.
            const bool levelled = kind == (va == A6_VA ? LEVELLED_KIND_PERSPECTIVE : LEVELLED_KIND_AFFINE);
            EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), levelled ? 6 : 0) << std::hex << va << " " << kind;
        }
}

class TexturedShades : public TexturedTest {};

// The shade byte is 31 minus a level and wraps instead of clamping: 31 - 40 is stored as 0xF7 and
// 31 - 255 as 0x20. With no lights the level comes from the low part of the node's levels,
// otherwise from the face's shade. A5 holds the node's levels to at most 31, as the row of all
// ones shows, and is the only one to write the colour, taken from the second byte: 0x0305 gives
// 0x0300.
TEST_F(TexturedShades, ShadeAndColourOfTheLeftEdges) {
    struct Row {
        uint32_t va, lights, levels;
        uint8_t face_shade;
        uint8_t shade;
        int32_t colour;  // -1: +44 not written
    };
    const Row rows[] = {
        {A4_VA, 0, 0x105, 9, 26, -1},      {A4_VA, 1, 0x105, 0, 31, -1},   {A4_VA, 1, 0, 255, 0x20, -1},
        {A5_VA, 2, 0x0305, 20, 11, 0x0300}, {A5_VA, 0, 0x0305, 20, 26, 0x0300},
        {A5_VA, 0, 0xFFFFFFFF, 3, 0, 0x1F00}, {A5_VA, 1, 0, 40, 0xF7, 0},
        {A6_VA, 1, 0, 31, 0, -1},          {A6_VA, 0, 0, 9, 31, -1},       {A6_VA, 0, 40, 9, 0xF7, -1},
    };
    for (const Row& k : rows) {
        write_u32(NODE + NODE_LIGHT_COUNT, k.lights);
        write_u32(NODE + NODE_LIGHT_LEVELS, k.levels);
        fill_edges(3);
        set_face(0, {{0, 0, 0.5f}, {0, 10, 0.5f}, {10, 5, 0.5f}}, 0, k.face_shade);
        run(k.va);
        EXPECT_EQ(read_u8(edge(0) + EDGE_SHADE), k.shade) << std::hex << k.va << " " << k.levels;
        // For A4 and A6 the expected value is the planted pattern, so even a stored zero would
        // fail. The cast keeps the low half of the planted dword, the two bytes at this offset.
        EXPECT_EQ(read_u16(edge(0) + EDGE_COLOUR), k.colour < 0 ? static_cast<uint16_t>(planted(0, EDGE_COLOUR))
                                                                : static_cast<uint16_t>(k.colour));
    }
}

class TexturedOrders : public TexturedTest {};

// Runs the whole table through each routine. A link that must not be written is compared with its
// planted pattern, which catches a stray write of zero as well as one of an address.
TEST_F(TexturedOrders, MarksPartnersAndLinksOfEveryCaseAndTie) {
    for (const uint32_t va : ROUTINES)
        for (const ShapedCase& k : CASES) {
            fill_edges(3);
            set_face(0, k.c);
            run(va);
            for (int e = 0; e < 3; ++e) {
                const std::string where = std::to_string(va) + " case " + k.name + " edge " + std::to_string(e);
                EXPECT_EQ(read_u32(edge(e) + EDGE_SETUP_FLAGS), k.flags[e]) << where;
                EXPECT_EQ(read_u32(edge(e) + EDGE_SUCCESSOR),
                          k.partner[e] < 0 ? planted(e, EDGE_SUCCESSOR) : edge(k.partner[e]))
                    << where;
                EXPECT_EQ(read_u32(edge(e) + EDGE_PREDECESSOR),
                          k.left_link[e] < 0 ? planted(e, EDGE_PREDECESSOR) : edge(k.left_link[e]))
                    << where;
                // An edge without a mark is compared over all 100 bytes, so a horizontal side may
                // not receive even a shade or a gradient.
                if (k.flags[e] == 0) {
                    fill_edges(0);
                    std::vector<uint8_t> want(TEXTURED_EDGE_BYTES);
                    for (uint32_t b = 0; b < TEXTURED_EDGE_BYTES; ++b) want[b] = static_cast<uint8_t>(0x80 + b + 3 * e);
                    for (uint32_t b = 4; b < 8; ++b) want[b] = 0;
                    EXPECT_EQ(edge_bytes(e), want) << where;
                }
                // Nothing past +87 for the affine twins.
                if (va != A6_VA)
                    for (uint32_t b = 88; b < TEXTURED_EDGE_BYTES; ++b)
                        EXPECT_EQ(read_u8(edge(e) + b), static_cast<uint8_t>(0x80 + b + 3 * e)) << where;
            }
        }
}

TEST_F(TexturedOrders, ClipPairsOfTheMiddleEdge) {
    // clip B 4, C 8: A4 gives edge BC 0x24 in every case, A5 and A6 put C
    // low in case 1 (order 2-0-1).
    const Corner case1[3] = {{-10, 5, 0.5f, 0}, {2, 10, 0.5f, 4}, {0, 0, 0.5f, 8}};
    const Corner case2a[3] = {{0, 0, 0.5f, 0}, {-5, 5, 0.5f, 4}, {0, 10, 0.5f, 8}};
    struct Row {
        uint32_t va;
        const Corner (*c)[3];
        uint32_t flags;
    };
    // The outcode of one end stays in place and that of the other is shifted left by 2. With B low
    // the pair is 4 | 8 << 2 = 0x24, with C low it is 8 | 4 << 2 = 0x18. The added 1 or 2 is the
    // edge's side mark.
    const Row rows[] = {{A4_VA, &case1, 0x24 | 1}, {A4_VA, &case2a, 0x24 | 2}, {A5_VA, &case1, 0x18 | 1},
                        {A5_VA, &case2a, 0x24 | 2}, {A6_VA, &case1, 0x18 | 1}, {A6_VA, &case2a, 0x24 | 2}};
    for (const Row& k : rows) {
        fill_edges(3);
        set_face(0, *k.c);
        run(k.va);
        EXPECT_EQ(read_u32(edge(1) + EDGE_SETUP_FLAGS), k.flags) << std::hex << k.va;
    }
    // A6: outcode2 4, outcode1 0 give 0x04 in order 2-0-1 and 0x10 in 0-2-1.
    fill_edges(3);
    // With B's outcode zero the single bit shows which end is low: C low leaves 4 in place, and C
    // high moves it to 0x10.
    set_face(0, {{-10, 5, 0.5f, 0}, {2, 10, 0.5f, 0}, {0, 0, 0.5f, 4}});
    run(A6_VA);
    EXPECT_EQ(read_u32(edge(1) + EDGE_SETUP_FLAGS), 0x04u | 1);
    fill_edges(3);
    set_face(0, {{0, 0, 0.5f, 0}, {0, 10, 0.5f, 0}, {10, 5, 0.5f, 4}});
    run(A6_VA);
    EXPECT_EQ(read_u32(edge(1) + EDGE_SETUP_FLAGS), 0x10u | 0x41);
    // Edge AB's pair is clip A | clip B << 2, CA's clip A | clip C << 2.
    for (const uint32_t va : ROUTINES) {
        fill_edges(3);
        // Only the bits under 0xC count. C's 0x13 has none of them, so edge C-A gets just A's
        // 0x0C; shifted without the mask it would reach into bit 0x40, which belongs to the marks.
        set_face(0, {{0, 0, 0.5f, 0xC}, {0, 10, 0.5f, 4}, {10, 5, 0.5f, 0x13}});
        run(va);
        EXPECT_EQ(read_u32(edge(0) + EDGE_SETUP_FLAGS), 0x1Cu | 2) << std::hex << va;
        EXPECT_EQ(read_u32(edge(2) + EDGE_SETUP_FLAGS), 0x0Cu | 1) << std::hex << va;
    }
}

// Compares three runs of the shared edge: both faces, the second alone and the first alone. The
// geometry from EDGE_X up to EDGE_PIXEL_STEP must come from the face that set the edge up first,
// the fields from EDGE_PIXEL_STEP on from the face that has it on its left.
TEST_F(TexturedOrders, ANeighboursEdgeKeepsItsGeometryAndStillGetsFieldsAndMarks) {
    // Face 0 (case 2b) sets its edge C-A up as its right edge; face 1 has
    // the same side as its left edge A-B, with other depths and texture.
    const Corner first[3] = {{0, 0, 0.5f}, {0, 10, 0.5f}, {10, 5, 0.9f}};
    const Corner second[3] = {{0, 0, 0.3f, 0, 3, 4}, {10, 5, 0.7f, 0, 500, 6}, {20, 0, 0.2f, 0, 7, 800}};
    // Both faces stay linked in each of these runs; hiding face 0 by its flag leaves the list and
    // the shared edge's address as they were.
    const auto plant = [&](uint8_t first_flags) {
        fill_edges(6);
        set_face(0, first, first_flags);
        set_face(1, second);
        write_u32(face(1) + FACE_EDGE_01, edge(2));
    };
    for (const uint32_t va : ROUTINES) {
        plant(0);
        run(va);
        const std::vector<uint8_t> both = edge_bytes(2);
        plant(FACE_HIDDEN);
        run(va);
        const std::vector<uint8_t> second_alone = edge_bytes(2);
        fill_edges(6);
        set_face(0, first);
        run(va);
        const std::vector<uint8_t> first_alone = edge_bytes(2);
        // Mark 1 from the first face's right side and mark 2 from the second face's left side add
        // up, so the second face must not overwrite the first mark.
        EXPECT_EQ(both[EDGE_SETUP_FLAGS], 3) << std::hex << va;
        for (uint32_t b = EDGE_X; b < EDGE_PIXEL_STEP; ++b) EXPECT_EQ(both[b], first_alone[b]) << std::hex << va << " " << b;
        for (uint32_t b = EDGE_PIXEL_STEP; b < TEXTURED_EDGE_BYTES; ++b)
            EXPECT_EQ(both[b], second_alone[b]) << std::hex << va << " " << b;
        // Keeps the geometry check meaningful: if both faces alone produced the same bytes, it
        // could not tell whose values survived.
        EXPECT_NE(std::vector<uint8_t>(first_alone.begin() + EDGE_X, first_alone.begin() + EDGE_PIXEL_STEP),
                  std::vector<uint8_t>(second_alone.begin() + EDGE_X, second_alone.begin() + EDGE_PIXEL_STEP));
    }
}

class TexturedEdges : public TexturedTest {};

TEST_F(TexturedEdges, LeftSlopesUseTheF32ReciprocalRightSlopesTheQuotient) {
    // dx 1, dy 3: s x k with k = 1e8 is 33333334.3 on the left (s =
    // f32(1/3) = 0.3333333432674408) and 33333333.3 on the right (1/3).
    setup_a4_slope_scale.set(1.0e8f);
    // Each routine reads its own scale constant, so all three must be set. 1e8 is exact as an f32
    // and lifts the difference between the two slopes, about 1e-8, into the integer part of the
    // step.
    setup_a5_x_step_scale.set(1.0e8f);
    setup_a6_edge_x_scale.set(1.0e8f);
    for (const uint32_t va : ROUTINES) {
        fill_edges(3);
        // Case 2a: AB (dx -1, dy 3) and BC left, CA right.
        set_face(0, {{0, 0, 0.5f}, {-1, 3, 0.5f}, {30, 9, 0.5f}});
        run(va);
        EXPECT_EQ(read_i32(edge(0) + EDGE_X_STEP), -33333334) << std::hex << va;
        fill_edges(3);
        // Case 3b: AB (B top) is the upper right edge, dx 1 over dy 3 downwards.
        set_face(0, {{1, 3, 0.5f}, {0, 0, 0.5f}, {-20, 9, 0.5f}});
        run(va);
        // Confirms that this is a right edge; on a left edge the reciprocal would be used and the
        // step would be 33333334.
        EXPECT_EQ(read_u32(edge(0) + EDGE_SETUP_FLAGS), 1u) << std::hex << va;
        EXPECT_EQ(read_i32(edge(0) + EDGE_X_STEP), 33333333) << std::hex << va;
    }
}

TEST_F(TexturedEdges, ChopsTowardZero) {
    // s x k = +-2.75 with k = 2.75: the step is +-2 and the start uses it.
    setup_a4_slope_scale.set(2.75f);
    setup_a5_x_step_scale.set(2.75f);
    setup_a6_edge_x_scale.set(2.75f);
    for (const uint32_t va : ROUTINES)
        for (const int32_t dx : {7, -7}) {
            fill_edges(3);
            set_face(0, {{5, 0, 0.5f}, {5 + dx, 7, 0.5f}, {19, 2, 0.5f}});  // case 2b, AB left
            run(va);
            // Rounding down would give -3 for the negative slope, and rounding to nearest would
            // give 3 and -3.
            const int32_t step = dx > 0 ? 2 : -2;
            const uint32_t e = edge(0);
            EXPECT_EQ(read_u32(e + EDGE_SETUP_FLAGS), 2u);
            EXPECT_EQ(read_i32(e + EDGE_X_STEP), step) << std::hex << va << " " << dx;
            // Positions carry 12 fraction bits and start one step before the corner: 20480 - 2 =
            // 20478 for dx 7 and 20482 for dx -7.
            EXPECT_EQ(read_i32(e + EDGE_X), (5 << 12) - step) << std::hex << va << " " << dx;
        }
}

// The step is the difference times the f32 reciprocal of the height, chopped. The reciprocal of 25
// rounds low, so 25 * 65536 over 25 rows gives 65535 and 25 over 25 rows gives 0. The reciprocal
// of 3 rounds high, so 3 over 3 rows still gives 1.
TEST_F(TexturedEdges, AffineRowAndPixelSteps) {
    struct Row {
        int32_t dy, du;
        int32_t step;
    };
    // Edge AB, the left long edge of case 2b, from A(0,0) to B(0,dy).
    const Row rows[] = {{3, 65536, 21845}, {3, -65536, -21845}, {25, 25 * 65536, 65535}, {25, 25, 0}, {3, 3, 1}};
    for (const uint32_t va : {A4_VA, A5_VA})
        for (const Row& k : rows) {
            fill_edges(3);
            set_face(0, {{0, 0, 0.5f, 0, 1000, -7}, {0, k.dy, 0.5f, 0, 1000 + k.du, -7 + k.du}, {10, 1, 0.5f, 0, 1000, -7}});
            run(va);
            EXPECT_EQ(read_i32(edge(0) + EDGE_EXTRA_A_STEP), k.step) << std::hex << va << " " << k.du;
            EXPECT_EQ(read_i32(edge(0) + EDGE_EXTRA_B_STEP), k.step) << std::hex << va << " " << k.du;
            // u and v share the step but start from 1000 and -7, so swapped fields would show up
            // here.
            EXPECT_EQ(read_i32(edge(0) + EDGE_EXTRA_A), 1000 - k.step);
            EXPECT_EQ(read_i32(edge(0) + EDGE_EXTRA_B), -7 - k.step);
        }
    // dudx = uC / 4 = -0.75 chops to 0; 3e9 stores 0x80000000.
    for (const uint32_t va : {A4_VA, A5_VA}) {
        fill_edges(3);
        set_face(0, {{0, 0, 0.5f, 0, 0, 0}, {0, 10, 0.5f, 0, 0, 0}, {4, 5, 0.5f, 0, -3, 0}});
        run(va);
        EXPECT_EQ(read_i32(edge(0) + EDGE_EXTRA_A_PIXEL_STEP), 0) << std::hex << va;
        fill_edges(3);
        // The u slope down A-B is 2e8 per row. C lies 5 rows above A and one pixel to the right
        // with u 2e9, so dudx is 2e9 + 5 * 2e8 = 3e9, beyond the int32 maximum. The x87 store then
        // yields its out-of-range value 0x80000000 instead of wrapping.
        set_face(0, {{0, 0, 0.5f, 0, 0, 0}, {0, 10, 0.5f, 0, 2000000000, 0}, {1, -5, 0.5f, 0, 2000000000, 0}});
        run(va);
        EXPECT_EQ(read_u32(edge(0) + EDGE_EXTRA_A_PIXEL_STEP), 0x80000000u) << std::hex << va;
        // C is the top corner here, so C-A is a left edge above A-B and gets the same pixel step.
        EXPECT_EQ(read_u32(edge(2) + EDGE_EXTRA_A_PIXEL_STEP), 0x80000000u) << std::hex << va;
    }
}

TEST_F(TexturedEdges, A5CaseOneAndSixNumbers) {
    // C(0,0) A(-10,5) B(0,10): inv_dy f32(0.2) on the left, the exact 0 of
    // edge B; u 0 -> 65536 along A-B.
    fill_edges(3);
    set_face(0, {{-10, 5, 0.5f, 0, 0, 0}, {0, 10, 0.5f, 0, 65536, 0}, {0, 0, 0.5f, 0, 0, 0}});
    run(A5_VA);
    const double slope = 10.0 * x87::narrow(0.2);
    EXPECT_EQ(slope, 2.0000000298023224);
    // 2.0000000298 * 4096 is just above 8192 and chops to 8192; edge C-A moves the other way and
    // gets -8192.
    EXPECT_EQ(read_i32(edge(0) + EDGE_X_STEP), static_cast<int32_t>(slope * 4096.0));
    EXPECT_EQ(read_i32(edge(1) + EDGE_X_STEP), 0);
    EXPECT_EQ(read_i32(edge(1) + EDGE_X), 0);
    // 65536 over 5 rows is 13107.2, chopped to 13107.
    EXPECT_EQ(read_i32(edge(0) + EDGE_EXTRA_A_STEP), 13107);
    EXPECT_EQ(read_i32(edge(2) + EDGE_X_STEP), static_cast<int32_t>(-slope * 4096.0));
    // Case 6: B(0,0) C(-10,5) A(0,10), u 0 -> 65536 along C... from A to C.
    fill_edges(3);
    set_face(0, {{0, 10, 0.5f, 0, 0, 0}, {0, 0, 0.5f, 0, 0, 0}, {-10, 5, 0.5f, 0, 65536, 0}});
    run(A5_VA);
    // C is above A, so going down the edge u falls from 65536 to 0 and -13107.2 chops to -13107.
    EXPECT_EQ(read_i32(edge(2) + EDGE_EXTRA_A_STEP), -13107);
}

// A return address identifies the call site, so the recorded list proves which set-up blocks ran
// and in which order, even where two blocks would produce equal numbers.
TEST_F(TexturedEdges, ChopReturnAddresses) {
    // A6: the two of each set-up, one face of each order, in turn order.
    const uint32_t a6[6][6] = {
        {0x470569, 0x47058C, 0x4706B8, 0x4706DB, 0x47076F, 0x470792},
        {0x470959, 0x47097C, 0x470AC2, 0x470AE5, 0x470BFB, 0x470C37},
        {0x470CBF, 0x470CE2, 0x470E16, 0x470E39, 0x470EC9, 0x470EF6},
        {0x470F9A, 0x470FBD, 0x47104B, 0x47106E, 0x471102, 0x471125},
        {0x471264, 0x471287, 0x471318, 0x47133B, 0x471465, 0x471488},
        {0x471515, 0x471538, 0x4715D0, 0x4715F3, 0x4717E7, 0x47180A},
    };
    // Row c of the address table belongs to CASES[c], and a new spy for each case keeps the lists
    // apart.
    for (int c = 0; c < 6; ++c) {
        const ChopReturns spy;
        fill_edges(3);
        set_face(0, CASES[c].c);
        run(A6_VA);
        EXPECT_EQ(spy.returns(), std::vector<uint32_t>(a6[c], a6[c] + 6)) << CASES[c].name;
    }
    // A4 at a level: the six rescales, then case 2b's blocks: edge AB's
    // set-up and fill, then BC's and CA's set-ups.
    set_kind(LEVELLED_KIND_AFFINE);
    const ChopReturns spy;
    fill_edges(3);
    set_face(0, {{0, 0, 0.5f, 0, 70, 0}, {0, 10, 0.5f, 0, -70, 150}, {10, 5, 0.5f, 0, -10, 100}});
    run(A4_VA);
    EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), 4);
    // A4's set-up blocks follow each other at a fixed distance, so a call site is a block's start
    // plus an offset. This case uses the seventh, eighth and ninth block.
    const uint32_t ab = 0x46CE60 + 6 * AF_BLOCK_BYTES, bc = ab + AF_BLOCK_BYTES, ca = bc + AF_BLOCK_BYTES;
    // Eighteen calls: six for the rescales, eight for edge AB, which as the left edge is also
    // filled, and two each for BC and CA.
    const std::vector<uint32_t> want = {0x46CD98, 0x46CDC1, 0x46CDEA, 0x46CE13, 0x46CE35, 0x46CE50,
                                        ab + 0x20, ab + 0x43, ab + 0x80, ab + 0x98, ab + 0xB6, ab + 0xD4,
                                        ab + 0xE0, ab + 0xEC, bc + 0x20, bc + 0x43, ca + 0x20, ca + 0x43};
    EXPECT_EQ(spy.returns(), want);
}
