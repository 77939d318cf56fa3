// The walk's own pair routines: edge against solid, face against face and
// face against solid, on planted boxes with the box feature table.
#include <gtest/gtest.h>

#include <cmath>

#include "game/proximity/tests/prox_fixture.h"
#include "tests/differential.h"

namespace {
constexpr uint32_t BOX_A = 0x800000, BOX_B = 0x800200;
constexpr uint32_t POINT_1 = 0x7F0000, POINT_2 = 0x7F0010, FEATURE_1 = 0x7F0020, FEATURE_2 = 0x7F0024;
const Vec LO{-1.3f, -2.1f, -0.7f}, HI{2.9f, 1.7f, 3.1f};
const uint32_t EDGE = edge_feature(0, 0);  // corner 0 to corner 1 of box A
}  // namespace

class ProxSteps : public ProxTest {
  protected:
    void SetUp() override {
        ProxTest::SetUp();
        put_box(BOX_B, LO, HI);
        put_point(POINT_1, {-91.f, -92.f, -93.f});
        put_point(POINT_2, {81.f, 82.f, 83.f});
    }
    // Box A holding the edge p0-p1 at corners 0 and 1, the rest far away.
    static void put_edge(Vec p0, Vec p1) {
        std::array<Vec, 8> c;
        c.fill({500.f, 500.f, 500.f});
        c[0] = p0;
        c[1] = p1;
        put_corners(BOX_A, c);
    }
    GuestCall run(uint32_t va, uint32_t feature_1, uint32_t feature_2) {
        write_u32(FEATURE_1, feature_1);
        write_u32(FEATURE_2, feature_2);
        const GuestCall c{.eax = BOX_A, .edx = POINT_1, .ebx = FEATURE_1, .ecx = BOX_B, .esi = 0x61, .edi = 0x62,
                          .ebp = 0x63, .stack = {POINT_2, FEATURE_2}};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp + 8);
        return r;
    }
    GuestCall edge_solid(Vec p0, Vec p1) {
        put_edge(p0, p1);
        return run(0x46355C, EDGE, SOLID);
    }
};

TEST_F(ProxSteps, EdgeSolidSettlesAtAnEndInsideTheBox) {
    struct Case {
        Vec p0, p1;
        uint32_t vertex;  // the end reported
        size_t region_tests;
    };
    const Case cases[] = {
        {{0.3f, 0.1f, 1.1f}, {7.1f, 0.1f, 1.1f}, 0, 1},   // first end inside
        {{0.3f, 0.1f, 1.1f}, {1.9f, 0.1f, 1.1f}, 0, 1},   // both: the second untested
        {{-4.3f, 0.1f, 1.1f}, {0.7f, 0.1f, 1.1f}, 1, 2},  // second only
        {{HI[0], 0.1f, 1.1f}, {9.f, 0.1f, 1.1f}, 0, 1},   // an end on a face
    };
    for (const Case& c : cases) {
        region_calls.clear();
        const GuestCall r = edge_solid(c.p0, c.p1);
        EXPECT_EQ(r.eax, 1u);
        const Vec end = c.vertex == 0 ? c.p0 : c.p1;
        EXPECT_EQ(point_at(POINT_1), end);
        EXPECT_EQ(point_at(POINT_2), end);
        EXPECT_EQ(read_u32(FEATURE_1), c.vertex);  // the end's vertex feature
        EXPECT_EQ(read_u32(FEATURE_2), SOLID);
        ASSERT_EQ(region_calls.size(), c.region_tests);
        const SeenCall& t = region_calls.back();
        EXPECT_EQ(t.eax, POINT_1);
        EXPECT_EQ(t.edx, BOX_B);
        EXPECT_EQ(t.ebx, FEATURE_2);
        EXPECT_EQ(t.ecx, 6u);
        EXPECT_EQ(t.return_va, c.region_tests == 1 ? 0x4635A4u : 0x4635F0u);
    }
}

