// The x87 feet and crossings against a direct computation of their
// formulas, over edge points and random ones whose products are not exact
// in f32.
#include "game/collision/tests/geometry_fixture.h"
#include "tests/differential.h"

#include <algorithm>
#include <cmath>

namespace {

double wrap_sub(int32_t a, int32_t b) {
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
}
double wrap_neg(int32_t a) { return static_cast<double>(static_cast<int32_t>(0u - static_cast<uint32_t>(a))); }

Vec random_point(Seeded& s, int32_t range) {
    return {s.i32_in(-range, range), s.i32_in(-range, range), s.i32_in(-range, range)};
}
// A range of 10 to 10^9, so that the larger products need every bit of a
// double and the f32 ones round.
int32_t random_range(Seeded& s) { return static_cast<int32_t>(std::pow(10.0, 1.0 + 8.0 * s.unit())); }
// A point near the segment AB, between its ends or a little beyond them.
Vec near_segment(Seeded& s, const Vec& a, const Vec& b, int32_t off) {
    const double u = -0.2 + 1.4 * s.unit();
    Vec q;
    for (int i = 0; i < 3; ++i)
        q[i] = static_cast<int32_t>(std::clamp(a[i] + u * (static_cast<double>(b[i]) - a[i]) + s.i32_in(-off, off),
                                               -2147483648.0, 2147483647.0));
    return q;
}

// Which narrowing a control leaves out.
enum class Skip { none, inverse, sum_xy, mxz_narrowed };

struct Segment {
    Vec a, b, q;
};

// The nearest point of segment AB to Q, step by step as its formula goes:
// fx..fz and xx through f32, the other products doubles, s32, L and inv
// through f32, then the end tests on the truncated point.
ResultBits segment_reference(const Segment& k, Skip skip = Skip::none) {
    const Vec& A = k.a;
    const Vec& B = k.b;
    const Vec& Q = k.q;
    const double fx = narrow(wrap_sub(A[0], B[0])), fy = narrow(wrap_sub(A[1], B[1])), fz = narrow(wrap_sub(A[2], B[2]));
    const double xx = narrow(fx * fx), yy = fy * fy, zz = fz * fz, xy = fx * fy, xz = fx * fz, yz = fy * fz;
    const double s = xx + yy;
    const double s32 = skip == Skip::sum_xy ? s : narrow(s);
    const double length = narrow(s + zz);
    const double inv = skip == Skip::inverse ? 1.0 / length : narrow(1.0 / length);
    Vec r;
    double a = (yy + zz) * A[0];
    a = a - A[1] * xy;
    a = a - A[2] * xz;
    a = a + Q[0] * xx;
    a = a + Q[1] * xy;
    a = a + Q[2] * xz;
    r[0] = chop_i32(inv * a);
    double n = wrap_neg(A[0]);
    a = A[1] * (xx + zz);
    a = a + n * xy;
    a = a - A[2] * yz;
    a = a + Q[0] * xy;
    a = a + Q[1] * yy;
    a = a + Q[2] * yz;
    r[1] = chop_i32(inv * a);
    n = wrap_neg(A[0]);
    a = n * xz - A[1] * yz;
    a = a + A[2] * s32;
    a = a + Q[0] * xz;
    a = a + Q[1] * yz;
    a = a + Q[2] * zz;
    r[2] = chop_i32(inv * a);
    const auto end_test = [&](const Vec& e) {
        double t = wrap_sub(r[1], e[1]) * fy;
        t = t + wrap_sub(r[0], e[0]) * fx;
        return t + wrap_sub(r[2], e[2]) * fz;
    };
    const double ta = end_test(A);
    if (0.0 < ta || ta != ta) {
        r = A;
    } else if (0.0 > end_test(B)) {
        r = B;
    }
    return ResultBits().i32(r[0]).i32(r[1]).i32(r[2]);
}

struct Crossing {
    Vec p0, p1, vertex, normal;
    double scale;
};

// Where the line P0 P1 meets the plane through V with normal N: the nine
// scaled products through f32 but mxz, the trace and its inverse through f32.
ResultBits crossing_reference(const Crossing& k, Skip skip = Skip::none) {
    const double dx = wrap_sub(k.p0[0], k.p1[0]), dy = wrap_sub(k.p0[1], k.p1[1]), dz = wrap_sub(k.p0[2], k.p1[2]);
    const double nx = k.normal[0], ny = k.normal[1], nz = narrow(k.normal[2]), K = k.scale;
    const double mxx = narrow((dx * nx) * K), mxy = narrow((dx * ny) * K);
    const double mxz = skip == Skip::mxz_narrowed ? narrow((dx * nz) * K) : (dx * nz) * K;
    const double myx = narrow((dy * nx) * K), myy = narrow((dy * ny) * K), myz = narrow((dy * nz) * K);
    const double mzx = narrow((dz * nx) * K), mzy = narrow((dz * ny) * K), mzz = narrow((dz * nz) * K);
    const double s = mxx + myy, s32 = narrow(s), tr = narrow(s + mzz);
    const double inv = skip == Skip::inverse ? 1.0 / tr : narrow(1.0 / tr);
    const Vec& P = k.p0;
    const Vec& V = k.vertex;
    Vec r;
    double a = (myy + mzz) * P[0];
    a = a - P[1] * mxy;
    a = a - P[2] * mxz;
    a = a + V[0] * mxx;
    a = a + V[1] * mxy;
    a = a + V[2] * mxz;
    r[0] = chop_i32(inv * a);
    double n = wrap_neg(P[0]);
    a = P[1] * (mxx + mzz);
    a = a + n * myx;
    a = a - P[2] * myz;
    a = a + V[0] * myx;
    a = a + V[1] * myy;
    a = a + V[2] * myz;
    r[1] = chop_i32(inv * a);
    n = wrap_neg(P[0]);
    a = n * mzx - P[1] * mzy;
    a = a + P[2] * s32;
    a = a + V[0] * mzx;
    a = a + V[1] * mzy;
    a = a + V[2] * mzz;
    r[2] = chop_i32(inv * a);
    return ResultBits().i32(r[0]).i32(r[1]).i32(r[2]);
}

}  // namespace

