// The edge pairs: edge against edge, and edge against face with its
// one-side, crossing and parallel courses, on box A's edges and a box B
// placed around them; the far-apart and in-plane mends.
#include <bit>
#include <cmath>

#include "game/proximity/tests/pair_spies.h"
#include "game/proximity/tests/proximity_fixture.h"
#include "tests/differential.h"

namespace {

inline constexpr uint32_t EE = 0x462C64, EF = 0x462D78;
inline constexpr Point SIZE_B{1.3f, 0.9f, 1.7f};
// A's edge from corner 6 to 7 (along x at high y and z) and from 3 to 7
// (along z at high x and y); B's edge from 0 to 2 (along y) and low z face.
const uint32_t A_X_EDGE = edge_of(6, 0), A_Z_EDGE = edge_of(3, 2), B_Y_EDGE = edge_of(0, 1);
const uint32_t B_LOW_Z = face_of(2, 0), B_HIGH_Z = face_of(2, 1);

class ProxEdgePairs : public ProximityTest {
  protected:
    void SetUp() override {
        ProximityTest::SetUp();
        put_box_a();
    }
    void put_b(const Point& lo) { put_box(PART_B, lo, plus(lo, SIZE_B[0], SIZE_B[1], SIZE_B[2])); }
    uint32_t a(uint32_t v) { return prox_corner(PART_A, v); }
    uint32_t b(uint32_t v) { return prox_corner(PART_B, v); }
    // prox_geom_segment_pair of two segments, run on its own.
    std::pair<std::array<uint32_t, 3>, std::array<uint32_t, 3>> segments(uint32_t p0, uint32_t p1, uint32_t q0,
                                                                         uint32_t q1) {
        call_lifted(0x4619BC, {.eax = cell(10), .edx = p0, .ebx = p1, .ecx = cell(11), .stack = {q0, q1}});
        return {words_at(cell(10)), words_at(cell(11))};
    }
    std::array<uint32_t, 3> foot(uint32_t p, uint32_t face) {
        const Point o = point_at(b(read_u32(prox_feature(face) + PROX_FEATURE_VERTEX0)));
        const Point q = point_at(b(read_u32(prox_feature(face) + PROX_FEATURE_VERTEX1)));
        put_point(cell(12), {o[0] - q[0], o[1] - q[1], o[2] - q[2]});
        call_lifted(0x4617E4, {.eax = p, .edx = b(read_u32(prox_feature(face) + PROX_FEATURE_VERTEX0)),
                               .ebx = cell(12), .ecx = cell(13)});
        return words_at(cell(13));
    }
    // |z0 - z1| of A's edge over B's face, as the routine forms it.
    double height_difference(uint32_t edge, uint32_t face) {
        const Point b0 = point_at(b(read_u32(prox_feature(face) + PROX_FEATURE_VERTEX0)));
        const Point b1 = point_at(b(read_u32(prox_feature(face) + PROX_FEATURE_VERTEX1)));
        const double n[3] = {narrow(double(b0[0]) - b1[0]), narrow(double(b0[1]) - b1[1]), narrow(double(b0[2]) - b1[2])};
        const auto dot = [&](const Point& p) { return (n[1] * p[1] + n[0] * p[0]) + n[2] * p[2]; };
        const double h = dot(b0);
        const double z0 = narrow(dot(point_at(a(read_u32(prox_feature(edge) + PROX_FEATURE_VERTEX0)))) - h);
        const double z1 = narrow(dot(point_at(a(read_u32(prox_feature(edge) + PROX_FEATURE_VERTEX1)))) - h);
        return std::fabs(z0 - z1);
    }
    // The parallel search: the pair of the face edge whose squared distance
    // (double) lies below the float32 best so far; the first is always
    // taken. Equal distances that rounded up are taken again.
    std::pair<std::array<uint32_t, 3>, std::array<uint32_t, 3>> nearest_face_pair(uint32_t a0, uint32_t a1,
                                                                                  uint32_t face) {
        std::pair<std::array<uint32_t, 3>, std::array<uint32_t, 3>> kept;
        float best = 2147483648.0f;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t c = plane_neighbour(face, k);
            const auto p = segments(a0, a1, b(read_u32(prox_feature(c) + PROX_FEATURE_VERTEX0)),
                                    b(read_u32(prox_feature(c) + PROX_FEATURE_VERTEX1)));
            const auto d = [&](int i) {
                return double(std::bit_cast<float>(p.first[i])) - std::bit_cast<float>(p.second[i]);
            };
            const double s = (d(1) * d(1) + d(0) * d(0)) + d(2) * d(2);
            if (k == 0 || !(s >= best)) kept = p, best = static_cast<float>(s);
        }
        return kept;
    }
    // The stored height of point p over B's face, as the routine forms it.
    double height(uint32_t p, uint32_t face) {
        const Point b0 = point_at(b(read_u32(prox_feature(face) + PROX_FEATURE_VERTEX0)));
        const Point b1 = point_at(b(read_u32(prox_feature(face) + PROX_FEATURE_VERTEX1)));
        const double n[3] = {narrow(double(b0[0]) - b1[0]), narrow(double(b0[1]) - b1[1]), narrow(double(b0[2]) - b1[2])};
        const auto dot = [&](const Point& q) { return (n[1] * q[1] + n[0] * q[0]) + n[2] * q[2]; };
        return narrow(dot(point_at(p)) - dot(b0));
    }
    void expect_kept(const GuestCall& r) {
        EXPECT_EQ(r.esi, 0x51u);
        EXPECT_EQ(r.edi, 0xD1u);
        EXPECT_EQ(r.ebp, 0xB1u);
        EXPECT_EQ(r.esp, r.call_esp + 8);
    }
};

