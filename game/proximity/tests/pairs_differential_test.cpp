// The float decisions of the feature pairs against their formulas: the
// neighbour plane value near zero, where the grouping decides the sign, and
// the edge-face heights kept in the frame.
#include <cmath>

#include "game/proximity/tests/proximity_fixture.h"
#include "tests/differential.h"

namespace {

using V3 = std::array<double, 3>;

struct PlaneInput {
    Point head, tail, origin, p;
};

enum class Order { part, x_with_z };

// One plane: origin 2, normal V[0] - V[1], leading to feature 5.
ResultBits plane_reference(const PlaneInput& k, Order order = Order::part) {
    const auto term = [&](int i) { return (double(k.head[i]) - k.tail[i]) * (double(k.p[i]) - k.origin[i]); };
    // The groupings part ways when x and y cancel. With terms x = 1, y = -1, z = -1e-20, the first
    // form gives 0 + z, which is negative, while the second loses z in x + z = 1 and ends at 0.
    const double d = order == Order::part ? (term(1) + term(0)) + term(2) : term(1) + (term(0) + term(2));
    // Written so that a value of 0, -0.0 or NaN compares false and the point stays inside.
    const bool moves = 0.0 > d;
    // The first word is the routine's answer, the second what INDEX_A holds afterwards: 5 after a
    // move, the starting 9 otherwise.
    return ResultBits().u32(moves ? 0 : 1).u32(moves ? 5 : 9);
}

struct HeightInput {
    Point a0, a1, b0, b1;
};

ResultBits height_reference(const HeightInput& k, bool round_h = false) {
    // Each normal component is rounded to float before use, while the dot products below stay in
    // double until the final subtraction.
    const V3 n{narrow(double(k.b0[0]) - k.b1[0]), narrow(double(k.b0[1]) - k.b1[1]), narrow(double(k.b0[2]) - k.b1[2])};
    const auto dot = [&](const Point& p) { return (n[1] * p[1] + n[0] * p[0]) + n[2] * p[2]; };
    // round_h gives the deliberately different variant that rounds the face's height to float
    // first; the test uses it to show that its inputs can tell the two apart.
    const double h = round_h ? narrow(dot(k.b0)) : dot(k.b0);
    return ResultBits().f32(static_cast<float>(dot(k.a0) - h)).f32(static_cast<float>(dot(k.a1) - h));
}

class ProxPairFormulas : public ProximityTest {};

TEST_F(ProxPairFormulas, PlaneValueGroupsYThenXThenZ) {
    // Feature 9 with one plane; the point lies near the plane, so rounding
    // and the grouping decide its side.
    const uint32_t plane = prox_plane(9, 0);
    write_u32(plane + PROX_PLANE_ORIGIN, 2);
    write_u32(plane + PROX_PLANE_NORMAL_HEAD, 0);
    write_u32(plane + PROX_PLANE_NORMAL_TAIL, 1);
    write_u32(plane + PROX_PLANE_NEIGHBOUR, 5);
    // The fixed cases yield plane values of 0, NaN and about -0.3, so the expected pairs are 1 and
    // 9, 1 and 9, then 0 and 5.
    Differential<PlaneInput> d{
        .edges = {{{1, 0, 0}, {0, 0, 0}, {0.3f, 0.7f, 0.1f}, {0.3f, -5, 9}},
                  {{1, 0, 0}, {0, 0, 0}, {0.3f, 0.7f, 0.1f}, {nan_f32(), 0, 0}},
                  {{1, 0, 0}, {0, 0, 0}, {0.3f, 0.7f, 0.1f}, {-0.0f, 0, 0}}},
        .random =
            [](Seeded& s) {
                // Spreads the magnitude evenly over the decades from 1 to 1000.
                const float r = static_cast<float>(std::pow(10.0, 3.0 * s.unit()));
                if (s.unit() < 0.5) {
                    // The x and y terms cancel exactly and the z term is far
                    // below their rounding: only the grouping decides.
                    const float a = s.f32_in(1, r + 1), u = s.f32_in(1, r + 1), c = s.f32_in(1, 2);
                    // With c below about 2, the z term stays within roughly a * u * 2^-60, under
                    // the half unit in the last place of a * u in double, about 2^-54 of it at the
                    // least. Its sign is random, so about half of these points should cross the
                    // plane.
                    const float e = static_cast<float>((s.unit() - 0.5) * std::ldexp(double(a) * u, -60));
                    return PlaneInput{{a, a, c}, {0, 0, 0}, {0, 0, 0}, {u, -u, e}};
                }
                const auto pt = [&] { return Point{s.f32_in(-r, r), s.f32_in(-r, r), s.f32_in(-r, r)}; };
                PlaneInput k{pt(), pt(), pt(), {}};
                // Origin plus a step along a direction across the normal.
                const V3 n{double(k.head[0]) - k.tail[0], double(k.head[1]) - k.tail[1], double(k.head[2]) - k.tail[2]};
                const V3 u{s.unit() - 0.5, s.unit() - 0.5, s.unit() - 0.5};
                // The share of u that lies along the normal; taking it out leaves a step within
                // the plane, and only the rounding of k.p to float pushes the point to one side.
                const double along = (u[0] * n[0] + u[1] * n[1] + u[2] * n[2]) / (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                const double scale = r * s.unit();
                for (int i = 0; i < 3; ++i) k.p[i] = static_cast<float>(k.origin[i] + scale * (u[i] - along * n[i]));
                return k;
            },
        .plant =
            [](const PlaneInput& k) {
                put_point(prox_corner(PART_A, 0), k.head);
                put_point(prox_corner(PART_A, 1), k.tail);
                put_point(prox_corner(PART_A, 2), k.origin);
                put_point(cell(0), k.p);
                // The routine overwrites the index when the point crosses, so it has to be planted
                // again for each input.
                write_u32(INDEX_A, 9);
            },
        .lifted =
            [&](const PlaneInput&) {
                const GuestCall r = call_lifted(0x462620, {.eax = cell(0), .edx = PART_A, .ebx = INDEX_A, .ecx = 1});
                return ResultBits().u32(r.eax).u32(read_u32(INDEX_A));
            },
        .reference = [](const PlaneInput& k) { return plane_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    // Only random inputs are wanted for this count. More than 20 of them must come out differently
    // under the other grouping, or the match above would say little about the order of the
    // additions.
    d.edges.clear();
    EXPECT_GT(differing<PlaneInput>(d, [](const PlaneInput& k) { return plane_reference(k, Order::x_with_z); }), 20);
}

TEST_F(ProxPairFormulas, EdgeFaceHeights) {
    // The boxes supply the topology and starting corners; the plant step then overwrites only the
    // four corners that the chosen edge and face heights are computed from.
    put_box(PART_A, {0.3f, -1.7f, 2.1f}, {1.9f, 0.6f, 4.3f});
    put_box(PART_B, {1.2f, 0.2f, 5.2f}, {2.5f, 1.1f, 6.9f});
    const uint32_t edge = edge_of(6, 0), face = face_of(2, 0);
    Differential<HeightInput> d{
        .edges = {},
        .random =
            [](Seeded& s) {
                const float r = static_cast<float>(std::pow(10.0, 1.0 + 2.0 * s.unit()));
                const auto pt = [&] { return Point{s.f32_in(-r, r), s.f32_in(-r, r), s.f32_in(-r, r)}; };
                return HeightInput{pt(), pt(), pt(), pt()};
            },
        .plant =
            [](const HeightInput& k) {
                put_point(prox_corner(PART_A, 6), k.a0);
                put_point(prox_corner(PART_A, 7), k.a1);
                put_point(prox_corner(PART_B, 0), k.b0);
                put_point(prox_corner(PART_B, 4), k.b1);
            },
        .lifted =
            [&](const HeightInput&) {
                const GuestCall r = pair(0x462D78, edge, face);
                // The heights are locals of the callee, read from its stack area after it has
                // returned. The offsets follow its frame layout, and no other guest call may run
                // before the read.
                const uint32_t frame = r.call_esp - 4 - 12 - 0x68;
                return ResultBits().f32_at(frame + 0x34).f32_at(frame + 0x38);
            },
        .reference = [](const HeightInput& k) { return height_reference(k); },
        .random_count = 2000,
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<HeightInput>(d, [](const HeightInput& k) { return height_reference(k, true); }), 20);
}

}  // namespace
