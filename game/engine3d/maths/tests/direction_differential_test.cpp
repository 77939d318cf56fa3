// The two direction bases, with and without a roll, against a direct
// computation of their formulas under scale constants that are not powers
// of two.
#include <cmath>

#include "game/engine3d/maths/tests/maths_fixture.h"
#include "tests/differential.h"

namespace {

// One case for both the reference and the lifted routine. The scales travel with the case because
// the test varies them. roll indexes the 4096-entry tables directly, so it must stay below 4096,
// and 0 skips the roll step altogether.
struct Direction {
    Vec d;
    uint32_t roll;
    float in_scale, out_scale;
    uint32_t from_x;  // 0: the Y-axis basis, 1: the X-axis basis
};

// Where the reference deliberately loses precision. Only none is meant to match the lifted code.
enum class Change { none, narrow_components, narrow_length };

// Multiplies as unsigned because signed overflow is undefined in C++, and keeps the low 32 bits:
// 0x10000 times 0x8000 gives INT32_MIN.
int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The third column is the direction itself, unscaled. The other two are built from the scaled
// components, divided by the length h that remains once the reference axis component t is taken
// out. As t nears 1 in magnitude h nears 0 and r grows without bound, so callers keep the input
// scale below 1/32768.
Mat direction_basis(const Direction& k, Change change) {
    const double s = k.in_scale, kk = k.out_scale;
    double X = k.d[0] * s, Y = k.d[1] * s, Z = k.d[2] * s;
    if (change == Change::narrow_components) X = narrow(X), Y = narrow(Y), Z = narrow(Z);
    const double t = k.from_x ? X : Y;
    const double wide_h = std::sqrt(1.0 - t * t);
    const double h = change == Change::narrow_length ? narrow(wide_h) : wide_h, r = 1.0 / h;
    // Multiplies by the rounded reciprocal instead of dividing by h, since the two can differ in
    // the last bit.
    auto over = [&](double q) { return q * r; };
    // For {0, 0, 0x8000} with the scales of edge(), Z is 0.99991 and h is 1, so the first element
    // is 32764 and the middle one 32767.
    if (!k.from_x) {
        return {chop_i32(over(Z) * kk),       chop_i32(over((-X) * Y) * kk), k.d[0],
                0,                            chop_i32(h * kk),              k.d[1],
                chop_i32(over(-X) * kk),      chop_i32(over(Z * (-Y)) * kk), k.d[2]};
    }
    return {chop_i32(h * kk),                 0,                             k.d[0],
            chop_i32(over((-X) * Y) * kk),    chop_i32(over(Z) * kk),        k.d[1],
            chop_i32(over(Z * (-X)) * kk),    chop_i32(over(-Y) * kk),       k.d[2]};
}

// Applies the roll to the finished integer basis, so the chop to integers comes before the
// rotation and its error is carried through.
ResultBits direction_reference(const Direction& k, Change change = Change::none) {
    Mat m = direction_basis(k, change);
    if (k.roll != 0) {
        const int32_t c = host_tables().cos[k.roll], sn = host_tables().sin[k.roll];
        const int32_t neg = static_cast<int32_t>(0u - static_cast<uint32_t>(sn));
        Mat out{};
        for (int i = 0; i < 3; ++i) {
            const int32_t* row = &m[3 * i];
            // Both new elements need both old ones, hence the separate output matrix. Sums wrap at
            // 32 bits before the shift, which rounds toward minus infinity. At roll 1024 the
            // cosine is 0 and the sine 32768, so small elements m0, m1 become -m1, m0.
            out[3 * i + 0] = wrap_add(wrap_add(wrap_mul(row[1], neg), wrap_mul(row[0], c)), 0) >> 15;
            out[3 * i + 1] = wrap_add(wrap_add(wrap_mul(row[1], c), wrap_mul(row[0], sn)), 0) >> 15;
            // Gives the direction back unchanged while it fits in 17 signed bits; 0x10000 would
            // come back as -0x10000.
            out[3 * i + 2] = wrap_mul(row[2], 0x8000) >> 15;
        }
        m = out;
    }
    ResultBits b;
    for (int32_t v : m) b.i32(v);
    return b;
}

// The input scale takes a component of 0x8000 to 0.99991, which leaves 1 - t * t positive.
Direction edge(Vec d, uint32_t from_x, uint32_t roll = 0) {
    return {d, roll, 0.99991f / 32768.0f, 32767.3f, from_x};
}

}  // namespace