TEST_F(ProxSteps, EdgeSolidSettlesWhereTheEdgePassesThroughAFace) {
    const Vec p0{-5.3f, 0.3f, 1.1f}, p1{6.1f, 0.3f, 1.1f};
    const GuestCall r = edge_solid(p0, p1);
    EXPECT_EQ(r.eax, 1u);
    ASSERT_EQ(crossing_calls.size(), 1u);  // the x-minimum face, first in the solid's order
    const SeenCall& x = crossing_calls[0];
    EXPECT_EQ(x.eax, BOX_A + BOX_PLACED);
    EXPECT_EQ(x.edx, BOX_A + BOX_PLACED + 12);
    EXPECT_EQ(x.ebx, BOX_B + BOX_PLACED + 12 * read_u32(prox_feature(face_feature(0, 0)) + PROX_FEATURE_VERTEX0));
    EXPECT_EQ(x.return_va, 0x46395Cu);
    // The axis the routine handed over: the face's corner minus the one across.
    EXPECT_EQ(point_at(x.ecx), (Vec{static_cast<float>(double(LO[0]) - HI[0]), 0.f, 0.f}));
    const Vec crossing = point_at(x.stack1);
    EXPECT_EQ(crossing[0], LO[0]);
    EXPECT_EQ(point_at(POINT_1), crossing);
    EXPECT_EQ(point_at(POINT_2), crossing);
    EXPECT_EQ(read_u32(FEATURE_1), EDGE);
    EXPECT_EQ(read_u32(FEATURE_2), SOLID);
    const SeenCall& t = region_calls.back();
    EXPECT_EQ(t.eax, x.stack1);
    EXPECT_EQ(read_u32(t.ebx), face_feature(0, 0));  // a copy of the face index
    EXPECT_EQ(t.ecx, 4u);
    EXPECT_EQ(t.return_va, 0x463978u);
}

TEST_F(ProxSteps, EdgeSolidMovesTheSolidToTheLastCandidateFace) {
    struct Case {
        const char* what;
        Vec p0, p1;
        uint32_t face;
        size_t crossings;
    };
    const Case cases[] = {
        // Crosses both x planes and lies above y: the y-maximum face is last.
        {"wholly outside", {-5.3f, 10.1f, 1.1f}, {6.1f, 10.1f, 1.1f}, face_feature(1, 1), 2},
        // Crosses the y-maximum plane outside the face, nothing later qualifies.
        {"crossing outside the face", {-5.3f, 3.3f, 1.1f}, {-4.1f, 1.1f, 1.1f}, face_feature(1, 1), 1},
        // Parallel to the z faces above the box: no crossing computed.
        {"parallel", {-0.3f, 0.2f, 5.1f}, {0.7f, 0.2f, 5.1f}, face_feature(2, 1), 0},
        // An end on the z-maximum plane with the other outside it: that face
        // is no candidate; the y-maximum face is.
        {"height zero", {0.2f, 2.5f, HI[2]}, {0.2f, 2.5f, HI[2] + 2.3f}, face_feature(1, 1), 0},
    };
    for (const Case& c : cases) {
        crossing_calls.clear();
        const GuestCall r = edge_solid(c.p0, c.p1);
        EXPECT_EQ(r.eax, 0u) << c.what;
        EXPECT_EQ(read_u32(FEATURE_2), c.face) << c.what;
        EXPECT_EQ(read_u32(FEATURE_1), EDGE);
        EXPECT_EQ(point_at(POINT_1), c.p1);  // the second end's corner
        EXPECT_EQ(point_at(POINT_2), (Vec{81.f, 82.f, 83.f}));
        EXPECT_EQ(crossing_calls.size(), c.crossings) << c.what;
    }
}

TEST_F(ProxSteps, EdgeSolidWithoutACandidateKeepsTheSolid) {
    // The solid's first plane turned inside out: an end inside the box fails
    // the region test while lying inside every face plane.
    const uint32_t plane = prox_plane(SOLID, 0);
    const uint32_t head = read_u32(plane + PROX_PLANE_NORMAL_HEAD);
    write_u32(plane + PROX_PLANE_NORMAL_HEAD, read_u32(plane + PROX_PLANE_NORMAL_TAIL));
    write_u32(plane + PROX_PLANE_NORMAL_TAIL, head);
    const GuestCall r = edge_solid({0.3f, 0.1f, 1.1f}, {1.9f, 0.1f, 1.1f});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(read_u32(FEATURE_2), SOLID);
    EXPECT_EQ(read_u32(FEATURE_1), EDGE);
}

