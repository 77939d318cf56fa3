// The closest-point primitives: feet on a line and on a plane, the crossing
// of a line with a plane, against references written from their formulas
// (the same grouping and rounding points), on fixed and random inputs.
#include <bit>
#include <cmath>

#include "game/proximity/tests/proximity_fixture.h"
#include "tests/differential.h"

namespace {

// Marks a point where the value is rounded to float32 before the arithmetic goes on in double. The
// references match bit for bit only if these calls stay exactly where they are.
double rnd(double v) { return narrow(v); }

// Which rounding a control leaves out.
enum class Skip { none, first, second };

// The references read their inputs per component in the routines' order
// and write out x, y, z, so an out over an input behaves as the guest's.
void line_reference(const float* p, const float* a, const float* b, float* out, Skip skip = Skip::none) {
    // The foot is a + d * (d . (p - a)) / |d|^2 with d = a - b, multiplied out into the products
    // of d's components. The sign of d cancels, as each product holds two of them.
    const double dx = rnd(double(a[0]) - b[0]), dy = rnd(double(a[1]) - b[1]), dz = rnd(double(a[2]) - b[2]);
    const double xx = skip == Skip::first ? dx * dx : rnd(dx * dx), yy = rnd(dy * dy), zz = rnd(dz * dz);
    const double s = xx + yy;
    // The rounded sum goes into out[2] alone, while the length below adds zz to the unrounded s.
    // Using one for both would change the last bits.
    const double sr = skip == Skip::second ? s : rnd(s);
    const double l = rnd(s + zz);
    // The mask drops the sign bit, so the test is for a float32 zero of either sign. A NaN length
    // is not zero and goes on to the formula.
    if ((std::bit_cast<uint32_t>(static_cast<float>(l)) & 0x7FFFFFFFu) == 0) {
        // The copy moves raw words, so a -0.0 in a arrives unchanged.
        for (int i = 0; i < 3; ++i) std::memcpy(&out[i], &a[i], 4);
        return;
    }
    const double xy = dx * dy, xz = dx * dz, yz = dz * dy, r = 1.0 / l;
    // With p = (1, 1, 0), a = (0, 0, 0), b = (2, 0, 0): dx = -2, xx = 4, the other products are 0
    // and r = 1/4, so x is 1 * 4 / 4 = 1 and the foot is (1, 0, 0). From here on p and a are read
    // again after each write, which is what makes an overlapping out matter.
    out[0] = float((((((((yy + zz) * a[0] - a[1] * xy) - a[2] * xz) + p[0] * xx) + p[1] * xy) + p[2] * xz)) * r);
    out[1] = float((((xy * p[0] + (((xx + zz) * a[1] - a[0] * xy) - a[2] * yz)) + p[1] * yy) + p[2] * yz) * r);
    out[2] = float((((xz * p[0] + ((-(a[0] * xz) - a[1] * yz) + a[2] * sr)) + yz * p[1]) + zz * p[2]) * r);
}

// Gives the foot of p on the plane through o with normal n, p - n * (n . (p - o)) / |n|^2,
// multiplied out. The normal need not have unit length: o = (0, 0, 1), n = (0, 0, 2), p = (3, 4,
// 5) gives zz = 4, r = 1/4 and the foot (3, 4, 1). Unlike the line there is no zero test, so a
// zero normal yields NaN.
void plane_reference(const float* p, const float* o, const float* n, float* out, Skip skip = Skip::none) {
    const double xx = skip == Skip::first ? double(n[0]) * n[0] : rnd(double(n[0]) * n[0]);
    const double yy = rnd(double(n[1]) * n[1]), zz = double(n[2]) * n[2];
    const double xy = double(n[0]) * n[1], xz = double(n[0]) * n[2], yz = double(n[1]) * n[2];
    const double s = xx + yy, sr = skip == Skip::second ? s : rnd(s), r = 1.0 / (s + zz);
    out[0] = float((((((xy * o[1] + xx * o[0]) + xz * o[2]) + (zz + yy) * p[0]) - xy * p[1]) - xz * p[2]) * r);
    out[1] = float((((((yy * o[1] + xy * o[0]) + yz * o[2]) - xy * p[0]) + (xx + zz) * p[1]) - yz * p[2]) * r);
    out[2] = float((((((yz * o[1] + xz * o[0]) + zz * o[2]) - xz * p[0]) - yz * p[1]) + sr * p[2]) * r);
}

// Gives the point where the line through e0 and e1 meets the plane through o with normal n: e0 - e
// * (n . (e0 - o)) / (e . n), with e = e0 - e1. For e0 = (0, 0, 1), e1 = (4, 0, 5), o = (0, 0, 3),
// n = (0, 0, 1) the divisor is -4 and the result (2, 0, 3). Nothing limits the point to the
// segment.
void crossing_reference(const float* e0, const float* e1, const float* o, const float* n, float* out,
                        Skip skip = Skip::none) {
    const double ex = double(e0[0]) - e1[0], ey = double(e0[1]) - e1[1], ez = double(e0[2]) - e1[2];
    const double pxx = ex * n[0], pxy = ex * n[1], pxz = ex * n[2];
    const double pyx = ey * n[0], pyy = ey * n[1], pyz = ey * n[2];
    const double pzx = ez * n[0], pzy = ez * n[1], pzz = ez * n[2];
    // Four of the products are used rounded in the numerators; the sums t and the divisor still
    // take the unrounded ones. pyx keeps its full double value although pxy, its mirror, is
    // rounded.
    const double qxy = skip == Skip::first ? pxy : rnd(pxy), qyz = rnd(pyz), qzx = rnd(pzx), qzy = rnd(pzy);
    const double t = pxx + pyy, tr = rnd(t);
    // The divisor is built from the unrounded t and rounded once; tr serves out[2] alone.
    // Skip::second drops this divisor rounding, so it touches all three components.
    const double r = 1.0 / (skip == Skip::second ? t + pzz : rnd(t + pzz));
    out[0] = float((pxz * o[2] + (((((pyy + pzz) * e0[0] - e0[1] * qxy) - e0[2] * pxz) + o[0] * pxx) + o[1] * qxy)) * r);
    out[1] = float((((pyx * o[0] + (((pxx + pzz) * e0[1] - e0[0] * pyx) - e0[2] * qyz)) + pyy * o[1]) + o[2] * qyz) * r);
    out[2] = float((pzz * o[2] + ((((-(e0[0] * qzx) - e0[1] * qzy) + e0[2] * tr) + o[0] * qzx) + o[1] * qzy)) * r);
}

// A NaN counts as one value: its sign and payload follow the host's choice
// of operand order, which the formulas do not fix.
float canonical(float v) { return std::isnan(v) ? nan_f32() : v; }
ResultBits bits_of(const float* v) {
    return ResultBits().f32(canonical(v[0])).f32(canonical(v[1])).f32(canonical(v[2]));
}
// Reads a guest point into the same canonical form as bits_of, so that guest and reference results
// can be compared directly.
ResultBits bits_at(uint32_t va) {
    const Point p = point_at(va);
    return bits_of(p.data());
}

// The inputs in argument order: p, a, b for the line, or p, o, n for the plane.
struct Triple {
    Point a, b, c;
};
struct Quad {
    Point a, b, c, d;
};

// A braced list is evaluated left to right, so x, y, z draw from the generator in a fixed order
// and a seed repeats the same points.
Point random_point(Seeded& s, float range) {
    return {s.f32_in(-range, range), s.f32_in(-range, range), s.f32_in(-range, range)};
}
// Spreads the magnitudes evenly by exponent: a unit() of 0 gives 0.01, 0.5 gives 10 and 1 gives
// 10000.
float random_range(Seeded& s) { return static_cast<float>(std::pow(10.0, -2.0 + 6.0 * s.unit())); }

// Slots are 16 bytes apart and a point fills 12, so neighbouring points do not overlap unless a
// test passes the same slot twice.
inline constexpr uint32_t P = POINTS, A = POINTS + 0x10, B = POINTS + 0x20, C = POINTS + 0x30, OUT = POINTS + 0x40;

// Wraps the three guest routines. Inputs are guest addresses in eax, edx, ebx and, for the
// crossing, ecx; esi, edi and ebp get marker values.
class ProxGeometry : public ProximityTest {
  protected:
    GuestCall line(uint32_t p, uint32_t a, uint32_t b, uint32_t out) {
        return call_lifted(0x4616AC, {.eax = p, .edx = a, .ebx = b, .ecx = out, .esi = 0x5E, .edi = 0xD1, .ebp = 0xB9});
    }
    GuestCall plane(uint32_t p, uint32_t o, uint32_t n, uint32_t out) {
        return call_lifted(0x4617E4, {.eax = p, .edx = o, .ebx = n, .ecx = out, .esi = 0x5E, .edi = 0xD1, .ebp = 0xB9});
    }
    // ecx is taken by the normal here, so the out address goes on the stack. The routine removes
    // it on return, which is why esp ends 4 above its value at the call.
    GuestCall crossing(uint32_t e0, uint32_t e1, uint32_t o, uint32_t n, uint32_t out) {
        return call_lifted(0x4618B0, {.eax = e0, .edx = e1, .ebx = o, .ecx = n, .esi = 0x5E, .edi = 0xD1,
                                      .ebp = 0xB9, .stack = {out}});
    }
};

TEST_F(ProxGeometry, LineCopiesAWhenItsPointsCoincideInFloat32) {
    // 2^-75 squared is 2^-150, which rounds to 0 in float32.
    const float tiny = std::ldexp(1.0f, -75);
    put_point(A, {-0.0f, 3.1f, -7.3f});
    // Only x differs, so yy and zz are 0 and the length rests on dx alone. 2^-150 lies halfway
    // between 0 and the smallest subnormal, 2^-149, and the tie goes to the even value, 0.
    put_point(B, {tiny, 3.1f, -7.3f});
    put_point(P, {10.7f, -2.3f, 0.9f});
    const GuestCall c{.eax = P, .edx = A, .ebx = B, .ecx = OUT};
    const GuestCall r = line(P, A, B, OUT);
    EXPECT_EQ(words_at(OUT), words_at(A));  // -0.0 kept
    // eax tells the two courses apart: after the copy it holds the last word moved, after the
    // projection it still holds P.
    EXPECT_EQ(r.eax, read_u32(A + 8));
    EXPECT_EQ(r.esp, r.call_esp);

    // 2^-74 squared is 2^-148, a float32 subnormal: the projection runs.
    put_point(B, {std::ldexp(1.0f, -74), 3.1f, -7.3f});
    const GuestCall r2 = line(P, A, B, OUT);
    EXPECT_EQ(r2.eax, P);
    float want[3];
    const Point p = point_at(P), a = point_at(A), b = point_at(B);
    line_reference(p.data(), a.data(), b.data(), want);
    EXPECT_EQ(bits_at(OUT), bits_of(want));
    EXPECT_NE(words_at(OUT), words_at(A));
    (void)c;
}

TEST_F(ProxGeometry, LineFootIsUnclampedAndKeepsRegisters) {
    put_point(A, {1.3f, -2.1f, 0.7f});
    put_point(B, {4.9f, 3.3f, -1.1f});
    // Beyond B on the line: the foot is P itself up to rounding, past B.
    const Point a = point_at(A), b = point_at(B);
    Point beyond;
    // Parameter 1.7 lies past B, which is at 1: x is 1.3 + 1.7 * 3.6 = 7.42 against B's 4.9. A
    // foot clamped to the segment would stop at B.
    for (int i = 0; i < 3; ++i) beyond[i] = static_cast<float>(a[i] + 1.7 * (double(b[i]) - a[i]));
    put_point(P, beyond);
    // The 0.3 is a value already on the x87 stack, which the routine must leave in place.
    const GuestCall c{.eax = P, .edx = A, .ebx = B, .ecx = OUT, .esi = 0x5E, .edi = 0xD1, .ebp = 0xB9,
                      .fpu = {0.3, 0, 0, 0, 0, 0, 0, 0}};
    const GuestCall r = call_lifted(0x4616AC, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.fpu[0], 0.3);
    const Point out = point_at(OUT);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], beyond[i], 1e-5);
    EXPECT_GT(out[0], b[0]);
    // Its frame holds the float32 L (esp after the prologue + 0x10).
    const double dx = rnd(double(a[0]) - b[0]), dy = rnd(double(a[1]) - b[1]), dz = rnd(double(a[2]) - b[2]);
    // The first 4 is the return address pushed by the call; the other 0x34 bytes are taken by the
    // prologue. The slot lies below the restored esp, so it must be read before another call
    // reuses that stack.
    const uint32_t frame = r.call_esp - 4 - 4 - 0x30;
    EXPECT_EQ(read_f32(frame + 0x10), static_cast<float>((rnd(dx * dx) + rnd(dy * dy)) + rnd(dz * dz)));
}

