// The two triangle queries: the height of a triangle's plane under a
// collider, and the sphere contact with its case table.
#include "game/collision/edge_distance.h"
#include "game/collision/tests/geometry_fixture.h"

namespace {
// A slope over x: normal (-16384, 32768, 0) through (-100, -60, -100), so the
// plane's y is (x + 100) / 2 - 60. Seen from above it covers x >= -100,
// z >= -100, x + z <= 0.
constexpr Vec SLOPE_NORMAL{-16384, 32768, 0};
const std::array<Vec, 3> SLOPE{Vec{-100, -60, -100}, Vec{100, 40, -100}, Vec{-100, -60, 100}};
}  // namespace

class HeightQuery : public GeometryTest {
  protected:
    // eax of the query for a centre, a plane distance and a side mask; the
    // out record starts as (7, 7, 7).
    uint32_t height(Vec centre, int32_t distance, uint32_t mask, std::array<Vec, 3> corners = SLOPE,
                    Vec normal = SLOPE_NORMAL) {
        const uint32_t t = geometry_triangle(corners, normal, distance);
        collider_va = vec(centre);
        out = vec({7, 7, 7});
        const GuestCall in{.eax = t, .edx = collider_va, .ebx = 50, .ecx = out, .esi = 1, .edi = 2, .ebp = 3,
                           .stack = {mask}};
        const GuestCall r = call_lifted(0x45E458, in);
        EXPECT_EQ(r.esp, r.call_esp + 4);
        EXPECT_EQ(r.ebx, out);
        expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
        return r.eax;
    }
    uint32_t collider_va = 0, out = 0;
};

TEST_F(HeightQuery, WritesThePlanesHeightUnderTheCentreTruncated) {
    struct Case {
        Vec centre;
        int32_t y;
    } cases[] = {{{25, 100, -50}, 2}, {{15, 100, -50}, -2}, {{-95, 100, -50}, -57}};  // 2.5, -2.5, -57.5
    for (const Case& k : cases) {
        EXPECT_EQ(height(k.centre, 0, 3), 1u);
        EXPECT_EQ(at(out), (Vec{k.centre[0], k.y, k.centre[2]}));
    }
}

TEST_F(HeightQuery, BordersAreInsideWhicheverWayTheCornersWind) {
    for (const Vec c : {Vec{0, 100, 0}, Vec{-100, 100, -100}, Vec{-50, 100, -100}}) {
        EXPECT_EQ(height(c, 0, 3), 1u) << c[0];
        const Vec first = at(out);
        EXPECT_EQ(height(c, 0, 3, {SLOPE[0], SLOPE[2], SLOPE[1]}), 1u);
        EXPECT_EQ(at(out), first);
    }
    EXPECT_EQ(height({1, 100, 0}, 0, 3), 0u);
    EXPECT_EQ(at(out), (Vec{7, 7, 7}));
    EXPECT_EQ(height({-101, 100, -50}, 0, 3), 0u);
}

TEST_F(HeightQuery, SideMaskTestsThePlaneValue) {
    // The centre (25, 100, -50): q(100 x 32768) + q(25 x -16384) = 100 - 12
    // (12.5 truncated toward zero), so the value is 88 - distance.
    struct Case {
        int32_t distance;
        uint32_t mask, expected;
    } cases[] = {
        {88, 1, 1}, {88, 2, 1}, {87, 1, 0}, {87, 2, 1}, {89, 2, 0}, {89, 1, 0xFFFFFFFF},
        {87, 0, 1}, {89, 0, 0xFFFFFFFF}, {89, 3, 0xFFFFFFFF}, {87, 7, 1}, {87, 0x101, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(height({25, 100, -50}, k.distance, k.mask), k.expected) << k.distance << " " << k.mask;
}

TEST_F(HeightQuery, AVerticalPlaneHasNoHeight) {
    EXPECT_EQ(height({25, 100, -50}, 0, 3, SLOPE, {32768, 0, 0}), 0u);
    EXPECT_EQ(at(out), (Vec{7, 7, 7}));
}

TEST_F(HeightQuery, AHeightBeyondInt32IsIndefiniteAtItsStore) {
    capture_stderr_begin();
    const uint32_t r = height({100000, 0, 0}, 0, 3, {Vec{0, 0, -10}, Vec{200000, 0, -10}, Vec{0, 0, 200000}}, {32767, 1, 0});
    const std::string err = capture_stderr_end();
    EXPECT_NE(r, 0u);
    EXPECT_EQ(at(out), (Vec{100000, INT32_MIN, 0}));
    EXPECT_NE(err.find("at 0x0045E686"), std::string::npos) << err;
}

class ContactQuery : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        t = floor_triangle();
    }
    // eax of the contact query for a centre with radius 20 and a kind; out
    // starts with `old`.
    uint32_t contact(Vec centre, uint32_t kind = 3, Vec old = {7, 7, 7}) {
        centre_va = vec(centre);
        out = vec(old);
        const GuestCall in{.eax = t, .edx = centre_va, .ebx = 20, .ecx = out, .esi = 1, .edi = 2, .ebp = 3,
                           .stack = {kind}};
        const GuestCall r = call_lifted(0x45E724, in);
        EXPECT_EQ(r.esp, r.call_esp + 4);
        expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
        return r.eax;
    }
    // What closest_point_on_segment makes of the centre and an edge.
    Vec nearest(Vec centre, uint32_t from, uint32_t to) {
        const uint32_t r = vec({0, 0, 0});
        run(0x45E260, vec(centre), read_u32(t + 4 * from), read_u32(t + 4 * to), r);
        return at(r);
    }
    uint32_t t = 0, centre_va = 0, out = 0;
};