TEST_F(ProxSteps, FaceFaceSettlesOnPerpendicularOrUnorderedFaces) {
    put_box(BOX_A, {3.3f, -0.4f, 0.1f}, {5.7f, 1.3f, 2.2f});
    for (const bool nan : {false, true}) {
        if (nan) {
            put_box(BOX_B, LO, HI);
            write_f32(BOX_B + BOX_PLACED + 12 * 2 + 4, nan_f32());  // corner 2's y: D2 is NaN
        }
        put_point(POINT_1, {-91.f, -92.f, -93.f});
        const uint32_t f2 = nan ? face_feature(1, 0) : face_feature(1, 0);
        const uint32_t f1 = nan ? face_feature(1, 0) : face_feature(0, 1);  // NaN case: parallel faces
        const GuestCall r = run(0x4639B8, f1, f2);
        EXPECT_EQ(r.eax, 1u);
        EXPECT_EQ(r.edx, 1u);
        EXPECT_EQ(point_at(POINT_2), (Vec{-91.f, -92.f, -93.f}));
        EXPECT_EQ(read_u32(FEATURE_1), f1);
        EXPECT_EQ(read_u32(FEATURE_2), f2);
        EXPECT_TRUE(segment_calls.empty());
    }
}

TEST_F(ProxSteps, FaceFaceTakesTheClosestPairOfEdges) {
    // A's x-maximum face across from B's x-minimum face, B one A-height up:
    // A's upper edge meets B's lower edge.
    put_box(BOX_A, {-3.3f, 0.3f, 0.1f}, {-1.9f, 1.4f, 2.2f});
    put_box(BOX_B, {-0.7f, 1.4f, 0.1f}, {0.9f, 2.5f, 2.2f});
    const uint32_t f1 = face_feature(0, 1), f2 = face_feature(0, 0);
    const GuestCall r = run(0x4639B8, f1, f2);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx, 0u);
    ASSERT_EQ(segment_calls.size(), 16u);
    EXPECT_EQ(read_u32(FEATURE_1), plane_neighbour_of(f1, 1));
    EXPECT_EQ(read_u32(FEATURE_2), plane_neighbour_of(f2, 0));
    // The calls run i over the first face's edges, j over the second's.
    for (uint32_t n = 0; n < 16; ++n) {
        const SeenCall& c = segment_calls[n];
        const uint32_t e1 = plane_neighbour_of(f1, n / 4), e2 = plane_neighbour_of(f2, n % 4);
        EXPECT_EQ(c.eax, POINT_1);
        EXPECT_EQ(c.edx, BOX_A + BOX_PLACED + 12 * read_u32(prox_feature(e1) + PROX_FEATURE_VERTEX0));
        EXPECT_EQ(c.ebx, BOX_A + BOX_PLACED + 12 * read_u32(prox_feature(e1) + PROX_FEATURE_VERTEX1));
        EXPECT_EQ(c.ecx, POINT_2);
        EXPECT_EQ(c.stack1, BOX_B + BOX_PLACED + 12 * read_u32(prox_feature(e2) + PROX_FEATURE_VERTEX0));
        EXPECT_EQ(c.stack2, BOX_B + BOX_PLACED + 12 * read_u32(prox_feature(e2) + PROX_FEATURE_VERTEX1));
        EXPECT_EQ(c.return_va, 0x463AB4u);
    }
    // The points are those of the plane-3 edges, the last pairing.
    const SeenCall& last = segment_calls.back();
    const auto mid = [](uint32_t a, uint32_t b) {
        Vec m;
        for (uint32_t k = 0; k < 3; ++k) m[k] = static_cast<float>((double(read_f32(a + 4 * k)) + read_f32(b + 4 * k)) / 2);
        return m;
    };
    EXPECT_EQ(point_at(POINT_1), mid(last.edx, last.ebx));
    EXPECT_EQ(point_at(POINT_2), mid(last.stack1, last.stack2));
}

TEST_F(ProxSteps, FaceFaceTiesGoToTheFirstPairing) {
    // Aligned boxes: the four facing edge pairs lie equally close.
    put_box(BOX_A, {-3.3f, 0.3f, 0.1f}, {-1.9f, 1.4f, 2.2f});
    put_box(BOX_B, {-0.7f, 0.3f, 0.1f}, {0.9f, 1.4f, 2.2f});
    const uint32_t f1 = face_feature(0, 1), f2 = face_feature(0, 0);
    run(0x4639B8, f1, f2);
    EXPECT_EQ(read_u32(FEATURE_1), plane_neighbour_of(f1, 0));
    EXPECT_EQ(read_u32(FEATURE_2), plane_neighbour_of(f2, 0));
}

