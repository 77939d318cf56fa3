// The vertex pairs on box A and a box B placed around it: final pairs,
// which side moves, out points on every exit, NaN copies, and the return
// addresses of every call.
#include <cmath>

#include "game/proximity/tests/pair_spies.h"
#include "game/proximity/tests/proximity_fixture.h"
#include "tests/differential.h"

namespace {

inline constexpr uint32_t VV = 0x4627A4, VE = 0x4628DC, VF = 0x4629F4, VI = 0x462BC0;
inline constexpr Point SIZE_B{1.3f, 0.9f, 1.7f};

class ProxVertexPairs : public ProximityTest {
  protected:
    void SetUp() override {
        ProximityTest::SetUp();
        put_box_a();
    }
    void put_b(const Point& lo) { put_box(PART_B, lo, plus(lo, SIZE_B[0], SIZE_B[1], SIZE_B[2])); }
    Point corner_b(uint32_t v) { return point_at(prox_corner(PART_B, v)); }
    std::array<uint32_t, 3> corner_words(uint32_t part, uint32_t v) { return words_at(prox_corner(part, v)); }
    void expect_kept(const GuestCall& r) {
        EXPECT_EQ(r.esi, 0x51u);
        EXPECT_EQ(r.edi, 0xD1u);
        EXPECT_EQ(r.ebp, 0xB1u);
        EXPECT_EQ(r.esp, r.call_esp + 8);
    }
    // What prox_geom_nearest_on_line / _on_plane give for the same points.
    std::array<uint32_t, 3> foot_on_line(uint32_t p, uint32_t a, uint32_t b) {
        call_lifted(0x4616AC, {.eax = p, .edx = a, .ebx = b, .ecx = cell(9)});
        return words_at(cell(9));
    }
    std::array<uint32_t, 3> foot_on_plane(uint32_t p, uint32_t o, uint32_t n) {
        call_lifted(0x4617E4, {.eax = p, .edx = o, .ebx = n, .ecx = cell(9)});
        return words_at(cell(9));
    }
    // Face f's normal V[vertex0] - V[vertex1] of part B, as float32.
    uint32_t normal_b(uint32_t face) {
        const Point p = point_at(prox_corner(PART_B, read_u32(prox_feature(face) + PROX_FEATURE_VERTEX0)));
        const Point q = point_at(prox_corner(PART_B, read_u32(prox_feature(face) + PROX_FEATURE_VERTEX1)));
        put_point(cell(8), {p[0] - q[0], p[1] - q[1], p[2] - q[2]});
        return cell(8);
    }
};

struct Step {
    const char* name;
    Point b_lo;
    uint32_t a, b;           // feature indices in
    uint32_t result, a_out, b_out;  // result and indices out
};

TEST_F(ProxVertexPairs, VertexVertex) {
    const Point away = plus(HI, 0.7f, 1.1f, 0.9f);
    const Step steps[] = {
        {"final", away, 7, 0, 1, 7, 0},
        // B's corner 0 beyond vertex 7's z plane, A's 7 beyond B's 0's:
        // only A moves.
        {"both outside", {HI[0] + 0.7f, HI[1] + 1.1f, LO[2] + 0.3f}, 7, 0, 0, plane_neighbour(7, 2), 0},
        {"second side moves", away, 7, 1, 0, 7, plane_neighbour(1, 0)},
        {"two planes, the first", {HI[0] + 0.7f, LO[1] + 0.2f, LO[2] + 0.3f}, 7, 0, 0, plane_neighbour(7, 1), 0},
        {"on a plane", {HI[0], HI[1] + 1.1f, HI[2] + 0.9f}, 7, 0, 1, 7, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        put_b(s.b_lo);
        const PairSpies spies;
        const GuestCall r = pair(VV, s.a, s.b);
        EXPECT_EQ(r.eax, s.result);
        EXPECT_EQ(r.edx, s.result);
        EXPECT_EQ(read_u32(INDEX_A), s.a_out);
        EXPECT_EQ(read_u32(INDEX_B), s.b_out);
        EXPECT_EQ(words_at(OUT_A), corner_words(PART_A, s.a));
        EXPECT_EQ(words_at(OUT_B), corner_words(PART_B, s.b));
        expect_kept(r);
        ASSERT_GE(spies.calls().size(), 1u);
        EXPECT_EQ(spies.calls()[0].eax, OUT_B);
        EXPECT_EQ(spies.calls()[0].edx, PART_A);
        EXPECT_EQ(spies.calls()[0].ebx, INDEX_A);
        EXPECT_EQ(spies.calls()[0].ecx, 3u);
        if (s.a_out != s.a) {
            EXPECT_EQ(spies.sites(), (std::vector<uint32_t>{0x4628AD}));
        } else {
            EXPECT_EQ(spies.sites(), (std::vector<uint32_t>{0x4628AD, 0x4628CB}));
            EXPECT_EQ(spies.calls()[1].eax, OUT_A);
            EXPECT_EQ(spies.calls()[1].edx, PART_B);
            EXPECT_EQ(spies.calls()[1].ebx, INDEX_B);
        }
    }
}

TEST_F(ProxVertexPairs, VertexCopiesKeepWordsOrGoThroughTheX87) {
    put_b(plus(HI, 0.7f, 1.1f, 0.9f));
    // Signalling NaNs: A's x and y are word copies, its z and all of B's
    // coordinates arrive quiet.
    write_u32(prox_corner(PART_A, 7), 0x7FA00001u);
    write_u32(prox_corner(PART_A, 7) + 4, 0xFF800003u);
    write_u32(prox_corner(PART_A, 7) + 8, 0xFFA00005u);
    write_u32(prox_corner(PART_B, 0), 0x7F800007u);
    write_u32(prox_corner(PART_B, 0) + 8, 0xFF900009u);
    const GuestCall r = pair(VV, 7, 0);
    EXPECT_EQ(r.eax, 1u);  // NaN plane values never move
    EXPECT_EQ(words_at(OUT_A), (std::array<uint32_t, 3>{0x7FA00001u, 0xFF800003u, 0xFFE00005u}));
    EXPECT_EQ(words_at(OUT_B), (std::array<uint32_t, 3>{0x7FC00007u, read_u32(prox_corner(PART_B, 0) + 4), 0xFFD00009u}));

    // The same rule in the other vertex routines.
    write_u32(INDEX_B, 11);
    pair(VE, 7, 11);
    EXPECT_EQ(words_at(OUT_A), (std::array<uint32_t, 3>{0x7FA00001u, 0xFF800003u, 0xFFE00005u}));
    pair(VF, 7, face_of(2, 0));
    EXPECT_EQ(words_at(OUT_A), (std::array<uint32_t, 3>{0x7FA00001u, 0xFF800003u, 0xFFE00005u}));
    EXPECT_EQ(pair(VI, 7, SOLID).eax, 1u);
    EXPECT_EQ(words_at(OUT_A), (std::array<uint32_t, 3>{0x7FA00001u, 0xFF800003u, 0xFFE00005u}));
    EXPECT_EQ(words_at(OUT_B), words_at(OUT_A));
}

TEST_F(ProxVertexPairs, VertexEdge) {
    // B's edge 8 runs along x from corner 0 to 1, at B's low y and z.
    const uint32_t edge = edge_of(0, 0);
    const Point over = {HI[0] - 0.7f, HI[1] + 1.1f, HI[2] + 0.9f};
    const Step steps[] = {
        {"final", over, 7, edge, 1, 7, edge},
        {"edge moves", {HI[0] + 0.7f, HI[1] + 1.1f, HI[2] + 0.9f}, 7, edge, 0, 7, plane_neighbour(edge, 0)},
        // Vertex 3 (low z) sees the foot above its z plane.
        {"vertex moves", over, 3, edge, 0, plane_neighbour(3, 2), edge},
        {"both outside, the edge moves", {HI[0] + 0.7f, HI[1] + 1.1f, HI[2] + 0.9f}, 3, edge, 0, 3,
         plane_neighbour(edge, 0)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        put_b(s.b_lo);
        const PairSpies spies;
        const GuestCall r = pair(VE, s.a, s.b);
        EXPECT_EQ(r.eax, s.result);
        EXPECT_EQ(read_u32(INDEX_A), s.a_out);
        EXPECT_EQ(read_u32(INDEX_B), s.b_out);
        EXPECT_EQ(words_at(OUT_A), corner_words(PART_A, s.a));
        EXPECT_EQ(words_at(OUT_B), foot_on_line(prox_corner(PART_A, s.a), prox_corner(PART_B, 0), prox_corner(PART_B, 1)));
        expect_kept(r);
        const std::vector<uint32_t> all{0x4629AD, 0x4629C1, 0x4629E2};
        EXPECT_EQ(spies.sites(), s.b_out != s.b ? std::vector<uint32_t>(all.begin(), all.end() - 1) : all);
        EXPECT_EQ(spies.calls()[0].eax, OUT_A);
        EXPECT_EQ(spies.calls()[0].edx, prox_corner(PART_B, 0));
        EXPECT_EQ(spies.calls()[0].ebx, prox_corner(PART_B, 1));
        EXPECT_EQ(spies.calls()[0].ecx, OUT_B);
        EXPECT_EQ(spies.calls()[1].ecx, 4u);
    }
}

TEST_F(ProxVertexPairs, VertexEdgeDegenerateEdgeAndTheOtherOrder) {
    put_b({HI[0] - 0.7f, HI[1] + 1.1f, HI[2] + 0.9f});
    // Coinciding ends: the foot is the first end, word for word.
    put_corner(PART_B, 1, {2.9f, -0.0f, 5.3f});
    put_corner(PART_B, 0, {2.9f, -0.0f, 5.3f});
    pair(VE, 7, edge_of(0, 0));
    EXPECT_EQ(words_at(OUT_B), corner_words(PART_B, 0));

    // A's edge against B's vertex: B's out point gets B's vertex, A's the
    // foot, and an edge move changes A's index.
    put_b({HI[0] - 0.7f, HI[1] + 1.1f, HI[2] + 0.9f});
    const GuestCall r = pair_swapped(VE, 0, edge_of(6, 0));
    EXPECT_EQ(words_at(OUT_B), corner_words(PART_B, 0));
    EXPECT_EQ(words_at(OUT_A), foot_on_line(prox_corner(PART_B, 0), prox_corner(PART_A, 6), prox_corner(PART_A, 7)));
    EXPECT_EQ(r.eax, 1u);
    put_b({HI[0] + 0.7f, HI[1] + 1.1f, HI[2] + 0.9f});
    EXPECT_EQ(pair_swapped(VE, 0, edge_of(6, 0)).eax, 0u);
    EXPECT_EQ(read_u32(INDEX_A), plane_neighbour(edge_of(6, 0), 1));
    EXPECT_EQ(read_u32(INDEX_B), 0u);

    // A NaN vertex: the foot is NaN too and nothing moves.
    put_corner(PART_A, 7, {nan_f32(), 0.6f, 4.3f});
    EXPECT_EQ(pair(VE, 7, edge_of(0, 0)).eax, 1u);
    for (float v : point_at(OUT_B)) EXPECT_TRUE(std::isnan(v));
}

TEST_F(ProxVertexPairs, VertexFace) {
    // B's face 24 is its low z face, normal -z; A's vertex 7 lies below it.
    const uint32_t face = face_of(2, 0);
    const Point over = {HI[0] - 0.7f, HI[1] - 0.4f, HI[2] + 0.9f};
    const Step steps[] = {
        {"final", over, 7, face, 1, 7, face},
        {"beyond a side plane", {HI[0] - 1.7f, HI[1] - 0.4f, HI[2] + 0.9f}, 7, face, 0, 7, plane_neighbour(face, 3)},
        {"beyond the face's own plane", {HI[0] - 0.7f, HI[1] - 0.4f, HI[2] - 0.3f}, 7, face, 0, 7, SOLID},
        {"vertex moves", over, 3, face, 0, plane_neighbour(3, 2), face},
        {"both outside, the face moves", {HI[0] - 1.7f, HI[1] - 0.4f, HI[2] + 0.9f}, 3, face, 0, 3,
         plane_neighbour(face, 3)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        put_b(s.b_lo);
        const PairSpies spies;
        const GuestCall r = pair(VF, s.a, s.b);
        EXPECT_EQ(r.eax, s.result);
        EXPECT_EQ(read_u32(INDEX_A), s.a_out);
        EXPECT_EQ(read_u32(INDEX_B), s.b_out);
        EXPECT_EQ(words_at(OUT_A), corner_words(PART_A, s.a));
        EXPECT_EQ(words_at(OUT_B), foot_on_plane(prox_corner(PART_A, s.a), prox_corner(PART_B, 0), normal_b(face)));
        expect_kept(r);
        const std::vector<uint32_t> all{0x462B79, 0x462B8B, 0x462BAE};
        EXPECT_EQ(spies.sites(), s.b_out != s.b ? std::vector<uint32_t>(all.begin(), all.end() - 1) : all);
        EXPECT_EQ(spies.calls()[0].edx, prox_corner(PART_B, 0));
        EXPECT_EQ(spies.calls()[0].ebx, r.call_esp - 4 - 12 - 16);  // the normal in the frame
        EXPECT_EQ(spies.calls()[1].ecx, 5u);
        EXPECT_EQ(spies.calls()[1].ebx, INDEX_B);
    }
    // The other order: B's vertex against A's face 25 (A's high z face).
    put_b(plus(HI, -1.1f, -1.5f, 0.9f));
    const GuestCall r = pair_swapped(VF, 0, face_of(2, 1));
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(words_at(OUT_B), corner_words(PART_B, 0));
    EXPECT_FLOAT_EQ(point_at(OUT_A)[2], HI[2]);
}

TEST_F(ProxVertexPairs, VertexFaceWithAZeroNormal) {
    put_b({HI[0] - 0.7f, HI[1] - 0.4f, HI[2] + 0.9f});
    put_corner(PART_B, 4, corner_b(0));
    EXPECT_EQ(pair(VF, 7, face_of(2, 0)).eax, 1u);
    for (float v : point_at(OUT_B)) EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(read_u32(INDEX_A), 7u);
}

TEST_F(ProxVertexPairs, VertexInside) {
    const Step steps[] = {
        {"inside", {HI[0] - 0.7f, HI[1] - 0.4f, HI[2] - 0.3f}, 7, SOLID, 1, 7, SOLID},
        // Beyond only B's high z face, the solid's sixth plane.
        {"sixth plane", {HI[0] - 0.7f, HI[1] - 0.4f, HI[2] - 1.9f}, 7, SOLID, 0, 7, face_of(2, 1)},
        // Beyond B's high x and high z faces: the earlier entry.
        {"two planes", {HI[0] - 1.7f, HI[1] - 0.4f, HI[2] - 1.9f}, 7, SOLID, 0, 7, face_of(0, 1)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        put_b(s.b_lo);
        const PairSpies spies;
        const GuestCall r = pair(VI, s.a, s.b);
        EXPECT_EQ(r.eax, s.result);
        EXPECT_EQ(read_u32(INDEX_A), s.a_out);
        EXPECT_EQ(read_u32(INDEX_B), s.b_out);
        EXPECT_EQ(words_at(OUT_A), corner_words(PART_A, s.a));
        EXPECT_EQ(words_at(OUT_B), corner_words(PART_A, s.a));
        expect_kept(r);
        EXPECT_EQ(spies.sites(), (std::vector<uint32_t>{0x462C5C}));
        EXPECT_EQ(spies.calls()[0].ecx, 6u);
        EXPECT_EQ(spies.calls()[0].edx, PART_B);
    }
}

}  // namespace
