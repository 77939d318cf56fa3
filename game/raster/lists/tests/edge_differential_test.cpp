// The edge set-ups' advance against the pairs' formula: integer pairs
// value + low32(step x dy), float pairs f32(double(dy) x double(step) +
// double(value)) with the product rounded to double first.
#include <bit>
#include <cmath>

#include "game/raster/lists/tests/lists_fixture.h"
#include "tests/differential.h"

namespace {

// Runs edge cases and seeded random cases through the five edge set-up routines and compares the
// moved values with a plain C++ model. Each Advance is planted in a guest edge record, the lifted
// routine runs on a block holding that one edge, and the record is read back in the order in which
// the model lists its results. PAIRS tells both the random generator and the model which fields a
// routine moves. The fixture's edge address passes from planting to the run, so planting must come
// first.
struct Advance {
    int32_t dy;
    uint32_t x, x_step;
    float depth, depth_step;
    uint32_t a, a_step, b, b_step, c, c_step;  // u, v and the shade: ints or f32 bits by routine
};

// Which pairs each routine carries, from the record table of the row pass.
struct Pairs {
    // Matters only when uv is set. It picks the form of a and b; the shade is an integer either
    // way.
    bool float_uv;
    uint32_t shade, shade_step;  // 0: none
    bool uv;
};
// Indexed by routine number, like EDGE_SETUP_VA, so entry 0 is a filler that the loop from 1 to 5
// never reads.
const Pairs PAIRS[6] = {{}, {false, 0, 0, false}, {false, EDGE_EXTRA_C, EDGE_EXTRA_C_STEP, true},
                        {true, EDGE_EXTRA_D, EDGE_EXTRA_D_STEP, true}, {false, 0, 0, true}, {true, 0, 0, true}};

class EdgeDifferential : public ListsTest {
  protected:
    uint32_t edge = 0;
    // First visible row of the layout. An edge whose top is ORIGIN - dy therefore has to advance
    // by dy steps.
    static constexpr int32_t ORIGIN = 500;

