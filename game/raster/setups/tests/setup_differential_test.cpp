// Both set-ups against their formulas on one face: the cull, the gradients,
// each edge's set-up numbers, code and mark, bit for bit.
#include <bit>
#include <cstdio>
#include <string>

#include "game/raster/setups/tests/setups_fixture.h"
#include "tests/differential.h"

namespace {

// Runs A1 and A7 on one face at a time and compares its three edge records with a model of the
// arithmetic. A Face holds the corners and the routine's two scale globals; plant writes it to
// guest memory, lifted runs the routine and reads six fields per edge, and reference() works out
// the same six, so both must list them in the same order. Fields that no set-up writes are
// expected to keep their planted bytes. Each test then changes one rounding step of the model and
// requires a mismatch somewhere, which shows that the faces can tell the roundings apart.
struct Face {
    int32_t x[3], y[3];
    float a[3];
    uint32_t oc[3];
    float k;
    double c;
};

// The defaults give A1's arithmetic; A7 also sets a7 and f32_inverse. left_recip counts only
// together with a7, and then for left edges alone.
struct Variant {
    bool a7 = false;
    bool narrow_step = true;   // the A start from the f32 step
    bool left_recip = true;    // A7's left edges through f32(1 / rise)
    bool f32_inverse = false;  // the area's inverse through f32 (A7)
};

// What fill_edges plants at +off of edge i.
uint32_t planted(int i, uint32_t off) {
    // The set-ups OR their marks into this word, so it has to start at zero. Other words differ by
    // edge and offset: edge 1 at +40 starts with byte 0x80 + 40 + 3 = 0xAB and reads 0xAEADACAB.
    if (off == EDGE_SETUP_FLAGS) return 0;
    uint32_t v = 0;
    for (uint32_t b = 0; b < 4; ++b) v |= static_cast<uint32_t>(static_cast<uint8_t>(0x80 + off + b + 3 * i)) << (8 * b);
    return v;
}

// Top, middle and bottom corner of each case and where its middle corner
// lies, as the cases are defined.
struct CaseOrder {
    int top, middle, bottom;
    bool middle_left;
};
// Indexed by case_by_rows, so entry 0 is what the comments call case 1. With the middle corner on
// the left, the two short edges are left edges and the long one is the right edge; otherwise it is
// the reverse.
constexpr CaseOrder ORDERS[6] = {{2, 0, 1, true},  {0, 1, 2, true},  {0, 2, 1, false},
                                 {2, 1, 0, false}, {1, 0, 2, false}, {1, 2, 0, true}};

// The order of the tests settles ties. Rows 10, 50, 10 give 2 and rows 10, 10, 50 give 4, while 0
// and 1 need three different rows, so a flat edge can occur only in entries 2 to 5.
int case_by_rows(int32_t y0, int32_t y1, int32_t y2) {
    if (y0 < y1) {
        if (y2 < y0) return 0;                 // y2 < y0 < y1
        return y1 < y2 ? 1 : 2;                // y0 < y1 < y2, else y0 <= y2 <= y1
    }
    if (y2 < y1) return 3;                     // y2 < y1 <= y0
    return y0 < y2 ? 4 : 5;                    // y1 <= y0 < y2, else y1 <= y2 <= y0
}

ResultBits reference(const Face& k, const Variant& v) {
    ResultBits out;
    const auto u = [](int32_t s) { return static_cast<uint32_t>(s); };
    const uint32_t dx01 = u(k.x[1]) - u(k.x[0]), dx12 = u(k.x[2]) - u(k.x[1]);
    const uint32_t dy01 = u(k.y[1]) - u(k.y[0]), dy12 = u(k.y[2]) - u(k.y[1]);
    // Differences and products wrap modulo 2^32 and only the result is read as signed, which keeps
    // overflow defined in C++.
    const int32_t area = static_cast<int32_t>(dx01 * dy12 - dx12 * dy01);
    const float area_f = static_cast<float>(area);
    // The comparison is strict, so a zero area is culled too and the division below never sees
    // zero.
    const bool kept = 0.0f > area_f;
    float gx = 0, gy = 0;
    int which = 0;
    if (kept) {
        const double inv = v.f32_inverse ? narrow(1.0 / area_f) : 1.0 / area_f;
        const double d12 = static_cast<double>(k.a[2]) - static_cast<double>(k.a[1]);
        const double d01 = static_cast<double>(k.a[1]) - static_cast<double>(k.a[0]);
        const auto s = [](uint32_t w) { return static_cast<double>(static_cast<int32_t>(w)); };
        gx = static_cast<float>((s(dy12) * d01 - s(dy01) * d12) * inv);
        // The value changes by gx per column and gy per row on the plane through the three
        // corners. Both are narrowed here, and the edge steps below use the narrowed values.
        gy = static_cast<float>(-(inv * (d01 * s(dx12) - d12 * s(dx01))));
        which = case_by_rows(k.y[0], k.y[1], k.y[2]);
    }
    const CaseOrder& order = ORDERS[which];
    const uint32_t oc[3] = {k.oc[0] & 0xC, k.oc[1] & 0xC, k.oc[2] & 0xC};
    for (int e = 0; e < 3; ++e) {
        // Corners in index order: (0, 1), (1, 2), (0, 2).
        const int lo = e == 2 ? 0 : e, hi = e == 2 ? 2 : e + 1;
        // Rise and run are both taken from the lower to the higher corner index. An edge that runs
        // upward negates both, which leaves their quotient unchanged.
        const int32_t rise = static_cast<int32_t>(u(k.y[hi]) - u(k.y[lo]));
        const int32_t run = static_cast<int32_t>(u(k.x[hi]) - u(k.x[lo]));
        // A culled face leaves all three records as planted; a flat edge in a kept face leaves
        // only its own.
        if (!kept || rise == 0) {
            for (const uint32_t off : {EDGE_SETUP_FLAGS, EDGE_X, EDGE_X_STEP, EDGE_VALUE, EDGE_VALUE_STEP, EDGE_PIXEL_STEP})
                out.u32(planted(e, off));
            continue;
        }
        const bool has_top = lo == order.top || hi == order.top;
        const bool has_bottom = lo == order.bottom || hi == order.bottom;
        const bool long_edge = has_top && has_bottom;
        const bool left = order.middle_left ? !long_edge : long_edge;
        // A right side made of two edges marks the upper one 0x01 and the lower one 0x41. A single
        // long right edge gets 0x01.
        const uint8_t mark = left ? 0x02 : (order.middle_left || has_top) ? 0x01 : 0x41;
        const int top = k.y[lo] < k.y[hi] ? lo : hi;
        uint32_t code = e == 0 ? (oc[1] << 2) | oc[0] : e == 2 ? (oc[2] << 2) | oc[0] : (oc[2] << 2) | oc[1];
        if (e == 1 && which == 0) code = (oc[1] << 2) | oc[2];

        // The two quotients can differ after the chop: 25 * f32(1 / 25) is just under 1, so at
        // scale 4096 the step is 4095 instead of 4096.
        const double q = v.a7 && left && v.left_recip ? static_cast<double>(run) * narrow(1.0 / static_cast<double>(rise))
                                                      : static_cast<double>(run) / static_cast<double>(rise);
        const int32_t x_step = chop_i32(q * static_cast<double>(k.k));
        const int32_t start = static_cast<int32_t>(u(k.x[top]) << 12);
        // The start is moved back with the chopped integer step, not with q. A step of -2.75 is
        // stored as -2, and with c = 1 a start of 0 becomes 2.
        const int32_t x = chop_i32(static_cast<double>(start) - static_cast<double>(x_step) * k.c);
        const float attr_step = static_cast<float>(q * static_cast<double>(gx) + static_cast<double>(gy));
        const double step = v.narrow_step ? static_cast<double>(attr_step) : q * static_cast<double>(gx) + static_cast<double>(gy);
        const float attr = static_cast<float>(static_cast<double>(k.a[top]) - k.c * step);
        out.u32(code | mark).i32(x).i32(x_step).f32(attr).f32(attr_step);
        // Only a left edge receives the column gradient; on a right edge the planted word must
        // survive.
        out.u32(left ? std::bit_cast<uint32_t>(gx) : planted(e, EDGE_PIXEL_STEP));
    }
    return out;
}

std::string describe(const Face& k) {
    char text[320];
    // Nine and seventeen significant digits are enough to recover the exact f32 and f64 values, so
    // a printed face can be replayed.
    std::snprintf(text, sizeof text, "(%d,%d,%.9g,%u) (%d,%d,%.9g,%u) (%d,%d,%.9g,%u) K %.9g C %.17g", k.x[0], k.y[0],
                  k.a[0], k.oc[0], k.x[1], k.y[1], k.a[1], k.oc[1], k.x[2], k.y[2], k.a[2], k.oc[2], k.k, k.c);
    return text;
}

}  // namespace