struct EdgeStep {
    const char* name;
    Point b_lo;
    uint32_t result, a_out, b_out;
};

TEST_F(ProxEdgePairs, EdgeEdge) {
    const EdgeStep steps[] = {
        // B's edge crosses A's at x = 0.8.
        {"crossing", {LO[0] + 0.5f, HI[1] - 0.5f, HI[2]}, 1, A_X_EDGE, B_Y_EDGE},
        {"final apart", {LO[0] + 0.5f, HI[1] - 0.5f, HI[2] + 0.9f}, 1, A_X_EDGE, B_Y_EDGE},
        {"both outside, the first moves", {HI[0] + 0.5f, HI[1] + 0.5f, HI[2] + 0.9f}, 0, plane_neighbour(A_X_EDGE, 1),
         B_Y_EDGE},
        {"the second moves", {LO[0] + 0.5f, HI[1] + 0.5f, HI[2] + 0.9f}, 0, A_X_EDGE, plane_neighbour(B_Y_EDGE, 0)},
    };
    for (const EdgeStep& s : steps) {
        SCOPED_TRACE(s.name);
        put_b(s.b_lo);
        const auto want = segments(a(6), a(7), b(0), b(2));
        const PairSpies spies;
        const GuestCall r = pair(EE, A_X_EDGE, B_Y_EDGE);
        EXPECT_EQ(r.eax, s.result);
        EXPECT_EQ(read_u32(INDEX_A), s.a_out);
        EXPECT_EQ(read_u32(INDEX_B), s.b_out);
        EXPECT_EQ(words_at(OUT_A), want.first);
        EXPECT_EQ(words_at(OUT_B), want.second);
        expect_kept(r);
        const SpiedCall& first = spies.calls().at(0);
        EXPECT_EQ(first.eax, OUT_A);
        EXPECT_EQ(first.edx, a(6));
        EXPECT_EQ(first.ebx, a(7));
        EXPECT_EQ(first.ecx, OUT_B);
        EXPECT_EQ(first.stack1, b(0));
        EXPECT_EQ(first.stack2, b(2));
        std::vector<uint32_t> sites{0x462D02};
        if (std::string(s.name) != "crossing") sites.push_back(0x462D46);
        if (s.a_out == A_X_EDGE && sites.size() > 1) sites.push_back(0x462D69);
        EXPECT_EQ(spies.sites(), sites);
    }
}

