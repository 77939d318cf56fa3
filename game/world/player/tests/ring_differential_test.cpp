// The choice ring's float routines against direct computations of their
// formulas: the cubic of place_ring_entries, the approach and ring paths and
// the approach frame's title_x and curve_speed, over edge inputs and seeded
// random ones.
#include "game/world/player/tests/ring_fixture.h"
#include "tests/differential.h"

namespace {

// One input of the cubic: the place on the curve, the two factors of its advance, and four control
// points of three axes.
struct Cubic {
    float t, speed;
    double delta;
    double p[4][3];
};

// The weights are u cubed, K u u t, K u t t and t cubed, with u = 1 - t. Results are compared bit
// for bit, so each narrow() and the order of the sums matter. narrow_q = false leaves the square
// of u unrounded and serves as a control.
ResultBits cubic_reference(const Cubic& k, bool narrow_q) {
    const double kk = w(lit::K), t = w(k.t);
    const double u = narrow(1.0 - t);
    const double q = narrow_q ? narrow(u * u) : u * u;
    const double w0 = narrow(q * u), w1 = narrow((q * kk) * t);
    const double s = narrow(t * t);
    const double w2 = narrow((u * kk) * s), w3 = narrow(s * t);
    ResultBits r;
    double point[3];
    for (int a = 0; a < 3; ++a) {
        point[a] = ((w1 * k.p[1][a] + w0 * k.p[0][a]) + w2 * k.p[2][a]) + w3 * k.p[3][a];
        r.f64(point[a]);
    }
    // The node gets whole numbers, cut and not rounded: at t = 0 the first edge point 10.7, -2.7,
    // 5.3 gives 10, -2, 5.
    for (int a = 0; a < 3; ++a) r.i32(chop_i32(point[a]));
    float next = f32(w(k.speed) * k.delta + t);
    // Written as a negated comparison so that a NaN ends at 1 too, as does a sum of 1 or more:
    // 0.998 + 0.005 becomes 1. Minus infinity passes unchanged.
    if (!(1.0 > w(next))) next = 1.0f;
    return r.f32(next);
}

// One input of the path routines: where OBJ_A and OBJ_B stand, the yaw of OBJ_B and the chosen
// entry.
struct Objects {
    double a[3], b[3];
    int32_t yaw;
    int32_t current;
};

}  // namespace

