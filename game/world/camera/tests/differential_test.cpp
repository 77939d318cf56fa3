// The camera motion's countdown, the two placements and the follow camera's
// near adjustment against direct computations of their formulas.
#include <cmath>

#include "game/system/system_globals.h"
#include "game/world/camera/tests/camera_fixture.h"
#include "tests/differential.h"

namespace {

// Compares lifted camera routines bit for bit with C++ references, over hand-picked edges and
// seeded random inputs. For a case, plant writes the inputs to guest memory, lifted runs the
// routine and gathers its outputs, and reference computes the same outputs in the same order.
// Constants shared by all cases are planted once, before the comparison. The routines write back
// into the records and globals they read, so plant must restore those inputs for each case. Each
// test then counts the inputs on which a reference with one rounding changed disagrees, which
// shows that the inputs can detect that rounding.
struct Countdown {
    float time_left;
    double delta;
};

// t = f32(t - delta); below 0.0 (ordered) posts the follow command; the
// result is t truncated.
ResultBits countdown_reference(const Countdown& k, bool unnarrowed = false) {
    // The subtraction is done in double and rounded to f32 only afterwards.
    const double exact = static_cast<double>(k.time_left) - k.delta;
    const float t = static_cast<float>(exact);
    // The count and the post must use the stored f32. An exact 2.99999999 is stored as 3.0 and
    // counts as 3, where the unrounded control gives 2.
    const double stored = unnarrowed ? exact : static_cast<double>(t);
    // The comparison is false for NaN and for either zero, so none of them posts the follow
    // command.
    return ResultBits().f32(t).i32(chop_i32(stored)).u32(0.0 > stored ? 1 : 0);
}

}  // namespace

using CameraDifferential = CameraTest;