TEST_F(ProxEdgePairs, EdgeEdgeToleranceAndNaN) {
    put_b({LO[0] + 0.5f, HI[1] - 0.5f, HI[2] + 0.9f});
    pair(EE, A_X_EDGE, B_Y_EDGE);
    const auto d = [](uint32_t i) { return double(read_f32(OUT_A + i)) - read_f32(OUT_B + i); };
    const double distance = (d(4) * d(4) + d(0) * d(0)) + d(8) * d(8);
    {
        prox_edge_edge_tolerance.set(distance);  // equal: the tests run
        const PairSpies spies;
        EXPECT_EQ(pair(EE, A_X_EDGE, B_Y_EDGE).eax, 1u);
        EXPECT_EQ(spies.count(prox_feature_neighbour_test), 2u);
    }
    {
        prox_edge_edge_tolerance.set(std::nextafter(distance, 1e9));
        const PairSpies spies;
        EXPECT_EQ(pair(EE, A_X_EDGE, B_Y_EDGE).eax, 1u);
        EXPECT_EQ(spies.count(prox_feature_neighbour_test), 0u);
    }
    // Apart and outside, but a NaN distance is final at once.
    prox_edge_edge_tolerance.set(EDGE_EDGE_TOLERANCE);
    put_b({HI[0] + 0.5f, HI[1] + 0.5f, HI[2] + 0.9f});
    put_corner(PART_B, 2, {nan_f32(), 1.1f, 5.2f});
    const PairSpies spies;
    EXPECT_EQ(pair(EE, A_X_EDGE, B_Y_EDGE).eax, 1u);
    EXPECT_EQ(spies.count(prox_feature_neighbour_test), 0u);
    EXPECT_EQ(read_u32(INDEX_A), A_X_EDGE);
}

struct FaceStep {
    const char* name;
    uint32_t edge, face;
    Point b_lo;
    float raise_7;  // added to A's corner 7's z: a tilted edge
    uint32_t result, edge_out, face_out;
    std::vector<uint32_t> sites;
};

TEST_F(ProxEdgePairs, EdgeFaceOneSide) {
    const FaceStep steps[] = {
        {"the face moves", A_X_EDGE, B_LOW_Z, {HI[0] - 1.7f, HI[1] - 0.4f, HI[2] + 0.9f}, 0.3f, 0, A_X_EDGE,
         plane_neighbour(B_LOW_Z, 3), {0x46303E, 0x463050}},
        {"the edge moves", A_X_EDGE, B_LOW_Z, {HI[0] - 0.7f, HI[1] - 0.4f, HI[2] + 0.9f}, 0.3f, 0,
         plane_neighbour(A_X_EDGE, 1), B_LOW_Z, {0x46303E, 0x463050, 0x46306C}},
        // Below B's top face and over it: the face's own plane moves it.
        {"both below", A_X_EDGE, B_HIGH_Z, {HI[0] - 0.7f, HI[1] - 0.4f, HI[2] - 1.0f}, 0.3f, 0, A_X_EDGE, SOLID,
         {0x46303E, 0x463050}},
    };
    for (const FaceStep& s : steps) {
        SCOPED_TRACE(s.name);
        put_box_a();
        put_b(s.b_lo);
        put_corner(PART_A, 7, plus(HI, 0, 0, s.raise_7));
        const PairSpies spies;
        const GuestCall r = pair(EF, s.edge, s.face);
        EXPECT_EQ(r.eax, s.result);
        EXPECT_EQ(read_u32(INDEX_A), s.edge_out);
        EXPECT_EQ(read_u32(INDEX_B), s.face_out);
        EXPECT_EQ(words_at(OUT_A), words_at(a(7)));  // the nearer end
        EXPECT_EQ(words_at(OUT_B), foot(a(7), s.face));
        EXPECT_EQ(spies.sites(), s.sites);
        EXPECT_EQ(spies.calls()[1].ecx, 5u);
        expect_kept(r);
    }
}

