// The bearing, the pitch and the distance between objects against a direct
// computation of their formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "game/crt/x87.h"
#include "game/world/groups/tests/groups_fixture.h"
#include "tests/differential.h"

namespace {

inline constexpr uint32_t OBJ = OBJECTS, OTHER = OBJECTS + OBJECT_SIZE;
inline constexpr uint32_t OUT = TEST_SCRATCH + 0x100;

struct Angle {
    double ox, oy, oz, x, second;
    int32_t yaw, mount, pitch;
};

double fold(double b) {
    if (b < -PI) b = b + 2 * PI;
    if (b > PI) b = b + -2 * PI;
    if (b < -PI) b = b + 2 * PI;
    if (b > PI) b = b + -2 * PI;
    return b;
}

double zero_to_one(double d) { return d == 0.0 ? 1.0 : d; }  // +0.0 and -0.0

// The bearing: -atan(dz / dx), the half turn for dx < 0, minus the heading
// h x step x degree (in that order), folded.
double bearing_reference(const Angle& k, bool heading_grouped = false) {
    const double dx = zero_to_one(k.x - k.ox), dz = zero_to_one(k.second - k.oz);
    double a = -std::atan(dz / dx);
    if (dx < 0) a = a + PI;
    const double h = static_cast<double>((static_cast<uint32_t>(k.yaw) + static_cast<uint32_t>(k.mount)) & 0xFFF);
    const double heading = heading_grouped ? h * (STEP_DEGREES * DEGREE) : h * STEP_DEGREES * DEGREE;
    return fold(a - heading);
}

// The pitch: dy = -(y - O.y), the pitch term added, folded, then the two
// reflections.
double pitch_reference(const Angle& k) {
    const double dx = zero_to_one(k.x - k.ox), dy = zero_to_one(-(k.second - k.oy));
    double a = -std::atan(dy / dx);
    if (dx < 0) a = a + PI;
    double b = fold(a + static_cast<double>(static_cast<uint32_t>(k.pitch) & 0xFFF) * STEP_DEGREES * DEGREE);
    if (b > PI / 2 && b < PI) b = PI - b;
    if (b < -PI / 2 && b > -PI) b = -(b + PI);
    return b;
}

class GroupDifferential : public GroupTest {
  protected:
    void place(const Angle& k) {
        write_f64(OBJ + 0x00, k.ox), write_f64(OBJ + 0x08, k.oy), write_f64(OBJ + 0x10, k.oz);
        write_i32(OBJ + 0x5C, k.yaw), write_i32(OBJ + 0x154, k.mount), write_i32(OBJ + 0x6C, k.pitch);
    }
    ResultBits measure(uint32_t va, const Angle& k) {
        const uint64_t x = std::bit_cast<uint64_t>(k.x), s = std::bit_cast<uint64_t>(k.second);
        call_lifted(va, {.eax = OBJ,
                         .stack = {static_cast<uint32_t>(x), static_cast<uint32_t>(x >> 32), static_cast<uint32_t>(s),
                                   static_cast<uint32_t>(s >> 32), OUT}});
        return ResultBits().f64(read_f64(OUT));
    }
    static Angle random_angle(Seeded& s) {
        const double range = std::pow(10.0, -2.0 + 8.0 * s.unit());
        return Angle{s.f64_in(-range, range), s.f64_in(-range, range), s.f64_in(-range, range),
                     s.f64_in(-range, range), s.f64_in(-range, range),
                     s.i32_in(-0x3000, 0x3000), s.i32_in(-0x1000, 0x1000), s.i32_in(-0x3000, 0x3000)};
    }
};

const double quiet_nan = std::numeric_limits<double>::quiet_NaN();
const double infinite = std::numeric_limits<double>::infinity();
const std::vector<Angle> angle_edges{
    {10, 2, 20, 10, 20, 0, 0, 0},      // both differences zero
    {0, 0, 0, -0.0, 3, 0, 0, 0},       // dx = -0.0: no half turn
    {0, 0, 0, -4, -3, 0x400, 0, 0x900},
    {0, 0, 0, 1, 1, 0x1800, 0, 0x700},  // below -pi before the fold
    {0, 0, 0, quiet_nan, 1, 0, 0, 0},
    {0, 0, 0, 1, quiet_nan, 0, 0, 0},
    {0, 0, 0, infinite, 1, 0, 0, 0},
    {0, 0, 0, -infinite, -infinite, 0, 0, 0},
    {0, 0, 0, 4.9e-324, -4.9e-324, 7, 0xFFF, 0xFFF},  // subnormal differences
};

}  // namespace