TEST_F(ContactQuery, FaceContactsProjectOntoThePlane) {
    EXPECT_EQ(contact({20, 10, 20}), 2u);
    EXPECT_EQ(at(out), (Vec{20, 0, 20}));
    EXPECT_EQ(contact({20, -10, 20}), static_cast<uint32_t>(-2));
    EXPECT_EQ(contact({20, 19, 20}), 2u);  // near the radius: no further test
}

TEST_F(ContactQuery, ThePlaneWindowIsExclusiveAndFollowsTheSideBits) {
    struct Case {
        int32_t y;
        uint32_t kind, expected;
    } cases[] = {
        {20, 3, 0}, {-20, 3, 0}, {19, 2, 2}, {-19, 2, 0}, {-19, 1, static_cast<uint32_t>(-2)}, {19, 1, 0},
        {0, 2, 0},  {0, 3, 2},   {0, 1, 0},  {5, 0, 0},  {-5, 0, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(contact({20, k.y, 20}, k.kind), k.expected) << k.y << " " << k.kind;
        if (k.expected == 0) {
            EXPECT_EQ(at(out), (Vec{7, 7, 7}));
        }
    }
}

TEST_F(ContactQuery, EdgeContactsTakeTheNearestPointOfTheEdge) {
    EXPECT_EQ(contact({50, 10, -10}), 1u);  // outside edge 0 by 10
    EXPECT_EQ(at(out), nearest({50, 10, -10}, 0, 1));
    EXPECT_EQ(contact({60, -10, 60}), static_cast<uint32_t>(-1));  // outside edge 1
    EXPECT_EQ(at(out), nearest({60, -10, 60}, 1, 2));
    EXPECT_EQ(contact({-10, 10, 50}), 1u);  // outside edge 2
    EXPECT_EQ(at(out), nearest({-10, 10, 50}, 2, 0));
}

TEST_F(ContactQuery, AnEdgeDistanceOfMinusTheRadiusStillCounts) {
    EXPECT_EQ(contact({50, 10, -20}), 0u);  // squared distance about 500
    EXPECT_EQ(at(out), nearest({50, 10, -20}, 0, 1));
    EXPECT_EQ(contact({50, 10, -21}), 0u);  // beyond: rejected before any point
    EXPECT_EQ(at(out), (Vec{7, 7, 7}));
}

TEST_F(ContactQuery, VertexContactsAndTheExclusiveRadius) {
    EXPECT_EQ(contact({-12, 0, -16}), 0u);  // 144 + 256 = 400 = r squared
    EXPECT_EQ(at(out), (Vec{0, 0, 0}));
    EXPECT_EQ(contact({-12, 0, -15}), 1u);
    EXPECT_EQ(contact({-12, -1, -15}), static_cast<uint32_t>(-1));
    EXPECT_EQ(contact({110, 5, -5}), 1u);  // outside edges 0 and 1: vertex 1
    EXPECT_EQ(at(out), (Vec{100, 0, 0}));
    EXPECT_EQ(contact({-5, 5, 110}), 1u);  // edges 1 and 2: vertex 2
    EXPECT_EQ(at(out), (Vec{0, 0, 100}));
}

TEST_F(ContactQuery, MaskSevenMeasuresTheOutVectorsOldContents) {
    for (uint32_t i = 0; i < 3; ++i) write_i32(t + TRI_EDGE_DISTANCES + 4 * i, 5);  // every edge value -5 at x = z = 0
    EXPECT_EQ(contact({0, 10, 0}, 3, {3, 10, 4}), 1u);
    EXPECT_EQ(at(out), (Vec{3, 10, 4}));
    EXPECT_EQ(contact({0, 10, 0}, 3, {30, 10, 0}), 0u);
}

TEST_F(ContactQuery, TheCaseTableIsReadFromGuestMemory) {
    EXPECT_EQ(contact({5, 5, 5}), 2u);
    write_u32(CONTACT_CASE_TABLE, 0x45E8CA);  // mask 0 to the vertex-0 block
    EXPECT_EQ(contact({5, 5, 5}), 1u);         // (5, 5, 5) from vertex 0: 75 < 400
    EXPECT_EQ(at(out), (Vec{0, 0, 0}));
    write_u32(CONTACT_CASE_TABLE, 0x45E868);  // straight to the final test: out's old contents
    EXPECT_EQ(contact({5, 5, 5}, 3, {5, 5, 30}), 0u);
    write_u32(CONTACT_CASE_TABLE, 0x12345678);
    capture_stderr_begin();
    const GuestCall in{.eax = t, .edx = vec({5, 5, 5}), .ebx = 20, .ecx = vec({0, 0, 0}), .stack = {3}};
    call_lifted(0x45E724, in);
    EXPECT_NE(capture_stderr_end().find("ITAIL: unresolved VA 0x12345678 from 0x0045E724"), std::string::npos);
}

// Two callers of triangle_edge_distance that hand its flags back: one makes
// the call, one runs the callee's body in place.
namespace {
inline constexpr uint32_t EDGE_CALLER = 0xE0000500, EDGE_IN_PLACE = 0xE0000520;
void calls_edge_distance() {
    LiftedFrame f = lifted_enter(EDGE_CALLER);
    if (call_direct(f, 0xE0000507, triangle_edge_distance)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(EDGE_CALLER, calls_edge_distance);
void edge_distance_in_place() {
    LiftedFrame f = lifted_enter(EDGE_IN_PLACE);
    if (call_triangle_edge_distance(f, guest(), 0xE0000507)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(EDGE_IN_PLACE, edge_distance_in_place);
}  // namespace

TEST_F(GeometryTest, EdgeDistanceInPlaceHasTheCallsEffects) {
    const uint32_t t = floor_triangle();
    // An odd negative z product (edx 0xFFFF8000), one that reduces to an
    // exact multiple, and a point on the plane (a zero result).
    set_edge(t, 2, {-23171, 9, -23169}, -71);
    const uint32_t points[] = {vec({37, -3, 41}), vec({-32768, 1, 65536}), vec({0, 0, 0})};
    for (uint32_t edge = 0; edge < 3; ++edge) {
        for (const uint32_t p : points) {
            GuestCall r[2];
            uint32_t below[2][5];
            for (int k = 0; k < 2; ++k) {
                r[k] = call_lifted(k == 0 ? EDGE_CALLER : EDGE_IN_PLACE,
                                   {.eax = t, .edx = edge, .ebx = p, .ecx = 0xC1, .esi = 0x51, .edi = 0xD1,
                                    .ebp = 0xB9, .eflags = 0x8D5});
                // the return address, then ecx, esi, edi, ebp as the callee pushed them
                for (uint32_t i = 0; i < 5; ++i) below[k][i] = read_u32(r[k].call_esp - 8 - 4 * i);
            }
            EXPECT_EQ(r[1].eax, r[0].eax) << edge;
            EXPECT_EQ(r[1].edx, r[0].edx) << edge;
            EXPECT_EQ(r[1].flags, r[0].flags) << edge;
            EXPECT_EQ(r[1].esp, r[0].esp) << edge;
            expect_registers_kept({.ebx = p, .ecx = 0xC1, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9}, r[1],
                                  CHANGES_EAX | CHANGES_EDX);
            for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(below[1][i], below[0][i]) << edge << " word " << i;
            EXPECT_EQ(below[1][0], 0xE0000507u);
        }
    }
}
