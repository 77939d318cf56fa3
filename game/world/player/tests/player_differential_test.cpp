// The player's float steps through the differential harness: the common
// step's drain, regeneration and limits, the flight's energy drain, and the
// proximity hold time.
#include "game/world/player/tests/frame_fixture.h"

#include "game/world/location/surface_level.h"
#include "tests/differential.h"

namespace {

// Feeds the same inputs to the game's player routines, run in guest memory, and to a C++ model of
// their float arithmetic, and demands equal results. In a Differential, plant writes one case into
// the player and the globals, lifted runs the routine and reads back what it stored, and reference
// works from the inputs alone. Cases share one player, so plant has to rewrite the values that the
// routine changes. Each test then swaps in a model that rounds at another point and requires at
// least one mismatch, which shows that the inputs can expose such a difference.
void quiet() { stand_in_return(); }
// The replaced routine removes its own four bytes of stack arguments; returning without that would
// leave the guest stack pointer off after the call.
void quiet_pop4() { stand_in_return(4); }

class PlayerDifferential : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        stub(damage_object, quiet_pop4);
        stub(post_camera_command, quiet);
        stub(object_apply_action, quiet);
        stub(spawn_particle_burst, quiet);
        stub(gather_object_neighbours, quiet);
        stub(player_control_mode1, quiet);
        stub(player_step_common, quiet);
        for (uint32_t w : {CONTROL_SPACE, CONTROL_ALT, CONTROL_CTRL, CONTROL_UP, CONTROL_DOWN, CONTROL_LEFT,
                           CONTROL_RIGHT, CONTROL_ESCAPE})
            write_u32(w, 0);
        // Neither limit is exact in binary, which decides the edge case that starts on both.
        // 115.3f lies just above the double 115.3, so that energy counts as over and becomes
        // 120.0, while 99.7f lies just below 99.7 and the gauge stays as it is.
        energy_limit.set(115.3);
        gauge_limit.set(99.7);
    }
    void run(uint32_t va) {
        const GuestCall c{.eax = PLAYER};
        call_lifted(va, c);
    }
};

struct StepIn {
    float gauge, energy;
    double delta, drain_k, regen_k;
    int32_t drain, regen;
};