TEST_F(ProxGeometry, PlaneFootIgnoresTheNormalsSignAndPowerOfTwoScale) {
    put_point(P, {3.7f, -1.9f, 12.1f});
    put_point(A, {0.3f, 0.7f, -1.3f});
    put_point(B, {0.6f, -1.1f, 2.9f});
    const GuestCall c{.eax = P, .edx = A, .ebx = B, .ecx = OUT, .esi = 0x5E, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x4617E4, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp);
    const auto first = words_at(OUT);
    // Each term holds a product of two normal components, so negating all three changes nothing.
    // Doubling them multiplies the products by 4 and the reciprocal by 1/4, both exact in binary,
    // so even the bits agree.
    put_point(B, {-0.6f, 1.1f, -2.9f});
    plane(P, A, B, OUT);
    EXPECT_EQ(words_at(OUT), first);
    put_point(B, {1.2f, -2.2f, 5.8f});
    plane(P, A, B, OUT);
    EXPECT_EQ(words_at(OUT), first);

    // The divisor is 0 and its reciprocal infinite; every numerator is 0 as well, and 0 times
    // infinity is NaN.
    put_point(B, {0.0f, 0.0f, 0.0f});
    plane(P, A, B, OUT);
    for (float v : point_at(OUT)) EXPECT_TRUE(std::isnan(v));
}

