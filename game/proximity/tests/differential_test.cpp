// The float steps of the walk against their formulas: the edge against a
// solid (face axes, heights, the zero and sign rules) and two faces (the
// directions' dot product, the squared distances and the strict best), on
// slanted boxes whose corners are not short binary fractions. The heights'
// rounding shows only on boxes so small that it flushes them to 0, the
// best's rounding only on tied pairings.
#include <gtest/gtest.h>

#include "game/proximity/tests/prox_fixture.h"
#include "tests/differential.h"

namespace {
// A part's corners start at +0xA0 and take 8 * 12 = 0x60 bytes, so box A ends at 0x800100 and
// cannot run into box B. Each point takes 12 bytes of its 16-byte slot, and the two feature
// indices follow.
constexpr uint32_t BOX_A = 0x800000, BOX_B = 0x800200;
constexpr uint32_t POINT_1 = 0x7F0000, POINT_2 = 0x7F0010, FEATURE_1 = 0x7F0020, FEATURE_2 = 0x7F0024;
using Corners = std::array<Vec, 8>;

// A parallelepiped: centre plus or minus three edge vectors.
Corners slanted(Seeded& s, float scale) {
    // The order of the draws is part of the test: centre first, then the edge vectors, so a seed
    // gives the same box again. A corner coordinate reaches at most 2.5 * scale.
    Vec c, e[3];
    for (float& v : c) v = s.f32_in(-scale, scale);
    for (Vec& a : e)
        for (float& v : a) v = s.f32_in(-scale, scale) / 2;
    Corners out;
    // Bits 0, 1 and 2 of v choose the signs of e[0], e[1] and e[2], the same corner numbering as
    // in aligned: v = 5 is c + e[0] - e[1] + e[2]. The sum is formed in double and rounded once.
    for (uint32_t v = 0; v < 8; ++v)
        for (uint32_t k = 0; k < 3; ++k)
            out[v][k] = static_cast<float>(double(c[k]) + (v & 1 ? 1 : -1) * double(e[0][k]) +
                                           (v & 2 ? 1 : -1) * double(e[1][k]) + (v & 4 ? 1 : -1) * double(e[2][k]));
    return out;
}
Corners aligned(Vec lo, Vec hi) {
    Corners out;
    for (uint32_t v = 0; v < 8; ++v) out[v] = {v & 1 ? hi[0] : lo[0], v & 2 ? hi[1] : lo[1], v & 4 ? hi[2] : lo[2]};
    return out;
}
uint32_t word(uint32_t k, uint32_t field) { return read_u32(prox_feature(k) + field); }
uint32_t neighbour(uint32_t k, uint32_t p) { return read_u32(prox_plane(k, p) + PROX_PLANE_NEIGHBOUR); }
double d_(float v) { return static_cast<double>(v); }

// The region test of 0.59's formula over the planted table.
bool inside(const Corners& V, const Vec& P, uint32_t k, uint32_t n) {
    // n may be less than the feature's plane count: a face is tested with 4 of its 5 planes, the
    // solid with all 6.
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t pl = prox_plane(k, j);
        const Vec &a = V[read_u32(pl + PROX_PLANE_ORIGIN)], &b = V[read_u32(pl + PROX_PLANE_NORMAL_HEAD)],
                  &c = V[read_u32(pl + PROX_PLANE_NORMAL_TAIL)];
        // The terms are added y, x, then z, because another order can round differently and turn
        // the sign of a point near the plane.
        const double s = ((d_(b[1]) - c[1]) * (d_(P[1]) - a[1]) + (d_(b[0]) - c[0]) * (d_(P[0]) - a[0])) +
                         (d_(b[2]) - c[2]) * (d_(P[2]) - a[2]);
        // A point exactly on a plane (s = 0) counts as inside.
        if (s < 0) return false;
    }
    return true;
}
// The fields must be appended in the same order as in expected: eax, both indices, then both
// points.
ResultBits outputs(uint32_t eax) {
    ResultBits b;
    b.u32(eax).u32_at(FEATURE_1).u32_at(FEATURE_2);
    for (uint32_t k = 0; k < 3; ++k) b.f32_at(POINT_1 + 4 * k);
    for (uint32_t k = 0; k < 3; ++k) b.f32_at(POINT_2 + 4 * k);
    return b;
}
ResultBits expected(uint32_t eax, uint32_t f1, uint32_t f2, const Vec& p1, const Vec& p2) {
    ResultBits b;
    b.u32(eax).u32(f1).u32(f2);
    for (const float v : p1) b.f32(v);
    for (const float v : p2) b.f32(v);
    return b;
}
// Planted in the out points before each run. A reference that expects a sentinel back therefore
// checks that the routine left that point unwritten.
const Vec SENTINEL_1{-91.5f, -92.5f, -93.5f}, SENTINEL_2{81.5f, 82.5f, 83.5f};
}  // namespace