TEST_F(ProxEdgePairs, EdgeFaceHeightsAgainstTheTolerance) {
    // The tilted edge: one side moves the face; the parallel course never
    // does (A0 lies over the face and is final there).
    put_b({HI[0] - 1.7f, HI[1] - 0.4f, HI[2] + 0.9f});
    put_corner(PART_A, 7, plus(HI, 0, 0, 0.3f));
    const double d = height_difference(A_X_EDGE, B_LOW_Z);
    prox_edge_face_tolerance.set(d);
    EXPECT_EQ(pair(EF, A_X_EDGE, B_LOW_Z).eax, 0u);
    EXPECT_EQ(read_u32(INDEX_B), plane_neighbour(B_LOW_Z, 3));
    prox_edge_face_tolerance.set(std::nextafter(d, 1e9));
    EXPECT_EQ(pair(EF, A_X_EDGE, B_LOW_Z).eax, 1u);
    EXPECT_EQ(read_u32(INDEX_B), B_LOW_Z);
    EXPECT_EQ(words_at(OUT_A), words_at(a(6)));

    // Equal heights with a tolerance of 0: one side, and the tie takes A1.
    put_box_a();
    put_b({HI[0] - 0.7f, HI[1] - 0.4f, HI[2] + 0.9f});
    prox_edge_face_tolerance.set(0.0);
    const PairSpies spies;
    EXPECT_EQ(pair(EF, A_X_EDGE, B_LOW_Z).eax, 1u);
    EXPECT_EQ(words_at(OUT_A), words_at(a(7)));
    EXPECT_EQ(words_at(OUT_B), foot(a(7), B_LOW_Z));
    EXPECT_EQ(spies.sites(), (std::vector<uint32_t>{0x46303E, 0x463050, 0x46306C}));
}

TEST_F(ProxEdgePairs, EdgeFaceCrossing) {
    // One end exactly in the plane: the crossing course.
    put_b({LO[0] - 0.2f, HI[1] - 0.4f, HI[2] + 0.9f});
    put_corner(PART_A, 6, {LO[0], HI[1], read_f32(b(0) + 8)});
    {
        const PairSpies spies;
        const GuestCall r = pair(EF, A_X_EDGE, B_LOW_Z);
        EXPECT_EQ(r.eax, 1u);
        EXPECT_EQ(words_at(OUT_B), words_at(OUT_A));
        EXPECT_NEAR(point_at(OUT_A)[0], LO[0], 1e-6);
        EXPECT_EQ(spies.sites(), (std::vector<uint32_t>{0x46312D, 0x46314F}));
        EXPECT_EQ(spies.calls()[0].eax, a(6));
        EXPECT_EQ(spies.calls()[0].edx, a(7));
        EXPECT_EQ(spies.calls()[0].ebx, b(0));
        EXPECT_EQ(spies.calls()[0].stack1, OUT_A);
        expect_kept(r);
    }
    // The z edge through B's low face, inside it.
    put_box_a();
    put_b({HI[0] - 0.7f, HI[1] - 0.4f, LO[2] + 1.1f});
    EXPECT_EQ(pair(EF, A_Z_EDGE, B_LOW_Z).eax, 1u);
    EXPECT_EQ(words_at(OUT_B), words_at(OUT_A));
    EXPECT_FLOAT_EQ(point_at(OUT_A)[2], LO[2] + 1.1f);
    EXPECT_EQ(read_u32(INDEX_B), B_LOW_Z);

    // Outside the face: the nearest face edge (entry 2, at B's low x), with
    // the out points of entry 3's edge.
    put_b({HI[0] + 0.3f, HI[1] - 0.4f, LO[2] + 1.1f});
    {
        const auto last = segments(a(3), a(7), b(1), b(3));
        const PairSpies spies;
        const GuestCall r = pair(EF, A_Z_EDGE, B_LOW_Z);
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(read_u32(INDEX_B), plane_neighbour(B_LOW_Z, 2));
        EXPECT_EQ(read_u32(INDEX_A), A_Z_EDGE);
        EXPECT_EQ(words_at(OUT_A), last.first);
        EXPECT_EQ(words_at(OUT_B), last.second);
        EXPECT_EQ(spies.sites(),
                  (std::vector<uint32_t>{0x46312D, 0x46314F, 0x4631C3, 0x4631C3, 0x4631C3, 0x4631C3}));
        EXPECT_EQ(spies.calls()[5].stack1, b(1));
        EXPECT_EQ(spies.calls()[5].stack2, b(3));
    }
    // Two face edges meeting at the nearest corner: the earlier entry.
    put_b({HI[0] - 1.7f, HI[1] - 1.3f, LO[2] + 1.1f});
    EXPECT_EQ(pair(EF, A_Z_EDGE, B_LOW_Z).eax, 0u);
    EXPECT_EQ(read_u32(INDEX_B), plane_neighbour(B_LOW_Z, 1));
}