TEST_F(PlayerDifferential, CommonStepDrainRegenerationAndLimits) {
    surface_level.set(-400);
    // The first edge drains 10 x 0.5 x 0.1 = 0.5 from a gauge of 0.5, so the refill to 40.0 must
    // trigger on exactly 0. A NaN fails every comparison, so it passes through the limits
    // unchanged while the other value is still updated.
    const Differential<StepIn> d{
        .edges = {{0.5f, 50.0f, 0.5, 0.1, 0.01, 10, 3},        // drained to exactly 0
                  {99.7f, 115.3f, 1.0, 0.0, 0.0, 0, 0},        // both at their limits
                  {150.0f, -3.3f, 0.3, 0.1, 0.01, 7, 0},       // energy below 0
                  {nan_f32(), 50.0f, 0.3, 0.1, 0.01, 7, 3},
                  {20.0f, nan_f32(), 0.3, 0.1, 0.01, 7, 3}},
        .random = [](Seeded& s) {
            // Drain and regeneration may be negative, so the gauge can also rise and the energy
            // fall, which reaches the limits from both sides.
            return StepIn{s.f32_in(0.5f, 200.0f), s.f32_in(-50.0f, 200.0f), s.f64_in(0.01, 3.0), s.f64_in(0.001, 0.5),
                          s.f64_in(0.001, 0.5), s.i32_in(-50, 500), s.i32_in(-500, 500)};
        },
        .plant =
            [&](const StepIn& k) {
                write_u32(PLAYER + GOBJ_MOTION_MODE, 2);
                write_f64(PLAYER + GOBJ_Y, -100.0);
                write_f32(PLAYER + GOBJ_GAUGE, k.gauge), write_f32(PLAYER + GOBJ_ENERGY, k.energy);
                frame_delta.set(k.delta);
                gauge_drain_factor.set(k.drain_k), energy_regen_factor.set(k.regen_k);
                write_i32(PROJECT + PROJ_GAUGE_DRAIN, k.drain), write_i32(PROJECT + PROJ_ENERGY_REGEN, k.regen);
            },
        .lifted =
            [&](const StepIn&) {
                call_lifted(0x423399, {.eax = PLAYER});
                return ResultBits().f32_at(PLAYER + GOBJ_GAUGE).f32_at(PLAYER + GOBJ_ENERGY);
            },
        .reference =
            [](const StepIn& k) {
                // The product stays in double and keeps this grouping, since multiplying in
                // another order can change the last bit.
                const double p = (static_cast<double>(k.drain) * k.delta) * k.drain_k;
                float gauge = static_cast<float>(static_cast<double>(k.gauge) - p), energy = k.energy;
                // An empty gauge ends the step early: it restarts at 40.0 and the energy gets no
                // regeneration and no limit check in that call.
                if (gauge <= 0.0f) return ResultBits().f32(40.0f).f32(energy);
                const double r = (static_cast<double>(k.regen) * k.delta) * k.regen_k;
                energy = static_cast<float>(r + static_cast<double>(energy));
                if (energy > 115.3) energy = 120.0f;
                if (energy < 0.0f) energy = 0.0f;
                if (gauge > 99.7) gauge = 100.0f;
                return ResultBits().f32(gauge).f32(energy);
            },
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: the drain and the regeneration kept in f32 slots.
    EXPECT_GT(differing(d,
                        std::function<ResultBits(const StepIn&)>([](const StepIn& k) {
                            const double p = narrow((static_cast<double>(k.drain) * k.delta) * k.drain_k);
                            float gauge = static_cast<float>(static_cast<double>(k.gauge) - p), energy = k.energy;
                            if (gauge <= 0.0f) return ResultBits().f32(40.0f).f32(energy);
                            const double r = narrow((static_cast<double>(k.regen) * k.delta) * k.regen_k);
                            energy = static_cast<float>(r + static_cast<double>(energy));
                            if (energy > 115.3) energy = 120.0f;
                            if (energy < 0.0f) energy = 0.0f;
                            if (gauge > 99.7) gauge = 100.0f;
                            return ResultBits().f32(gauge).f32(energy);
                        })),
              0);
}

struct DrainIn {
    float energy;
    double delta, k;
    uint32_t deep_actor;
};

TEST_F(PlayerDifferential, FlightEnergyDrain) {
    write_u8(PLAYER + GOBJ_BYTE_A8, 0x05);
    // Both variants agree when deep_actor is 0, because rounding to f32 twice changes nothing.
    // Only the second subtraction, made from an already rounded value, can tell them apart, so the
    // random cases must include deep_actor 1.
    const auto reference = [](const DrainIn& k, bool narrow_between) {
        double e = static_cast<double>(k.energy) - k.delta * k.k;
        if (narrow_between) e = narrow(e);
        if (k.deep_actor) e = e - k.delta;
        const float out = static_cast<float>(e);
        // Zero and anything below it are stored as +0.0: 0.5 - 1.0 x 1.0 gives -0.5 and ends as
        // 0.0. A NaN fails the test and is kept.
        return ResultBits().f32(out <= 0.0f ? 0.0f : out);
    };
    const Differential<DrainIn> d{
        .edges = {{0.5f, 1.0, 1.0, 0}, {1.0f, 0.5, 1.0, 1}, {nan_f32(), 0.3, 0.1, 0}},
        .random = [](Seeded& s) {
            return DrainIn{s.f32_in(-1.0f, 300.0f), s.f64_in(0.01, 3.0), s.f64_in(0.001, 2.0),
                           static_cast<uint32_t>(s.i32_in(0, 1))};
        },
        .plant =
            [&](const DrainIn& k) {
                write_f32(PLAYER + GOBJ_ENERGY, k.energy);
                write_u32(PLAYER + GOBJ_ACTION, 0);
                write_u8(PLAYER + GOBJ_BYTE_AD, k.deep_actor ? 0x20 : 0);
                frame_delta.set(k.delta);
                flight_energy_drain.set(k.k);
            },
        .lifted =
            [&](const DrainIn&) {
                call_lifted(0x422CD7, {.eax = PLAYER});
                return ResultBits().f32_at(PLAYER + GOBJ_ENERGY);
            },
        .reference = [&](const DrainIn& k) { return reference(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing(d, std::function<ResultBits(const DrainIn&)>(
                               [&](const DrainIn& k) { return reference(k, false); })),
              0);
}

struct HoldIn {
    float hold;
    double delta;
};

TEST_F(PlayerDifferential, ProximityHoldTime) {
    const Differential<HoldIn> d{
        .edges = {{1.5f, 1.5}, {0.5f, 1.0}, {60.0f, 0.3}, {-0.0f, 1.0}},
        .random = [](Seeded& s) { return HoldIn{s.f32_in(-1.0f, 60.0f), s.f64_in(0.01, 3.0)}; },
        .plant =
            [&](const HoldIn& k) {
                proximity_hold_time.set(k.hold);
                frame_delta.set(k.delta);
                // The gathering is stubbed and writes no list, so the count has to be 0 here. An
                // opponent in range would refill the hold time instead of letting it run down.
                write_u32(PLAYER + GOBJ_OPPONENT_COUNT, 0);
            },
        .lifted =
            [&](const HoldIn&) {
                call_lifted(0x423767, {.eax = PLAYER});
                return ResultBits().f32(proximity_hold_time.get());
            },
        .reference =
            [](const HoldIn& k) {
                // -0.0f equals 0.0f, so it returns early with its sign bit intact. Counting down
                // from it would give -1.0, clamped to +0.0, which has different bits.
                if (k.hold == 0.0f) return ResultBits().f32(k.hold);
                const float h = static_cast<float>(static_cast<double>(k.hold) - k.delta);
                return ResultBits().f32(h < 0.0f ? 0.0f : h);
            },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing(d, std::function<ResultBits(const HoldIn&)>([](const HoldIn& k) {
                  if (k.hold == 0.0f) return ResultBits().f32(k.hold);
                  // Rounds the delta to f32 before subtracting, whereas the reference subtracts in
                  // double and rounds once at the end.
                  const float h = k.hold - static_cast<float>(k.delta);
                  return ResultBits().f32(h < 0.0f ? 0.0f : h);
              })),
              0);
}

}  // namespace