class ProxDifferential : public ProxTest {
  protected:
    // Everything is planted again for each case, since a run may move the feature indices and
    // write the points.
    void plant_common(const Corners& a, const Corners& b, uint32_t f1, uint32_t f2) {
        put_corners(BOX_A, a);
        put_corners(BOX_B, b);
        put_point(POINT_1, SENTINEL_1);
        put_point(POINT_2, SENTINEL_2);
        write_u32(FEATURE_1, f1);
        write_u32(FEATURE_2, f2);
    }
    uint32_t run(uint32_t va) {
        return call_lifted(va, {.eax = BOX_A, .edx = POINT_1, .ebx = FEATURE_1, .ecx = BOX_B, .stack = {POINT_2, FEATURE_2}})
            .eax;
    }
};

// The edge p0-p1 is tested against the solid of box b; only these two corners of the first part
// matter.
struct EdgeIn {
    Corners b;
    Vec p0, p1;
};

// The heights' narrowing as a parameter, for the control.
ResultBits edge_solid_reference(const EdgeIn& k, bool narrowed) {
    const uint32_t edge = edge_feature(0, 0);
    // The ends go first, and p0 wins when both are inside. The result is then final: the first
    // index becomes the vertex number, 0 or 1, and both points are that end.
    for (uint32_t end = 0; end < 2; ++end) {
        const Vec& p = end ? k.p1 : k.p0;
        if (inside(k.b, p, SOLID, 6)) return expected(1, end, SOLID, p, p);
    }
    uint32_t candidate = SOLID;
    for (uint32_t f = 0; f < 6; ++f) {
        const uint32_t face = neighbour(SOLID, f);
        const Vec& q = k.b[word(face, PROX_FEATURE_VERTEX0)];
        const Vec& o = k.b[word(face, PROX_FEATURE_VERTEX1)];
        // The normal is rounded to float before use, so the heights below start from the rounded
        // components.
        const Vec d{static_cast<float>(d_(q[0]) - o[0]), static_cast<float>(d_(q[1]) - o[1]), static_cast<float>(d_(q[2]) - o[2])};
        const double t = (d_(d[1]) * q[1] + d_(d[0]) * q[0]) + d_(d[2]) * q[2];
        const auto height = [&](const Vec& p) {
            const double h = ((d_(p[1]) * d[1] + d_(p[0]) * d[0]) + d_(p[2]) * d[2]) - t;
            return narrowed ? d_(static_cast<float>(h)) : h;
        };
        const double h0 = height(k.p0), h1 = height(k.p1);
        // Both ends strictly beyond the face make it the candidate, and a later face replaces it.
        // An end exactly on the plane has height 0 and fails this test and the crossing test
        // below.
        if (!(h0 <= 0) && !(h1 <= 0)) {
            candidate = face;
            continue;
        }
        if (!(h0 * h1 < 0)) continue;
        candidate = face;
        double u[3], dc = 0, du = 0;
        for (uint32_t c = 0; c < 3; ++c) {
            // u runs from p1 to p0, so dc / du is negative at a crossing and the signs cancel. For
            // p0.x = -5.3, p1.x = 6.1 and a face at x = -1.3 with normal x -4.2: u = -11.4, dc =
            // -16.8, du = 47.88, and x = -5.3 + 4 = -1.3.
            u[c] = d_(k.p0[c]) - k.p1[c];
            dc += d_(d[c]) * (d_(q[c]) - k.p0[c]);
            du += d_(d[c]) * u[c];
        }
        Vec x;
        for (uint32_t c = 0; c < 3; ++c) x[c] = static_cast<float>(k.p0[c] + u[c] * dc / du);
        // The crossing already lies in the face's plane, so the four planes towards its edges
        // decide whether it is within the outline. If not, the scan goes on with this face as
        // candidate.
        if (inside(k.b, x, face, 4)) return expected(1, edge, SOLID, x, x);
    }
    // Not settled: the second index moves to the last candidate, or stays SOLID if there was none.
    // Point 1 holds p1, the end tested last, and point 2 is untouched.
    return expected(0, edge, candidate, k.p1, SENTINEL_2);
}

