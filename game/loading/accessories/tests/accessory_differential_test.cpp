// A's upkeep through the differential harness: growth, the vertices from
// the grown scale, the drain and the scale from the energy, against the
// formulas computed apart.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "game/app/app_globals.h"
#include "game/loading/accessories/tests/accessory_fixture.h"
#include "game/world/world.h"
#include "tests/differential.h"

namespace {

// One case: the energy and scale before the call, the f64 constants to plant, and the saved vertex
// as x, y, z. Energy and scale are floats because the guest holds them as f32, so each case starts
// from a value it can store.
struct In {
    float energy, scale;
    double delta, growth, drain, offset, divisor, floor;
    int32_t x, y, z;
};

class AccessoryDifferential : public AccessoryTest {
  protected:
    uint32_t a = 0;
    void SetUp() override {
        AccessoryTest::SetUp();
        // One vertex is enough to show which factor was applied. Its position here does not
        // matter, since plant overwrites it for each case.
        a = accessory_model(NAME_A, {{0, 0, 0}});
        accessory_a_model.set(a);
    }
    Differential<In> upkeep() {
        return {
            .edges =
                {
                    {47.3f, 1.0f, 0.1, 1.3, 0.7, -3.3, 7.1, 0.3, 123457, -98765, 7},      // full size, grown again
                    {47.3f, std::nextafter(1.0f, 2.0f), 0.1, 1.3, 0.7, -3.3, 7.1, 0.3, 5, 7, -7},  // no growth
                    {20.07f, 0.3f, 0.1, 1.3, 0.7, -3.3, 7.1, 0.3, 5, 7, -7},  // low after the drain
                    {11.1f, 0.3f, 0.0, 1.3, 0.7, -9.0, 7.1, 0.3, 5, 7, -7},   // below the floor
                    {11.1f, 0.3f, 0.0, 1.3, 0.7, 100.0, 7.1, 0.3, 5, 7, -7},  // above 1.0 from energy
                    {47.3f, nan_f32(), 0.1, 1.3, 0.7, -3.3, 7.1, 0.3, 5, 7, -7},
                    {47.3f, 0.2f, 0.1, 1.3, 0.7, -3.3, 7.1, 0.3, 0x7FFFFFFF, -0x7FFFFFFF - 1, 1},
                },
            .random =
                [](Seeded& s) {
                    // The ranges reach both sides of the branches: energies above and below 20.0,
                    // and scales up to 1.2, where those above 1.0 skip the growth. The divisor
                    // starts at 2.0, which keeps the reference's division away from zero.
                    return In{s.f32_in(10.01f, 60.0f), s.f32_in(0.05f, 1.2f), s.f64_in(0.0, 0.5),
                              s.f64_in(1.0, 1.6),      s.f64_in(0.0, 9.0),    s.f64_in(-12.0, 5.0),
                              s.f64_in(2.0, 30.0),     s.f64_in(0.1, 0.5),    s.i32_in(-400000, 400000),
                              s.i32_in(-9999, 9999),   s.i32_in(-300, 300)};
                },
            .plant =
                [this](const In& k) {
                    // Every input is written again for each case, because the upkeep changes the
                    // scale and energy in place and the constants planted by SetUp are replaced
                    // here.
                    write_u8(PLAYER + OBJ_FLAGS_AE, ACCESSORY_A_MOUNTED | ACCESSORY_A_ACTIVE);
                    write_f32(PLAYER + OBJ_ENERGY, k.energy);
                    accessory_a_scale.set(k.scale);
                    frame_delta.set(k.delta);
                    write_f64(ACCESSORY_A_GROWTH, k.growth);
                    write_f64(ACCESSORY_A_DRAIN, k.drain);
                    write_f64(ACCESSORY_A_ENERGY_OFFSET, k.offset);
                    write_f64(ACCESSORY_A_ENERGY_DIVISOR, k.divisor);
                    write_f64(ACCESSORY_A_SCALE_FLOOR, k.floor);
                    put_vec(ACCESSORY_A_VERTICES, {k.x, k.y, k.z});
                    // The model's own vertex starts out different from the saved one. When the
                    // growth is skipped it must still read -1, -1, -1, so a needless rewrite shows
                    // in the result.
                    put_vec(read_u32(node_of(a) + NODE_VERTICES) + VERTEX_POSITION, {-1, -1, -1});
                },
            .lifted =
                [this](const In&) {
                    run(0x441310, PLAYER);
                    const Vec v = vertex(a, 0);
                    return ResultBits()
                        .f32(accessory_a_scale.get())
                        .f32(read_f32(PLAYER + OBJ_ENERGY))
                        .i32(v[0])
                        .i32(v[1])
                        .i32(v[2]);
                },
            .reference = [](const In& k) { return reference(k, true); },
        };
    }
    // read_back: the vertices take the grown scale as stored in its f32.
    static ResultBits reference(const In& k, bool read_back) {
        double s = k.scale;
        int32_t v[3] = {-1, -1, -1};
        // The negated test lets NaN into the growth, along with a scale of exactly 1.0.
        if (!(s > 1.0)) {
            const double wide = static_cast<double>(k.scale) * k.growth;
            s = static_cast<float>(wide);
            if (s > 1.0) s = 1.0;
            // Under the cap the two variants differ only by the rounding to f32. Over it they
            // agree: 1.0 times 1.3 is capped, and both use 1.0.
            const double factor = read_back || wide > 1.0 ? s : wide;
            const int32_t in[3] = {k.x, k.y, k.z};
            for (int i = 0; i < 3; ++i) v[i] = chop_i32(static_cast<double>(in[i]) * factor);
        }
        // The difference is rounded to f32 before it is compared. 20.07f less 0.1 * 0.7 rounds to
        // exactly 20.0, which still counts as low.
        const float e = static_cast<float>(static_cast<double>(k.energy) - k.delta * k.drain);
        // The scale from the energy comes after the vertices, so they keep the grown factor for
        // this call. An energy of 20.0 gives (20.0 - 3.3) / 7.1, about 2.35, with no cap at 1.0;
        // 11.1 with an offset of -9.0 gives about 0.296, under the floor of 0.3, and becomes 0.2f.
        if (!(e > 20.0)) {
            s = static_cast<float>((static_cast<double>(e) + k.offset) / k.divisor);
            if (!(s >= k.floor)) s = static_cast<double>(0.2f);
        }
        return ResultBits().f32(static_cast<float>(s)).f32(e).i32(v[0]).i32(v[1]).i32(v[2]);
    }
};

// The control has to differ in at least one case. If it agreed everywhere, the inputs could not
// tell the rounded factor from the unrounded one.
TEST_F(AccessoryDifferential, UpkeepOfA) {
    const Differential<In> d = upkeep();
    EXPECT_DIFFERENTIAL(d);
    // Control: the vertices from the product before it went through the f32.
    EXPECT_NE(differing(d, std::function<ResultBits(const In&)>([](const In& k) { return reference(k, false); })),
              0);
}

}  // namespace
