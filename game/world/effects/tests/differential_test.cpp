// The launch vector and the steering of an effect against a direct
// computation of their formulas.
#include <cmath>
#include <limits>

#include "game/crt/x87.h"
#include "game/world/effects/tests/effects_fixture.h"
#include "tests/differential.h"

namespace {

// One launch case: the owner's integer fields and position, plus the constants the routine reads
// from memory, so a case can vary those as well.
struct Launch {
    int32_t heading, pitch, size;
    double x, y, z;
    double c1, c2, c3;
    float raise;
};

// a = (C1 - heading) C2 C3, b = pitch C2 C3; v = (cos a cos b s, sin b s,
// sin a cos b s) through f32; the position plus v, (vy + raise) + y.
ResultBits launch_reference(const Launch& k, bool unnarrowed = false) {
    // The factors are applied one after the other, as the routine does; folding c2 * c3 first
    // could round differently in the last bit.
    const double a = ((k.c1 - k.heading) * k.c2) * k.c3, b = (static_cast<double>(k.pitch) * k.c2) * k.c3;
    const double s = k.size;
    // The routine stores the velocity as f32 and reads it back for the position, so the reference
    // narrows before adding.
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
    // In the 2^53 case doubles are 2 apart: with vy at 1, adding vy and then the raise of 1.0
    // would round away twice, while their sum of 2 survives.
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
                // These overwrite the heading offset, the two step factors and the raise that
                // set_launch_direction loads when it runs.
                write_f64(0x4C5844, k.c1), write_f64(0x4C584C, k.c2), write_f64(0x4C5854, k.c3);
                write_f32(0x4C585C, k.raise);
            },
        .lifted = [&](const Launch&) {
            // The target is a separate scratch record, so the planted owner position stays intact
            // as the input.
            call_lifted(0x442786, {.eax = OWNER, .edx = TEST_SCRATCH});
            return ResultBits()
                .f32_at(TEST_SCRATCH + OBJ_VELOCITY_X).f32_at(TEST_SCRATCH + OBJ_VELOCITY_Y).f32_at(TEST_SCRATCH + OBJ_VELOCITY_Z)
                .f64(read_f64(TEST_SCRATCH + GO_X)).f64(read_f64(TEST_SCRATCH + GO_Y)).f64(read_f64(TEST_SCRATCH + GO_Z));
        },
        .reference = [](const Launch& k) { return launch_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    // The velocities are cast to f32 either way, so only the three positions can tell the two
    // references apart.
    EXPECT_GT(differing<Launch>(d, [](const Launch& k) { return launch_reference(k, true); }), 100);
}

namespace {
// Slots are 0x2D0 bytes apart: sixteen of them from 0x630DB8 end at 0x633AB8, which is
// EFFECT_SLOTS_END.
inline constexpr uint32_t STEERED = 0x630DB8 + 2 * 0x2D0;  // slot 2
inline constexpr uint32_t AIM = 0x4FB7A8 + 9 * 0x2D0;      // object 9
// Twelve f64 take 0x60 bytes and end at 0x4C58CC, where the blend lies; the lower limits begin at
// index 6, 0x4C589C.
inline constexpr uint32_t LIMITS = 0x4C586C;               // twelve f64 factors
inline constexpr uint32_t VELOCITY_AT[3] = {OBJ_VELOCITY_X, OBJ_VELOCITY_Y, OBJ_VELOCITY_Z};
inline constexpr uint32_t POSITION_AT[3] = {GO_X, GO_Y, GO_Z};

// Test and replacement value are separate limits, so a clamped displacement need not land on the
// threshold it crossed.
struct Steer {
    double target[3], position[3];
    float velocity[3];
    double delta;
    double limits[12];  // upper test, upper value per axis, then lower test, lower value
    float blend;
};

// d = f32(T - S); the upper clamps, then the lower; v = f32((d - v) k + v);
// the position moves by the new v.
ResultBits steer_reference(const Steer& k, bool unnarrowed = false) {
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = unnarrowed ? k.target[i] - k.position[i] : narrow(k.target[i] - k.position[i]);
    // The comparison is strict and uses the unrounded product; only the replacement is narrowed.
    // In the plain case x = 30 exceeds 20 and becomes 15, while z = 7 equals its test and stays.
    for (int i = 0; i < 3; ++i)
        if (above_ordered(d[i], k.delta * k.limits[2 * i])) d[i] = narrow(k.delta * k.limits[2 * i + 1]);
    // Runs on the result of the upper clamp, so the order matters within an axis. In the plain
    // case y = -6 is below -5 and becomes -8.
    for (int i = 0; i < 3; ++i)
        if (below_ordered(d[i], k.delta * k.limits[6 + 2 * i])) d[i] = narrow(k.delta * k.limits[6 + 2 * i + 1]);
    ResultBits r;
    float v[3];
    for (int i = 0; i < 3; ++i) {
        // Computed in double and rounded once at the store: x in the plain case goes from 0 to
        // about 15 * 0.3 = 4.5.
        v[i] = static_cast<float>((d[i] - k.velocity[i]) * static_cast<double>(k.blend) + k.velocity[i]);
        r.f32(v[i]);
    }
    // The move has no delta factor; the frame time acts only through the limits.
    for (int i = 0; i < 3; ++i) r.f64(k.position[i] + static_cast<double>(v[i]));
    return r;
}
}  // namespace

// Control: the displacement left a double must differ.
TEST_F(EffectDifferential, SteeringTowardTheTarget) {
    free_slots();
    plant_owner(0);
    plant_object(AIM, 0, 0, 0, false);
    write_u32(STEERED + OBJ_FLAGS_A8, EFFECT_UPDATE_KIND | EFFECT_IN_USE);
    // The update asks accessory_b_is_active about this owner; the reference holds only for an
    // answer of 0, since otherwise the limits come from node_list_b_level.
    write_u32(STEERED + EFFECT_OWNER, OWNER);
    // This type is below EFFECT_SAME_SIDE_FIRST, so it steers by the other-side list, and it is
    // neither standing nor close range, so it keeps its velocity and moves.
    write_u32(STEERED + EFFECT_TYPE, EFFECT_DEFAULT);
    write_u32(STEERED + OBJ_OTHER_SIDE_COUNT, 1);
    write_u32(STEERED + OBJ_OTHER_SIDE_LIST, AIM);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // x above its upper test, y below its lower one, z exactly at its upper test (it stays).
    const Steer plain{{30, -6, 7}, {0, 0, 0}, {0, 0, 0}, 1.0, {20, 15, 100, 100, 7, 99, -100, -100, -5, -8, -100, -100}, 0.3f};
    Steer not_a_number = plain;
    // NaN fails both clamp comparisons and so passes on into the x velocity and position.
    not_a_number.target[0] = nan;
    Steer infinite = plain;
    // The y displacement becomes minus infinity, which the lower clamp turns into -8; the velocity
    // stays finite while the position remains infinite.
    infinite.position[1] = std::numeric_limits<double>::infinity();
    const Differential<Steer> d{
        .edges = {plain, not_a_number, infinite},
        .random =
            [](Seeded& s) {
                Steer k{};
                const double range = std::pow(10.0, 6.0 * s.unit());
                for (int i = 0; i < 3; ++i) {
                    k.target[i] = s.f64_in(-range, range), k.position[i] = s.f64_in(-range, range);
                    k.velocity[i] = s.f32_in(-100.0f, 100.0f);
                }
                k.delta = s.f64_in(0.01, 3.0);
                // Upper limits are drawn from zero up and lower ones from zero down, within half
                // the position range, so displacements can fall inside or outside them.
                for (int i = 0; i < 6; ++i) k.limits[i] = s.f64_in(0.0, range / 2);
                for (int i = 6; i < 12; ++i) k.limits[i] = s.f64_in(-range / 2, 0.0);
                k.blend = s.f32_in(0.0f, 1.0f);
                return k;
            },
        .plant =
            [&](const Steer& k) {
                node_calls.clear();
                // The update overwrites the slot's position and velocity, so both must be planted
                // again for each case.
                for (int i = 0; i < 3; ++i) {
                    write_f64(AIM + POSITION_AT[i], k.target[i]);
                    write_f64(STEERED + POSITION_AT[i], k.position[i]);
                    write_f32(STEERED + VELOCITY_AT[i], k.velocity[i]);
                }
                frame_delta.set(k.delta);
                for (uint32_t i = 0; i < 12; ++i) write_f64(LIMITS + 8 * i, k.limits[i]);
                write_f32(0x4C58CC, k.blend);
            },
        .lifted = [&](const Steer&) {
            call_lifted(0x442E0D, {.eax = STEERED});
            ResultBits r;
            for (uint32_t v : VELOCITY_AT) r.f32_at(STEERED + v);
            for (uint32_t p : POSITION_AT) r.f64(read_f64(STEERED + p));
            return r;
        },
        .reference = [](const Steer& k) { return steer_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    // Clamped axes are narrowed in both references, so the difference has to come from
    // displacements left unclamped.
    EXPECT_GT(differing<Steer>(d, [](const Steer& k) { return steer_reference(k, true); }), 100);
}