class CollisionDifferential : public GeometryTest {
  protected:
    void put(uint32_t va, const Vec& v) {
        for (uint32_t i = 0; i < 3; ++i) write_i32(va + 4 * i, v[i]);
    }
};

// Controls: the reference without one narrowing must differ. Taken out of
// the routine instead, 565 of 4,006 results changed without the inv
// narrowing, 333 with the double s in place of s32 in R.z.
TEST_F(CollisionDifferential, ClosestPointOnSegment) {
    const uint32_t a = vec({}), b = vec({}), q = vec({}), out = vec({});
    const Differential<Segment> d{
        .edges = {{{10, 0, 0}, {-10, 0, 0}, {3, 7, 0}},
                  {{3, 3, 3}, {3, 3, 3}, {1, 2, 3}},  // A = B: indefinite, no end replaces it
                  {{-50, 20, 3}, {70, -11, 40}, {100, -37, 12}},
                  {{INT32_MIN, 0, 7}, {INT32_MAX, 1, -7}, {0, 0, 0}},  // differences wrap
                  {{1 << 24, 1, 0}, {-(1 << 24) - 1, 0, 3}, {5, 5, 5}},
                  {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}}},
        .random =
            [](Seeded& s) {
                const int32_t range = random_range(s);
                const Vec a = random_point(s, range), b = random_point(s, range);
                return Segment{a, b, near_segment(s, a, b, range / 4)};
            },
        .plant = [&](const Segment& k) { put(a, k.a), put(b, k.b), put(q, k.q), put(out, {9, 9, 9}); },
        .lifted = [&](const Segment&) {
            run(0x45E260, q, a, b, out);
            return ResultBits().u32_at(out).u32_at(out + 4).u32_at(out + 8);
        },
        .reference = [](const Segment& k) { return segment_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Segment>(d, [](const Segment& k) { return segment_reference(k, Skip::inverse); }), 100);
    EXPECT_GT(differing<Segment>(d, [](const Segment& k) { return segment_reference(k, Skip::sum_xy); }), 100);
}

