// The Gouraud handlers' corner shades under one point or directional light
// against a direct computation of their formula.
#include <cmath>

#include "game/engine3d/lights/tests/light_fixture.h"
#include "tests/differential.h"

namespace {

// One case, with everything already in the node's model space. The reference does not read
// block_type, so diffuse and specular blocks must give the same corner shades.
struct Corners {
    V3 light, direction;  // local position and local direction
    // intensity is planted as the record's row.
    int32_t near, far, intensity;
    uint32_t kind;
    int32_t block_type;
    V3 position[3], normal[3];
};

// Names the single step a control alters; none is the formula the routine must match.
enum class Change { none, wide_distance, unchopped_quotient };

// Keeps the low 32 bits as a signed value, so 2^31 becomes -2^31.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The term the normal pass leaves in a NormalRecord: trunc of the sum
// ((Lx Nx + Ly Ny) + Lz Nz) times 2^-15.
int32_t light_term(const V3& l, const V3& n) {
    // The casts come before the products: three products of 32768 x 32768 add up to 3 x 2^30,
    // which no int32 holds.
    double s = static_cast<double>(l[0]) * n[0] + static_cast<double>(l[1]) * n[1];
    s = s + static_cast<double>(l[2]) * n[2];
    return chop_i32(s * PLANTED_TERM_SCALE);
}

// Signed term of corner c: the light's strength along the normal, full up to near, zero from far
// on and linear between. It is negative where the normal faces the light.
int32_t corner_term(const Corners& k, int c, Change change) {
    const V3& p = k.position[c];
    const V3& n = k.normal[c];
    const int32_t lt = light_term(k.kind == LIGHT_POINT ? k.light : k.direction, n);
    const double vx = wrap(int64_t{p[0]} - k.light[0]);
    const double vy = wrap(int64_t{p[1]} - k.light[1]);
    const double vz = wrap(int64_t{p[2]} - k.light[2]);
    const double wide = std::sqrt((vx * vx + vy * vy) + vz * vz);
    const double dist = change == Change::wide_distance ? wide : narrow(wide);
    int32_t t;
    double wide_t = 0;
    if (k.kind == LIGHT_POINT) {
        // Unsigned arithmetic lets the dot product wrap without undefined overflow.
        const uint32_t sum = static_cast<uint32_t>(n[0]) * static_cast<uint32_t>(p[0]) +
                             static_cast<uint32_t>(n[1]) * static_cast<uint32_t>(p[1]) +
                             static_cast<uint32_t>(n[2]) * static_cast<uint32_t>(p[2]);
        // The arithmetic shift rounds down: normal 0x4000 with x = -3 sums to -49152 and gives -2,
        // not -1.
        const int32_t b = static_cast<int32_t>(sum) >> 15;
        // b - lt is the normal's dot product with the vector from light to corner, so dividing by
        // dist leaves the cosine times intensity. At x = -50 with intensity 32, -1600 / 50 gives
        // -32.
        const uint32_t q = (static_cast<uint32_t>(b) - static_cast<uint32_t>(lt)) * static_cast<uint32_t>(k.intensity);
        wide_t = static_cast<double>(static_cast<int32_t>(q)) / dist;
        t = chop_i32(wide_t);
    } else {
        const int32_t q = static_cast<int32_t>(static_cast<uint32_t>(lt) * static_cast<uint32_t>(k.intensity));
        // Adding 32767 to a negative q makes the shift round toward zero: -32768 gives -1, and -1
        // gives 0.
        t = q >= 0 ? q >> 15 : static_cast<int32_t>(static_cast<uint32_t>(q) + 32767u) >> 15;
    }
    // near is tested before far, so a corner at exactly near keeps its full term.
    if (static_cast<double>(k.near) >= dist) return t;
    if (dist >= narrow(k.far)) return 0;
    const double far = k.far;
    if (change == Change::unchopped_quotient && k.kind == LIGHT_POINT) return chop_i32(wide_t * ((far - dist) / far));
    // With far 200 and dist 150 the factor is 0.25, so a term of -32 becomes -8. t is already
    // whole here: a quotient of 2.9 at factor 0.9 gives 1, where the unchopped control gives 2.
    return chop_i32(t * ((far - dist) / far));
}

ResultBits corners_reference(const Corners& k, Change change = Change::none) {
    uint32_t bytes = 0;
    for (int c = 0; c < 3; ++c) {
        // The negation turns facing corners positive, and the others clamp to 0. INT32_MIN negates
        // to itself and so also ends at 0.
        int32_t add = static_cast<int32_t>(0u - static_cast<uint32_t>(corner_term(k, c, change)));
        if (add < 0) add = 0;
        // Corner c takes byte c. There is no upper clamp; only the low byte survives, so 256 would
        // store 0.
        bytes |= (static_cast<uint32_t>(add) & 0xFFu) << (8 * c);
    }
    return ResultBits().u32(bytes);
}

// Light at the origin, near 100, far 200, intensity 32, with one normal shared by the three
// corners.
Corners example(uint32_t kind, int32_t type, V3 p0, V3 p1, V3 p2, V3 n = {Q15_ONE, 0, 0}, V3 dir = {}) {
    return Corners{{0, 0, 0}, dir, 100, 200, 32, kind, type, {p0, p1, p2}, {n, n, n}};
}

}  // namespace