TEST_F(ProxSteps, FaceFaceWithANaNDistanceEndsOnTheLastPairing) {
    put_box(BOX_A, {-3.3f, 0.3f, 0.1f}, {-1.9f, 1.4f, 2.2f});
    put_box(BOX_B, {-0.7f, 0.3f, 0.1f}, {0.9f, 1.4f, 2.2f});
    // Corner 2 of B lies on its x-minimum face but is neither end of the
    // face's direction: some midpoints become NaN.
    write_f32(BOX_B + BOX_PLACED + 12 * 2 + 8, nan_f32());
    const uint32_t f1 = face_feature(0, 1), f2 = face_feature(0, 0);
    EXPECT_EQ(run(0x4639B8, f1, f2).eax, 0u);
    EXPECT_EQ(read_u32(FEATURE_1), plane_neighbour_of(f1, 3));
    EXPECT_EQ(read_u32(FEATURE_2), plane_neighbour_of(f2, 3));
}

TEST_F(ProxSteps, FaceFaceBeyondTwoToThe31KeepsTheFirstPairing) {
    put_box(BOX_A, {-3.3f, 0.3f, 0.1f}, {-1.9f, 1.4f, 2.2f});
    put_box(BOX_B, {50000.7f, 1.4f, 0.1f}, {50001.9f, 2.5f, 2.2f});
    const uint32_t f1 = face_feature(0, 1), f2 = face_feature(0, 0);
    EXPECT_EQ(run(0x4639B8, f1, f2).eax, 0u);
    EXPECT_EQ(read_u32(FEATURE_1), plane_neighbour_of(f1, 0));
    EXPECT_EQ(read_u32(FEATURE_2), plane_neighbour_of(f2, 0));
}

TEST_F(ProxSteps, FaceSolidSettlesAtTheFirstCornerInside) {
    struct Case {
        const char* what;
        Vec lo, hi;       // box A, whose x-maximum face is tested
        uint32_t result, corner;  // corner: the point's corner
        size_t tests;
    };
    const uint32_t face = face_feature(0, 1);  // corners 1, 3, 5, 7
    const Case cases[] = {
        // Corners 3 and 7 inside B (y above 0.3... within): 3 comes first.
        {"two inside", {-4.1f, -5.3f, -0.3f}, {1.1f, 0.9f, 2.3f}, 1, 3, 2},
        // Corner 1 exactly on B's x-maximum plane.
        {"on a plane", {-4.1f, -1.3f, -0.3f}, {HI[0], 0.9f, 2.3f}, 1, 1, 1},
        // The face crosses B with every corner outside.
        {"none inside", {-4.1f, -5.3f, -3.3f}, {1.1f, 5.9f, 7.3f}, 0, 7, 4},
    };
    for (const Case& c : cases) {
        region_calls.clear();
        put_box(BOX_A, c.lo, c.hi);
        const GuestCall r = run(0x463C08, face, SOLID);
        EXPECT_EQ(r.eax, c.result) << c.what;
        const Vec corner = point_at(BOX_A + BOX_PLACED + 12 * c.corner);
        EXPECT_EQ(point_at(POINT_1), corner) << c.what;
        EXPECT_EQ(point_at(POINT_2), (c.result ? corner : Vec{81.f, 82.f, 83.f})) << c.what;
        EXPECT_EQ(read_u32(FEATURE_1), face);
        EXPECT_EQ(read_u32(FEATURE_2), SOLID);
        ASSERT_EQ(region_calls.size(), c.tests) << c.what;
        for (const SeenCall& t : region_calls) {
            EXPECT_EQ(t.eax, POINT_1);
            EXPECT_EQ(t.edx, BOX_B);
            EXPECT_EQ(t.ebx, FEATURE_2);
            EXPECT_EQ(t.ecx, 6u);
            EXPECT_EQ(t.return_va, 0x463C64u);
        }
        put_point(POINT_2, {81.f, 82.f, 83.f});
    }
}
