// The Gouraud handlers' normal light terms against a direct computation of
// their formula.
#include <cmath>

#include "game/engine3d/lights/tests/light_fixture.h"
#include "tests/differential.h"

namespace {

// One normal and one light vector; scale takes the place of the fixture's light_term_scale for
// this case.
struct Term {
    V3 light, normal;
    uint32_t kind;
    int32_t block_type;
    double scale;
};

// term = trunc(((Lx x + Ly y) + Lz z) scale), L the light's local position
// (kind 1) or local direction (kind 2).
ResultBits term_reference(const Term& k, bool narrowed = false) {
    // x and y are added before z: with products near 2^62 a double rounds, and another order could
    // change the result.
    double s = static_cast<double>(k.light[0]) * k.normal[0] + static_cast<double>(k.light[1]) * k.normal[1];
    s = s + static_cast<double>(k.light[2]) * k.normal[2];
    const double v = s * k.scale;
    return ResultBits().i32(chop_i32(narrowed ? narrow(v) : v));
}

}  // namespace

using LightDifferential = LightTest;

// Control: the scaled sum through an f32 slot must differ.
TEST_F(LightDifferential, NormalLightTerms) {
    // The first edge gives 2^30 x 2^-15 = 32768. In the last, 2^31 and -2^31 cancel, leaving
    // -(2^31 - 1) x 1e-9, about -2.147, which stores -2.
    const Differential<Term> d{
        .edges = {{{0, 0, 32768}, {0, 0, 32768}, LIGHT_DIRECTIONAL, TYPE_DIFFUSE, 1.0 / 32768.0},
                  {{-27, 0, 0}, {32768, 0, 0}, LIGHT_POINT, TYPE_SPECULAR, 0.1},  // -2.7 stores -2
                  {{5, 0, 0}, {-32768, 0, 0}, LIGHT_DIRECTIONAL, TYPE_SPECULAR, 1.0 / 327680.0},  // -0.5 stores 0
                  {{INT32_MAX, INT32_MAX, 0}, {INT32_MAX, INT32_MAX, 0}, LIGHT_POINT, TYPE_DIFFUSE, 1.0},  // indefinite
                  {{INT32_MIN, 1, -1}, {-1, INT32_MIN, INT32_MAX}, LIGHT_DIRECTIONAL, TYPE_DIFFUSE, 1e-9}},
        .random =
            [](Seeded& s) {
                // A random exponent spreads the magnitudes from 16 to about 2^30.9, still within
                // int32.
                const int32_t range = static_cast<int32_t>(std::pow(2.0, 4.0 + 26.9 * s.unit()));
                Term k{{s.i32_in(-range, range), s.i32_in(-range, range), s.i32_in(-range, range)},
                       {s.i32_in(-32768, 32768), s.i32_in(-32768, 32768), s.i32_in(-32768, 32768)},
                       (s.next() & 1) ? LIGHT_POINT : LIGHT_DIRECTIONAL,
                       (s.next() & 1) ? TYPE_DIFFUSE : TYPE_SPECULAR, 0.0};
                // The sum is at most 3 x 32768 x range, so the scaled term stays within 2e9, below
                // 2^31.
                k.scale = s.f64_in(0.2, 1.0) * 2e9 / (3.0 * 32768.0 * range);  // terms up to about 2^31
                return k;
            },
        .plant =
            [](const Term& k) {
                // The same vector goes in as local position and local direction, so one light
                // field serves both kinds.
                plant_light(0, k.kind, k.light, k.light, 100, 200, 32);
                make_node({0}, 1);
                put_vec(normal(0), k.normal);
                // All corners share normal 0, the only record whose term is read back.
                make_face(0, {0, 0, 0}, {0, 0, 0});
                add_block(0, k.block_type, {0});
                // Set here, for each case, because SetUp planted the constant 2^-15.
                light_term_scale.set(k.scale);
            },
        .lifted = [&](const Term&) {
            light_node();
            return ResultBits().u32_at(normal(0) + NORMAL_LIGHT_TERM);
        },
        .reference = [](const Term& k) { return term_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Term>(d, [](const Term& k) { return term_reference(k, true); }), 100);
}