class SetupDifferential : public SetupTest {
  protected:
    Differential<Face> differential(uint32_t va) {
        // In the third special face the area is -50352130, which f32 rounds to -50352128, so the
        // inverse is taken of the rounded area. The second has a step of -2^32.
        const std::vector<Face> edges = {
            // Flat tops and bottoms of cases 3 to 6.
            {{10, 30, 60}, {10, 50, 10}, {0.3f, 0.7f, 0.1f}, {4, 8, 0}, 4096.0f, 1.0},
            {{30, 10, 60}, {10, 50, 50}, {0.3f, 0.7f, 0.1f}, {0, 4, 8}, 4096.0f, 1.0},
            {{60, 10, 30}, {10, 10, 50}, {0.3f, 0.7f, 0.1f}, {8, 0, 12}, 4096.0f, 1.0},
            {{10, 60, 30}, {50, 50, 10}, {0.3f, 0.7f, 0.1f}, {12, 4, 0}, 4096.0f, 1.0},
            {{30, 60, 10}, {50, 10, 10}, {0.3f, 0.7f, 0.1f}, {0, 0, 4}, 4096.0f, 1.0},
            {{60, 30, 10}, {50, 10, 50}, {0.3f, 0.7f, 0.1f}, {4, 4, 8}, 4096.0f, 1.0},
            // Chop toward zero, an out-of-range step, an area beyond 2^24.
            {{0, -11, 30}, {0, 4, 40}, {0.3f, 0.7f, 0.1f}, {0, 0, 0}, 1.0f, 1.0},
            {{-100, -1048676, -100}, {0, 1, 100}, {0.3f, 0.7f, 0.1f}, {0, 0, 0}, 4096.0f, 1.0},
            {{0, -4097, 4097}, {0, 4097, 8193}, {0.3f, 0.7f, 0.1f}, {0, 0, 0}, 4096.0f, 0.5},
            // Zero area, positive area.
            {{0, 0, 5}, {0, 0, 9}, {0.3f, 0.7f, 0.1f}, {0, 0, 0}, 4096.0f, 1.0},
            {{50, 60, 20}, {10, 70, 40}, {0.3f, 0.1f, 0.7f}, {0, 0, 0}, 4096.0f, 1.0},
        };
        return Differential<Face>{
            .edges = edges,
            .random =
                [](Seeded& s) {
                    Face k{};
                    for (int i = 0; i < 3; ++i) {
                        k.x[i] = s.i32_in(-3000, 3000);
                        k.y[i] = s.i32_in(-1000, 1000);
                        k.a[i] = s.f32_in(0.001f, 3.0f);
                        // 0x13 has neither of the bits in 0xC, so it checks that the other flag
                        // bits are masked out.
                        k.oc[i] = s.pick<uint32_t>({0, 4, 8, 12, 0x13});
                    }
                    // Most faces facing the view: the winding with negative area.
                    const int64_t area = int64_t(k.x[1] - k.x[0]) * (k.y[2] - k.y[1]) -
                                         int64_t(k.x[2] - k.x[1]) * (k.y[1] - k.y[0]);
                    // Exchanging corners 1 and 2 negates the area. About one in eight of the faces
                    // with positive area is left as it is, so that the cull is exercised as well.
                    if (area > 0 && s.next() % 8 != 0) {
                        std::swap(k.x[1], k.x[2]);
                        std::swap(k.y[1], k.y[2]);
                    }
                    k.k = s.f32_in(100.0f, 8192.0f);
                    k.c = s.f64_in(0.1, 3.0);
                    return k;
                },
            .plant =
                [this, va](const Face& k) {
                    write_u32(BLOCK + BLOCK_MATERIAL, va == A1_VA ? 0 : MATERIAL);
                    (va == A1_VA ? setup_a1_slope_scale : setup_a7_slope_scale).set(k.k);
                    (va == A1_VA ? setup_a1_start_row_offset : setup_a7_start_row_offset).set(k.c);
                    fill_edges(3);
                    for (int i = 0; i < 3; ++i) set_corner(i, {k.x[i], k.y[i], k.a[i], k.oc[i]});
                    set_face(0, {0, 1, 2}, {0, 1, 2});
                },
            .lifted =
                [this, va](const Face&) {
                    run(va);
                    ResultBits r;
                    for (int e = 0; e < 3; ++e)
                        r.u32_at(edge(e) + EDGE_SETUP_FLAGS)
                            .u32_at(edge(e) + EDGE_X)
                            .u32_at(edge(e) + EDGE_X_STEP)
                            .f32_at(edge(e) + EDGE_VALUE)
                            .f32_at(edge(e) + EDGE_VALUE_STEP)
                            .u32_at(edge(e) + EDGE_PIXEL_STEP);
                    return r;
                },
            .reference = [va](const Face& k) { return reference(k, {.a7 = va == A7_VA, .f32_inverse = va == A7_VA}); },
            .describe = describe,
        };
    }
};

TEST_F(SetupDifferential, A1MatchesItsFormulas) {
    const auto d = differential(A1_VA);
    EXPECT_DIFFERENTIAL(d);
    // Taking the start value from the unrounded step must give a mismatch, and so must A1 with its
    // inverse narrowed to f32.
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.narrow_step = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.f32_inverse = true}); }), 0);
}

TEST_F(SetupDifferential, A7MatchesItsFormulas) {
    const auto d = differential(A7_VA);
    EXPECT_DIFFERENTIAL(d);
    EXPECT_NE(differing<Face>(d, [](const Face& k) {
                  return reference(k, {.a7 = true, .narrow_step = false, .f32_inverse = true});
              }),
              0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) {
                  return reference(k, {.a7 = true, .left_recip = false, .f32_inverse = true});
              }),
              0);
    // Here f32_inverse stays false, so the area's inverse is kept in double, which must not match
    // A7.
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.a7 = true}); }), 0);
}