// Control: the heading as h x (step x degree), one product fewer, must
// differ.
TEST_F(GroupDifferential, BearingToPoint) {
    const Differential<Angle> d{
        .edges = angle_edges,
        .random = random_angle,
        .plant = [&](const Angle& k) { place(k); },
        .lifted = [&](const Angle& k) { return measure(0x411DA4, k); },
        .reference = [](const Angle& k) { return ResultBits().f64(bearing_reference(k)); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Angle>(d, [](const Angle& k) { return ResultBits().f64(bearing_reference(k, true)); }), 100);
}

TEST_F(GroupDifferential, PitchToPoint) {
    const Differential<Angle> d{
        .edges = angle_edges,
        .random = random_angle,
        .plant = [&](const Angle& k) { place(k); },
        .lifted = [&](const Angle& k) { return measure(0x411EF2, k); },
        .reference = [](const Angle& k) { return ResultBits().f64(pitch_reference(k)); },
    };
    EXPECT_DIFFERENTIAL(d);
}

namespace {
struct Distance {
    double a[3], b[3];
};
// sqrt((dx dx + dy dy) + dz dz), truncated; narrowed: the differences
// through f32 slots. A root of 2^31 and beyond, or NaN, gives 0x7FFFFFFF
// (the routine's mend: farther than every limit, where the store would
// give the indefinite value, nearer than all).
ResultBits distance_reference(const Distance& k, bool narrowed = false) {
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = narrowed ? narrow(k.a[i] - k.b[i]) : k.a[i] - k.b[i];
    double s = d[0] * d[0] + d[1] * d[1];
    s = s + d[2] * d[2];
    const double root = std::trunc(std::sqrt(s));
    return ResultBits().i32(at_least_or_unordered(root, 2147483648.0) ? INT32_MAX : chop_i32(root));
}
}  // namespace

// Control: the differences narrowed to f32 must differ.
TEST_F(GroupDifferential, ObjectDistance) {
    const Differential<Distance> d{
        .edges = {{{0, 0, 0}, {0, 0, 0}},
                  {{3, 4, 0}, {0, 0, 0}},
                  {{9.9, 0, 0}, {0, 0, 0}},
                  {{0, 0, -10}, {0, 0, 0}},
                  {{3e9, 0, 0}, {0, 0, 0}},  // beyond int32
                  {{quiet_nan, 0, 0}, {0, 0, 0}},
                  {{infinite, 0, 0}, {infinite, 0, 0}},
                  {{-0.0, 0, 0}, {0.0, 0, 0}}},
        .random =
            [](Seeded& s) {
                const double range = std::pow(10.0, 8.0 * s.unit());
                Distance k;
                for (int i = 0; i < 3; ++i) k.a[i] = s.f64_in(-range, range), k.b[i] = s.f64_in(-range, range);
                return k;
            },
        .plant =
            [](const Distance& k) {
                for (uint32_t i = 0; i < 3; ++i) write_f64(OBJ + 8 * i, k.a[i]), write_f64(OTHER + 8 * i, k.b[i]);
            },
        .lifted = [&](const Distance&) { return ResultBits().u32(run(0x413602, OBJ, OTHER, false).eax); },
        .reference = [](const Distance& k) { return distance_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Distance>(d, [](const Distance& k) { return distance_reference(k, true); }), 100);
}