TEST_F(ProxGeometry, CrossingOfALineWithThePlane) {
    // The plane z = 0.3 through C with normal (0, 0, 2.5).
    put_point(C, {1.1f, -0.7f, 0.3f});
    // The normal sits 0x20 past OUT, clear of the 12 bytes the result overwrites, so it stays
    // valid for the later calls.
    put_point(OUT + 0x20, {0.0f, 0.0f, 2.5f});
    const uint32_t n = OUT + 0x20;
    put_point(A, {0.1f, 0.2f, 0.3f});  // E0 on the plane
    put_point(B, {1.9f, -2.7f, 4.1f});
    const GuestCall c{.eax = A, .edx = B, .ebx = C, .ecx = n, .esi = 0x5E, .edi = 0xD1, .ebp = 0xB9, .stack = {OUT}};
    const GuestCall r = call_lifted(0x4618B0, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp + 4);
    const auto expect_near_a = [&] {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(point_at(OUT)[i], point_at(A)[i], 1e-6);
    };
    expect_near_a();
    // Swapping the ends negates both numerator and divisor, so the same point must come out.
    crossing(B, A, C, n, OUT);  // E1 on the plane
    expect_near_a();
    // Both ends above: the crossing lies on the extension.
    put_point(A, {0.1f, 0.2f, 1.3f});
    // A is at z = 1.3 and B at 4.1, so the plane at 0.3 is met at parameter -1 / 2.8, about -0.36,
    // and x is about -0.54, before A.
    crossing(A, B, C, n, OUT);
    EXPECT_NEAR(point_at(OUT)[2], 0.3f, 1e-6);
    EXPECT_LT(point_at(OUT)[0], 0.1f);
    // Parallel to the plane: an infinite reciprocal.
    put_point(B, {1.9f, -2.7f, 1.3f});
    // The divisor is 0. x and y have nonzero numerators and become infinite, while z is 0 times
    // infinity, a NaN; the check accepts both.
    crossing(A, B, C, n, OUT);
    for (float v : point_at(OUT)) EXPECT_FALSE(std::isfinite(v));
}

