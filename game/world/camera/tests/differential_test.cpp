// The camera motion's countdown, the two placements and the follow camera's
// near adjustment against direct computations of their formulas.
#include <cmath>

#include "game/world/camera/tests/camera_fixture.h"
#include "tests/differential.h"

namespace {

struct Countdown {
    float time_left;
    double delta;
};

// t = f32(t - delta); below 0.0 (ordered) posts the follow command; the
// result is t truncated.
ResultBits countdown_reference(const Countdown& k, bool unnarrowed = false) {
    const double exact = static_cast<double>(k.time_left) - k.delta;
    const float t = static_cast<float>(exact);
    const double stored = unnarrowed ? exact : static_cast<double>(t);
    return ResultBits().f32(t).i32(chop_i32(stored)).u32(0.0 > stored ? 1 : 0);
}

}  // namespace

using CameraDifferential = CameraTest;

// Control: the count from the unrounded time must differ.
TEST_F(CameraDifferential, MotionCountdown) {
    const uint32_t r = FIXED_SHOT_RECORD;
    const Differential<Countdown> d{
        .edges = {{3.0f, 0.4}, {1.0f, 1.0}, {0.5f, 1.0}, {0.0f, 1.0}, {4294967296.0f, 1.0}, {-0.0f, 0.0},
                  {0.0f, -0.0}, {nan_f32(), 1.0}, {1.0f, std::numeric_limits<double>::quiet_NaN()},
                  {inf_f32(), 1.0}, {std::numeric_limits<float>::denorm_min(), 0.0}, {1e-45f, 1e-300}},
        .random =
            [](Seeded& s) {
                const double range = std::pow(10.0, -1.0 + 9.0 * s.unit());
                return Countdown{s.f32_in(static_cast<float>(-range), static_cast<float>(range)), s.f64_in(0.0, 1.5)};
            },
        .plant =
            [&](const Countdown& k) {
                queue_at_slot(0);
                write_f32(r + CAM_TIME_LEFT, k.time_left);
                frame_delta.set(k.delta);
            },
        .lifted = [&](const Countdown&) {
            const uint32_t count = call_lifted(0x40AEA2, {.eax = r}).eax;
            return ResultBits().f32_at(r + CAM_TIME_LEFT).u32(count).u32_at(QUEUE + QUEUE_COUNT);
        },
        .reference = [](const Countdown& k) { return countdown_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Countdown>(d, [](const Countdown& k) { return countdown_reference(k, true); }), 100);
}

namespace {

// The pitch-following placement's constants: the turn scale, bands around
// 80/100/260/280 degrees and a distance band between 1.0 and 2.0.
constexpr double TURN = 0.0015339807878856412;
constexpr double BAND[4][2] = {{1.5, 1.3}, {1.6, 1.9}, {4.6, 4.4}, {4.8, 5.0}};
constexpr double DB_LOW = 1.0, DB_HIGH = 2.0, DB_OFFSET = -1.5707963, DB_DIVISOR = 0.7, DB_FACTOR = 1.3,
                 DB_ADD = 40.3;
constexpr uint32_t BAND_BITS[4] = {0x3FB2B8C2, 0x3FDF66F3, 0x4091361E, 0x409C61AA};

struct PlaceB {
    int32_t heading, pitch;
    uint32_t aim_distance, eye_distance;
    Vec at;
    uint32_t flags_ac, fixed_heading;
};

uint32_t chop_low32_of_i64(double v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(std::trunc(v))));
}

// Snapped: aim = P + (ca h, sp d, sa h), eye = P - (...) with the eye's d.
// `wide_h` keeps h unrounded, as a control.
ResultBits place_b_reference(const PlaceB& k, bool wide_h = false) {
    float a = static_cast<float>(static_cast<double>(static_cast<int32_t>(4096u - static_cast<uint32_t>(k.heading))) * TURN);
    if (!(k.flags_ac & 0x20) && k.fixed_heading == 1) a = 0.0f;
    float p = static_cast<float>(static_cast<double>(k.pitch) * TURN);
    for (int b = 0; b < 4; ++b) {
        const double w = p;
        const bool in = b % 2 == 0 ? w <= BAND[b][0] && w > BAND[b][1] : w > BAND[b][0] && w < BAND[b][1];
        if (in) p = std::bit_cast<float>(BAND_BITS[b]);
    }
    uint32_t eye_distance = k.eye_distance;
    if (p > DB_LOW && p < DB_HIGH) {
        const float kk = static_cast<float>((DB_DIVISOR - std::fabs(static_cast<double>(p) + DB_OFFSET) / DB_DIVISOR) * DB_FACTOR);
        eye_distance = chop_low32_of_i64(static_cast<double>(eye_distance) * static_cast<double>(kk) + DB_ADD);
    }
    const double sa = static_cast<float>(std::sin(static_cast<double>(a)));
    const double ca = static_cast<float>(std::cos(static_cast<double>(a)));
    const double sp = static_cast<float>(std::sin(static_cast<double>(p)));
    const double cp = static_cast<float>(std::cos(static_cast<double>(p)));
    ResultBits r;
    const auto point = [&](uint32_t distance, double sign) {
        const double d = static_cast<float>(static_cast<double>(distance));
        const double h = wide_h ? std::fabs(d * cp) : narrow(std::fabs(d * cp));
        const int32_t off[3] = {chop_i32(ca * (sign * h)), chop_i32(sp * (sign * d)), chop_i32(sa * (sign * h))};
        for (int i = 0; i < 3; ++i) r.u32(static_cast<uint32_t>(k.at[i]) + static_cast<uint32_t>(off[i]));
    };
    point(k.aim_distance, 1.0);
    point(eye_distance, -1.0);
    return r.u32(eye_distance);
}

}  // namespace

