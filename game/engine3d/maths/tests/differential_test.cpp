// The float steps of the maths library against a direct computation of
// their formulas: vectors, the projection, the eased key fraction, the
// slerp and the spline's two steps.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "game/crt/x87.h"
#include "game/engine3d/maths/tests/maths_fixture.h"
#include "tests/differential.h"

namespace {

struct Normalize {
    Vec v;
    double exponent;
};

enum class Change { none, divide };

// The powers y, x, z summed in that order, the reciprocal of the root
// rounded once, and each shifted component times it.
ResultBits normalize_reference(const Normalize& k, Change change = Change::none) {
    const double py = std::pow(static_cast<double>(k.v[1]), k.exponent);
    const double px = std::pow(static_cast<double>(k.v[0]), k.exponent);
    const double pz = std::pow(static_cast<double>(k.v[2]), k.exponent);
    const double s = (py + px) + pz;
    const double length = std::sqrt(s);
    const double inverse = 1.0 / length;
    ResultBits r;
    for (int i = 0; i < 3; ++i) {
        const double shifted = static_cast<int32_t>(static_cast<uint32_t>(k.v[i]) << 15);
        r.i32(chop_i32(change == Change::divide ? shifted / length : shifted * inverse));
    }
    return r;
}

int32_t random_component(Seeded& s) {
    const int32_t range = static_cast<int32_t>(std::pow(2.0, 1.0 + 29.9 * s.unit()));
    return s.i32_in(-range, range);
}

// A vector whose length is a whole number (an axis, or a multiple of a
// Pythagorean quadruple), where a product with the rounded reciprocal and
// a division part at the truncation.
Vec whole_length(Seeded& s) {
    static const std::vector<Vec> shapes{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {3, 4, 0}, {2, -3, 6}, {1, 4, -8}, {-2, 6, 9}};
    const Vec shape = s.pick(shapes);
    const int32_t k = s.i32_in(1, 7000);
    return {shape[0] * k, shape[1] * k, shape[2] * k};
}

}  // namespace

using VectorDifferential = MathsTest;