TEST_F(ProxEdgePairs, EdgeFaceParallel) {
    struct Case {
        const char* name;
        Point b_lo;
        uint32_t end;  // the end over the face, or 8 for none
        uint32_t result, edge_out;
        std::vector<uint32_t> sites;
    } cases[] = {
        {"A0 over the face", {LO[0] - 0.2f, HI[1] - 0.4f, HI[2] + 0.9f}, 6, 1, A_X_EDGE, {0x4632C1, 0x4634C5, 0x4634D9}},
        {"A1 over the face", {LO[0] + 0.5f, HI[1] - 0.4f, HI[2] + 0.9f}, 7, 1, A_X_EDGE,
         {0x4632C1, 0x46336F, 0x4634C5, 0x4634D9}},
        {"neither, final", {LO[0] + 0.2f, HI[1] + 0.5f, HI[2] + 0.9f}, 8, 1, A_X_EDGE,
         {0x4632C1, 0x46336F, 0x4633E8, 0x4633E8, 0x4633E8, 0x4633E8, 0x463489}},
        {"neither, the edge moves", {HI[0] + 0.5f, HI[1] + 0.5f, HI[2] + 0.9f}, 8, 0, plane_neighbour(A_X_EDGE, 1),
         {0x4632C1, 0x46336F, 0x4633E8, 0x4633E8, 0x4633E8, 0x4633E8, 0x463489}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_b(c.b_lo);
        const auto nearest = nearest_face_pair(a(6), a(7), B_LOW_Z);
        const PairSpies spies;
        const GuestCall r = pair(EF, A_X_EDGE, B_LOW_Z);
        EXPECT_EQ(r.eax, c.result);
        EXPECT_EQ(read_u32(INDEX_A), c.edge_out);
        EXPECT_EQ(read_u32(INDEX_B), B_LOW_Z);
        if (c.end < 8) {
            EXPECT_EQ(words_at(OUT_A), words_at(a(c.end)));
            EXPECT_EQ(words_at(OUT_B), foot(a(c.end), B_LOW_Z));
        } else {
            EXPECT_EQ(words_at(OUT_A), nearest.first);
            EXPECT_EQ(words_at(OUT_B), nearest.second);
            // The last test reads the kept face point in the frame.
            EXPECT_EQ(spies.calls().back().eax, r.call_esp - 4 - 12 - 0x68 + 0x0C);
        }
        EXPECT_EQ(spies.sites(), c.sites);
        expect_kept(r);
    }
}

// Random placements with neither end over the face: the face-edge search
// keeps the pair of smallest squared distance, summed y, x, z in double and
// compared with the f32 best.
TEST_F(ProxEdgePairs, EdgeFaceParallelSearchOnRandomPlacements) {
    Seeded rng(0x45464653);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        put_b({LO[0] + rng.f32_in(-3.0f, 3.0f), HI[1] + rng.f32_in(0.05f, 2.5f), HI[2] + rng.f32_in(0.1f, 2.0f)});
        const auto nearest = nearest_face_pair(a(6), a(7), B_LOW_Z);
        pair(EF, A_X_EDGE, B_LOW_Z);
        ASSERT_EQ(words_at(OUT_A), nearest.first);
        ASSERT_EQ(words_at(OUT_B), nearest.second);
    }
}

