// Closest points of two segments: the worked cases of the skew, end
// candidate and parallel courses, the nearly parallel lines whose
// parameters would be NaN, and a reference of the formulas on random
// segments.
#include <bit>
#include <cmath>
#include <cstring>

#include "game/proximity/tests/proximity_fixture.h"
#include "tests/differential.h"

namespace {

// Two segments are planted in guest memory, the guest routine is called through run, and the two
// points it leaves at OUT_A and OUT_B are compared with segment_reference. The reference works in
// double and narrows at chosen steps, so its order of operations matters as much as its geometry.
// It tries the skew formulas first, then clamped segment ends, and goes to the parallel course
// when the cosine or the parameters rule the skew one out. Its Skip argument leaves out a single
// narrowing, which the last test uses to show that the random comparison notices it.
inline constexpr uint32_t P0 = POINTS, P1 = POINTS + 0x10, Q0 = POINTS + 0x20, Q1 = POINTS + 0x30;

struct Segs {
    Point p0, p1, q0, q1;
    // Multiplies a length to give the midpoint in the parallel course. run writes it to guest
    // memory before each call, so the routine and the reference use the same value.
    float half;
};

// Names the narrowing to leave out: that of A's unit vector or that of A's skew parameter.
enum class Skip { none, unit_a, parameter };

using V3 = std::array<double, 3>;
double rnd(double v) { return narrow(v); }
// The sum runs x + y first, then z. Another grouping can round differently and change the last bit
// of a result.
double dot(const V3& a, const V3& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
V3 widen(const Point& p) { return {p[0], p[1], p[2]}; }
V3 rounded_difference(const Point& a, const Point& b) {
    return {rnd(double(a[0]) - b[0]), rnd(double(a[1]) - b[1]), rnd(double(a[2]) - b[2])};
}

struct Pair {
    Point a, b;
};

// The routine's formulas over host values; markers are -1.0.
Pair segment_reference(const Segs& k, Skip skip = Skip::none) {
    const V3 w = rounded_difference(k.q0, k.p0);
    const V3 da = rounded_difference(k.p1, k.p0), db = rounded_difference(k.q1, k.q0);
    const double len_a = rnd(std::sqrt(dot(da, da))), len_b = rnd(std::sqrt(dot(db, db)));
    // A segment of zero length gives an infinite inverse, and 0 times infinity makes its unit
    // vector NaN.
    const double ia = 1.0 / len_a, ib = 1.0 / len_b;
    V3 ua, ub;
    for (int i = 0; i < 3; ++i) {
        ua[i] = skip == Skip::unit_a ? da[i] * ia : rnd(da[i] * ia);
        ub[i] = rnd(db[i] * ib);
    }
    // Both forms are needed: the unrounded c decides whether the lines are parallel, while the
    // narrowed cf enters the formulas. They can disagree close to 1.
    const double c = dot(ua, ub), cf = rnd(c);
    const auto along = [](const Point& start, const V3& u, double t) {
        return Point{float(u[0] * t + start[0]), float(u[1] * t + start[1]), float(u[2] * t + start[2])};
    };
    // Returns the projection before its last narrowing and hands the narrowed one back through ef.
    // clamp tests the first against 0 and the second against the length.
    const auto projection = [](const V3& r, const V3& u, double& ef) {
        const double py = rnd(r[1] * u[1]);
        const double pxy = rnd(r[0] * u[0] + py);
        const double e = pxy + rnd(r[2] * u[2]);
        ef = rnd(e);
        return e;
    };
    const auto clamp = [](double e, double ef, double len) { return e < 0 ? 0.0 : ef > len ? len : ef; };
    // Written as a negation so that a NaN cosine, as from a zero-length segment, also counts as
    // parallel.
    bool parallel = !(std::fabs(c) < 1.0);
    double sa = 0, sb = 0;
    if (!parallel) {
        // For "crossing", cf is 0 and the factor 1, w is (1, -1, 1), n is (1, 0, 0) and m is (0,
        // 1, 0). Both parameters become 1, which gives (1, 0, 0) and (1, 0, 1).
        const double factor = 1.0 / (1.0 - cf * cf);
        V3 n, m;
        for (int i = 0; i < 3; ++i) n[i] = rnd(ua[i] - cf * ub[i]), m[i] = rnd(ub[i] - cf * ua[i]);
        sa = skip == Skip::parameter ? dot(n, w) * factor : rnd(dot(n, w) * factor);
        sb = rnd(-dot(m, w) * factor);
        parallel = std::isnan(sa) || std::isnan(sb);
    }
    if (!parallel) {
        const bool a_out = 0 > sa || sa > len_a, b_out = 0 > sb || sb > len_b;
        if (!a_out && !b_out) return {along(k.p0, ua, sa), along(k.q0, ub, sb)};
        Pair out{};
        bool have_a = false;
        double best = 0;
        // The end of A on the side where sa left its range is projected onto B and clamped there.
        // In "both outside, A kept" sa is 2 on a length of 1, so P1 is used; its projection -1
        // clamps to 0, which is Q0, at squared distance 3.
        if (a_out) {
            const Point& e = 0 > sa ? k.p0 : k.p1;
            double ef;
            const double ep = projection(rounded_difference(e, k.q0), ub, ef);
            const double tb = rnd(clamp(ep, ef, len_b));
            out = {e, along(k.q0, ub, tb)};
            const V3 d = rounded_difference(e, out.b);
            best = rnd(dot(d, d));
            have_a = true;
        }
        if (b_out) {
            const Point& e = 0 > sb ? k.q0 : k.q1;
            double ef;
            const double ep = projection(rounded_difference(e, k.p0), ua, ef);
            const double ta = rnd(clamp(ep, ef, len_a));
            V3 d;
            // This difference is taken from the point on A before that point is narrowed, whereas
            // A's candidate was measured to the narrowed out.b. The two squared distances
            // therefore round in different places.
            for (int i = 0; i < 3; ++i) d[i] = rnd(e[i] - (ua[i] * ta + k.p0[i]));
            const double nd = dot(d, d);
            // A tie keeps A's candidate: in "both outside, A kept" both squared distances are 3.
            // The negated comparison lets B's candidate win when either distance is NaN.
            if (!have_a || best == -1.0 || !(nd >= best)) out = {along(k.p0, ua, ta), e};
        }
        return out;
    }
    // The sign tells whether B runs along A or against it, and turns a length on one segment into
    // a step on the other.
    const double s = 0 >= cf ? -1.0 : 1.0;
    const V3 r = rounded_difference(k.p0, k.q0);
    // b0 and b1 are the positions of P0 and P1 measured along B from Q0; a0 and a1 are those of Q0
    // and Q1 along A from P0.
    const double b0 = rnd(dot(r, ub)), a0 = rnd(-dot(r, ua));
    const double b1 = rnd(s * len_a + b0), a1 = rnd(s * len_b + a0);
    const double half_b = rnd(len_b * k.half), half_a = rnd(len_a * k.half);
    // Settles a parameter when the other segment lies wholly before, wholly beyond or right across
    // this one; otherwise it returns the marker. In "A spans B", A's ends lie at -1 and 3 on B's
    // length of 1, so B gets its midpoint 0.5, while A stays unset and later becomes 0.5 + 1 =
    // 1.5.
    const auto place = [](double first, double second, double len, double half) {
        if (first <= 0) return second <= 0 ? 0.0 : second >= len ? half : -1.0;
        if (first >= len) return second <= 0 ? half : second >= len ? len : -1.0;
        return -1.0;
    };
    double tb = place(b0, b1, len_b, half_b), ta = place(a0, a1, len_a, half_a);
    // Both flags are taken before ta is filled in below, since they still decide which parameter
    // is derived from the other.
    const bool a_unset = ta == -1.0, b_unset = tb == -1.0;
    if (a_unset && b_unset) {
        // Both unset means a partial overlap, and the four cases pick its bounds on A. In "partial
        // overlap" a0 is 1, a1 is 5 and len_a is 2, so ta is (2 + 1) * 0.5 = 1.5, and tb follows
        // as 1.5 - 1 = 0.5.
        ta = rnd(0 > a0 ? a1 * k.half : a0 > len_a ? (len_a + a1) * k.half : 0 > a1 ? a0 * k.half : (len_a + a0) * k.half);
    }
    if (b_unset) tb = rnd(s * ta + b0);
    else if (a_unset) ta = rnd(s * tb + a0);
    // At or beyond an end the input point is copied, not computed, so its bits survive. A NaN
    // parameter fails both tests and is carried into the computed point.
    const auto end = [&](const Point& start, const Point& stop, const V3& u, double t, double len) {
        return t <= 0 ? start : t >= len ? stop : along(start, u, t);
    };
    return {end(k.p0, k.p1, ua, ta, len_a), end(k.q0, k.q1, ub, tb, len_b)};
}

// Folds every NaN into one pattern, so that two results differing only in NaN sign or payload
// compare equal.
ResultBits pair_bits(const Point& a, const Point& b) {
    ResultBits r;
    for (float v : a) r.f32(std::isnan(v) ? nan_f32() : v);
    for (float v : b) r.f32(std::isnan(v) ? nan_f32() : v);
    return r;
}

class ProxSegmentPair : public ProximityTest {
  protected:
    GuestCall run(const Segs& k) {
        put_point(P0, k.p0), put_point(P1, k.p1), put_point(Q0, k.q0), put_point(Q1, k.q1);
        prox_segment_half.set(k.half);
        return call_lifted(0x4619BC, {.eax = OUT_A, .edx = P0, .ebx = P1, .ecx = OUT_B, .esi = 0x5E, .edi = 0xD1,
                                      .ebp = 0xB9, .stack = {Q0, Q1}});
    }
};

TEST_F(ProxSegmentPair, WorkedCases) {
    const float z = -0.0f;
    struct Case {
        const char* name;
        Segs k;
        Point a, b;
    } cases[] = {
        {"crossing", {{0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, 0.5f}, {1, 0, 0}, {1, 0, 1}},
        {"past one end of A", {{0, 0, 0}, {1, 0, 0}, {3, -1, 1}, {3, 1, 1}, 0.5f}, {1, 0, 0}, {3, 0, 1}},
        {"both outside, A kept", {{0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {2, 3, 1}, 0.5f}, {1, 0, 0}, {2, 1, 1}},
        {"partial overlap", {{0, 0, 0}, {0, 0, 2}, {1, 0, 1}, {1, 0, 5}, 0.5f}, {0, 0, 1.5f}, {1, 0, 1.5f}},
        {"A spans B", {{0, 0, 0}, {0, 0, 4}, {1, 0, 1}, {1, 0, 2}, 0.5f}, {0, 0, 1.5f}, {1, 0, 1.5f}},
        {"equal extents", {{0, 0, 0}, {0, 0, 2}, {1, 0, 0}, {1, 0, 2}, 0.5f}, {0, 0, 1}, {1, 0, 1}},
        // P1 and Q0 copied: their -0.0 stays.
        {"disjoint", {{0, 0, 0}, {z, 0, 1}, {1, z, 3}, {1, 0, 4}, 0.5f}, {z, 0, 1}, {1, z, 3}},
        {"opposite directions", {{0, 0, 0}, {0, 0, 2}, {1, 0, 5}, {1, 0, -3}, 0.5f}, {0, 0, 1}, {1, 0, 1}},
        {"touching ends, opposite", {{z, 0, 0}, {0, 0, 2}, {1, z, -1}, {1, 0, -3}, 0.5f}, {z, 0, 0}, {1, z, -1}},
        // Skew parameters exactly 0 and at the length are inside and
        // computed: u t + P0 turns P0's -0.0 into +0.0.
        {"skew at 0", {{z, z, 0}, {2, z, 0}, {0, -1, 1}, {0, 1, 1}, 0.5f}, {0, 0, 0}, {0, 0, 1}},
        {"skew at the length", {{0, 0, 0}, {2, z, 0}, {2, -1, 1}, {2, 1, 1}, 0.5f}, {2, 0, 0}, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects a 7, so a coordinate the routine fails to write shows up.
        put_point(OUT_A, {7, 7, 7}), put_point(OUT_B, {7, 7, 7});
        const GuestCall r = run(c.k);
        // Comparing words instead of floats tells -0.0 from +0.0.
        EXPECT_EQ(words_at(OUT_A), (std::array<uint32_t, 3>{std::bit_cast<uint32_t>(c.a[0]), std::bit_cast<uint32_t>(c.a[1]),
                                                            std::bit_cast<uint32_t>(c.a[2])}));
        EXPECT_EQ(words_at(OUT_B), (std::array<uint32_t, 3>{std::bit_cast<uint32_t>(c.b[0]), std::bit_cast<uint32_t>(c.b[1]),
                                                            std::bit_cast<uint32_t>(c.b[2])}));
        EXPECT_EQ(pair_bits(point_at(OUT_A), point_at(OUT_B)), pair_bits(segment_reference(c.k).a, segment_reference(c.k).b));
        // The routine removes its own two stack arguments, 8 bytes.
        EXPECT_EQ(r.esp, r.call_esp + 8);
        EXPECT_EQ(r.edx, P0);
        EXPECT_EQ(r.esi, 0x5Eu);
        EXPECT_EQ(r.edi, 0xD1u);
        EXPECT_EQ(r.ebp, 0xB9u);
    }
}

// Two edges from one corner at an angle so small that the double cosine
// lies below 1 while its float32 rounds to 1: k is infinite and, with w = 0,
// both parameters 0 times infinity. The parallel course answers instead.
TEST_F(ProxSegmentPair, NearlyParallelEdgesFromOneCornerTakeTheParallelCourse) {
    Seeded s(0x0DDBA11);
    Segs found{};
    bool have = false;
    double cosine = 0;
    for (int tries = 0; tries < 2000000 && !have; ++tries) {
        const Point d{s.f32_in(0.5f, 3.0f), s.f32_in(-3.0f, 3.0f), s.f32_in(-3.0f, 3.0f)};
        Point e = d;
        // One component moves by at most 1e-6, which keeps the angle tiny. The factor 1.7 below
        // makes the second edge the longer one, so the parallel course places A at its midpoint
        // and B at the same distance from the corner.
        e[s.i32_in(0, 2)] += s.f32_in(-1e-6f, 1e-6f);
        const Point corner{1.3f, -0.7f, 2.1f};
        Segs k{corner, {}, corner, {}, 0.5f};
        for (int i = 0; i < 3; ++i) k.p1[i] = corner[i] + d[i], k.q1[i] = corner[i] + 1.7f * e[i];
        const V3 da = rounded_difference(k.p1, k.p0), db = rounded_difference(k.q1, k.q0);
        const double la = rnd(std::sqrt(dot(da, da))), lb = rnd(std::sqrt(dot(db, db)));
        V3 ua, ub;
        for (int i = 0; i < 3; ++i) ua[i] = rnd(da[i] * (1.0 / la)), ub[i] = rnd(db[i] * (1.0 / lb));
        const double c = dot(ua, ub);
        if (c < 1.0 && rnd(c) == 1.0) found = k, have = true, cosine = c;
    }
    ASSERT_TRUE(have);
    EXPECT_LT(cosine, 1.0);
    EXPECT_EQ(rnd(cosine), 1.0);
    run(found);
    const Pair want = segment_reference(found);
    EXPECT_EQ(pair_bits(point_at(OUT_A), point_at(OUT_B)), pair_bits(want.a, want.b));
    // The bit comparison would also pass if both sides were NaN, so finiteness is checked
    // separately.
    for (float v : point_at(OUT_A)) EXPECT_TRUE(std::isfinite(v));
    for (float v : point_at(OUT_B)) EXPECT_TRUE(std::isfinite(v));
}

Segs random_segments(Seeded& s) {
    // The exponent runs from -1 to 3, so coordinates range from about 0.1 to about 1000 in size.
    const float range = static_cast<float>(std::pow(10.0, -1.0 + 4.0 * s.unit()));
    const auto pt = [&] { return Point{s.f32_in(-range, range), s.f32_in(-range, range), s.f32_in(-range, range)}; };
    // A half of 0.3 in part of the cases would expose a routine that used a fixed 0.5. Kinds 0 and
    // 3 below leave the segments as drawn here.
    Segs k{pt(), pt(), pt(), pt(), s.unit() < 0.5 ? 0.5f : 0.3f};
    const int kind = s.i32_in(0, 3);
    if (kind == 1) {
        // Axis-aligned and parallel: c is exactly +-1.
        const int axis = s.i32_in(0, 2);
        k.p1 = k.p0, k.q1 = k.q0;
        k.q0[axis] = k.p0[axis] + s.f32_in(-range, range);
        k.p1[axis] = k.p0[axis] + s.f32_in(-range, range);
        k.q1[axis] = k.q0[axis] + s.f32_in(-range, range);
    } else if (kind == 2) {
        // Short segments far apart: the end candidates.
        for (int i = 0; i < 3; ++i) k.p1[i] = k.p0[i] + 0.1f * (k.p1[i] - k.p0[i]), k.q1[i] = k.q0[i] + 0.1f * (k.q1[i] - k.q0[i]);
    }
    return k;
}

TEST_F(ProxSegmentPair, MatchesItsFormula) {
    Differential<Segs> d{
        .edges = {},
        .random = random_segments,
        .plant = {},
        .lifted = [&](const Segs& k) { run(k); return pair_bits(point_at(OUT_A), point_at(OUT_B)); },
        .reference = [](const Segs& k) { const Pair p = segment_reference(k); return pair_bits(p.a, p.b); },
    };
    for (float e : f32_edges()) d.edges.push_back({{e, 0.1f, 0.2f}, {1.3f, -0.7f, 0.3f}, {0.9f, 1.1f, -2.3f}, {0.4f, 0.3f, 2.9f}, 0.5f});
    EXPECT_DIFFERENTIAL(d);
    // The controls run on the random segments alone. Each omitted narrowing must change more than
    // 20 results, or the comparison above would be too coarse to prove that rounding.
    d.edges.clear();
    for (Skip skip : {Skip::unit_a, Skip::parameter})
        EXPECT_GT(differing<Segs>(d, [skip](const Segs& k) { const Pair p = segment_reference(k, skip); return pair_bits(p.a, p.b); }), 20);
}

}  // namespace