using DirectionDifferential = MathsTest;

// Controls: the scaled components through f32 slots, and the reference
// length through one, must each differ.
TEST_F(DirectionDifferential, Bases) {
    // SetUp plants only the constants, and rolled cases also need the sine and cosine tables in
    // guest memory.
    plant_tables();
    const Differential<Direction> d{
        .edges = {edge({0, 0, 0x8000}, 0), edge({0, 0, -0x8000}, 1), edge({0, 0, 0}, 0), edge({0, 0, 0}, 1),
                  edge({16384, 16384, 23170}, 0, 1024), edge({-20000, 5000, 25000}, 1, 4095),
                  edge({3000, -32000, 4000}, 0, 7), edge({0, 0x8000, 0}, 1, 300)},
        .random =
            [](Seeded& s) {
                double v[3], len2 = 0;
                // Drawing again outside the unit ball keeps the directions from crowding toward
                // the cube's corners, and the lower bound avoids dividing by a length near zero.
                do {
                    len2 = 0;
                    for (double& c : v) c = 2.0 * s.unit() - 1.0, len2 += c * c;
                } while (len2 < 1e-6 || len2 > 1.0);
                const double inv = 32768.0 / std::sqrt(len2);
                Direction k{};
                // Stretches the vector to length 32768: {0.3, 0, 0.4} has length 0.5 and becomes
                // {19661, 0, 26214}.
                for (int i = 0; i < 3; ++i) k.d[i] = static_cast<int32_t>(std::lround(v[i] * inv));
                k.roll = (s.next() & 1) ? 0 : static_cast<uint32_t>(s.i32_in(1, 4095));
                // Rounding can bring a component to 32768, but the upper bound still holds t to
                // about 0.99999.
                k.in_scale = s.f32_in(0.9990f / 32768.0f, 0.99999f / 32768.0f);
                // Large output scales too, where one rounding of an element shows.
                k.out_scale = (s.next() & 1) ? s.f32_in(30000.0f, 32767.0f) : s.f32_in(1e8f, 1e9f);
                k.from_x = static_cast<uint32_t>(s.next() & 1);
                return k;
            },
        .plant =
            [](const Direction& k) {
                put(A, k.d);
                // The two routines read separate pairs of constants, so both pairs are set
                // whichever basis the case picks.
                direction_in_scale.set(k.in_scale);
                direction_out_scale.set(k.out_scale);
                direction_b_in_scale.set(k.in_scale);
                direction_b_out_scale.set(k.out_scale);
            },
        .lifted = [&](const Direction& k) {
            call_lifted(k.from_x ? 0x45B3EC : 0x45B2D0, {.eax = A, .edx = k.roll, .ebx = OUT});
            ResultBits b;
            for (int32_t v : mat(OUT)) b.i32(v);
            return b;
        },
        .reference = [](const Direction& k) { return direction_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    // If a narrowed reference agreed nearly everywhere, a match with the exact one would say
    // little about precision.
    const int narrowed =
        differing<Direction>(d, [](const Direction& k) { return direction_reference(k, Change::narrow_components); });
    const int narrowed_length =
        differing<Direction>(d, [](const Direction& k) { return direction_reference(k, Change::narrow_length); });
    EXPECT_GT(narrowed, 100);
    EXPECT_GT(narrowed_length, 100);
}