// An out point over an input changes the later components, x first.
TEST_F(ProxGeometry, OutOverAnInputFeedsTheLaterComponents) {
    const Point p{3.7f, -1.9f, 12.1f}, a{0.3f, 0.7f, -1.3f}, b{5.6f, -4.1f, 2.9f}, n{0.6f, -1.1f, 2.9f};
    float pa[3], aa[3], ba[3], na[3];
    // Resets the local arrays and the guest slots together, since each case overwrites one of its
    // inputs on both sides.
    const auto load = [&] {
        std::memcpy(pa, p.data(), 12), std::memcpy(aa, a.data(), 12), std::memcpy(ba, b.data(), 12),
            std::memcpy(na, n.data(), 12);
        put_point(P, p), put_point(A, a), put_point(B, b), put_point(C, n);
    };
    load();
    // The overwritten inputs in these cases are ones read again after x is written. The line's b,
    // the plane's normal and the crossing's e1 and n are used up before the first write.
    line(P, A, B, A);
    line_reference(pa, aa, ba, aa);
    EXPECT_EQ(bits_at(A), bits_of(aa));
    load();
    line(P, A, B, P);
    line_reference(pa, aa, ba, pa);
    EXPECT_EQ(bits_at(P), bits_of(pa));
    load();
    plane(P, A, C, A);
    plane_reference(pa, aa, na, aa);
    EXPECT_EQ(bits_at(A), bits_of(aa));
    load();
    plane(P, A, C, P);
    plane_reference(pa, aa, na, pa);
    EXPECT_EQ(bits_at(P), bits_of(pa));
    load();
    crossing(P, B, A, C, P);
    crossing_reference(pa, ba, aa, na, pa);
    EXPECT_EQ(bits_at(P), bits_of(pa));
    load();
    crossing(P, B, A, C, A);
    crossing_reference(pa, ba, aa, na, aa);
    EXPECT_EQ(bits_at(A), bits_of(aa));
}

