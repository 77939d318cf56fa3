// The camera motion's countdown against a direct computation of its formula.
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