TEST_F(ProxDifferential, EdgeSolidFollowsItsFormulas) {
    const auto random = [](Seeded& s) {
        EdgeIn k;
        // A quarter of the boxes this small: their heights' products lie
        // below the smallest float and round to 0.
        const float scale = s.next() % 4 == 0 ? 1e-26f : 1.f;
        // At the small scale a corner difference of 5e-25 times a coordinate of 9e-25 is about
        // 4.5e-49, under the smallest float of about 1.4e-45.
        k.b = slanted(s, 50.f * scale);
        for (float& v : k.p0) v = s.f32_in(-90.f, 90.f) * scale;
        for (float& v : k.p1) v = s.f32_in(-90.f, 90.f) * scale;
        return k;
    };
    const Differential<EdgeIn> d{
        .edges = {EdgeIn{aligned({-1.3f, -2.1f, -0.7f}, {2.9f, 1.7f, 3.1f}), {0.2f, 2.5f, 3.1f}, {0.2f, 2.5f, 5.4f}},
                  EdgeIn{aligned({-1.3f, -2.1f, -0.7f}, {2.9f, 1.7f, 3.1f}), {-5.3f, 0.3f, 1.1f}, {6.1f, 0.3f, 1.1f}}},
        .random = random,
        .plant =
            [&](const EdgeIn& k) {
                Corners a;
                // The unused corners lie far outside the drawn range, so reading any corner but 0
                // and 1 would show in the result.
                a.fill({500.f, 500.f, 500.f});
                a[0] = k.p0;
                a[1] = k.p1;
                plant_common(a, k.b, edge_feature(0, 0), SOLID);
            },
        .lifted = [&](const EdgeIn&) { return outputs(run(0x46355C)); },
        .reference = [](const EdgeIn& k) { return edge_solid_reference(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    // The control: without the narrowing at least one case must differ, or the match above would
    // say nothing about that rounding.
    EXPECT_NE(differing<EdgeIn>(d, [](const EdgeIn& k) { return edge_solid_reference(k, false); }), 0);
}

struct FacesIn {
    Corners a, b;
    uint32_t f1, f2;
};

// The best distance's narrowing as a parameter, for the control.
ResultBits face_face_reference(const FacesIn& k, bool narrowed) {
    const auto direction = [](const Corners& c, uint32_t face) {
        // This is the reverse of the normal used for the solid. Both faces are reversed alike, so
        // the sign of the dot product is unaffected.
        const Vec &h = c[word(face, PROX_FEATURE_VERTEX1)], &t = c[word(face, PROX_FEATURE_VERTEX0)];
        return Vec{static_cast<float>(d_(h[0]) - t[0]), static_cast<float>(d_(h[1]) - t[1]), static_cast<float>(d_(h[2]) - t[2])};
    };
    const Vec d1 = direction(k.a, k.f1), d2 = direction(k.b, k.f2);
    const double dot = (d_(d1[1]) * d2[1] + d_(d1[0]) * d2[0]) + d_(d1[2]) * d2[2];
    // Perpendicular faces are final with both indices kept. Point 2 is expected to hold what was
    // planted in point 1, not its own sentinel.
    if (!(dot < 0 || dot > 0)) return expected(1, k.f1, k.f2, SENTINEL_1, SENTINEL_1);
    double best = 2147483648.0;
    uint32_t e1best = neighbour(k.f1, 0), e2best = neighbour(k.f2, 0);
    Vec p, q;
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t e1 = neighbour(k.f1, i), e2 = neighbour(k.f2, j);
            for (uint32_t c = 0; c < 3; ++c) {  // the segment stand-in's midpoints
                p[c] = static_cast<float>((d_(k.a[word(e1, PROX_FEATURE_VERTEX0)][c]) + k.a[word(e1, PROX_FEATURE_VERTEX1)][c]) / 2);
                q[c] = static_cast<float>((d_(k.b[word(e2, PROX_FEATURE_VERTEX0)][c]) + k.b[word(e2, PROX_FEATURE_VERTEX1)][c]) / 2);
            }
            const double dy = d_(p[1]) - q[1], dx = d_(p[0]) - q[0], dz = d_(p[2]) - q[2];
            const double s = (dy * dy + dx * dx) + dz * dz;
            // Only a strictly smaller distance wins, but s stays double while best is rounded. If
            // best was rounded up, a later pairing with the same s is below it and takes its
            // place; if rounded down, the earlier one stays.
            if (!(s >= best)) {
                best = narrowed ? d_(static_cast<float>(s)) : s;
                e1best = e1;
                e2best = e2;
            }
        }
    // The indices are those of the best pairing, but p and q are from the last one, i = j = 3, as
    // every pairing overwrites them.
    return expected(0, e1best, e2best, p, q);
}

TEST_F(ProxDifferential, FaceFaceFollowsItsFormulas) {
    const Differential<FacesIn> d{
        .edges = {FacesIn{aligned({-3.3f, 0.3f, 0.1f}, {-1.9f, 1.4f, 2.2f}), aligned({-0.7f, 0.3f, 0.1f}, {0.9f, 1.4f, 2.2f}),
                          face_feature(0, 1), face_feature(0, 0)},
                  FacesIn{aligned({-3.3f, 0.3f, 0.1f}, {-1.9f, 1.4f, 2.2f}), aligned({-0.7f, 0.3f, 0.1f}, {0.9f, 1.4f, 2.2f}),
                          face_feature(1, 1), face_feature(1, 0)},
                  FacesIn{aligned({-3.3f, 0.3f, 0.1f}, {-1.9f, 1.4f, 2.2f}), aligned({-0.7f, 0.3f, 0.1f}, {0.9f, 1.4f, 2.2f}),
                          face_feature(0, 1), face_feature(1, 0)}},
        .random =
            [](Seeded& s) {
                // Faces are features 20 to 25, after 8 vertices and 12 edges. Braced initialisers
                // are evaluated left to right, which fixes the order of the draws.
                FacesIn k{slanted(s, 40.f), slanted(s, 40.f), 20 + static_cast<uint32_t>(s.next() % 6),
                          20 + static_cast<uint32_t>(s.next() % 6)};
                if (s.next() % 2 == 0) {
                    // Aligned boxes, one moved along an axis: facing faces
                    // with tied pairings, and perpendicular ones.
                    Vec lo, hi;
                    for (uint32_t c = 0; c < 3; ++c) {
                        lo[c] = s.f32_in(-9.f, 0.f);
                        hi[c] = lo[c] + s.f32_in(0.5f, 3.f);
                    }
                    k.a = aligned(lo, hi);
                    const uint32_t axis = static_cast<uint32_t>(s.next() % 3);
                    // The shift exceeds the longest side, 3, so the boxes stay apart along the
                    // axis.
                    const float shift = s.f32_in(4.f, 9.f);
                    lo[axis] += shift;
                    hi[axis] += shift;
                    k.b = aligned(lo, hi);
                    k.f1 = face_feature(axis, 1);
                    // A quarter of the aligned cases take a perpendicular face, which reaches the
                    // zero dot product.
                    if (s.next() % 4 == 0) k.f1 = face_feature((axis + 1) % 3, 1);
                    k.f2 = face_feature(axis, 0);
                }
                return k;
            },
        .plant = [&](const FacesIn& k) { plant_common(k.a, k.b, k.f1, k.f2); },
        .lifted = [&](const FacesIn&) { return outputs(run(0x4639B8)); },
        .reference = [](const FacesIn& k) { return face_face_reference(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    // Tied pairings from the aligned boxes are what make this control differ.
    EXPECT_NE(differing<FacesIn>(d, [](const FacesIn& k) { return face_face_reference(k, false); }), 0);
}