// Controls: the reference with inv left a double, or with mxz narrowed,
// must differ. With mxz narrowed in the routine, 485 of 4,005 results
// changed; with mxy left a double, 453.
TEST_F(CollisionDifferential, LineMeetsTrianglePlane) {
    const uint32_t p0 = vec({}), p1 = vec({}), out = vec({});
    const uint32_t t = geometry_triangle({Vec{}, Vec{}, Vec{}}, {}, 0);
    const uint32_t vertex = read_u32(t + TRI_VERTEX0), normal = read_u32(t + TRI_NORMAL);
    const std::vector<double> scales{1.0 / 32768.0, 1.0 / 3.0, 1.0 / 10000.0};
    const Differential<Crossing> d{
        .edges = {{{1, 2, 2}, {4, 7, -2}, {0, 0, 0}, {0, 0, 32768}, 1.0 / 32768.0},
                  {{5, 7, 310}, {9, 11, 290}, {100, 200, 300}, {0, 0, 32768}, 1.0 / 10000.0},
                  {{4, 4, 4}, {4, 4, 4}, {0, 0, 0}, {1, 2, 3}, 1.0 / 3.0},  // P0 = P1: indefinite
                  {{1, 2, 5}, {7, 3, 5}, {0, 0, 0}, {0, 0, 32768}, 1.0 / 32768.0},  // parallel
                  {{INT32_MIN, 0, 0}, {INT32_MAX, 0, 0}, {0, 0, 0}, {32767, 0, 0}, 1.0 / 32768.0}},
        .random =
            [&](Seeded& s) {
                const int32_t range = random_range(s);
                return Crossing{random_point(s, range), random_point(s, range), random_point(s, range),
                                random_point(s, 32768), s.pick(scales)};
            },
        .plant =
            [&](const Crossing& k) {
                put(p0, k.p0), put(p1, k.p1), put(vertex, k.vertex), put(normal, k.normal), put(out, {9, 9, 9});
                write_f64(PLANE_PRODUCT_SCALE, k.scale);
            },
        .lifted = [&](const Crossing&) {
            run(0x45E0AC, t, p0, p1, out);
            return ResultBits().u32_at(out).u32_at(out + 4).u32_at(out + 8);
        },
        .reference = [](const Crossing& k) { return crossing_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Crossing>(d, [](const Crossing& k) { return crossing_reference(k, Skip::inverse); }), 100);
    EXPECT_GT(differing<Crossing>(d, [](const Crossing& k) { return crossing_reference(k, Skip::mxz_narrowed); }), 100);
}

namespace {

// Ranges of 10 to 3·10^8: the feet stay inside int32, so no store is
// indefinite and the unit's warnings are left to the zero-direction test.
int32_t foot_range(Seeded& s) { return static_cast<int32_t>(std::pow(10.0, 1.0 + 7.4 * s.unit())); }

struct LineFoot {
    Vec a, b, c;
};

// The foot of the perpendicular from A on the line BC: xx and yy through
// f32, s32 = f32(xx + yy), the divisor (xx + yy) + zz left a double;
// `narrow_divisor` narrows it as the plane's routine does.
ResultBits line_foot_reference(const LineFoot& k, bool narrow_divisor = false) {
    const double dx = wrap_sub(k.c[0], k.b[0]), dy = wrap_sub(k.c[1], k.b[1]), dz = wrap_sub(k.c[2], k.b[2]);
    const double xx = narrow(dx * dx), yy = narrow(dy * dy);
    const double zz = dz * dz, pxy = dx * dy, pxz = dx * dz, pyz = dz * dy;
    const double s = xx + yy, s32 = narrow(s);
    const double inv = 1.0 / (narrow_divisor ? narrow(s + zz) : s + zz);
    const double ax = k.a[0], ay = k.a[1], az = k.a[2], cx = k.c[0], cy = k.c[1], cz = k.c[2];
    double a = (yy + zz) * cx;
    a = a - cy * pxy;
    a = a - cz * pxz;
    a = a + ax * xx;
    a = a + ay * pxy;
    a = a + az * pxz;
    const int32_t qx = chop_i32(a * inv);
    const double n = wrap_neg(k.c[0]);
    a = cy * (xx + zz);
    a = a + n * pxy;
    a = a - cz * pyz;
    a = a + ax * pxy;
    a = a + ay * yy;
    a = a + az * pyz;
    const int32_t qy = chop_i32(a * inv);
    a = n * pxz - cy * pyz;
    a = a + cz * s32;
    a = a + ax * pxz;
    a = a + ay * pyz;
    a = a + az * zz;
    return ResultBits().i32(qx).i32(qy).i32(chop_i32(a * inv));
}

struct PlaneFoot {
    Vec normal, vertex, p;
};

// The foot of the perpendicular from P on the plane through V with normal
// N: wrapping int32 products, xx and yy through f32, the divisor through
// f32; `wide_divisor` leaves it a double as the line's routine does.
ResultBits plane_foot_reference(const PlaneFoot& k, bool wide_divisor = false) {
    const auto product = [](int32_t x, int32_t y) {
        return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y)));
    };
    const int32_t nx = k.normal[0], ny = k.normal[1], nz = k.normal[2];
    const double xx = narrow(product(nx, nx)), yy = narrow(product(ny, ny));
    const double zz = product(nz, nz), pxy = product(nx, ny), pxz = product(nx, nz), pyz = product(ny, nz);
    const double s = xx + yy, s32 = narrow(s);
    const double inv = 1.0 / (wide_divisor ? s + zz : narrow(s + zz));
    const double vx = k.vertex[0], vy = k.vertex[1], vz = k.vertex[2], px = k.p[0], py = k.p[1], pz = k.p[2];
    double a = vy * pxy + vx * xx;
    a = a + vz * pxz;
    a = a + (zz + yy) * px;
    a = a - py * pxy;
    a = a - pz * pxz;
    const int32_t qx = chop_i32(a * inv);
    a = vy * yy + vx * pxy;
    a = a + vz * pyz;
    a = a - pxy * px;
    a = a + py * (xx + zz);
    a = a - pz * pyz;
    const int32_t qy = chop_i32(a * inv);
    a = vy * pyz + vx * pxz;
    a = a + zz * vz;
    a = a - pxz * px;
    a = a - pyz * py;
    a = a + pz * s32;
    return ResultBits().i32(qx).i32(qy).i32(chop_i32(a * inv));
}

}  // namespace