// Puts each edge value into one component at a time: p's x, the second point's y, then the third's
// z. The rest stay ordinary, so one extreme value acts alone. For the plane, the third point is
// the normal.
std::vector<Triple> triple_edges() {
    std::vector<Triple> out;
    for (float e : f32_edges()) {
        out.push_back({{e, 1.3f, -0.7f}, {0.1f, 0.2f, 0.3f}, {2.9f, -1.1f, 0.6f}});
        out.push_back({{0.7f, 1.3f, -0.7f}, {0.1f, e, 0.3f}, {2.9f, -1.1f, 0.6f}});
        out.push_back({{0.7f, 1.3f, -0.7f}, {0.1f, 0.2f, 0.3f}, {2.9f, -1.1f, e}});
    }
    return out;
}

Triple random_triple(Seeded& s) {
    // One range serves all three points, so they are of like magnitude while the scale varies
    // between triples.
    const float range = random_range(s);
    return {random_point(s, range), random_point(s, range), random_point(s, range)};
}

TEST_F(ProxGeometry, LineMatchesItsFormula) {
    Differential<Triple> d{
        .edges = triple_edges(),
        .random = random_triple,
        .plant = [](const Triple& k) { put_point(P, k.a), put_point(A, k.b), put_point(B, k.c); },
        .lifted = [&](const Triple&) { line(P, A, B, OUT); return bits_at(OUT); },
        .reference = [](const Triple& k) {
            float out[3];
            line_reference(k.a.data(), k.b.data(), k.c.data(), out);
            return bits_of(out);
        },
    };
    EXPECT_DIFFERENTIAL(d);
    // The controls below count on random inputs alone, without help from the edge values.
    d.edges.clear();
    for (Skip skip : {Skip::first, Skip::second})
        EXPECT_GT(differing<Triple>(d, [skip](const Triple& k) {
                      // A reference lacking one rounding must disagree on more than 20 inputs.
                      // Otherwise the inputs could not show that rounding, and the match above
                      // would prove little about it.
                      float out[3];
                      line_reference(k.a.data(), k.b.data(), k.c.data(), out, skip);
                      return bits_of(out);
                  }),
                  20);
}

