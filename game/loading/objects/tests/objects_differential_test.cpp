// Float routines against their formulas: the special node's turn, the
// location's scaled settings and region activation's range boxes.
#include <gtest/gtest.h>

#include <cmath>

#include "game/engine3d/engine3d.h"
#include "game/loading/objects/tests/objects_fixture.h"
#include "tests/differential.h"

namespace {

// Holds the angle that reaches euler_to_matrix in edx. The special node's routine leaves only the
// float angle in memory, so the whole-number angle is caught at this call.
uint32_t turned = 0;
void record_turn() {
    turned = guest().edx;
    stand_in_return();
}

// The angle counts 4096 units to a full turn, and one step adds rate * delta * scale to it.
struct SpinIn {
    float angle;
    int32_t rate;
    double delta, scale;
};

// With narrow_step the sum becomes an f32 before the wraps and after each of them; without it the
// value stays a double until the end. The two differ only in low bits, but the comparison is on
// bits.
ResultBits spin_reference(const SpinIn& k, bool narrow_step) {
    const double sum = static_cast<double>(k.angle) + static_cast<double>(k.rate) * (k.delta * k.scale);
    float a = narrow_step ? static_cast<float>(sum) : 0.0f;
    double wide = sum;
    if (narrow_step) {
        // The wrap starts above 4095, not 4096, so the order of the two tests matters. A sum of
        // 4095.09 becomes -0.91 here, and the next line lifts it back to about 4095.09.
        if (a > 4095.0f) a = static_cast<float>(static_cast<double>(a) - 4096.0);
        if (a < 0.0f) a = static_cast<float>(static_cast<double>(a) + 4096.0);
        // The mask is needed because a tiny negative angle can round up to a full turn: -0.00001 +
        // 4096 narrows to 4096.0f, which the mask turns into 0.
        return ResultBits().f32(a).u32(static_cast<uint32_t>(chop_i32(a)) & 0xFFF);
    }
    if (wide > 4095.0) wide -= 4096.0;
    if (wide < 0.0) wide += 4096.0;
    a = static_cast<float>(wide);
    return ResultBits().f32(a).u32(static_cast<uint32_t>(chop_i32(wide)) & 0xFFF);
}

TEST_F(ObjectTest, SpinDifferential) {
    const StandIn s(euler_to_matrix, record_turn);
    // Both wrap constants are signed amounts to add, so the one for the high side is negative.
    write_f32(SPIN_WRAP_HIGH, -4096.0f);
    write_f32(SPIN_WRAP_LOW, 4096.0f);
    special_node.set(0x30001);
    const Differential<SpinIn> d{
        .edges = {{4094.9f, 0, 0.3, 0.1}, {4095.0f, 3, 0.3, 0.1}, {0.01f, -1, 0.3, 0.1}, {0.0f, 7, 1.0, 0.1},
                  {2000.7f, 100, 0.3, 0.01}},
        .random = [](Seeded& r) {
            // Starting angles run slightly past both ends of the turn, and rates take both signs,
            // so both wraps are reached.
            return SpinIn{r.f32_in(-10.0f, 4100.0f), r.i32_in(-400, 400), r.f64_in(0.01, 3.0), r.f64_in(0.001, 0.5)};
        },
        .plant = [](const SpinIn& k) {
            // The routine updates the angle in place, so it has to be planted again for each
            // input.
            special_node_angle.set(k.angle);
            write_i32(PROJECT + PJ_SPIN_RATE, k.rate);
            frame_delta.set(k.delta);
            write_f64(SPIN_RATE_SCALE, k.scale);
        },
        .lifted = [this](const SpinIn&) {
            call_lifted(0x41D47F, {});
            return ResultBits().f32(special_node_angle.get()).u32(turned);
        },
        .reference = [](const SpinIn& k) { return spin_reference(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    // A control on the inputs: the variant that stays in double must disagree somewhere, or the
    // test could not tell where the narrowing happens.
    EXPECT_NE(differing(d, std::function<ResultBits(const SpinIn&)>(
                               [](const SpinIn& k) { return spin_reference(k, false); })),
              0);
}

struct SettingIn {
    int32_t scale_value, factor_value;
    double scale, factor;
};

TEST_F(ObjectTest, LocationSettingsDifferential) {
    // The model needs a handle, or each create would take the failed-load path.
    calls.handles["MODELS3D\\A.B"] = 0x20000;
    put_guest_string(OBJECT_NAME, "A.B");
    const Differential<SettingIn> d{
        .edges = {{7, 123, 0.3, 0.01}, {-1, 1, 0.1, 1.0 / 3}},
        .random = [](Seeded& r) {
            return SettingIn{r.i32_in(-100000, 100000), r.i32_in(-100000, 100000), r.f64_in(0.0001, 2.0),
                             r.f64_in(0.0001, 2.0)};
        },
        .plant = [](const SettingIn& k) {
            write_i32(PROJECT + PJ_MOVE_SCALE, k.scale_value);
            write_i32(PROJECT + PJ_MOVE_FACTOR, k.factor_value);
            write_f64(LOCATION_MOVE_SCALE, k.scale);
            write_f64(LOCATION_MOVE_FACTOR, k.factor);
        },
        .lifted = [this](const SettingIn&) {
            // Frees the record made for the previous input. Without this the 32 records would fill
            // up and create would return 0, which is no record to read from.
            call_lifted(0x41CA7D, {});
            const uint32_t o = call_lifted(0x41D624, {.eax = OBJECT_NAME}).eax;
            return ResultBits().f32(read_f32(o + OB_MOVE_SCALE)).f32(read_f32(o + OB_MOVE_FACTOR));
        },
        .reference = [](const SettingIn& k) {
            return ResultBits()
                .f32(static_cast<float>(k.scale_value * k.scale))
                .f32(static_cast<float>(k.factor_value * k.factor));
        },
    };
    EXPECT_DIFFERENTIAL(d);
    // The control rounds both factors to f32 before multiplying. That has to give different bits
    // for some input, which proves that the product is taken in double.
    EXPECT_NE(differing(d, std::function<ResultBits(const SettingIn&)>([](const SettingIn& k) {
                  return ResultBits()
                      .f32(static_cast<float>(k.scale_value) * static_cast<float>(k.scale))
                      .f32(static_cast<float>(k.factor_value) * static_cast<float>(k.factor));
              })),
              0);
}

// px is the x of the region's only point, whose y and z stay 0; qx and qy are the player's
// position.
struct RangeIn {
    int32_t px;
    double qx, qy;
};

// The object activates when the player is inside the 4000 box but not inside the 2000 box. The
// outer edge counts as inside and the inner edge does not count as close. Take px 1000000 and qx
// 998000.02: as an f32 qx is 998000.0, exactly on the inner edge, so the result is 1. Left as a
// double, with qy just under 2000, it is close and the result is 0.
ResultBits range_reference(const RangeIn& k, bool narrow_q, bool narrow_p = true) {
    const double p = narrow_p ? static_cast<double>(static_cast<float>(static_cast<double>(k.px))) : k.px;
    const double qx = narrow_q ? narrow(k.qx) : k.qx, qy = narrow_q ? narrow(k.qy) : k.qy;
    const bool in_range = p - 4000 <= qx && qx <= p + 4000 && -4000.0 <= qy && qy <= 4000.0;
    const bool close = p - 2000 < qx && qx < p + 2000 && -2000.0 < qy && qy < 2000.0;
    return ResultBits().u32(in_range && !close ? 1 : 0);
}

TEST_F(ObjectTest, ActivationRangeDifferential) {
    constexpr uint32_t PLAYER = 0x4FBA78;
    const uint32_t o = object_at(5), e = actor_entry(5), r = region_entry(0);
    write_u32(r + RG_IN_USE, 1);
    write_i32(r + RG_TYPE, 7);
    write_i32(r + RG_POINT_COUNT, 1);
    write_u32(PLAYER + OB_REGION_ENTRY, 0xFFFFFFFF);
    // The active list holds the player and one object, with its count set to match, so only that
    // object can be given the region.
    write_u32(ACTIVE_OBJECT_LIST, PLAYER);
    write_u32(ACTIVE_OBJECT_LIST + 4, o);
    active_object_count.set(2);
    const Differential<RangeIn> d{
        .edges = {{3000, 0.0, 0.0}, {1000000, 1004000.01, 0.0}, {1000000, 998000.02, 1999.9999999}},
        .random = [](Seeded& s) {
            // Half of the points beyond 2^24, where the point's f32 is not exact.
            const int32_t px = s.next() % 2 ? s.i32_in(-3000000, 3000000)
                                            : s.i32_in(16777217, 400000000) * (s.next() % 2 ? 1 : -1);
            // Narrowing changes the answer only beside a box edge, so x is placed within 0.2 of
            // one. The y values 1999.99999 and 3999.99999 round to 2000 and 4000 as f32.
            const double edge = s.pick<double>({-4000, -2000, 2000, 4000});
            return RangeIn{px, px + edge + s.f64_in(-0.2, 0.2), s.pick<double>({0.0, 1999.99999, 3999.99999})};
        },
        .plant = [&](const RangeIn& k) {
            write_i32(r + RG_POINTS, k.px);
            write_i32(r + RG_POINTS + 4, 0);
            write_i32(r + RG_POINTS + 8, 0);
            write_f64(PLAYER + OB_X, k.qx);
            write_f64(PLAYER + OB_Y, k.qy);
            write_f64(PLAYER + OB_Z, 0.0);
            write_u32(o + OB_FLAGS, 0x11 | OB_ANIMATED | OB_HIDDEN);
            write_u32(o + OB_FLAGS2, OB2_REGION_POINTS);
            // The result is read from this field, so an index of 0 left by the previous input
            // would count as an activation.
            write_u32(o + OB_REGION_ENTRY, 0xFFFFFFFF);
            write_u32(o + OB_ACTOR_ENTRY, e);
        },
        .lifted = [&](const RangeIn&) {
            call_lifted(0x41E5AF, {.eax = PLAYER});
            // The only region is entry 0, so a 0 here means that the object was activated with it.
            return ResultBits().u32(read_u32(o + OB_REGION_ENTRY) == 0 ? 1 : 0);
        },
        .reference = [](const RangeIn& k) { return range_reference(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_NE(differing(d, std::function<ResultBits(const RangeIn&)>(
                               [](const RangeIn& k) { return range_reference(k, false); })),
              0);
    // The second control leaves the point's x unrounded. It can differ only for points beyond
    // 2^24, such as 16777217, which becomes 16777216 as an f32.
    EXPECT_NE(differing(d, std::function<ResultBits(const RangeIn&)>(
                               [](const RangeIn& k) { return range_reference(k, true, false); })),
              0);
}

}  // namespace
