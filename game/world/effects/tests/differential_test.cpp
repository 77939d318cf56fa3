// The launch vector against a direct computation of its formula.
#include <cmath>

#include "game/world/effects/tests/effects_fixture.h"
#include "tests/differential.h"

namespace {

struct Launch {
    int32_t heading, pitch, size;
    double x, y, z;
    double c1, c2, c3;
    float raise;
};

// a = (C1 - heading) C2 C3, b = pitch C2 C3; v = (cos a cos b s, sin b s,
// sin a cos b s) through f32; the position plus v, (vy + raise) + y.
ResultBits launch_reference(const Launch& k, bool unnarrowed = false) {
    const double a = ((k.c1 - k.heading) * k.c2) * k.c3, b = (static_cast<double>(k.pitch) * k.c2) * k.c3;
    const double s = k.size;
    const auto f32 = [&](double v) { return unnarrowed ? v : narrow(v); };
    const double vx = f32((std::cos(b) * std::cos(a)) * s), vy = f32(std::sin(b) * s), vz = f32((std::cos(b) * std::sin(a)) * s);
    return ResultBits()
        .f32(static_cast<float>(vx)).f32(static_cast<float>(vy)).f32(static_cast<float>(vz))
        .f64(k.x + vx).f64(k.y + (vy + static_cast<double>(k.raise))).f64(k.z + vz);
}

}  // namespace

using EffectDifferential = EffectTest;

// Control: the position from the unrounded vector must differ.
TEST_F(EffectDifferential, LaunchVector) {
    scratch();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Differential<Launch> d{
        .edges = {{0, 0, 100, 1000, 2000, 3000, K0, K1, K2, RAISE},
                  {0, 1024, 1, 0, 9007199254740992.0, 0, K0, K1, K2, 1.0f},  // 2^53: the raise adds to vy first
                  {INT32_MIN, INT32_MAX, INT32_MIN, -0.0, 0.0, -0.0, K0, K1, K2, -0.0f},
                  {7, -7, 3, nan, 1, 1, K0, K1, K2, RAISE},
                  {3, 5, 9, 1, 1, 1, K0, K1, K2, std::numeric_limits<float>::denorm_min()}},
        .random =
            [](Seeded& s) {
                const double range = std::pow(10.0, 7.0 * s.unit());
                return Launch{s.i32_in(-5000, 5000), s.i32_in(-5000, 5000), s.i32_in(-100000, 100000),
                              s.f64_in(-range, range), s.f64_in(-range, range), s.f64_in(-range, range),
                              s.f64_in(0, 4096), s.f64_in(0.0001, 0.01), s.f64_in(0.5, 2.0), s.f32_in(-50.0f, 50.0f)};
            },
        .plant =
            [](const Launch& k) {
                write_i32(OWNER + OBJECT_YAW, k.heading), write_i32(OWNER + OBJ_PITCH, k.pitch);
                write_i32(OWNER + GO_SIZE, k.size);
                write_f64(OWNER + GO_X, k.x), write_f64(OWNER + GO_Y, k.y), write_f64(OWNER + GO_Z, k.z);
                write_f64(0x4C5844, k.c1), write_f64(0x4C584C, k.c2), write_f64(0x4C5854, k.c3);
                write_f32(0x4C585C, k.raise);
            },
        .lifted = [&](const Launch&) {
            call_lifted(0x442786, {.eax = OWNER, .edx = TEST_SCRATCH});
            return ResultBits()
                .f32_at(TEST_SCRATCH + OBJ_VELOCITY_X).f32_at(TEST_SCRATCH + OBJ_VELOCITY_Y).f32_at(TEST_SCRATCH + OBJ_VELOCITY_Z)
                .f64(read_f64(TEST_SCRATCH + GO_X)).f64(read_f64(TEST_SCRATCH + GO_Y)).f64(read_f64(TEST_SCRATCH + GO_Z));
        },
        .reference = [](const Launch& k) { return launch_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Launch>(d, [](const Launch& k) { return launch_reference(k, true); }), 100);
}