TEST_F(ProxGeometry, PlaneMatchesItsFormula) {
    Differential<Triple> d{
        .edges = triple_edges(),
        .random = random_triple,
        .plant = [](const Triple& k) { put_point(P, k.a), put_point(A, k.b), put_point(B, k.c); },
        .lifted = [&](const Triple&) { plane(P, A, B, OUT); return bits_at(OUT); },
        .reference = [](const Triple& k) {
            float out[3];
            plane_reference(k.a.data(), k.b.data(), k.c.data(), out);
            return bits_of(out);
        },
    };
    EXPECT_DIFFERENTIAL(d);
    d.edges.clear();
    // Skip::first alters s and so all three components; Skip::second alters only the factor of
    // p[2] in out[2].
    for (Skip skip : {Skip::first, Skip::second})
        EXPECT_GT(differing<Triple>(d, [skip](const Triple& k) {
                      float out[3];
                      plane_reference(k.a.data(), k.b.data(), k.c.data(), out, skip);
                      return bits_of(out);
                  }),
                  20);
}

TEST_F(ProxGeometry, CrossingMatchesItsFormula) {
    Differential<Quad> d{
        .edges = {},
        .random =
            [](Seeded& s) {
                const float range = random_range(s);
                return Quad{random_point(s, range), random_point(s, range), random_point(s, range),
                            random_point(s, range)};
            },
        .plant = [](const Quad& k) { put_point(P, k.a), put_point(A, k.b), put_point(B, k.c), put_point(C, k.d); },
        .lifted = [&](const Quad&) { crossing(P, A, B, C, OUT); return bits_at(OUT); },
        .reference = [](const Quad& k) {
            float out[3];
            crossing_reference(k.a.data(), k.b.data(), k.c.data(), k.d.data(), out);
            return bits_of(out);
        },
    };
    // Edge values go into e0's x and the normal's y, the latter reaching the divisor through pyy.
    for (float e : f32_edges()) {
        d.edges.push_back({{e, 1.3f, -0.7f}, {0.1f, 0.2f, 0.3f}, {2.9f, -1.1f, 0.6f}, {0.3f, 0.4f, 1.2f}});
        d.edges.push_back({{0.7f, 1.3f, -0.7f}, {0.1f, 0.2f, 0.3f}, {2.9f, -1.1f, 0.6f}, {0.3f, e, 1.2f}});
    }
    EXPECT_DIFFERENTIAL(d);
    d.edges.clear();
    // Skip::first leaves pxy unrounded, which shows in out[0] alone, so these differences must
    // come from x.
    for (Skip skip : {Skip::first, Skip::second})
        EXPECT_GT(differing<Quad>(d, [skip](const Quad& k) {
                      float out[3];
                      crossing_reference(k.a.data(), k.b.data(), k.c.data(), k.d.data(), out, skip);
                      return bits_of(out);
                  }),
                  20);
}

}  // namespace