using CornerDifferential = LightTest;

// Controls: the corner distance kept wide, and the point-light quotient
// attenuated before its chop, must each differ.
TEST_F(CornerDifferential, CornerShades) {
    const Differential<Corners> d{
        .edges =
            {example(LIGHT_POINT, TYPE_DIFFUSE, {-50, 0, 0}, {-50, 50, 0}, {-100, 1, 0}),   // 32, 22, 15
             example(LIGHT_POINT, TYPE_DIFFUSE, {-150, 0, 0}, {-200, 0, 0}, {50, 0, 0}),  // 8, 0, 0
             example(LIGHT_POINT, TYPE_DIFFUSE, {-1, 0, 0}, {-3, 0, 0}, {1, 0, 0}, {0x4000, 0, 0}),
             example(LIGHT_DIRECTIONAL, TYPE_DIFFUSE, {100, 1, 0}, {150, 0, 0}, {0, 0, 0}, {Q15_ONE, 0, 0},
                     {-20480, 0, 0}),  // 9, 5, 20
             example(LIGHT_DIRECTIONAL, TYPE_SPECULAR, {100, 1, 0}, {150, 0, 0}, {200, 0, 0}, {Q15_ONE, 0, 0},
                     {-20480, 0, 0}),
             example(LIGHT_DIRECTIONAL, TYPE_SPECULAR, {3, -7, 11}, {-99, 1, 0}, {0, 0, 0}, {Q15_ONE, 0, 0},
                     {-1024, 0, 0})},
        .random =
            [](Seeded& s) {
                // Braced initializers are evaluated left to right, which fixes the order of the
                // random draws.
                auto v = [&](int32_t r) { return V3{s.i32_in(-r, r), s.i32_in(-r, r), s.i32_in(-r, r)}; };
                Corners k{};
                k.light = v(300);
                k.direction = v(32768);
                k.near = s.i32_in(-20, 300);
                k.far = k.near + s.i32_in(1, 700);
                // near may be as low as -20, so far could come out zero or negative; the
                // attenuation divides by it.
                if (k.far < 1) k.far = s.i32_in(1, 50);
                // Rows beyond -31..31 give terms large enough to show one rounding.
                k.intensity = (s.next() & 1) ? s.i32_in(-40, 40) : s.i32_in(INT32_MIN + 1, INT32_MAX);
                const bool point = s.next() & 1;
                k.kind = point ? LIGHT_POINT : LIGHT_DIRECTIONAL;
                k.block_type = point || (s.next() & 1) ? TYPE_DIFFUSE : TYPE_SPECULAR;
                for (int c = 0; c < 3; ++c) {
                    // Mostly between near and far, where the attenuation scales.
                    const double u[3] = {2 * s.unit() - 1, 2 * s.unit() - 1, 2 * s.unit() - 1};
                    // Scales the random direction u to length r; the 1e-9 avoids a division by
                    // zero. r can exceed far by a tenth, so some corners fall outside the light's
                    // reach.
                    const double r = s.f64_in(0.5, 1.1 * k.far + 1) / std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2] + 1e-9);
                    for (int i = 0; i < 3; ++i) k.position[c][i] = k.light[i] + static_cast<int32_t>(std::lround(u[i] * r));
                    k.normal[c] = v(32768);
                }
                return k;
            },
        .plant =
            [](const Corners& k) {
                // The row goes into the record as given, without the remainder by 32 that
                // add_light applies.
                plant_light(0, k.kind, k.light, k.direction, k.near, k.far, k.intensity);
                make_node({0}, 3);
                for (uint32_t c = 0; c < 3; ++c) {
                    // Clears offsets 0 to 8, which overlap the model position at 4 to 12, so this
                    // must come before the next line.
                    put_vec(vertex(c), {});
                    put_vec(vertex(c) + VERTEX_MODEL_POSITION, k.position[c]);
                    put_vec(normal(c), k.normal[c]);
                }
                make_face(0, {0, 1, 2}, {0, 1, 2});
                add_block(0, k.block_type, {0});
            },
        .lifted = [&](const Corners&) {
            light_node();
            // The three shades end the 68-byte face; the mask drops the fourth byte, which lies
            // past it.
            return ResultBits().u32(read_u32(face(0) + FACE_CORNER_SHADES) & 0xFFFFFFu);
        },
        .reference = [](const Corners& k) { return corners_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    const int wide = differing<Corners>(d, [](const Corners& k) { return corners_reference(k, Change::wide_distance); });
    const int unchopped =
        differing<Corners>(d, [](const Corners& k) { return corners_reference(k, Change::unchopped_quotient); });
    // Enough differing cases show that the inputs can tell the formulas apart; without them a
    // match above would prove little.
    EXPECT_GT(wide, 100);
    EXPECT_GT(unchopped, 100);
}