TEST_F(RingTest, CubicMatchesItsFormula) {
    const uint32_t node = model(1);
    write_u32(RING + RING_ENTRY_NODES, node);
    const uint32_t at = node_of(node) + NODE_POSITION;
    std::vector<Cubic> edges;
    // Both zeros, the end of the curve, a step across the end, and values that are not finite,
    // which the clamp has to handle.
    for (const float t : {0.0f, -0.0f, 1.0f, 0.3f, 0.998f, 0.5f, nan_f32(), inf_f32(), -inf_f32()})
        edges.push_back({t, 0.005f, 1.0, {{10.7, -2.7, 5.3}, {100.1, 40.9, -20.3}, {-50.7, 80.3, 60.1}, {200.9, -10.1, 300.7}}});
    const Differential<Cubic> d{
        .edges = edges,
        .random = [](Seeded& s) {
            Cubic k{s.f32_in(0, 1), s.f32_in(0.001f, 0.2f), s.f64_in(0.1, 3.0), {}};
            for (auto& p : k.p)
                for (double& v : p) v = s.f64_in(-5000, 5000);
            return k;
        },
        .plant = [](const Cubic& k) {
            // All inputs are written again for each run, since the routine itself moves curve_t
            // on.
            write_u8(RING + RING_ENTRY_COUNT, 1);
            write_f32(RING + RING_CURVE_T, k.t);
            write_f32(RING + RING_CURVE_SPEED, k.speed);
            frame_delta.set(k.delta);
            for (uint32_t p = 0; p < 4; ++p)
                for (uint32_t a = 0; a < 3; ++a) write_f64(path(0, p, a), k.p[p][a]);
        },
        .lifted = [this, at](const Cubic&) {
            call_lifted(0x43F33F, {.eax = RING});
            ResultBits r;
            for (uint32_t a = 0; a < 3; ++a) r.f64(read_f64(RING + RING_CURVE_POINT + 8 * a));
            for (uint32_t a = 0; a < 3; ++a) r.i32(read_i32(at + 4 * a));
            return r.f32_at(RING + RING_CURVE_T);
        },
        .reference = [](const Cubic& k) { return cubic_reference(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    // The control must differ on at least one input. Otherwise the inputs could not show whether
    // the square is rounded, and the match above would prove less.
    EXPECT_NE(differing(d, std::function<ResultBits(const Cubic&)>([](const Cubic& k) { return cubic_reference(k, false); })), 0);
}

namespace {

ResultBits approach_reference(const Objects& k) {
    const double* A = k.a;
    const double* B = k.b;
    // Angles count 4096 to the turn. Unsigned addition lets the sum wrap without overflow: yaw
    // 0x600 gives 0x1000, masked to 0, and 0x5FF gives 0xFFF.
    const double s = static_cast<double>((static_cast<uint32_t>(k.yaw) + 0xA00u) & 0xFFFu);
    // The two factors are applied one after the other; multiplying them together first could
    // change the last bit.
    const double a = ((lit::ANGLE_BASE - s) * lit::ANGLE_1) * lit::ANGLE_2;
    ResultBits r;
    for (int i = 0; i < 2; ++i) {
        // Entry i is shifted by i times these steps, so entry 0 has the plain points and entry 1
        // starts 30 further in x, 50 in y and -30 in z. The brackets below keep the order of the
        // additions.
        const double d30 = 30 * i, d50 = 50 * i, d70 = 70 * i, d100 = 100 * i;
        r.f64(d30 + A[0]).f64((A[1] + lit::P0_Y) + d50).f64(A[2] - d30);
        r.f64((A[0] + lit::P1_XZ) - d100).f64((A[1] + lit::P1_Y) + d50).f64((A[2] + lit::P1_XZ) - d70);
        r.f64((B[0] + lit::P2_X) + d100).f64((B[1] + lit::P23_Y) + d50).f64((B[2] + lit::P2_Z) + d100);
        r.f64(std::cos(a) * lit::P3_RADIUS + B[0]).f64((B[1] + lit::P23_Y) + d50).f64(std::sin(a) * lit::P3_RADIUS + B[2]);
    }
    return r;
}

// The ring paths; `other_grouping` adds the reach to cos(a) x r2 + X
// instead of X first, as a control.
ResultBits loop_reference(const Objects& k, bool other_grouping) {
    const double X = k.b[0], Y = k.b[1], Z = k.b[2];
    const double s = static_cast<double>((static_cast<uint32_t>(k.yaw) + 0xA00u) & 0xFFFu);
    const double a = ((lit::LOOP_BASE - s) * lit::LOOP_1) * lit::LOOP_2;
    ResultBits r;
    for (int i = 0; i < 3; ++i) {
        // The chosen entry circles at radius 130, the others at 150. A choice outside 0 to 2, such
        // as -1 or the back and leave lines, leaves all three at 150.
        const double r2 = k.current == i ? 130 : 150;
        const double c = std::cos(a) * r2, sn = std::sin(a) * r2;
        r.f64(c + X).f64((Y + lit::LOOP_P03_Y) + 50.0 * i).f64(sn + Z);
        r.f64(other_grouping ? (c + X) + 200 : c + (200 + X)).f64((Y + lit::LOOP_P1_Y) + 60.0 * i).f64(sn + Z);
        r.f64(c + X).f64((Y + lit::LOOP_P2_Y) + 40.0 * i).f64(other_grouping ? (sn + Z) + 200 : sn + (200 + Z));
        // The last point repeats the first, so the curve closes and can start again at 0 without a
        // jump.
        r.f64(c + X).f64((Y + lit::LOOP_P03_Y) + 50.0 * i).f64(sn + Z);
    }
    return r;
}

Objects random_objects(Seeded& s) {
    Objects k{};
    for (double& v : k.a) v = s.f64_in(-20000, 20000);
    for (double& v : k.b) v = s.f64_in(-20000, 20000);
    // Reaches many turns both ways, so that the masking is tested on negative yaws too.
    k.yaw = s.i32_in(-100000, 100000);
    k.current = s.i32_in(-1, 4);
    return k;
}

void plant_objects(const Objects& k) {
    set_position(OBJ_A, k.a[0], k.a[1], k.a[2], 0);
    set_position(OBJ_B, k.b[0], k.b[1], k.b[2], k.yaw);
    write_i32(RING + RING_CURRENT_ENTRY, k.current);
}

// Reads entry by entry, point by point, axis by axis, the order in which the references add their
// values.
ResultBits paths_read(uint32_t entries) {
    ResultBits r;
    for (uint32_t i = 0; i < entries; ++i)
        for (uint32_t p = 0; p < 4; ++p)
            for (uint32_t a = 0; a < 3; ++a) r.f64(read_f64(path(i, p, a)));
    return r;
}

}  // namespace

TEST_F(RingTest, PathsMatchTheirFormulas) {
    // The first two yaws lie on either side of the wrap to 0, and -2560 gives exactly 0.
    // 0x7FFFFFFF would overflow a signed sum. The third row mixes sizes so far apart that the
    // order of additions shows.
    const std::vector<Objects> edges = {
        {{0.3, -0.7, 1.1}, {100.3, 20.7, -50.9}, 0x600, 1},
        {{0.3, -0.7, 1.1}, {100.3, 20.7, -50.9}, 0x5FF, 0},
        {{-1e9, 1e9, 0.1}, {-0.0, 0.0, 1e-300}, -2560, 2},
        {{5.5, 6.5, 7.5}, {8.1, 9.1, 10.1}, 0x7FFFFFFF, -1},
    };
    write_u8(RING + RING_ENTRY_COUNT, 2);
    const Differential<Objects> approach{
        .edges = edges,
        .random = random_objects,
        .plant = plant_objects,
        .lifted = [this](const Objects&) {
            call_lifted(0x43F56E, {.eax = OBJ_A, .edx = OBJ_B, .ebx = RING});
            return paths_read(2);
        },
        .reference = approach_reference,
    };
    EXPECT_DIFFERENTIAL(approach);

    const Differential<Objects> loops{
        .edges = edges,
        .random = random_objects,
        .plant = [](const Objects& k) {
            plant_objects(k);
            // The approach runs with two entries and the loops with three, the number
            // loop_reference computes.
            write_u8(RING + RING_ENTRY_COUNT, 3);
        },
        .lifted = [this](const Objects&) {
            call_lifted(0x43FB15, {.eax = OBJ_B, .edx = RING});
            return paths_read(3);
        },
        .reference = [](const Objects& k) { return loop_reference(k, false); },
    };
    EXPECT_DIFFERENTIAL(loops);
    // The other order of additions must show up on some input, which proves that the inputs can
    // tell the two groupings apart.
    EXPECT_NE(differing(loops, std::function<ResultBits(const Objects&)>(
                                   [](const Objects& k) { return loop_reference(k, true); })),
              0);
}

TEST_F(RingTest, ApproachTitleAndSpeedMatchTheirFormulas) {
    const StandIn p(print_plain_text, see_print);
    open();
    // The title's x is cut to a whole number and kept at 40 or more. The speed shrinks with the
    // way left, down to 0x3BA3D70A, which is 0.005f. The negated comparison gives a NaN that floor
    // as well.
    const auto reference = [](float t, bool rounded) {
        const double left = 1.0 - w(t);
        const double v = left * lit::TITLE_FACTOR + lit::TITLE_ADDEND;
        int32_t x = rounded ? round_i32(v) : chop_i32(v);
        if (x < 40) x = 40;
        float speed = f32(left / lit::SPEED_DIVISOR);
        if (!(w(speed) >= lit::SPEED_FLOOR)) speed = std::bit_cast<float>(0x3BA3D70Au);
        return ResultBits().i32(x).f32(speed);
    };
    std::vector<float> edges = f32_edges();
    for (const float t : {0.3f, 0.7764f, 0.8386f, 0.84f, 0.999f}) edges.push_back(t);
    const Differential<float> d{
        .edges = edges,
        .random = [](Seeded& s) { return s.f32_in(-0.5f, 1.0f); },
        .plant = [](const float& t) {
            write_f32(RING + RING_CURVE_T, t);
            // Set for each input, because a flight that ends turns the phase to 1.
            write_u32(RING + RING_PHASE, 0);
        },
        .lifted = [this](const float&) {
            // The frame prints the title each time, and the list would otherwise grow over all
            // inputs.
            prints.clear();
            call_lifted(0x43F9AA, {.eax = OBJ_A});
            return ResultBits().i32(read_i32(RING + RING_TITLE_X)).f32_at(RING + RING_CURVE_SPEED);
        },
        .reference = [reference](const float& t) { return reference(t, false); },
    };
    EXPECT_DIFFERENTIAL(d);
    // Rounding x instead of cutting it must give another result somewhere, or the inputs would not
    // settle which of the two is used.
    EXPECT_NE(differing(d, std::function<ResultBits(const float&)>([reference](const float& t) { return reference(t, true); })),
              0);
}