// Control: the divisor narrowed to f32 must differ.
TEST_F(CollisionDifferential, ClosestPointOnLine) {
    const uint32_t a = vec({}), b = vec({}), c = vec({}), out = vec({});
    const Differential<LineFoot> d{
        .edges = {{{2, 0, 0}, {1, 1, 0}, {0, 0, 0}},
                  {{-50, 20, 3}, {70, -11, 40}, {100, -37, 12}},
                  {{7, -3, 5}, {1 << 24, 1, 0}, {-(1 << 24) - 1, 0, 3}},
                  {{0, 0, 0}, {-1, -1, -1}, {0, 0, 1}}},
        .random =
            [](Seeded& s) {
                const int32_t range = foot_range(s);
                return LineFoot{random_point(s, range), random_point(s, range), random_point(s, range)};
            },
        .plant = [&](const LineFoot& k) { put(a, k.a), put(b, k.b), put(c, k.c), put(out, {9, 9, 9}); },
        .lifted = [&](const LineFoot&) {
            run(0x45DE54, a, c, b, out);
            return ResultBits().u32_at(out).u32_at(out + 4).u32_at(out + 8);
        },
        .reference = [](const LineFoot& k) { return line_foot_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<LineFoot>(d, [](const LineFoot& k) { return line_foot_reference(k, true); }), 100);
}

// Control: the divisor left a double must differ.
TEST_F(CollisionDifferential, ProjectToTrianglePlane) {
    const uint32_t p = vec({}), out = vec({});
    const uint32_t t = geometry_triangle({Vec{}, Vec{}, Vec{}}, {}, 0);
    const uint32_t vertex = read_u32(t + TRI_VERTEX0), normal = read_u32(t + TRI_NORMAL);
    const Differential<PlaneFoot> d{
        .edges = {{{0, 32767, 0}, {0, 100, 0}, {5, 300, 7}},
                  {{23170, 23170, 0}, {0, 0, 0}, {100, 0, 0}},
                  {{10000, 20000, -15000}, {5, 6, 7}, {300, -200, 100}},
                  {{-32768, 1, 3}, {-7, 11, 13}, {1 << 24, -(1 << 24) - 1, 3}}},
        .random =
            [](Seeded& s) {
                const int32_t range = foot_range(s);
                Vec n = random_point(s, 32768);
                if (n == Vec{}) n[2] = 1;
                return PlaneFoot{n, random_point(s, range), random_point(s, range)};
            },
        .plant =
            [&](const PlaneFoot& k) { put(normal, k.normal), put(vertex, k.vertex), put(p, k.p), put(out, {9, 9, 9}); },
        .lifted = [&](const PlaneFoot&) {
            run(0x45DF78, t, p, out, 0);
            return ResultBits().u32_at(out).u32_at(out + 4).u32_at(out + 8);
        },
        .reference = [](const PlaneFoot& k) { return plane_foot_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<PlaneFoot>(d, [](const PlaneFoot& k) { return plane_foot_reference(k, true); }), 100);
}

namespace {

struct HeightInput {
    Vec corner[3], normal, centre;
    int32_t distance;
};

int32_t q15(int32_t a, int32_t b) {
    const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    return p < 0 ? static_cast<int32_t>(static_cast<uint32_t>(p) + 32767) >> 15 : p >> 15;
}

// The side from the q15 quotients (y, x, z) less d, the x-z edge values
// through f32, and h = (S + D) / n.y chopped; `narrow_height` puts h
// through an f32 slot first.
ResultBits height_reference(const HeightInput& k, bool narrow_height = false) {
    const Vec& c = k.centre;
    const Vec& n = k.normal;
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(q15(c[1], n[1])) + static_cast<uint32_t>(q15(c[0], n[0])) +
                                           static_cast<uint32_t>(q15(c[2], n[2])) - static_cast<uint32_t>(k.distance));
    float e[3];
    for (int i = 0; i < 3; ++i) {
        const Vec& a = k.corner[i];
        const Vec& b = k.corner[(i + 1) % 3];
        e[i] = static_cast<float>(wrap_sub(a[0], b[0]) * wrap_sub(c[2], b[2]) + wrap_sub(b[2], a[2]) * wrap_sub(c[0], b[0]));
    }
    const bool inside = (e[0] >= 0 && e[1] >= 0 && e[2] >= 0) || (e[0] <= 0 && e[1] <= 0 && e[2] <= 0);
    if (!inside || n[1] == 0) return ResultBits().i32(0).i32(7).i32(7).i32(7);
    const Vec& p0 = k.corner[0];
    const double nx = n[0], ny = n[1], nz = n[2];
    const double across = (-nx * c[0]) + (-nz * c[2]);
    const double on_plane = ((nx * p0[0]) + (ny * p0[1])) + (nz * p0[2]);
    double h = (across + on_plane) / ny;
    if (narrow_height) h = narrow(h);
    return ResultBits().i32(s >= 0 ? 1 : -1).i32(c[0]).i32(chop_i32(h)).i32(c[2]);
}

HeightInput random_height_input(Seeded& s) {
    const int32_t range = foot_range(s) / 4;
    HeightInput k{};
    for (Vec& v : k.corner) v = random_point(s, range);
    do k.normal = random_point(s, 32768);
    while (k.normal[1] == 0);
    const double u = s.unit(), w = s.unit() * (1 - u);
    for (int a = 0; a < 3; ++a)
        k.centre[a] = static_cast<int32_t>(k.corner[0][a] + u * (double(k.corner[1][a]) - k.corner[0][a]) +
                                           w * (double(k.corner[2][a]) - k.corner[0][a])) +
                      s.i32_in(-3, 3);
    k.distance = s.i32_in(-range, range);
    return k;
}

}  // namespace

// Every product and sum of the height is exact in a double (int32 times
// Q15), so only the division rounds and no reordering can show; the edge
// values' f32 narrowing keeps their signs. Control: the height through an
// f32 slot must differ.
TEST_F(CollisionDifferential, TriangleHeightAtCollider) {
    const uint32_t t = geometry_triangle({Vec{}, Vec{}, Vec{}}, {}, 0);
    const uint32_t centre = vec({}), out = vec({});
    const Differential<HeightInput> d{
        .edges = {{{{0, 0, 0}, {100, 50, 0}, {0, 30, 100}}, {-9000, 30000, -7000}, {20, 0, 20}, 0},
                  {{{0, 0, 0}, {100, 50, 0}, {0, 30, 100}}, {-9000, 30000, -7000}, {0, 0, 0}, 5},  // a corner
                  {{{0, 0, 0}, {100, 50, 0}, {0, 30, 100}}, {3, 0, 5}, {20, 0, 20}, 0},            // vertical
                  {{{0, 0, 0}, {100, 50, 0}, {0, 30, 100}}, {1, 1, 1}, {200, 0, 20}, 0},           // outside
                  {{{0, 0, 0}, {1 << 24, 3, 0}, {0, 7, 1 << 24}}, {-32768, 1, 32767}, {1001, 9, 3}, -3}},
        .random =
            [](Seeded& s) {
                for (;;) {
                    const HeightInput k = random_height_input(s);
                    // Heights inside int32 only: the unit's indefinite
                    // warnings stay for the queries' own test.
                    const Vec& n = k.normal;
                    const double h = (-double(n[0]) * k.centre[0] - double(n[2]) * k.centre[2] +
                                      double(n[0]) * k.corner[0][0] + double(n[1]) * k.corner[0][1] +
                                      double(n[2]) * k.corner[0][2]) / n[1];
                    if (std::fabs(h) < 2e9) return k;
                }
            },
        .plant =
            [&](const HeightInput& k) {
                for (uint32_t i = 0; i < 3; ++i) put(read_u32(t + 4 * i), k.corner[i]);
                put(read_u32(t + TRI_NORMAL), k.normal);
                write_i32(t + TRI_PLANE_DISTANCE, k.distance);
                put(centre, k.centre), put(out, {7, 7, 7});
            },
        .lifted = [&](const HeightInput&) {
            const uint32_t eax = run(0x45E458, t, centre, 50, out, {3}).eax;
            return ResultBits().u32(eax).u32_at(out).u32_at(out + 4).u32_at(out + 8);
        },
        .reference = [](const HeightInput& k) { return height_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<HeightInput>(d, [](const HeightInput& k) { return height_reference(k, true); }), 100);
}
