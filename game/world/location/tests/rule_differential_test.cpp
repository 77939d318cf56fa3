// The rules' float routines against the formulas, bit for bit: the squared
// distance near its limit and the move onto another object.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"
#include "tests/differential.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t A = GAME_OBJECTS + GAME_OBJECT_SIZE, B = GAME_OBJECTS + 2 * GAME_OBJECT_SIZE;

int32_t node_vector[3];
void see_set_position() {
    for (int k = 0; k < 3; ++k) node_vector[k] = read_i32(guest().edx + 4 * k);
    stand_in_return();
}

class RuleDifferential : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        // This page holds the offset at 0x4C4DF4 that the move test plants.
        commit(0x4C4000, 0x1000);
        commit(0x4FB000, 0x7000);
    }
};

struct Pair {
    double ax, ay, az, bx, by, bz;
};

// Reference for the squared distance. Each difference and the final sum go through narrow, and y
// and x are added before z, because a different order could round differently. narrow_a chooses
// whether A's coordinates are narrowed before the subtraction.
double d2(const Pair& k, bool narrow_a) {
    const double ax = narrow_a ? narrow(k.ax) : k.ax, ay = narrow_a ? narrow(k.ay) : k.ay,
                 az = narrow_a ? narrow(k.az) : k.az;
    const double dx = narrow(ax - k.bx), dy = narrow(ay - k.by), dz = narrow(az - k.bz);
    return narrow((dy * dy + dx * dx) + dz * dz);
}

TEST_F(RuleDifferential, SquaredDistanceAtTheLimit) {
    // The limit is 400 squared, 160000, and the comparison is strict: the first edge lies exactly
    // on it and must answer 0.
    const Differential<Pair> d{
        .edges = {{0.0, 0.0, 0.0, 400.0, 0.0, 0.0}, {0.1, 0.0, 0.0, 400.1, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                  {-12.7, 5.5, 3.3, -12.7, 405.5, 3.3}},
        .random =
            [](Seeded& s) {
                // B on a sphere of radius 400 around A, give or take a little.
                const double ax = s.f64_in(-3000, 3000), ay = s.f64_in(-300, 300), az = s.f64_in(-3000, 3000);
                // The radius stays within 0.001 of 400, so rounding alone can decide many of the
                // answers. Points spread over a whole sphere would rarely test that.
                const double t = s.f64_in(0, 6.283), p = s.f64_in(-1.5, 1.5), r = 400.0 + s.f64_in(-0.001, 0.001);
                return Pair{ax, ay, az, ax + r * std::cos(t) * std::cos(p), ay + r * std::sin(p),
                            az + r * std::sin(t) * std::cos(p)};
            },
        .plant =
            [](const Pair& k) {
                write_f64(A + GO_X, k.ax), write_f64(A + GO_Y, k.ay), write_f64(A + GO_Z, k.az);
                write_f64(B + GO_X, k.bx), write_f64(B + GO_Y, k.by), write_f64(B + GO_Z, k.bz);
            },
        .lifted = [this](const Pair&) { return ResultBits().u32(call_lifted(0x428C3E, {.eax = A, .edx = B}).eax); },
        .reference = [](const Pair& k) { return ResultBits().u32(d2(k, true) < 160000.0 ? 1 : 0); },
    };
    EXPECT_DIFFERENTIAL(d);
    // Counts the cases where leaving A's coordinates unnarrowed changes the answer. At least one
    // is required, or the inputs could not tell the two formulas apart.
    EXPECT_GT(differing(d, std::function<ResultBits(const Pair&)>(
                               [](const Pair& k) { return ResultBits().u32(d2(k, false) < 160000.0 ? 1 : 0); })),
              0);
}

struct Move {
    double offset, x, y, z;
};

// A receives B's position with the offset added to x and z but not to y, while the node vector is
// cut from B's plain coordinates. An offset of 0.3 thus shows in A's doubles and never in the
// node's integers.
TEST_F(RuleDifferential, MoveOntoAnObject) {
    const StandIn s(node_set_position, see_set_position);
    const Differential<Move> d{
        .edges = {{0.3, -12.7, 5.9, 7.1}, {-0.0, 0.0, -0.0, 0.0}, {2.5, -2147483648.0, 3e9, -0.9}},
        .random =
            [](Seeded& s) {
                return Move{s.f64_in(-50, 50), s.f64_in(-40000, 40000), s.f64_in(-4000, 4000), s.f64_in(-40000, 40000)};
            },
        .plant =
            [](const Move& k) {
                write_f64(0x4C4DF4, k.offset);
                write_f64(B + GO_X, k.x), write_f64(B + GO_Y, k.y), write_f64(B + GO_Z, k.z);
            },
        .lifted =
            [this](const Move&) {
                call_lifted(0x428FD7, {.eax = A, .edx = B});
                return ResultBits()
                    .f64(read_f64(A + GO_X))
                    .f64(read_f64(A + GO_Y))
                    .f64(read_f64(A + GO_Z))
                    .i32(node_vector[0])
                    .i32(node_vector[1])
                    .i32(node_vector[2]);
            },
        .reference =
            [](const Move& k) {
                return ResultBits()
                    .f64(k.x + k.offset)
                    .f64(k.y)
                    .f64(k.z + k.offset)
                    .i32(chop_i32(k.x))
                    .i32(chop_i32(k.y))
                    .i32(chop_i32(k.z));
            },
        .random_count = 1000,
    };
    EXPECT_DIFFERENTIAL(d);
}

}  // namespace