// Parts far apart: every squared distance is above 2^31, and the nearest
// face edge is kept instead of a never-set frame slot.
TEST_F(ProxEdgePairs, EdgeFaceSearchesFarApart) {
    put_b({HI[0] + 1e5f, HI[1] - 0.4f, LO[2] + 1.1f});
    EXPECT_EQ(pair(EF, A_Z_EDGE, B_LOW_Z).eax, 0u);
    EXPECT_EQ(read_u32(INDEX_B), plane_neighbour(B_LOW_Z, 2));

    put_b({LO[0] + 0.2f, HI[1] + 1e5f, HI[2] + 0.9f});
    const auto nearest = nearest_face_pair(a(6), a(7), B_LOW_Z);
    EXPECT_EQ(pair(EF, A_X_EDGE, B_LOW_Z).eax, 1u);
    EXPECT_EQ(words_at(OUT_A), nearest.first);
    EXPECT_EQ(words_at(OUT_B), nearest.second);
    EXPECT_EQ(read_u32(INDEX_B), B_LOW_Z);
}

// A NaN height counts as above the plane: beside a positive height, or with
// both NaN, the one-side course (which the NaN difference sends on to the
// parallel course); beside a negative height, the crossing course.
TEST_F(ProxEdgePairs, EdgeFaceNaNHeightsCountAsAbove) {
    constexpr uint32_t PARALLEL_FIRST = 0x4632C1, CROSSING_FIRST = 0x46312D;
    struct Case {
        const char* name;
        float b_lo_z;
        bool both_nan;
    } cases[] = {{"NaN beside the edge below B", HI[2] + 0.9f, false},
                 {"NaN beside the edge inside B", HI[2] - 0.9f, false},
                 {"both NaN", HI[2] + 0.9f, true}};
    bool seen_positive = false, seen_negative = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_box_a();
        put_b({LO[0] - 0.2f, HI[1] - 0.4f, c.b_lo_z});
        put_corner(PART_A, 6, {nan_f32(), HI[1], HI[2]});
        if (c.both_nan) put_corner(PART_A, 7, {HI[0], nan_f32(), HI[2]});
        const double z1 = height(a(7), B_LOW_Z);
        ASSERT_TRUE(std::isnan(height(a(6), B_LOW_Z)));
        const bool above = c.both_nan || z1 > 0;
        if (!c.both_nan) (z1 > 0 ? seen_positive : seen_negative) = true;
        const PairSpies spies;
        const GuestCall r = pair(EF, A_X_EDGE, B_LOW_Z);
        ASSERT_FALSE(spies.sites().empty());
        EXPECT_EQ(spies.sites()[0], above ? PARALLEL_FIRST : CROSSING_FIRST) << "z1 " << z1;
        expect_kept(r);
    }
    EXPECT_TRUE(seen_positive && seen_negative);
}

// An edge in the face's plane: both heights 0, and A0 stands for the
// crossing point.
TEST_F(ProxEdgePairs, EdgeFaceEdgeInThePlane) {
    put_b({LO[0] - 0.2f, HI[1] - 0.4f, HI[2]});
    {
        const PairSpies spies;
        EXPECT_EQ(pair(EF, A_X_EDGE, B_LOW_Z).eax, 1u);
        EXPECT_EQ(words_at(OUT_A), words_at(a(6)));
        EXPECT_EQ(words_at(OUT_B), words_at(a(6)));
        EXPECT_EQ(spies.count(prox_geom_line_plane_point), 0u);
    }
    // A0 outside the face: the face-edge search moves the face to an edge.
    put_b({LO[0] + 0.5f, HI[1] - 0.4f, HI[2]});
    EXPECT_EQ(pair(EF, A_X_EDGE, B_LOW_Z).eax, 0u);
    EXPECT_EQ(read_u32(INDEX_B), plane_neighbour(B_LOW_Z, 2));
    for (float v : point_at(OUT_A)) EXPECT_TRUE(std::isfinite(v));
    for (float v : point_at(OUT_B)) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