// Control: the count from the unrounded time must differ.
TEST_F(CameraDifferential, MotionCountdown) {
    const uint32_t r = FIXED_SHOT_RECORD;
    // The edges cover both signed zeros, NaN in either operand, infinity, denormals, and 2^32,
    // which does not fit the count.
    const Differential<Countdown> d{
        .edges = {{3.0f, 0.4}, {1.0f, 1.0}, {0.5f, 1.0}, {0.0f, 1.0}, {4294967296.0f, 1.0}, {-0.0f, 0.0},
                  {0.0f, -0.0}, {nan_f32(), 1.0}, {1.0f, std::numeric_limits<double>::quiet_NaN()},
                  {inf_f32(), 1.0}, {std::numeric_limits<float>::denorm_min(), 0.0}, {1e-45f, 1e-300}},
        .random =
            [](Seeded& s) {
                // The exponent is uniform from -1 to 8, so ranges run from 0.1 to 10^8. Small
                // times test the fraction. Near 10^8 floats lie 8 apart and rounding can swallow
                // the whole delta.
                const double range = std::pow(10.0, -1.0 + 9.0 * s.unit());
                return Countdown{s.f32_in(static_cast<float>(-range), static_cast<float>(range)), s.f64_in(0.0, 1.5)};
            },
        .plant =
            [&](const Countdown& k) {
                // An earlier case's post would otherwise be counted again in this one.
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
    // Above 100 inputs must tell the two versions apart. A few lucky hits would not show that the
    // rounding is well covered.
    EXPECT_GT(differing<Countdown>(d, [](const Countdown& k) { return countdown_reference(k, true); }), 100);
}

namespace {

// The pitch-following placement's constants: the turn scale, bands around
// 80/100/260/280 degrees and a distance band between 1.0 and 2.0.
constexpr double TURN = 0.0015339807878856412;
// Rows alternate in form. Even rows are {upper, lower} with the upper bound included, and odd rows
// are {lower, upper} with both excluded. So 1.5 is inside the first band and 1.6 is outside the
// second.
constexpr double BAND[4][2] = {{1.5, 1.3}, {1.6, 1.9}, {4.6, 4.4}, {4.8, 5.0}};
// Inside the band the eye distance is scaled by a factor that is largest at a pitch of about
// 1.5708. There it is 0.7 * 1.3 = 0.91, so 500 becomes 455 + 40.3, cut to 495.
constexpr double DB_LOW = 1.0, DB_HIGH = 2.0, DB_OFFSET = -1.5707963, DB_DIVISOR = 0.7, DB_FACTOR = 1.3,
                 DB_ADD = 40.3;
// The replacement pitches are given as bits, so no decimal conversion can land on a neighbouring
// float.
constexpr uint32_t BAND_BITS[4] = {0x3FB2B8C2, 0x3FDF66F3, 0x4091361E, 0x409C61AA};

// The inputs of one placement. The old points matter only without a snap. The heading can be fixed
// only while bit 0x20 of flags_ac is clear.
struct PlaceB {
    int32_t heading, pitch;
    uint32_t aim_distance, eye_distance;
    Vec at;
    uint32_t flags_ac, fixed_heading;
    uint32_t snap;
    Vec old_aim, old_eye;
    int32_t aim_smoothing, eye_smoothing;
};

// A signed 32-bit division of the guest: 0 for a divisor of 0, and INT_MIN
// over -1 stays INT_MIN.
uint32_t guest_divide(uint32_t v, int32_t by) {
    if (by == 0) return 0;
    // INT_MIN / -1 is undefined in C++. Negating as unsigned gives the wrapped result instead, and
    // is right for the other values too.
    if (by == -1) return 0u - v;
    // Division truncates toward zero, so a gap smaller than the divisor gives no step: -3 / 4 is
    // 0.
    return static_cast<uint32_t>(static_cast<int32_t>(v) / by);
}

uint32_t chop_low32_of_i64(double v) {
    // Written as a negated range test so that NaN lands here too. The x86 conversion yields 2^63
    // for such values, whose low 32 bits are 0.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    // Only the low half is kept, so 4294967297.0 gives 1.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(std::trunc(v))));
}

// aim = P + (ca h, sp d, sa h), eye = P - (...) with the eye's d; without
// the snap each point moves by its gap over its smoothing.
// `wide_h` keeps h unrounded, as a control.
ResultBits place_b_reference(const PlaceB& k, bool wide_h = false) {
    // The subtraction wraps as unsigned and is then read as signed, which keeps a heading of
    // INT32_MIN defined.
    float a = static_cast<float>(static_cast<double>(static_cast<int32_t>(4096u - static_cast<uint32_t>(k.heading))) * TURN);
    if (!(k.flags_ac & 0x20) && k.fixed_heading == 1) a = 0.0f;
    float p = static_cast<float>(static_cast<double>(k.pitch) * TURN);
    for (int b = 0; b < 4; ++b) {
        // The pitch is read again for each band, so a replacement made by one band is what the
        // next one tests.
        const double w = p;
        const bool in = b % 2 == 0 ? w <= BAND[b][0] && w > BAND[b][1] : w > BAND[b][0] && w < BAND[b][1];
        if (in) p = std::bit_cast<float>(BAND_BITS[b]);
    }
    uint32_t eye_distance = k.eye_distance;
    // This tests the pitch after the bands have replaced it, not the pitch of the object.
    if (p > DB_LOW && p < DB_HIGH) {
        // The factor is rounded to f32 before it multiplies the distance. For a pitch of 1000 it
        // is about 0.8416, so 500 becomes 420.8 + 40.3, cut to 461.
        const float kk = static_cast<float>((DB_DIVISOR - std::fabs(static_cast<double>(p) + DB_OFFSET) / DB_DIVISOR) * DB_FACTOR);
        eye_distance = chop_low32_of_i64(static_cast<double>(eye_distance) * static_cast<double>(kk) + DB_ADD);
    }
    // Each sine and cosine is rounded to f32 before use. Placement A keeps them in double, so the
    // two references can't share this step.
    const double sa = static_cast<float>(std::sin(static_cast<double>(a)));
    const double ca = static_cast<float>(std::cos(static_cast<double>(a)));
    const double sp = static_cast<float>(std::sin(static_cast<double>(p)));
    const double cp = static_cast<float>(std::cos(static_cast<double>(p)));
    ResultBits r;
    const auto point = [&](uint32_t distance, double sign, const Vec& old, int32_t smoothing) {
        // The distance is unsigned, so 0xFFFFFFFF becomes 2^32 as an f32 and not -1.
        const double d = static_cast<float>(static_cast<double>(distance));
        // The absolute value keeps the aim on the heading's side and the eye opposite, even where
        // the cosine of the pitch is negative.
        const double h = wide_h ? std::fabs(d * cp) : narrow(std::fabs(d * cp));
        // Each offset is truncated on its own before it is added to the position. Truncating the
        // sum would differ when position and offset have opposite signs.
        const int32_t off[3] = {chop_i32(ca * (sign * h)), chop_i32(sp * (sign * d)), chop_i32(sa * (sign * h))};
        for (int i = 0; i < 3; ++i) {
            const uint32_t wanted = static_cast<uint32_t>(k.at[i]) + static_cast<uint32_t>(off[i]);
            const uint32_t o = static_cast<uint32_t>(old[i]);
            // The gap wraps like the guest's 32-bit arithmetic, and so does the sum of the old
            // point and its step.
            r.u32(k.snap ? wanted : o + guest_divide(wanted - o, smoothing));
        }
    };
    point(k.aim_distance, 1.0, k.old_aim, k.aim_smoothing);
    // The changed distance applies to the eye alone. The aim keeps the distance it was given.
    point(eye_distance, -1.0, k.old_eye, k.eye_smoothing);
    // The routine stores the changed distance in the record, so it counts as an output.
    return r.u32(eye_distance);
}

}  // namespace

// Control: h kept unrounded must differ. Collision off: the eased eye goes
// straight to its gap.
TEST_F(CameraDifferential, PlacementB) {
    put_f64(0x4C373C, TURN);
    put_f64(0x4C3754, TURN);
    // Each band takes 16 bytes, with its two doubles in the order of the BAND row.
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
    // The reference has no orbit, so the pause must be off.
    game_paused.set(0);
    camera_collision_enabled.set(0);
    const uint32_t r = FOLLOW_RECORD;
    write_u32(r + CAM_OBJECT, OBJECT_A);
    const Differential<PlaceB> d{
        .edges = {{0, 0, 300, 500, {1000, 200, -50}, 0, 0, 1, {}, {}, 0, 0},
                  {1024, 1000, 300, 500, {0, 0, 0}, 0, 0, 1, {}, {}, 0, 0},
                  {-3, 1100, 7777, 5000, {-7, 3, 11}, 0, 1, 1, {}, {}, 0, 0},
                  {-3, 1100, 7777, 5000, {-7, 3, 11}, 0x20, 1, 0, {9, -9, 9}, {-1, 2, -3}, 3, 0},
                  {INT32_MIN, 850, 0xFFFFFFFFu, 0x80000000u, {INT32_MAX, INT32_MIN, 0}, 0, 0, 1, {}, {}, 0, 0},
                  {4096, 2900, 1, 0, {5, 5, 5}, 0, 0, 0, {INT32_MIN, 0, 7}, {7, 0, INT32_MIN}, -1, -1},
                  {-100000, 3200, 123457, 987653, {-1000, 0, 1000}, 0, 0, 1, {}, {}, 0, 0}},
        .random =
            [](Seeded& s) {
                PlaceB k{s.i32_in(-10000, 10000), s.i32_in(-5000, 5000),
                         static_cast<uint32_t>(s.i32_in(0, 3000000)), static_cast<uint32_t>(s.i32_in(0, 3000000)),
                         {s.i32_in(-100000, 100000), s.i32_in(-100000, 100000), s.i32_in(-100000, 100000)},
                         static_cast<uint32_t>(s.i32_in(0, 1)) * 0x20, static_cast<uint32_t>(s.i32_in(0, 1))};
                k.snap = static_cast<uint32_t>(s.i32_in(0, 1));
                k.old_aim = {s.i32_in(-100000, 100000), s.i32_in(-100000, 100000), s.i32_in(-100000, 100000)};
                k.old_eye = {s.i32_in(-100000, 100000), s.i32_in(-100000, 100000), s.i32_in(-100000, 100000)};
                // The range includes 0 and -1, the two divisors that guest_divide treats apart, as
                // well as ordinary ones of both signs.
                k.aim_smoothing = s.i32_in(-3, 9);
                k.eye_smoothing = s.i32_in(-3, 9);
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
                // This has to be written for each case, because the routine overwrites it. A
                // skipped write would shrink or stretch the next case's distance.
                write_u32(r + CAM_EYE_DISTANCE, k.eye_distance);
                put_vec(r + CAM_AIM, k.old_aim);
                put_vec(r + CAM_EYE, k.old_eye);
                aim_smoothing.set(static_cast<uint32_t>(k.aim_smoothing));
                eye_smoothing.set(static_cast<uint32_t>(k.eye_smoothing));
            },
        .lifted = [&](const PlaceB& k) {
            // The extra 0x100 shows that the snap is taken from the low byte of edx: with a snap
            // of 0 the points must still ease, although edx is not 0.
            call_lifted(0x40A4A5, {.eax = r, .edx = 0x100 | k.snap});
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
    // The count is kept in the test's report, so a drop towards the threshold can be noticed.
    RecordProperty("control_differing", control);
}

namespace {

constexpr double NEAR_BAND_FACTOR = 0.35, NEAR_BAND_DISTANCE = 0.3, NEAR_HEIGHT_FACTOR = 0.7;

// The inputs of one adjustment. The object's position is in doubles while the eye is in whole
// units, so the difference has a fraction.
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
    // The sum of squares is cut to a whole number before the root is taken. Offsets of -180 and
    // -240 give 90000 and a distance of 300.
    const double measured = std::sqrt(static_cast<double>(chop_i32(dx + dz)));
    double d = narrow_d ? narrow(measured) : measured;
    // This y is the eye height that plant writes, so an untouched eye shows up as the same value.
    int32_t low = k.aim_low, high = k.aim_high, y = 0x12345;
    uint32_t near = 0;
    const double el = k.eye_low;
    // The distance must be strictly below the limit, and the motion mode must be 1. An eye exactly
    // 600 away with a limit of 600 changes nothing.
    if (el > d && k.mode == 1) {
        near = 1;
        low = chop_i32(static_cast<double>(low) * d / el);
        // The upper end is computed from the lower end already scaled, not from its own old value.
        // With a distance of 300 against 600, a low of 300 becomes 150 and the high becomes 75,
        // whatever it was.
        high = chop_i32(static_cast<double>(low) * d / el);
        // This comes after the aim range on purpose, as the replaced distance affects the height
        // only. At distance 0 with a limit of 600, the height is computed as if the distance were
        // 180.
        if (el * NEAR_BAND_FACTOR > d) d = el * NEAR_BAND_DISTANCE;
        // For the first edge this is 40 + 500.5 - 300 * 0.7 = 330.5, cut to 330. Bit 0x20 then
        // takes 80 off, leaving 250.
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
    // Presets are 32 bytes apart, so this is preset 1, matching the index set above.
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
                // The order is that of the preset's fields: the aim range, the eye range, then the
                // fast height. The upper eye distance is a fixed 1, which the reference does not
                // use.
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
            // The inputs are planted in the preset but the ranges are read from the globals, so
            // the copy from one to the other is tested as well.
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
    // A distance seldom lies close enough to a whole result for f32 rounding to change it, so one
    // differing input is enough.
    EXPECT_GT(control, 0);
    RecordProperty("control_differing", control);
}

namespace {

// The steerable placement's constants.
constexpr double A_EYE_ADD = 3.1415926535, A_STEP_A = 0.05, A_STEP_B = 0.3, A_LEFT = -0.9, A_RIGHT = 0.9;
constexpr double A_FLOOR = -1.5, A_DOWN_DIVISOR = 1.7, A_CEILING = 0.7, A_UP_DIVISOR = 0.9;
// These two are f32 in guest memory. As doubles they would have slightly different values, and the
// results could differ.
constexpr float A_UP_FACTOR = 1.3f, A_SPAN = 300.7f;

// The inputs of one placement. Only request decides whether controls, yaw and pitch have an
// effect; without it both angles go back to 0. Hold stands for bit 0x80 of the object's flags.
struct PlaceA {
    int32_t heading;
    Vec pivot, old_aim, old_eye;
    uint32_t aim_distance, eye_distance;
    uint32_t request, controls;  // controls: bit 0 left, 1 right, 2 down, 3 up
    float yaw, pitch;
    double delta;
    uint32_t tilt_lift, speed, dead_zone;
    int32_t rest, fast, speed_scale, floor;
    uint32_t snap, hold;
    int32_t aim_smoothing, eye_smoothing;
};

// The dead zone: a point that moved by less than it goes back.
ResultBits settle_and_read(const PlaceA& k, uint32_t* aim, uint32_t* eye, float yaw, float pitch) {
    const auto settle = [&](uint32_t* p, const Vec& old) {
        double q = 0;
        for (int i = 0; i < 3; ++i) {
            // Each difference wraps to 32 bits and is rounded to f32 before squaring. The squares
            // are summed in double.
            const double d = narrow(static_cast<int32_t>(p[i] - static_cast<uint32_t>(old[i])));
            q = q + d * d;
        }
        // The zone is read as signed and must be strictly greater, so a zone of 0 or below undoes
        // nothing.
        if (static_cast<double>(static_cast<int32_t>(k.dead_zone)) > narrow(q))
            for (int i = 0; i < 3; ++i) p[i] = static_cast<uint32_t>(old[i]);
    };
    // Eye and aim are judged apart, so one can go back while the other moves.
    settle(eye, k.old_eye);
    settle(aim, k.old_aim);
    ResultBits r;
    for (int i = 0; i < 3; ++i) r.u32(aim[i]);
    for (int i = 0; i < 3; ++i) r.u32(eye[i]);
    return r.f32(yaw).f32(pitch);
}

// The aim on the tilted heading, the eye level with the pivot (both eased
// unless snapped, the eye's y at half the step), its height from the speed
// or held, then the dead zone.
// `wide_horiz` keeps the aim's horizontal part unrounded, as a control.
ResultBits place_a_reference(const PlaceA& k, bool wide_horiz = false) {
    const auto s32 = [](uint32_t v) { return static_cast<double>(static_cast<int32_t>(v)); };
    const double dist_aim = static_cast<float>(static_cast<double>(k.aim_distance));
    const double dist_eye = static_cast<float>(static_cast<double>(k.eye_distance));
    uint32_t pivot[3] = {static_cast<uint32_t>(k.pivot[0]), static_cast<uint32_t>(k.pivot[1]),
                         static_cast<uint32_t>(k.pivot[2])};
    float look = static_cast<float>(s32(4096u - static_cast<uint32_t>(k.heading)) * TURN);
    // The offset is added to the heading already rounded, and the sum is rounded again. It is
    // about half a turn, which puts the eye opposite the aim.
    float eyeh = static_cast<float>(static_cast<double>(look) + A_EYE_ADD);
    float yaw = k.yaw, pitch = k.pitch;
    const bool steering = k.request != 0;
    if (!steering) {
        yaw = pitch = 0.0f;
    } else {
        const double step = static_cast<float>(k.delta * A_STEP_A * A_STEP_B);
        // The limit is tested before the step, so the yaw can pass it by up to one step. The edge
        // at -0.9f still turns left, because that float is slightly above the double -0.9. With a
        // delta of 1.3 it ends near -0.9195.
        if ((k.controls & 1) && yaw > A_LEFT) yaw = static_cast<float>(yaw - step);
        else if ((k.controls & 2) && yaw < A_RIGHT) yaw = static_cast<float>(yaw + step);
        if (k.controls & 4) {
            pitch = static_cast<float>(pitch - step);
            // Passing the limit stores a fixed float and not the limit itself, so the pitch jumps
            // there. The negated test would catch NaN as well.
            if (!(pitch >= A_FLOOR)) pitch = std::bit_cast<float>(0xBFC5B5FDu);
            // The pivot moves only once the pitch is below 0. Pressing down from 0.3 changes the
            // pitch and leaves the pivot alone. With a lift of 250 and a pitch of -1 the pivot's y
            // falls by 147.
            if (pitch < 0) pivot[1] += static_cast<uint32_t>(chop_i32(static_cast<double>(k.tilt_lift) * pitch / A_DOWN_DIVISOR));
        } else if (k.controls & 8) {
            pitch = static_cast<float>(pitch + step);
            // A pitch of 0.69 with a step of 0.0105 reaches 0.7005, which is over 0.7, and takes
            // the fixed float.
            if (!(pitch <= A_CEILING)) pitch = std::bit_cast<float>(0x3F490FDBu);
            if (pitch > 0)
                pivot[1] -= static_cast<uint32_t>(
                    chop_i32(static_cast<double>(k.tilt_lift) * A_UP_FACTOR * pitch / A_UP_DIVISOR));
        }
        // The yaw is taken from both angles, so aim and eye turn together and stay opposite.
        look = static_cast<float>(static_cast<double>(look) - yaw);
        eyeh = static_cast<float>(static_cast<double>(eyeh) - yaw);
        // While steering, the rest height is taken off the pivot. The eye gets it back further
        // down, but the aim does not.
        pivot[1] -= static_cast<uint32_t>(k.rest);
    }
    const double horiz_exact = std::fabs(std::cos(static_cast<double>(pitch))) * dist_aim;
    // The horizontal part is rounded to f32 before the sine and cosine of the heading multiply it,
    // which is the step the control leaves out.
    const double horiz = wide_horiz ? horiz_exact : narrow(horiz_exact);
    uint32_t aim[3] = {pivot[0] + static_cast<uint32_t>(chop_i32(std::cos(static_cast<double>(look)) * horiz)),
                       pivot[1] + static_cast<uint32_t>(chop_i32(std::sin(static_cast<double>(pitch)) * dist_aim)),
                       pivot[2] + static_cast<uint32_t>(chop_i32(std::sin(static_cast<double>(look)) * horiz))};
    uint32_t eye[3] = {pivot[0] + static_cast<uint32_t>(chop_i32(std::cos(static_cast<double>(eyeh)) * dist_eye)),
                       pivot[1], pivot[2] + static_cast<uint32_t>(chop_i32(std::sin(static_cast<double>(eyeh)) * dist_eye))};
    const uint32_t rest = static_cast<uint32_t>(k.rest);
    if (!k.snap) {
        for (int i = 0; i < 3; ++i) {
            const uint32_t o = static_cast<uint32_t>(k.old_aim[i]);
            aim[i] = o + guest_divide(aim[i] - o, k.aim_smoothing);
        }
        const uint32_t es = static_cast<uint32_t>(k.eye_smoothing);
        for (int i = 0; i < 3; ++i) {
            // The rest height is taken off the old y because it is added back after easing. With
            // old y 70, rest 20, a pivot at 30 and a divisor of 2, y goes from 50 by -20 / 4 to
            // 45, and ends at 65.
            const uint32_t o = static_cast<uint32_t>(k.old_eye[i]) - (i == 1 ? rest : 0);
            eye[i] = o + guest_divide(eye[i] - o, static_cast<int32_t>(i == 1 ? es + es : es));
        }
    }
    // Hold keeps the aim's old height even when the eye is free to move.
    if (k.hold) aim[1] = static_cast<uint32_t>(k.old_aim[1]);
    // The 300 is subtracted with wrapping and the result compared as signed.
    const bool above = static_cast<int32_t>(eye[1] - 300u) > k.floor;
    if (k.hold && !above) {
        // This early return skips the speed height and the limits below. In the last two edges the
        // eased y is -12, and -312 is above a floor of -1000 but not of 1000. The first case goes
        // on to 47, the second keeps the old 2.
        eye[1] = static_cast<uint32_t>(k.old_eye[1]);
        return settle_and_read(k, aim, eye, yaw, pitch);
    }
    eye[1] += rest;
    // The height grows with speed, from rest towards fast. With 20, 900, a speed of 40 and a scale
    // of 3 it adds 880 / 300.7 * 40 / 3, about 39.02.
    const double s = s32(static_cast<uint32_t>(k.fast) - static_cast<uint32_t>(k.rest)) / static_cast<double>(A_SPAN) *
                     static_cast<double>(k.speed) / static_cast<double>(k.speed_scale);
    // The eye's y is rounded to f32 before the addition and the sum again after it, then
    // truncated.
    eye[1] = static_cast<uint32_t>(chop_i32(narrow(s + narrow(s32(eye[1])))));
    // Without steering, the eye is kept between rest and fast above the aim's y. The rest limit is
    // applied last, so it wins when rest is greater than fast.
    if (!steering) {
        if (static_cast<int32_t>(aim[1] + k.fast) < static_cast<int32_t>(eye[1])) eye[1] = aim[1] + k.fast;
        if (static_cast<int32_t>(aim[1] + k.rest) > static_cast<int32_t>(eye[1])) eye[1] = aim[1] + k.rest;
    }
    return settle_and_read(k, aim, eye, yaw, pitch);
}

// Braces fix the order of the three draws from left to right. Plain function arguments would leave
// it to the compiler, and a seed could then give different inputs.
Vec random_vec(Seeded& s, int32_t range) { return {s.i32_in(-range, range), s.i32_in(-range, range), s.i32_in(-range, range)}; }

}  // namespace

// Control: the horizontal part unrounded must differ.
TEST_F(CameraDifferential, PlacementA) {
    put_f64(0x4C36CC, TURN);
    put_f64(0x4C36E4, A_EYE_ADD);
    put_f64(0x4C36EC, A_STEP_A);
    put_f64(0x4C36F4, A_STEP_B);
    put_f64(0x4C36FC, A_LEFT);
    put_f64(0x4C3704, A_RIGHT);
    put_f64(0x4C370C, A_FLOOR);
    put_f64(0x4C3714, A_DOWN_DIVISOR);
    put_f64(0x4C371C, A_CEILING);
    write_f32(0x4C3724, A_UP_FACTOR);
    put_f64(0x4C372C, A_UP_DIVISOR);
    write_f32(0x4C3734, A_SPAN);
    // The pause orbit, the fixed heading and the editor are left out of the reference, so all
    // three are turned off here.
    game_paused.set(0);
    camera_fixed_heading.set(0);
    editor_active.set(0);
    const uint32_t r = FOLLOW_RECORD;
    write_u32(r + CAM_OBJECT, OBJECT_A);
    write_u8(OBJECT_A + OBJ_FLAGS_278, 0);
    const Differential<PlaceA> d{
        .edges = {{0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 100, 0, 0, 0.0f, 0.0f, 1.0, 0, 0, 0, 0, 1000, 1, 0x7FFFFFFF, 1, 0, 0, 0},
                  {1024, {100, 50, -70}, {90, 40, -60}, {0, 0, 0}, 300, 500, 1, 4, -1.4f, 0.3f, 0.7, 250, 17, 26, 20, 900, 3, 0, 1, 0, 0, 0},
                  {-3, {100, 50, -70}, {0, 0, 0}, {0, 0, 0}, 300, 500, 1, 8, -0.9f, 0.69f, 0.7, 250, 17, 0, 20, 900, 3, 0, 1, 0, 0, 0},
                  {-3, {100, 50, -70}, {0, 0, 0}, {0, 0, 0}, 300, 500, 1, 3, -0.9f, 0.1f, 1.3, 250, 17, 0, 20, 900, 3, 0, 1, 0, 0, 0},
                  {INT32_MIN, {INT32_MAX, INT32_MIN, 0}, {0, 0, 0}, {0, 0, 0}, 0xFFFFFFFFu, 0x80000000u, 1, 5,
                   0.3f, -0.3f, 0.1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, -7, 7, -1, INT32_MIN, 1, 0, 0, 0},
                  {5, {10, 20, 30}, {7, 8, 9}, {1, 2, 3}, 300, 500, 0, 0, 0.0f, 0.0f, 1.0, 0, 40, 0, 20, 900, 3, -1000, 0, 1, 2, 3},
                  {5, {10, 20, 30}, {7, 8, 9}, {1, 2, 3}, 300, 500, 0, 0, 0.0f, 0.0f, 1.0, 0, 40, 0, 20, 900, 3, 1000, 0, 1, 2, 3}},
        .random =
            [](Seeded& s) {
                PlaceA k{};
                k.heading = s.i32_in(-10000, 10000);
                k.pivot = random_vec(s, 100000);
                k.aim_distance = static_cast<uint32_t>(s.i32_in(0, 3000000));
                k.eye_distance = static_cast<uint32_t>(s.i32_in(0, 3000000));
                // Three cases in four steer, since that branch has the most paths.
                k.request = static_cast<uint32_t>(s.i32_in(0, 3)) != 0;
                // All sixteen combinations occur, including opposite controls pressed together,
                // where the order of the tests decides.
                k.controls = static_cast<uint32_t>(s.i32_in(0, 15));
                k.yaw = s.f32_in(-1.0f, 1.0f);
                k.pitch = s.f32_in(-1.6f, 0.8f);
                k.delta = s.f64_in(0.1, 3.0);
                k.tilt_lift = static_cast<uint32_t>(s.i32_in(0, 5000));
                k.speed = static_cast<uint32_t>(s.i32_in(0, 5000));
                k.rest = s.i32_in(-500, 500);
                k.fast = s.i32_in(-2000, 4000);
                // The scale is a divisor, so the range starts at 1.
                k.speed_scale = s.i32_in(1, 100);
                k.floor = s.i32_in(-200000, 200000);
                // Old points near the new ones now and then, so the dead zone acts.
                const bool close = s.i32_in(0, 3) == 0;
                k.old_aim = close ? Vec{} : random_vec(s, 100000);
                k.old_eye = close ? Vec{} : random_vec(s, 100000);
                // Pivots within 20 and distances up to 40, with the old points at the origin, give
                // squared moves of the same size as the zone. Other cases keep a zone of 0, where
                // nothing is undone.
                if (close) {
                    k.aim_distance = static_cast<uint32_t>(s.i32_in(0, 40));
                    k.eye_distance = static_cast<uint32_t>(s.i32_in(0, 40));
                    k.pivot = random_vec(s, 20);
                    k.dead_zone = static_cast<uint32_t>(s.i32_in(0, 4000));
                }
                k.snap = s.i32_in(0, 1);
                k.hold = s.i32_in(0, 3) == 0;
                k.aim_smoothing = s.i32_in(-3, 9);
                k.eye_smoothing = s.i32_in(-3, 9);
                return k;
            },
        .plant =
            [&](const PlaceA& k) {
                write_u8(OBJECT_A + OBJ_FLAGS_278, k.hold ? 0x80 : 0);
                aim_smoothing.set(static_cast<uint32_t>(k.aim_smoothing));
                eye_smoothing.set(static_cast<uint32_t>(k.eye_smoothing));
                object_at(OBJECT_A, 3, k.pivot);
                write_i32(OBJECT_A + OBJ_HEADING, k.heading);
                write_i32(OBJECT_A + OBJ_CAMERA_FLOOR, k.floor);
                write_u32(r + CAM_AIM_DISTANCE, k.aim_distance);
                write_u32(r + CAM_EYE_DISTANCE, k.eye_distance);
                write_u32(r + CAM_OBJECT_SPEED, k.speed);
                put_vec(r + CAM_AIM, k.old_aim);
                put_vec(r + CAM_EYE, k.old_eye);
                // A run spends the request, so without this line the later cases would not steer.
                camera_steer_request.set(k.request);
                const uint32_t controls[4] = {CONTROL_LEFT, CONTROL_RIGHT, CONTROL_DOWN, CONTROL_UP};
                // Spreads the bit set over four bytes, in the order left, right, down, up that the
                // reference tests.
                for (uint32_t i = 0; i < 4; ++i) write_u8(controls[i], (k.controls >> i) & 1);
                camera_steer_yaw.set(k.yaw);
                camera_steer_pitch.set(k.pitch);
                frame_delta.set(k.delta);
                camera_tilt_lift.set(k.tilt_lift);
                camera_dead_zone.set(k.dead_zone);
                eye_height_rest.set(static_cast<uint32_t>(k.rest));
                eye_height_fast.set(static_cast<uint32_t>(k.fast));
                camera_speed_scale.set(static_cast<uint32_t>(k.speed_scale));
            },
        .lifted = [&](const PlaceA& k) {
            call_lifted(0x409DE2, {.eax = r, .edx = k.snap});
            ResultBits b;
            for (uint32_t i = 0; i < 12; i += 4) b.u32_at(r + CAM_AIM + i);
            for (uint32_t i = 0; i < 12; i += 4) b.u32_at(r + CAM_EYE + i);
            // The angles are inputs as well as outputs, so they are read back after the call to
            // check the stepped or reset values.
            return b.f32(camera_steer_yaw.get()).f32(camera_steer_pitch.get());
        },
        .reference = [](const PlaceA& k) { return place_a_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    const int control = differing<PlaceA>(d, [](const PlaceA& k) { return place_a_reference(k, true); });
    EXPECT_GT(control, 20) << control;
    RecordProperty("control_differing", control);
}

namespace {

// The inputs of one step: the object's displacement, and the two ranges whose middles become the
// distances.
struct Speed {
    Vec step;
    int32_t eye_low, eye_high, aim_low, aim_high;
};

int32_t halved(int32_t a, int32_t b) {
    // The sum wraps and the division then truncates toward zero. -7 and 0 give -3, and INT32_MAX
    // and 1 give -2^30.
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    return s / 2;
}

// The distances as the ranges' middles and the speed as the truncated root
// of the wrapping sum of squares. `narrow_root` passes the root through an
// f32, as a control.
ResultBits speed_reference(const Speed& k, bool narrow_root = false) {
    uint32_t s = 0;
    for (const int32_t v : k.step) s += static_cast<uint32_t>(v) * static_cast<uint32_t>(v);
    double root = std::sqrt(static_cast<double>(static_cast<int32_t>(s)));
    // Just below a square the root rounds up as an f32. For n = 30000 the sum is 899999978 and the
    // root about 29999.9996. It truncates to 29999, but its f32 is 30000.
    if (narrow_root) root = narrow(root);
    return ResultBits()
        .i32(halved(k.eye_low, k.eye_high))
        .i32(halved(k.aim_low, k.aim_high))
        .u32(chop_low32_of_i64(root));
}

}  // namespace

// Control: the root through an f32 must differ (just below a square).
TEST_F(CameraDifferential, FollowDistancesAndSpeed) {
    const uint32_t r = FOLLOW_RECORD;
    write_u32(r + CAM_OBJECT, OBJECT_A);
    write_u32(OBJECT_A + OBJ_MOTION_MODE, 0);  // no placement
    write_u8(OBJECT_A + OBJ_FLAGS_278, 0);
    camera_mode.set(1);
    const Differential<Speed> d{
        .edges = {{{0, 0, 0}, 0, 0, 0, 0},
                  {{3, 4, 12}, -7, 0, 7, 0},
                  {{46340, 0, 0}, INT32_MAX, 1, INT32_MIN, -1},
                  {{40000, 0, 1}, -1, -2, 3, 4},  // just above a square
                  {{32767, 32767, 0}, 5, 5, -5, -6},
                  {{-29999, 0, 0}, 100, 301, 1, 2}},
        .random =
            [](Seeded& s) {
                Speed k{};
                if (s.i32_in(0, 1) == 0) {
                    // Just below n^2: (n - 1)^2 + y^2 + z^2 with y^2 + z^2 <= 2n - 2.
                    const int32_t n = s.i32_in(20000, 46000);
                    // Takes the largest y that fits, then the largest z that fits what is left.
                    // For n = 30000 that is 244 and 21, which puts the sum 22 below n^2.
                    const int32_t y = static_cast<int32_t>(std::sqrt(static_cast<double>(2 * n - 2)));
                    const int32_t z = static_cast<int32_t>(std::sqrt(static_cast<double>(2 * n - 2 - y * y)));
                    k.step = {n - 1, y, z};
                } else {
                    // Even three squares of 26000 add up to 2028000000, which fits a signed 32-bit
                    // sum, so the root is never taken of a negative number.
                    k.step = {s.i32_in(-26000, 26000), s.i32_in(-26000, 26000), s.i32_in(-26000, 26000)};
                }
                k.eye_low = s.i32_in(-5000, 5000);
                k.eye_high = s.i32_in(-5000, 5000);
                k.aim_low = s.i32_in(-5000, 5000);
                k.aim_high = s.i32_in(-5000, 5000);
                return k;
            },
        .plant =
            [&](const Speed& k) {
                put_vec(OBJECT_A + OBJ_STEP_DISPLACEMENT, k.step);
                eye_distance_low.set(static_cast<uint32_t>(k.eye_low));
                eye_distance_high.set(static_cast<uint32_t>(k.eye_high));
                aim_distance_low.set(static_cast<uint32_t>(k.aim_low));
                aim_distance_high.set(static_cast<uint32_t>(k.aim_high));
            },
        .lifted = [&](const Speed&) {
            call_lifted(0x40A866, {.eax = r, .edx = 0});
            // The order of eye, aim and speed must match the reference, since results are compared
            // by position.
            return ResultBits().u32_at(r + CAM_EYE_DISTANCE).u32_at(r + CAM_AIM_DISTANCE).u32_at(r + CAM_OBJECT_SPEED);
        },
        .reference = [](const Speed& k) { return speed_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    const int control = differing<Speed>(d, [](const Speed& k) { return speed_reference(k, true); });
    EXPECT_GT(control, 0);
    RecordProperty("control_differing", control);
}