// Control: h kept unrounded must differ.
TEST_F(CameraDifferential, PlacementB) {
    put_f64(0x4C373C, TURN);
    put_f64(0x4C3754, TURN);
    for (uint32_t b = 0; b < 4; ++b) {
        put_f64(0x4C375C + 16 * b, BAND[b][0]);
        put_f64(0x4C375C + 16 * b + 8, BAND[b][1]);
    }
    put_f64(0x4C379C, DB_LOW);
    put_f64(0x4C37A4, DB_HIGH);
    put_f64(0x4C37AC, DB_OFFSET);
    put_f64(0x4C37B4, DB_DIVISOR);
    put_f64(0x4C37BC, DB_FACTOR);
    put_f64(0x4C37C4, DB_ADD);
    game_paused.set(0);
    const uint32_t r = FOLLOW_RECORD;
    write_u32(r + CAM_OBJECT, OBJECT_A);
    const Differential<PlaceB> d{
        .edges = {{0, 0, 300, 500, {1000, 200, -50}, 0, 0},
                  {1024, 1000, 300, 500, {0, 0, 0}, 0, 0},
                  {-3, 1100, 7777, 5000, {-7, 3, 11}, 0, 1},
                  {-3, 1100, 7777, 5000, {-7, 3, 11}, 0x20, 1},
                  {INT32_MIN, 850, 0xFFFFFFFFu, 0x80000000u, {INT32_MAX, INT32_MIN, 0}, 0, 0},
                  {4096, 2900, 1, 0, {5, 5, 5}, 0, 0},
                  {-100000, 3200, 123457, 987653, {-1000, 0, 1000}, 0, 0}},
        .random =
            [](Seeded& s) {
                PlaceB k{s.i32_in(-10000, 10000), s.i32_in(-5000, 5000),
                         static_cast<uint32_t>(s.i32_in(0, 3000000)), static_cast<uint32_t>(s.i32_in(0, 3000000)),
                         {s.i32_in(-100000, 100000), s.i32_in(-100000, 100000), s.i32_in(-100000, 100000)},
                         static_cast<uint32_t>(s.i32_in(0, 1)) * 0x20, static_cast<uint32_t>(s.i32_in(0, 1))};
                return k;
            },
        .plant =
            [&](const PlaceB& k) {
                object_at(OBJECT_A, 3, k.at);
                write_i32(OBJECT_A + OBJ_HEADING, k.heading);
                write_i32(OBJECT_A + OBJ_PITCH, k.pitch);
                write_u8(OBJECT_A + OBJ_FLAGS_AC, static_cast<uint8_t>(k.flags_ac));
                camera_fixed_heading.set(k.fixed_heading);
                write_u32(r + CAM_AIM_DISTANCE, k.aim_distance);
                write_u32(r + CAM_EYE_DISTANCE, k.eye_distance);
            },
        .lifted = [&](const PlaceB&) {
            call_lifted(0x40A4A5, {.eax = r, .edx = 1});
            ResultBits b;
            for (uint32_t i = 0; i < 12; i += 4) b.u32_at(r + CAM_AIM + i);
            for (uint32_t i = 0; i < 12; i += 4) b.u32_at(r + CAM_EYE + i);
            return b.u32_at(r + CAM_EYE_DISTANCE);
        },
        .reference = [](const PlaceB& k) { return place_b_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    const int control = differing<PlaceB>(d, [](const PlaceB& k) { return place_b_reference(k, true); });
    EXPECT_GT(control, 100) << control;
    RecordProperty("control_differing", control);
}

namespace {

constexpr double NEAR_BAND_FACTOR = 0.35, NEAR_BAND_DISTANCE = 0.3, NEAR_HEIGHT_FACTOR = 0.7;

struct Near {
    int32_t eye_x, eye_z;
    double ox, oy, oz;
    int32_t aim_low, aim_high, eye_low, fast;
    uint32_t mode, flags_ac;
};

// The horizontal distance from the whole sum of squares, the aim range
// scaled twice by d / eye_distance_low, the eye's height from the band's d.
// `narrow_d` passes the distance through an f32, as a control.
ResultBits near_reference(const Near& k, bool narrow_d = false) {
    double dx = static_cast<double>(k.eye_x) - k.ox;
    dx = dx * dx;
    double dz = static_cast<double>(k.eye_z) - k.oz;
    dz = dz * dz;
    const double measured = std::sqrt(static_cast<double>(chop_i32(dx + dz)));
    double d = narrow_d ? narrow(measured) : measured;
    int32_t low = k.aim_low, high = k.aim_high, y = 0x12345;
    uint32_t near = 0;
    const double el = k.eye_low;
    if (el > d && k.mode == 1) {
        near = 1;
        low = chop_i32(static_cast<double>(low) * d / el);
        high = chop_i32(static_cast<double>(low) * d / el);
        if (el * NEAR_BAND_FACTOR > d) d = el * NEAR_BAND_DISTANCE;
        y = chop_i32((static_cast<double>(k.fast) + k.oy) - (el - d) * NEAR_HEIGHT_FACTOR);
        if (k.flags_ac & 0x20) y = static_cast<int32_t>(static_cast<uint32_t>(y) - 80u);
    }
    return ResultBits().u32(near).i32(low).i32(high).i32(y);
}

}  // namespace

// Control: the distance through an f32 must differ.
TEST_F(CameraDifferential, NearAdjustment) {
    put_f64(0x4C36B4, NEAR_BAND_FACTOR);
    put_f64(0x4C36BC, NEAR_BAND_DISTANCE);
    put_f64(0x4C36C4, NEAR_HEIGHT_FACTOR);
    camera_preset_index.set(1);  // not preset 0: no location overrides
    const uint32_t r = FOLLOW_RECORD, preset = CAMERA_PRESETS + 32;
    write_u32(r + CAM_OBJECT, OBJECT_A);
    const Differential<Near> d{
        .edges = {{1000, 2000, 1180.0, 500.5, 2240.0, 300, 999, 600, 40, 1, 0x20},
                  {1000, 2000, 1360.0, 500.5, 2480.0, 300, 999, 600, 40, 1, 0},
                  {0, 0, 0.0, -0.3, -0.0, 300, 999, 600, 40, 1, 0},
                  {0, 0, 0.0, -0.3, 0.0, 300, 999, 0, 40, 1, 0},
                  {0, 0, 0.1, 0.0, 0.1, -7001, 999, 600, -40, 1, 0},
                  {7, -9, 100.3, 2.7, -50.9, 300, 999, 6000, 40, 2, 0x20},
                  {-30000, 30000, 1.7, 1e9, -1.3, INT32_MAX, 0, 60000, INT32_MIN, 1, 0}},
        .random =
            [](Seeded& s) {
                // Within 30000 in x and z: the sum of squares fits its i32.
                return Near{s.i32_in(-15000, 15000), s.i32_in(-15000, 15000), s.f64_in(-15000, 15000),
                            s.f64_in(-5000, 5000),   s.f64_in(-15000, 15000), s.i32_in(-100000, 2000000),
                            s.i32_in(-10, 10),       s.i32_in(1, 40000),      s.i32_in(-3000, 3000),
                            static_cast<uint32_t>(s.i32_in(0, 3)) == 0 ? 2u : 1u,
                            static_cast<uint32_t>(s.i32_in(0, 1)) * 0x20};
            },
        .plant =
            [&](const Near& k) {
                const int32_t values[7] = {k.aim_low, k.aim_high, k.eye_low, 1, k.fast, 0, 3};
                for (uint32_t i = 0; i < 7; ++i) write_i32(preset + 4 * i, values[i]);
                put_vec(r + CAM_EYE, {k.eye_x, 0x12345, k.eye_z});
                put_f64(OBJECT_A + OBJ_POSITION_X, k.ox);
                put_f64(OBJECT_A + OBJ_POSITION_Y, k.oy);
                put_f64(OBJECT_A + OBJ_POSITION_Z, k.oz);
                write_u32(OBJECT_A + OBJ_MOTION_MODE, k.mode);
                write_u8(OBJECT_A + OBJ_FLAGS_AC, static_cast<uint8_t>(k.flags_ac));
            },
        .lifted = [&](const Near&) {
            call_lifted(0x409BA0, {.eax = r});
            return ResultBits()
                .u32(follow_camera_near.get())
                .u32(aim_distance_low.get())
                .u32(aim_distance_high.get())
                .u32_at(r + CAM_EYE + 4);
        },
        .reference = [](const Near& k) { return near_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    const int control = differing<Near>(d, [](const Near& k) { return near_reference(k, true); });
    EXPECT_GT(control, 0);
    RecordProperty("control_differing", control);
}