// Control: a division by L in place of the product with its reciprocal
// must differ (the whole lengths: (49, 0, 0) gives 32767, not 32768).
TEST_F(VectorDifferential, Normalize) {
    const Differential<Normalize> d{
        .edges = {{{0, 0, 0}, 2.0},  // S = 0: indefinite
                  {{49, 0, 0}, 2.0},
                  {{3, 4, 0}, 2.0},
                  {{65536, 0, 0}, 2.0},  // the shift wraps
                  {{INT32_MIN, INT32_MAX, -1}, 2.0},
                  {{-7, 5, 3}, 3.0},  // a negative cube: S may go below 0
                  {{1, 1, 1}, 0.5}},
        .random =
            [](Seeded& s) {
                if (s.next() & 1) return Normalize{whole_length(s), 2.0};
                return Normalize{{random_component(s), random_component(s), random_component(s)},
                                 s.pick(std::vector<double>{2.0, 2.0, 3.0, 1.7})};
            },
        .plant = [](const Normalize& k) { put(A, k.v), normalize_exponent.set(k.exponent); },
        .lifted = [&](const Normalize&) {
            call_lifted(0x45BA70, {.eax = A, .edx = OUT});
            return ResultBits().u32_at(OUT).u32_at(OUT + 4).u32_at(OUT + 8);
        },
        .reference = [](const Normalize& k) { return normalize_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Normalize>(d, [](const Normalize& k) { return normalize_reference(k, Change::divide); }), 100);
}

// The wrapped sum of squares through the double square root.
TEST_F(VectorDifferential, Length) {
    const Differential<Vec> d{
        .edges = {{0, 0, 0}, {3, 4, 0}, {46340, 0, 0}, {46341, 0, 0}, {65536, 0, 0}, {INT32_MIN, 1, 1}},
        .random = [](Seeded& s) { return Vec{random_component(s), random_component(s), random_component(s)}; },
        .plant = [](const Vec& v) { put(A, v); },
        .lifted = [&](const Vec&) { return ResultBits().u32(call_lifted(0x45BA38, {.eax = A}).eax); },
        .reference =
            [](const Vec& v) {
                uint32_t s = 0;
                for (int32_t c : v) s += static_cast<uint32_t>(c) * static_cast<uint32_t>(c);
                return ResultBits().i32(chop_i32(std::sqrt(static_cast<double>(static_cast<int32_t>(s)))));
            },
    };
    EXPECT_DIFFERENTIAL(d);
}

namespace {
struct Projection {
    Vec v;
    float focal_x, focal_y;
    int32_t centre_x, centre_y;
};

// Each screen coordinate: times the focal length, over z, plus the centre,
// one rounding per step.
ResultBits projection_reference(const Projection& k, bool narrowed = false) {
    const auto coordinate = [&](int32_t c, float focal, int32_t centre) {
        const double s = (static_cast<double>(c) * focal) / static_cast<double>(k.v[2]);
        return chop_i32((narrowed ? narrow(s) : s) + centre);
    };
    return ResultBits().i32(coordinate(k.v[0], k.focal_x, k.centre_x)).i32(coordinate(k.v[1], k.focal_y, k.centre_y));
}
}  // namespace

// Control: the quotient through an f32 slot before the centre is added
// must differ.
TEST_F(VectorDifferential, ProjectPoint) {
    const Differential<Projection> d{
        .edges = {{{0, 0, 0}, 256.0f, 128.0f, 160, 100},  // 0 / 0
                  {{5, -5, 0}, 256.0f, 128.0f, 160, 100},
                  {{-3, 3, 4}, 1.0f, 1.0f, 0, 0},  // -0.75 and 0.75 both store 0
                  {{INT32_MAX, INT32_MIN, 1}, 256.0f, 128.0f, 160, 100}},
        .random =
            [](Seeded& s) {
                // x and y that project up to 10^9 pixels from the centre.
                Projection k{{0, 0, random_component(s)}, s.f32_in(50.0f, 900.0f), s.f32_in(50.0f, 900.0f),
                             s.i32_in(0, 640), s.i32_in(0, 480)};
                for (int i = 0; i < 2; ++i) {
                    const double target = std::pow(10.0, 1.0 + 8.0 * s.unit()) * (s.unit() - 0.5);
                    k.v[i] = static_cast<int32_t>(std::clamp(target * k.v[2] / (i ? k.focal_y : k.focal_x),
                                                             -2147483648.0, 2147483647.0));
                }
                return k;
            },
        .plant =
            [](const Projection& k) {
                put(A, k.v);
                view_focal_x.set(k.focal_x), view_focal_y.set(k.focal_y);
                view_centre_x.set(k.centre_x), view_centre_y.set(k.centre_y);
            },
        .lifted = [&](const Projection&) {
            call_lifted(0x45BB48, {.eax = A, .edx = OUT, .ebx = OUT + 4});
            return ResultBits().u32_at(OUT).u32_at(OUT + 4);
        },
        .reference = [](const Projection& k) { return projection_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Projection>(d, [](const Projection& k) { return projection_reference(k, true); }), 100);
}

namespace {
struct Ease {
    float u, b, a;
    double total;
    float middle;
};

// The eased fraction step by step; `narrowed_k` false leaves k a double.
// Answers the result and the two shares as left in their argument slots.
ResultBits ease_reference(const Ease& k, bool narrowed_k = true) {
    float a = k.a, b = k.b;
    const double sum = static_cast<double>(a) + static_cast<double>(b);
    if (sum == 0.0) return ResultBits().f64(k.u).f32(b).f32(a);
    if (below_or_unordered(1.0, sum)) {
        const double r = 1.0 / static_cast<double>(static_cast<float>(sum));
        a = static_cast<float>(static_cast<double>(a) * r);
        b = static_cast<float>(r * static_cast<double>(b));
    }
    const double e = 1.0 / ((k.total - a) - b);
    const double kk = narrowed_k ? narrow(e) : e;
    const double u = k.u;
    float result;
    if (below_or_unordered(u, a))
        result = static_cast<float>(((kk / a) * u) * u);
    else if (at_most_or_unordered(1.0 - b, u))
        result = static_cast<float>(1.0 - ((kk / b) * (1.0 - u)) * (1.0 - u));
    else
        result = static_cast<float>((u * static_cast<double>(k.middle) - a) * kk);
    return ResultBits().f64(result).f32(b).f32(a);
}
}  // namespace

// Control: k left a double must differ.
TEST_F(VectorDifferential, EaseFraction) {
    const float nan = nan_f32();
    const Differential<Ease> d{
        .edges = {{0.3f, 0.0f, 0.0f, 2.0, 2.0f}, {nan, 0.0f, -0.0f, 2.0, 2.0f},  // sum 0: u as it is
                  {0.3f, 0.75f, 0.75f, 2.0, 2.0f}, {0.3f, 0.5f, 0.5f, 2.0, 2.0f},
                  {0.2f, 0.3f, 0.2f, 2.0, 2.0f},  // u equal to a
                  {0.7f, 0.3f, 0.2f, 2.0, 2.0f},  // u equal to 1 - b
                  {-0.1f, 0.3f, 0.0f, 2.0, 2.0f}, {0.5f, nan, 0.2f, 2.0, 2.0f}, {inf_f32(), 0.1f, 0.1f, 2.0, 2.0f},
                  {std::numeric_limits<float>::denorm_min(), 0.1f, std::numeric_limits<float>::denorm_min(), 2.0, 2.0f}},
        .random =
            [](Seeded& s) {
                return Ease{s.f32_in(-0.1f, 1.1f), s.f32_in(0.0f, 0.8f), s.f32_in(0.0f, 0.8f), s.f64_in(1.5, 2.5),
                            s.f32_in(1.5f, 2.5f)};
            },
        .plant = [](const Ease& k) { ease_share_total.set(k.total), ease_middle_scale.set(k.middle); },
        .lifted = [&](const Ease& k) {
            const GuestCall r = call_lifted(0x459EC0, {.stack = {std::bit_cast<uint32_t>(k.u), std::bit_cast<uint32_t>(k.b),
                                                                 std::bit_cast<uint32_t>(k.a)}});
            return ResultBits().f64(r.fpu.at(0)).f32_at(r.call_esp + 4).f32_at(r.call_esp + 8);
        },
        .reference = [](const Ease& k) { return ease_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Ease>(d, [](const Ease& k) { return ease_reference(k, false); }), 100);
}

namespace {
struct SlerpInput {
    Quat a, b;
    int32_t t;
    float dot_scale, index_scale;
};

int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int32_t toward_zero_256(int32_t v) { return v / 256; }  // C++ division truncates as idiv does

// The slerp's three paths from the formulas; the spherical one takes its
// acos index from dot x dot_scale x index_scale + index_scale, in this order.
ResultBits slerp_reference(const SlerpInput& k, bool index_rounded = false) {
    const auto& tables = host_tables();
    int64_t sum = 0;
    for (int i = 0; i < 4; ++i) sum += int64_t{k.a[i]} * k.b[i];
    const int32_t dot = low32(sum) >> 15;
    int32_t wa, wb;
    if (0x8000 - dot <= 20) {
        wa = 128 * (256 - k.t);
        wb = 128 * k.t;
    } else {
        const double ds = k.dot_scale, is = k.index_scale;
        const double v = static_cast<double>(dot) * ds * is + is;
        const int32_t angle = tables.acos.at(static_cast<size_t>(index_rounded ? round_i32(v) : chop_i32(v)));
        const int32_t s = tables.sin.at(static_cast<size_t>(angle));
        const auto sine = [&](int32_t i) { return tables.sin.at(static_cast<size_t>(i)); };
        wa = low32((int64_t{sine(toward_zero_256((256 - k.t) * angle))} << 15) / s);
        wb = low32((int64_t{sine(toward_zero_256(k.t * angle))} << 15) / s);
    }
    ResultBits r;
    for (int i = 0; i < 4; ++i)
        r.i32(static_cast<int32_t>(static_cast<uint32_t>(wa) * static_cast<uint32_t>(k.a[i]) +
                                   static_cast<uint32_t>(wb) * static_cast<uint32_t>(k.b[i])) >> 15);
    return r;
}

Quat unit_quat(Seeded& s) {
    double q[4], n = 0;
    for (double& c : q) c = s.unit() - 0.5, n += c * c;
    Quat out;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int32_t>(std::lround(q[i] / std::sqrt(n) * 32767.0));
    return out;
}
}  // namespace

// Control: the acos index rounded to nearest, as a store without the chop
// would give it, must differ.
TEST_F(VectorDifferential, Slerp) {
    plant_tables();
    const Differential<SlerpInput> d{
        .edges = {{{0, 0, 0, 0x8000}, {0, 0, 0, 0x8000}, 100, 1.0f / 32768.0f, 2048.0f},  // nearly equal
                  {{0, 0, 0, 0x8000}, {0, 0, 23170, 23170}, 0, 1.0f / 32768.0f, 2048.0f},
                  {{0, 0, 0, 0x8000}, {0, 0, 23170, 23170}, 256, 1.0f / 32768.0f, 2048.0f},
                  {{0, 0, 0, 0x8000}, {0, 0, 32767, 21}, 77, 1.0f / 32768.0f, 2048.0f}},  // dot 0x7FEB: spherical
        .random =
            [](Seeded& s) {
                for (;;) {
                    SlerpInput k{unit_quat(s), unit_quat(s), s.i32_in(0, 256), s.f32_in(0.9999f / 32768.0f, 1.0f / 32768.0f),
                                 s.f32_in(2047.0f, 2048.0f)};
                    int64_t sum = 0;
                    for (int i = 0; i < 4; ++i) sum += int64_t{k.a[i]} * k.b[i];
                    if (0x8000 + (low32(sum) >> 15) > 20) return k;  // the nearly opposite path is left open
                }
            },
        .plant =
            [](const SlerpInput& k) {
                put(A, k.a), put(B, k.b);
                slerp_dot_scale.set(k.dot_scale), slerp_index_scale.set(k.index_scale);
            },
        .lifted = [&](const SlerpInput& k) {
            call_lifted(0x45BF68, {.eax = A, .edx = B, .ebx = static_cast<uint32_t>(k.t), .ecx = OUT});
            return ResultBits().u32_at(OUT).u32_at(OUT + 4).u32_at(OUT + 8).u32_at(OUT + 12);
        },
        .reference = [](const SlerpInput& k) { return slerp_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<SlerpInput>(d, [](const SlerpInput& k) { return slerp_reference(k, true); }), 100);
}

namespace {
struct Curve {
    float m[16], v[4], a[4];
};

// c[i] = f32(m[i][j] v[j] + c[i]) for j = 0..3 from +0.0; then the dot
// ((a1 c1 + a0 c0) + a2 c2) + a3 c3 in double.
ResultBits curve_reference(const Curve& k, bool sum_unnarrowed = false) {
    ResultBits r;
    double c[4];
    for (int i = 0; i < 4; ++i) {
        double s = 0.0;
        for (int j = 0; j < 4; ++j) {
            s = static_cast<double>(k.m[4 * i + j]) * k.v[j] + s;
            if (!sum_unnarrowed) s = narrow(s);
        }
        c[i] = narrow(s);
        r.f32(static_cast<float>(c[i]));
    }
    const auto p = [&](int i) { return static_cast<double>(k.a[i]) * c[i]; };
    double dot = p(1) + p(0);
    dot = dot + p(2);
    return r.f64(dot + p(3));
}
}  // namespace

// The spline's two steps: the basis matrix times the geometry vector, then
// the dot with the powers. Control: the row sums kept in double until the
// store must differ.
TEST_F(VectorDifferential, SplineSteps) {
    const float nan = nan_f32();
    const Curve identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0.3f, -0.7f, 1e30f, -0.0f}, {1, 1, 1, 1}};
    Curve zero{};
    zero.v[0] = 2.5f;
    Curve not_a_number = identity;
    not_a_number.v[1] = nan;
    Curve overflow = identity;
    overflow.m[0] = 3e38f, overflow.v[0] = 3e38f;
    Curve subnormal = identity;
    subnormal.v[2] = std::numeric_limits<float>::denorm_min(), subnormal.a[2] = 0.5f;
    const Differential<Curve> d{
        .edges = {identity, zero, not_a_number, overflow, subnormal},
        .random =
            [](Seeded& s) {
                Curve k;
                for (float& e : k.m) e = s.f32_in(-3.0f, 3.0f);
                const float range = static_cast<float>(std::pow(10.0, 6.0 * s.unit()));
                for (float& e : k.v) e = s.f32_in(-range, range);
                const float t = s.f32_in(0.0f, 1.0f);
                k.a[0] = t * t * t, k.a[1] = t * t, k.a[2] = t, k.a[3] = 1.0f;
                return k;
            },
        .plant =
            [](const Curve& k) {
                for (uint32_t i = 0; i < 16; ++i) write_f32(A + 4 * i, k.m[i]);
                for (uint32_t i = 0; i < 4; ++i) write_f32(B + 4 * i, k.v[i]), write_f32(B + 0x100 + 4 * i, k.a[i]);
            },
        .lifted = [&](const Curve&) {
            call_lifted(0x459FDC, {.eax = A, .edx = B, .ebx = OUT});
            const GuestCall r = call_lifted(0x459FBC, {.eax = B + 0x100, .edx = OUT, .fpu = {}});
            ResultBits bits;
            for (uint32_t i = 0; i < 4; ++i) bits.f32_at(OUT + 4 * i);
            return bits.f64(r.fpu.at(0));
        },
        .reference = [](const Curve& k) { return curve_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Curve>(d, [](const Curve& k) { return curve_reference(k, true); }), 100);
}