    Differential<Advance> differential(uint32_t n) {
        const Pairs p = PAIRS[n];
        const auto f32_word = [](Seeded& s) { return std::bit_cast<uint32_t>(s.f32_in(-3000.0f, 3000.0f)); };
        std::vector<Advance> edges;
        for (const float e : f32_edges()) {
            const uint32_t w = std::bit_cast<uint32_t>(e);
            // A negative dy puts the top below the first visible row. With -7, x becomes 0x1000 -
            // 7 * 0x1800 = 0xFFFF6800 in 32 bits.
            for (const int32_t dy : {0, 1, 3, -7, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u)})
                edges.push_back({dy, 0x1000, 0x1800, e, e, w, w, w, std::bit_cast<uint32_t>(0.3f), 5, w});
        }
        // At 2^24 neighbouring floats are 2 apart, so dy 1 ties back to 16777216 while dy 3 gives
        // 16777219 and rounds to 16777220. The shade crosses the signed limit at dy 1: 0x7FFF0000
        // + 0x10000 = 0x80000000.
        const uint32_t big = std::bit_cast<uint32_t>(16777216.0f), one = std::bit_cast<uint32_t>(1.0f);
        for (const int32_t dy : {1, 2, 3, 5})
            edges.push_back({dy, 0, 0, 16777216.0f, 1.0f, big, one, big, one, 0x7FFF0000u, 0x10000u});
        return Differential<Advance>{
            .edges = edges,
            .random =
                [p, f32_word](Seeded& s) {
                    // Only the full range can make a product wider than a double's 53 bits: 31
                    // bits of dy by 24 of step. Up to 100000 the product is exact.
                    const int32_t dy = s.pick<int32_t>({s.i32_in(-40, 40), s.i32_in(-100000, 100000),
                                                        s.i32_in(static_cast<int32_t>(0x80000000u), 0x7FFFFFFF)});
                    // The four zeros are a to b_step, filled below in the form this routine reads.
                    Advance k{dy,
                              static_cast<uint32_t>(s.i32_in(-0x7FFFFFFF, 0x7FFFFFFF)),
                              static_cast<uint32_t>(s.i32_in(-0x100000, 0x100000)),
                              s.f32_in(0.0f, 2.0f),
                              s.f32_in(-0.01f, 0.01f),
                              0, 0, 0, 0,
                              static_cast<uint32_t>(s.i32_in(-0x7FFFFFFF, 0x7FFFFFFF)),
                              static_cast<uint32_t>(s.i32_in(-0x40000, 0x40000))};
                    if (p.float_uv) {
                        k.a = f32_word(s), k.a_step = std::bit_cast<uint32_t>(s.f32_in(-50.0f, 50.0f));
                        k.b = f32_word(s), k.b_step = std::bit_cast<uint32_t>(s.f32_in(-0.3f, 0.3f));
                    } else {
                        k.a = static_cast<uint32_t>(s.i32_in(-0x7FFFFFFF, 0x7FFFFFFF));
                        k.a_step = static_cast<uint32_t>(s.i32_in(-0x7FFFFFFF, 0x7FFFFFFF));
                        k.b = static_cast<uint32_t>(s.i32_in(-0x1000000, 0x1000000));
                        k.b_step = static_cast<uint32_t>(s.i32_in(-0x30000, 0x30000));
                    }
                    return k;
                },
            .plant =
                [this](const Advance& k) {
                    // The subtraction is unsigned because ORIGIN - dy would overflow a signed int
                    // for a dy of 0x80000000. The other end is the largest int32, so the planted
                    // row stays the top.
                    edge = link_edge(0x24 | LINK_CLASS_TAIL, static_cast<int32_t>(static_cast<uint32_t>(ORIGIN) -
                                                                                 static_cast<uint32_t>(k.dy)),
                                     0x7FFFFFFF);
                    write_u32(edge + EDGE_X, k.x), write_u32(edge + EDGE_X_STEP, k.x_step);
                    write_f32(edge + EDGE_VALUE, k.depth), write_f32(edge + EDGE_VALUE_STEP, k.depth_step);
                    write_u32(edge + EDGE_EXTRA_A, k.a), write_u32(edge + EDGE_EXTRA_A_STEP, k.a_step);
                    write_u32(edge + EDGE_EXTRA_B, k.b), write_u32(edge + EDGE_EXTRA_B_STEP, k.b_step);
                    // Both shade slots get the same pair, so a routine that moves the wrong one,
                    // or both, shows up in the read-back.
                    write_u32(edge + EDGE_EXTRA_C, k.c), write_u32(edge + EDGE_EXTRA_C_STEP, k.c_step);
                    write_u32(edge + EDGE_EXTRA_D, k.c), write_u32(edge + EDGE_EXTRA_D_STEP, k.c_step);
                },
            .lifted =
                [this, n](const Advance&) {
                    const uint32_t blk = edge_block(1, {edge});
                    call_lifted(EDGE_SETUP_VA[n], {.eax = blk});
                    next_scratch = TEST_SCRATCH + 0x1000;  // the planted edge again next time
                    return ResultBits()
                        .u32_at(edge + EDGE_X)
                        .f32_at(edge + EDGE_VALUE)
                        .u32_at(edge + EDGE_EXTRA_A)
                        .u32_at(edge + EDGE_EXTRA_B)
                        .u32_at(edge + EDGE_EXTRA_C)
                        .u32_at(edge + EDGE_EXTRA_D);
                },
            .reference = [p](const Advance& k) { return reference(p, k, advance_f32); },
            .random_count = 3000,
        };
    }
    static float advance_f32(float value, float step, int32_t dy) {
        const double product = static_cast<double>(dy) * static_cast<double>(step);
        return static_cast<float>(product + static_cast<double>(value));
    }
    // The float step is a parameter so that the control can swap in its own rounding and keep
    // everything else equal.
    static ResultBits reference(const Pairs& p, const Advance& k, float (*advance)(float, float, int32_t)) {
        const uint32_t d = static_cast<uint32_t>(k.dy);
        // Unsigned arithmetic wraps without undefined behaviour, and the low 32 bits of the
        // product are the same for a signed dy.
        const auto i = [d](uint32_t v, uint32_t s) { return v + s * d; };
        const auto f = [&](uint32_t v, uint32_t s) {
            return std::bit_cast<uint32_t>(advance(std::bit_cast<float>(v), std::bit_cast<float>(s), k.dy));
        };
        ResultBits r;
        r.u32(i(k.x, k.x_step)).f32(advance(k.depth, k.depth_step, k.dy));
        // A routine without u and v must leave all four extra values as planted.
        if (!p.uv) return r.u32(k.a).u32(k.b).u32(k.c).u32(k.c);
        r.u32(p.float_uv ? f(k.a, k.a_step) : i(k.a, k.a_step));
        r.u32(p.float_uv ? f(k.b, k.b_step) : i(k.b, k.b_step));
        r.u32(p.shade == EDGE_EXTRA_C ? i(k.c, k.c_step) : k.c);
        return r.u32(p.shade == EDGE_EXTRA_D ? i(k.c, k.c_step) : k.c);
    }
    // The base set-up runs first, then the scratch pointer gets the same start that each run
    // restores, so every case plants at one address.
    void SetUp() override {
        ListsTest::SetUp();
        next_scratch = TEST_SCRATCH + 0x1000;
        lay_out(0, 100, ORIGIN, 100);
    }
};

TEST_F(EdgeDifferential, EveryRoutineAdvancesItsPairs) {
    for (uint32_t n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const Differential<Advance> d = differential(n);
        EXPECT_DIFFERENTIAL(d);
        // Control: a product kept in f32 before the sum.
        const Pairs p = PAIRS[n];
        // The depth pair is a float in every routine, so even the integer ones must show a
        // difference here. If none did, the cases would be too weak to prove the rounding order.
        EXPECT_NE(differing(d, std::function<ResultBits(const Advance&)>([p](const Advance& k) {
                      return reference(p, k, [](float v, float s, int32_t dy) {
                          return static_cast<float>(static_cast<float>(static_cast<double>(dy) * s) + v);
                      });
                  })),
                  0);
    }
}

}  // namespace
