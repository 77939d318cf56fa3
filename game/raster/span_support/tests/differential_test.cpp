// The profile records' float work against the formulas, bit for bit.
#include <gtest/gtest.h>

#include "game/engine3d/engine3d.h"
#include "game/raster/span_support/span_support.h"
#include "runtime/cpu/time_stamp.h"
#include "tests/differential.h"
#include "tests/guest_fixture.h"

namespace {

// Compares the profile stop and segment-length arithmetic with host formulas over edge cases and
// seeded random inputs. For each input the plant step writes the records, the lifted step runs the
// guest routine, and the reference step computes the expected bits. planted_count feeds the time
// stamp through time_stamp_source, which the fixture swaps in and puts back. Each test also runs a
// control formula with another rounding order, which must disagree somewhere.
uint64_t planted_count = 0;
uint64_t planted() { return planted_count; }

uint32_t record(uint32_t i) { return RASTER_PROFILE_RECORDS + 16 * i; }

class ProfileDifferential : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        scratch();
        commit(0x4C2000, 0x5000);
        commit(0x661000, 0x1000);
        commit(0x681000, 0x1000);
        // The source is a global, so TearDown() has to restore it or later tests would read the
        // planted count.
        saved = time_stamp_source;
        time_stamp_source = &planted;
    }
    void TearDown() override {
        time_stamp_source = saved;
        GuestTest::TearDown();
    }
    TimeStampSource saved = nullptr;
};

struct StopInput {
    uint64_t count;
    float run, total;
};

TEST_F(ProfileDifferential, StopAddsTheUnroundedRun) {
    auto stop = [](const StopInput& k, bool unrounded) {
        const double d = static_cast<double>(static_cast<int64_t>(k.count)) - static_cast<double>(k.run);
        // The run cell holds the difference rounded to float, while the total is built from the
        // double before that rounding; the control adds the rounded value.
        const double run = unrounded ? d : narrow(d);
        return ResultBits().f32(static_cast<float>(d)).f32(static_cast<float>(run + static_cast<double>(k.total)));
    };
    // 2^53 + 1 is not a double and converts to 2^53. The 2^40 case lies close to the midpoint
    // between two floats, which are 131072 apart there.
    const Differential<StopInput> d{
        .edges = {{0, 0.0f, 0.0f}, {(uint64_t{1} << 53) + 1, 1.0f, -0.0f}, {1, nan_f32(), 1.0f},
                  {(uint64_t{1} << 40) + 65537, 3.0f, inf_f32()}},
        .random =
            [](Seeded& s) {
                // Shifting by at least 14 keeps the count below 2^50, so it is never negative as
                // an int64 and converts to double exactly.
                return StopInput{s.next() >> s.i32_in(14, 40), s.f32_in(1.0e3f, 3.0e10f), s.f32_in(1.0e3f, 5.0e10f)};
            },
        .plant =
            [](const StopInput& k) {
                planted_count = k.count;
                write_f32(record(3) + PROFILE_RUN_CYCLES, k.run);
                write_f32(record(3) + PROFILE_TOTAL_CYCLES, k.total);
            },
        .lifted =
            [&](const StopInput&) {
                call_lifted(0x4996B4, {.eax = 3});
                return ResultBits().f32_at(record(3) + PROFILE_RUN_CYCLES).f32_at(record(3) + PROFILE_TOTAL_CYCLES);
            },
        .reference = [&](const StopInput& k) { return stop(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_NE(differing<StopInput>(d, [&](const StopInput& k) { return stop(k, false); }), 0);
}

struct LengthInput {
    int32_t width;
    float total, reference;
};

// Record 7's run length against record 0's total, answered in eax.
TEST_F(ProfileDifferential, SegmentLengthRoundsTheProductFirst) {
    auto length = [](const LengthInput& k, bool product_first) {
        const double w = static_cast<double>(k.width), t = static_cast<double>(k.total);
        const double r = static_cast<double>(k.reference);
        return ResultBits().i32(chop_i32(product_first ? (w * t) / r : w * (t / r)));
    };
    // The edges include 0 / 0, infinity and division by -0.0, which have no int32 value, and
    // -0.32, which truncates to 0.
    const Differential<LengthInput> d{
        .edges = {{320, 1000.0f, 1000.0f}, {320, 0.0f, 0.0f}, {320, -1.0f, 1000.0f}, {1, nan_f32(), 1.0f},
                  {1000, inf_f32(), 1.0f}, {1, 1.0f, -0.0f},
                  // (49 x 1024) / 49 is 1024 exactly; 49 x (1024 / 49) lies just below.
                  {49, 1024.0f, 49.0f}},
        .random =
            [](Seeded& s) {
                return LengthInput{s.i32_in(1, 2000), s.f32_in(-3.0e6f, 3.0e6f), s.f32_in(1.0f, 1.0e4f)};
            },
        .plant =
            [](const LengthInput& k) {
                view_surface_width.set(k.width);
                for (uint32_t i = 0; i < 8; ++i) {
                    write_f32(record(i) + PROFILE_TOTAL_CYCLES, 0.0f);
                    write_u16(record(i) + PROFILE_RUNNING, 0);
                }
                write_f32(record(0) + PROFILE_TOTAL_CYCLES, k.reference);
                write_f32(record(7) + PROFILE_TOTAL_CYCLES, k.total);
            },
        .lifted =
            [&](const LengthInput&) { return ResultBits().u32(call_lifted(0x4997F8, {.eax = TEST_SCRATCH}).eax); },
        .reference = [&](const LengthInput& k) { return length(k, true); },
        .random_count = 2000,
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_NE(differing<LengthInput>(d, [&](const LengthInput& k) { return length(k, false); }), 0);
}

}  // namespace
