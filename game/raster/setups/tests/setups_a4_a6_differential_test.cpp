// The three textured set-ups against their formulas on one face: every
// byte of the three edges (geometry, marks, links and the left fill),
// bit for bit, over edge inputs and seeded random faces, levels included.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/raster/setups/tests/setups_a4_a6_fixture.h"
#include "tests/differential.h"

namespace {

// The corners' x, y, w and so on are held as one array per quantity, and the base face in
// differential() fills the members by position, so their order matters.
struct Face {
    int32_t x[3], y[3];
    float w[3];
    // Only bits 2 and 3 reach the expected flags word. The random value 0x13 therefore counts as 0
    // and checks that the other bits are ignored.
    uint32_t oc[3];
    int32_t u[3], v[3];
    int32_t kind;
    uint32_t levels;  // the node's shade word (no lights)
    // k turns a slope into the stored x step, and c is how many rows of step are taken off the top
    // corner's values to get the start. With k = 4096 the step has 12 fraction bits, matching the
    // corner's x << 12.
    float k;
    double c;
    float gs;  // A6's gradient scale
};

// The defaults describe the expected rounding. Each test also flips one flag at a time and
// requires a difference somewhere, which proves that the chosen faces can tell the two roundings
// apart.
struct Variant {
    bool a6 = false;
    bool a5 = false;
    bool left_recip = true;    // left slopes through f32(1 / rise)
    bool narrow_step = true;   // starts from the steps as stored
    bool exact_first = true;   // the first product of the u, v (or v*q) x gradient unrounded
};

constexpr uint32_t BYTES = TEXTURED_EDGE_BYTES;
// These must equal the bounds that TexturedTest::SetUp plants in guest memory, or the expected
// levels drift from the ones under test.
const double BOUNDS[6] = {2.5, 10.0, 40.0, 160.0, 640.0, 2560.0};

// A host copy of the three edges, addressed by the same byte offsets as the guest's. Going through
// memcpy keeps the 32-bit accesses free of alignment and aliasing trouble.
struct Image {
    uint8_t b[3][BYTES];
    void put32(int e, uint32_t off, uint32_t v) { std::memcpy(&b[e][off], &v, 4); }
    uint32_t get32(int e, uint32_t off) const {
        uint32_t v;
        std::memcpy(&v, &b[e][off], 4);
        return v;
    }
    void putf(int e, uint32_t off, float v) { put32(e, off, std::bit_cast<uint32_t>(v)); }
    float getf(int e, uint32_t off) const { return std::bit_cast<float>(get32(e, off)); }
};

// The arithmetic runs in double, and each F marks a place where the value is rounded to f32.
// Adding or dropping one can change the last bits of a result that is compared bit for bit.
double f(float v) { return static_cast<double>(v); }
float F(double v) { return static_cast<float>(v); }
double s32(uint32_t v) { return static_cast<double>(static_cast<int32_t>(v)); }

// The level from its bounds: the count of bounds the measure exceeds
// (the fixture's bounds ascend).
uint32_t level_of(double m) {
    // The comparison is strict: 12.0 exceeds 2.5 and 10.0 and gives level 2, while exactly 10.0
    // gives level 1.
    uint32_t level = 0;
    for (const double b : BOUNDS)
        if (m > b) ++level;
    return level;
}

// Corner indices from the smallest y to the largest. middle_left says that the two short edges
// form the left side and the top-to-bottom edge the right.
struct CaseOrder {
    int top, middle, bottom;
    bool middle_left;
};
constexpr CaseOrder ORDERS[6] = {{2, 0, 1, true},  {0, 1, 2, true},  {0, 2, 1, false},
                                 {2, 1, 0, false}, {1, 0, 2, false}, {1, 2, 0, true}};

// Returns the 0-based row of ORDERS. Ties fall through the strict comparisons: ranks 0, 0, 1 fail
// y0 < y1 and y2 < y1, then pass y0 < y2 and give 4, while ranks 0, 1, 1 give 2.
int order_of(int32_t y0, int32_t y1, int32_t y2) {
    if (y0 < y1) return y2 < y0 ? 0 : y1 < y2 ? 1 : 2;
    return y2 < y1 ? 3 : y0 < y2 ? 4 : 5;
}

// Builds the three edges on the host as the set-up should leave them: background pattern, area
// test, gradients with the level, then one pass per edge for slopes, marks, links and the left
// fill. The affine and A6 branches meet in d_u, d_v, top_u and top_v, so the edge pass can treat
// them alike until the u, v fields are written.
ResultBits reference(const Face& k, const Variant& var) {
    Image img;
    for (int e = 0; e < 3; ++e) {
        // The same pattern as TexturedTest::fill_edges, so a byte the set-up should leave alone is
        // checked too. Byte 4 of edge 1, for example, is 0x87.
        for (uint32_t b = 0; b < BYTES; ++b) img.b[e][b] = static_cast<uint8_t>(0x80 + b + 3 * e);
        img.put32(e, EDGE_SETUP_FLAGS, 0);
    }
    constexpr auto u32 = [](int32_t v) { return static_cast<uint32_t>(v); };
    // Unsigned subtraction wraps modulo 2^32, where signed overflow would be undefined in C++. s32
    // gives the sign back afterwards.
    const uint32_t dx01 = u32(k.x[1]) - u32(k.x[0]), dx12 = u32(k.x[2]) - u32(k.x[1]);
    const uint32_t dy01 = u32(k.y[1]) - u32(k.y[0]), dy12 = u32(k.y[2]) - u32(k.y[1]);
    // The products and their difference wrap to 32 bits before the sign is read. The base face
    // gives 0 * -5 - 10 * 10 = -100 and is kept.
    const float area_f = F(s32(dx01 * dy12 - dx12 * dy01));
    // Zero and positive areas drop the face, so the result is the untouched pattern. This also
    // keeps a zero area away from the division below.
    if (!(0.0f > area_f)) {
        ResultBits out;
        for (int e = 0; e < 3; ++e)
            for (uint32_t off = 4; off < BYTES; off += 4) out.u32(img.get32(e, off));
        return out;
    }
    const double inv = f(F(1.0 / f(area_f)));
    // The y differences stay exact here while the x differences are rounded to f32; the formulas
    // below depend on which copy they take.
    const double ry01 = s32(dy01), ry12 = s32(dy12);
    const double rx01f = f(F(s32(dx01))), rx12f = f(F(s32(dx12)));
    const int levelled = var.a6 ? LEVELLED_KIND_PERSPECTIVE : LEVELLED_KIND_AFFINE;
    // Squares a gradient with one factor unrounded and the other rounded to f32, then rounds the
    // product.
    const auto sq = [](double g) { return F(g * f(F(g))); };

    // Per edge: the differences, per pixel steps and the top values.
    double d_u[3], d_v[3], top_u[3], top_v[3];
    float gx, gy, udx, vdx;
    uint32_t level = 0;
    if (!var.a6) {
        const double w0 = f(k.w[0]), w1 = f(k.w[1]), w2 = f(k.w[2]);
        const double dw01 = w1 - w0, dw12 = w2 - w1;
        // Gradients of w across x and down y from the plane through the three corners. The base
        // face has dw01 = 0.4 and dw12 = -0.6, so gx is about (0.4 * -5 + 0.6 * 10) * -0.01 =
        // -0.04 and gy about 0.04.
        gx = F((dw01 * ry12 - dw12 * ry01) * inv);
        gy = F(-((dw01 * rx12f - dw12 * rx01f) * inv));
        int32_t u[3] = {k.u[0], k.u[1], k.u[2]}, v[3] = {k.v[0], k.v[1], k.v[2]};
        const auto d = [](int32_t a, int32_t b) { return s32(static_cast<uint32_t>(b) - static_cast<uint32_t>(a)); };
        float du[3] = {F(d(u[0], u[1])), F(d(u[1], u[2])), F(d(u[0], u[2]))};
        float dv[3] = {F(d(v[0], v[1])), F(d(v[1], v[2])), F(d(v[0], v[2]))};
        // The first product takes the exact integer difference, the second the f32 copy. They part
        // above 2^24: 16777217 becomes 16777216 as an f32.
        udx = F(((var.exact_first ? d(u[0], u[1]) : f(du[0])) * ry12 - f(du[1]) * ry01) * inv);
        vdx = F(((var.exact_first ? d(v[0], v[1]) : f(dv[0])) * ry12 - f(dv[1]) * ry01) * inv);
        if (k.kind == levelled) {
            const float ux2 = F(f(udx) * f(udx)), vx2 = F(f(vdx) * f(vdx));
            const float uy2 = sq((f(du[0]) * rx12f - f(du[1]) * rx01f) * inv);
            const float vy2 = sq((f(dv[0]) * rx12f - f(dv[1]) * rx01f) * inv);
            const float gu = F(f(ux2) + f(uy2)), gv = F(f(vx2) + f(vy2));
            // The smaller of the squared u and v gradient lengths picks the level. The base face
            // gives about 69.25 for u and 215.3 for v; 69.25 exceeds 2.5, 10 and 40, so the level
            // is 3.
            level = level_of(f(std::fmin(gu, gv)));
            if (level) {
                const double scale = std::ldexp(1.0, -static_cast<int>(level));
                // The corner values are scaled and chopped back to integers, but the differences
                // below are scaled on their own and keep their fractions. At level 3 a u of 70
                // becomes 8.75 and is stored as 8, while a difference of 70 stays 8.75.
                // Recomputing the differences from the chopped corners would give other steps.
                for (int i = 0; i < 3; ++i) {
                    u[i] = chop_i32(u[i] * scale);
                    v[i] = chop_i32(v[i] * scale);
                }
                for (int i = 0; i < 3; ++i) {
                    du[i] = F(f(du[i]) * scale);
                    dv[i] = F(f(dv[i]) * scale);
                }
                udx = F(f(udx) * scale);
                vdx = F(f(vdx) * scale);
            }
        }
        // Index 2 holds corner 2 minus corner 0, matching the lo and hi chosen for edge 2 in the
        // edge pass.
        for (int i = 0; i < 3; ++i) {
            d_u[i] = du[i];
            d_v[i] = dv[i];
            top_u[i] = u[i];
            top_v[i] = v[i];
        }
    } else {
        const double q0 = f(k.w[0]), q1 = f(k.w[1]), q2 = f(k.w[2]);
        const double dq10 = q1 - q0, dq21 = q2 - q1;
        // Unlike the affine branch, gx here uses y differences rounded to f32. The gradients of
        // the products further down go back to the exact ones.
        const double ry21f = f(F(ry12)), ry10f = f(F(ry01));
        gx = F((dq10 * ry21f - dq21 * ry10f) * inv);
        gy = F(-((dq10 * rx12f - dq21 * rx01f) * inv));
        float uq[3], vq[3];
        // u and v are multiplied by the corner's w and rounded to f32 at once, so the differences
        // below start from rounded products.
        for (int i = 0; i < 3; ++i) uq[i] = F(k.u[i] * f(k.w[i]));
        for (int i = 0; i < 3; ++i) vq[i] = F(k.v[i] * f(k.w[i]));
        // The level is measured on plain u and v, not on their products with w. In the x gradients
        // the first difference is exact and the second rounded; in the y gradients both are
        // rounded.
        if (k.kind == levelled) {
            const double du21 = s32(u32(k.u[2]) - u32(k.u[1])), du10 = s32(u32(k.u[1]) - u32(k.u[0]));
            const double dv21 = s32(u32(k.v[2]) - u32(k.v[1])), dv10 = s32(u32(k.v[1]) - u32(k.v[0]));
            const double du21f = f(F(du21)), du10f = f(F(du10)), dv21f = f(F(dv21)), dv10f = f(F(dv10));
            const float ux2 = sq((du10 * ry21f - du21f * ry10f) * inv);
            const float vx2 = sq((ry21f * dv10 - ry10f * dv21f) * inv);
            const float uy2 = sq((du10f * rx12f - du21f * rx01f) * inv);
            const float vy2 = sq(inv * (rx12f * dv10f - rx01f * dv21f));
            const float gu = F(f(ux2) + f(uy2)), gv = F(f(vx2) + f(vy2));
            level = level_of(f(std::fmin(gu, gv)));
        }
        float dvq20 = F(f(vq[2]) - vq[0]), duq20 = F(f(uq[2]) - uq[0]), duq21 = F(f(uq[2]) - uq[1]),
              duq10 = F(f(uq[1]) - uq[0]);
        udx = F((f(duq10) * ry12 - f(duq21) * ry01) * inv);
        float dvq21 = F(f(vq[2]) - vq[1]);
        // Kept unrounded for the first product of vdx; the edge's own step uses the f32 copy.
        const double dvq10_exact = f(vq[1]) - vq[0];
        float dvq10 = F(dvq10_exact);
        vdx = F(inv * (ry12 * (var.exact_first ? dvq10_exact : f(dvq10)) - ry01 * f(dvq21)));
        // Everything derived from u and v is scaled as f32 without a chop, so the fractions
        // survive. gx and gy belong to w and stay unscaled.
        if (level) {
            const double scale = std::ldexp(1.0, -static_cast<int>(level));
            for (float* p : {&uq[0], &uq[1], &uq[2], &vq[0], &vq[1], &vq[2], &duq10, &dvq10, &duq21, &dvq21, &duq20,
                             &dvq20, &udx, &vdx})
                *p = F(f(*p) * scale);
        }
        const float du[3] = {duq10, duq21, duq20}, dv[3] = {dvq10, dvq21, dvq20};
        for (int i = 0; i < 3; ++i) {
            d_u[i] = du[i];
            d_v[i] = dv[i];
            top_u[i] = uq[i];
            top_v[i] = vq[i];
        }
    }
    // A5 takes only the low five bits, the others the whole word, of which the low byte is stored
    // later. For 0x25, A5 gives 31 - 5 = 0x1A and A4 gives 31 - 37, stored as 0xFA.
    const uint32_t shade = 31u - (var.a5 ? k.levels & 0x1F : k.levels);
    const int which = order_of(k.y[0], k.y[1], k.y[2]);
    const CaseOrder& order = ORDERS[which];
    const uint32_t oc[3] = {k.oc[0] & 0xC, k.oc[1] & 0xC, k.oc[2] & 0xC};
    for (int e = 0; e < 3; ++e) {
        // Edge 2 joins corners 0 and 2 and is taken from 0 to 2, so its differences have the same
        // sense as d_u[2] and d_v[2].
        const int lo = e == 2 ? 0 : e, hi = e == 2 ? 2 : e + 1;
        const int32_t rise = static_cast<int32_t>(u32(k.y[hi]) - u32(k.y[lo]));
        const int32_t run = static_cast<int32_t>(u32(k.x[hi]) - u32(k.x[lo]));
        // A flat edge keeps its zero flags and the pattern in its other fields, and the division
        // by rise never sees zero.
        if (rise == 0) continue;
        const bool has_top = lo == order.top || hi == order.top;
        const bool has_bottom = lo == order.bottom || hi == order.bottom;
        const bool long_edge = has_top && has_bottom;
        // The long edge runs from top to bottom. It is the left side when the middle corner lies
        // to the right; otherwise the two short edges are.
        const bool left = order.middle_left ? !long_edge : long_edge;
        // 0x02 marks a left edge, 0x01 a right edge that starts at the top corner, and 0x41 the
        // lower of two short right edges.
        const uint8_t mark = left ? 0x02 : (order.middle_left || has_top) ? 0x01 : 0x41;
        const int top = k.y[lo] < k.y[hi] ? lo : hi;
        // The corner fields land in bits 2..3 and 4..5, clear of the mark's bits 0, 1 and 6. With
        // 4 and 8 at corners 1 and 2, edge 1 gets 0x24; in the first case A5 and A6 swap the two,
        // giving 0x18.
        uint32_t code = e == 0 ? (oc[1] << 2) | oc[0] : e == 2 ? (oc[2] << 2) | oc[0] : (oc[2] << 2) | oc[1];
        if (e == 1 && which == 0 && (var.a5 || var.a6)) code = (oc[1] << 2) | oc[2];

        const double r = f(F(1.0 / static_cast<double>(rise)));
        // Left edges multiply by the f32 reciprocal and right edges divide directly, so the same
        // run and rise can give steps that differ in the last bits.
        const double s = left && var.left_recip ? run * r : static_cast<double>(run) / static_cast<double>(rise);
        const int32_t x_step = chop_i32(s * f(k.k));
        // The start lies c rows before the top corner and uses the chopped step. For the base
        // face's edge 2 the slope is 10 / 5 = 2, the step 2 * 4096 = 8192, and with c = 1 the
        // start is 0 - 8192.
        const int32_t x = chop_i32(s32(u32(k.x[top]) << 12) - x_step * k.c);
        // One row down moves x by s and y by 1, so w changes by s * gx + gy. On the same edge that
        // is about 2 * -0.04 + 0.04 = -0.04.
        const float w_step = F(s * f(gx) + f(gy));
        const float w = F(f(k.w[top]) - k.c * (var.narrow_step ? f(w_step) : s * f(gx) + f(gy)));
        img.put32(e, EDGE_SETUP_FLAGS, code | mark);
        img.put32(e, EDGE_X, static_cast<uint32_t>(x));
        img.put32(e, EDGE_X_STEP, static_cast<uint32_t>(x_step));
        img.putf(e, EDGE_VALUE, w);
        img.putf(e, EDGE_VALUE_STEP, w_step);
        // The partner edge: the long edge for short left edges, the upper
        // short edge for a long left edge; the long edge for a lower right.
        const auto edge_of = [](int a, int b) { return (a == 0 && b == 1) || (a == 1 && b == 0) ? 0 : (a + b == 3) ? 1 : 2; };
        const int long_e = edge_of(order.top, order.bottom), upper_e = edge_of(order.top, order.middle);
        // A lower right edge gets its link back to the long edge and none of the left fill.
        if (mark == 0x41) {
            img.put32(e, EDGE_PREDECESSOR, TexturedTest::edge(long_e));
            continue;
        }
        if (!left) continue;
        img.put32(e, EDGE_SUCCESSOR, TexturedTest::edge(long_edge ? upper_e : long_e));
        img.b[e][EDGE_SHADE] = static_cast<uint8_t>(shade);
        img.b[e][EDGE_TEXTURE_LEVEL] = static_cast<uint8_t>(level);
        img.put32(e, EDGE_MATERIAL, TEXTURE_WORD);
        img.putf(e, EDGE_PIXEL_STEP, gx);
        if (!var.a6) {
            // The steps are chopped to integers first and the starts are built from the chopped
            // steps, so the order of these lines matters.
            const int32_t us = chop_i32(d_u[e] * r), vs = chop_i32(d_v[e] * r);
            img.put32(e, EDGE_EXTRA_A_STEP, static_cast<uint32_t>(us));
            img.put32(e, EDGE_EXTRA_B_STEP, static_cast<uint32_t>(vs));
            img.put32(e, EDGE_EXTRA_A, static_cast<uint32_t>(chop_i32(top_u[top] - k.c * us)));
            img.put32(e, EDGE_EXTRA_B, static_cast<uint32_t>(chop_i32(top_v[top] - k.c * vs)));
            img.put32(e, EDGE_EXTRA_A_PIXEL_STEP, static_cast<uint32_t>(chop_i32(f(udx))));
            img.put32(e, EDGE_EXTRA_B_PIXEL_STEP, static_cast<uint32_t>(chop_i32(f(vdx))));
            if (var.a5) {
                // Only bits 8..12 of the level word go into A5's two-byte colour field.
                const uint16_t colour = static_cast<uint16_t>(k.levels & 0x1F00);
                std::memcpy(&img.b[e][EDGE_COLOUR], &colour, 2);
            }
        } else {
            // Both steps are rounded to f32 before the starts use them. The narrow_step variant
            // undoes that for u and w only.
            const float us = F(d_u[e] * r), vs = F(r * d_v[e]);
            img.putf(e, EDGE_EXTRA_A_STEP, us);
            img.putf(e, EDGE_EXTRA_B_STEP, vs);
            img.putf(e, EDGE_EXTRA_A, F(top_u[top] - (var.narrow_step ? f(us) : d_u[e] * r) * k.c));
            img.putf(e, EDGE_EXTRA_B, F(top_v[top] - k.c * f(vs)));
            img.putf(e, EDGE_EXTRA_A_PIXEL_STEP, udx);
            img.putf(e, EDGE_EXTRA_B_PIXEL_STEP, vdx);
            img.putf(e, EDGE_EXTRA_C, F(f(gx) * f(k.gs)));
            img.putf(e, EDGE_EXTRA_C_STEP, F(f(udx) * f(k.gs)));
            img.putf(e, EDGE_EXTRA_C_PIXEL_STEP, F(f(k.gs) * f(vdx)));
        }
    }
    ResultBits out;
    // The lifted side reads its edges in this same order and also skips the first four bytes of
    // each, so the two results line up word for word.
    for (int e = 0; e < 3; ++e)
        for (uint32_t off = 4; off < BYTES; off += 4) out.u32(img.get32(e, off));
    return out;
}

std::string describe(const Face& k) {
    // Nine significant digits restore an f32 exactly and seventeen a double, so a reported face
    // can be typed back in as an edge case.
    char text[512];
    std::snprintf(text, sizeof text,
                  "(%d,%d,%.9g,%u,u%d,v%d) (%d,%d,%.9g,%u,u%d,v%d) (%d,%d,%.9g,%u,u%d,v%d) kind %d levels %#x K %.9g C "
                  "%.17g G %.9g",
                  k.x[0], k.y[0], k.w[0], k.oc[0], k.u[0], k.v[0], k.x[1], k.y[1], k.w[1], k.oc[1], k.u[1], k.v[1],
                  k.x[2], k.y[2], k.w[2], k.oc[2], k.u[2], k.v[2], k.kind, k.levels, k.k, k.c, k.gs);
    return text;
}

}  // namespace

class TexturedDifferential : public TexturedTest {
  protected:
    // Pairs the lifted routine at va with reference() over fixed and random faces. The lambdas
    // capture this, so the returned object must not outlive the fixture.
    Differential<Face> differential(uint32_t va) {
        const int32_t lk = va == A6_VA ? LEVELLED_KIND_PERSPECTIVE : LEVELLED_KIND_AFFINE;
        const Face base{{0, 0, 10}, {0, 10, 5}, {0.3f, 0.7f, 0.1f}, {0, 4, 8}, {0, 70, -10}, {5, 150, 100}, lk, 0x105,
                        4096.0f, 1.0, 16.0f};
        std::vector<Face> edges;
        // The six cases and the ties of each group, levelled and not.
        const int32_t shapes[][6] = {{-10, 5, 2, 10, 0, 0},  {0, 0, -5, 5, 0, 10},  {0, 0, 0, 10, 10, 5},
                                     {0, 10, 10, 5, 0, 0},   {10, 5, 0, 0, 0, 10},  {0, 10, 0, 0, -5, 5},
                                     {10, 0, 0, 0, 0, 10},   {0, 10, 10, 10, 0, 0}, {0, 0, 0, 10, 10, 0},
                                     {0, 10, 0, 0, -10, 10}, {0, 0, 0, 10, 10, 10}, {0, 10, 0, 0, -10, 0}};
        for (const auto& s : shapes)
            for (const int32_t kind : {lk, 3}) {
                Face k = base;
                for (int i = 0; i < 3; ++i) {
                    k.x[i] = s[2 * i];
                    k.y[i] = s[2 * i + 1];
                }
                k.kind = kind;
                edges.push_back(k);
            }
        // An x step out of range, a per-pixel u beyond s32, a wrapped area.
        Face big = base;
        // Edge 2 now has slope 3000 / 5 = 600, and 600 * 1e8 is far beyond a signed 32-bit step.
        big.k = 1.0e8f;
        big.x[2] = 3000;
        edges.push_back(big);
        // The area is -10, so udx is about (2e9 * -15) * -0.1 = 3e9, more than a signed 32-bit
        // field holds.
        Face wide = base;
        wide.u[1] = 2000000000;
        wide.u[2] = 2000000000;
        wide.x[2] = 1;
        wide.y[2] = -5;
        wide.kind = 3;
        edges.push_back(wide);
        // A u and v difference above 2^24, whose f32 copy drops a unit that
        // the x gradient's first product keeps.
        Face fine = base;
        fine.x[2] = 1;
        fine.y[2] = 3;
        fine.u[1] = fine.u[2] = fine.v[1] = fine.v[2] = 16777217;
        fine.u[0] = fine.v[0] = 0;
        fine.kind = 3;
        edges.push_back(fine);
        // The true area is -2^32, which wraps to 0, so a face that plain arithmetic would keep is
        // expected to be dropped.
        Face wrapped = base;
        wrapped.x[2] = 65536;
        wrapped.y[1] = 65536;
        wrapped.y[2] = 0;
        edges.push_back(wrapped);
        return Differential<Face>{
            .edges = edges,
            .random =
                [lk](Seeded& s) {
                    Face k{};
                    for (int i = 0; i < 3; ++i) {
                        k.x[i] = s.i32_in(-3000, 3000);
                        k.y[i] = s.i32_in(-1000, 1000);
                        k.w[i] = s.f32_in(0.001f, 3.0f);
                        k.oc[i] = s.pick<uint32_t>({0, 4, 8, 12, 0x13});
                        k.u[i] = s.i32_in(-6000, 6000);
                        k.v[i] = s.i32_in(-6000, 6000);
                    }
                    const int64_t area = int64_t(k.x[1] - k.x[0]) * (k.y[2] - k.y[1]) -
                                         int64_t(k.x[2] - k.x[1]) * (k.y[1] - k.y[0]);
                    // Swapping corners 1 and 2 flips the sign of the area. About one positive face
                    // in eight is left as it is, so that dropped faces are tested too.
                    if (area > 0 && s.next() % 8 != 0) {
                        std::swap(k.x[1], k.x[2]);
                        std::swap(k.y[1], k.y[2]);
                    }
                    k.kind = s.next() % 4 != 0 ? lk : 24;
                    k.levels = static_cast<uint32_t>(s.next());
                    k.k = s.f32_in(100.0f, 8192.0f);
                    k.c = s.f64_in(0.1, 3.0);
                    k.gs = s.f32_in(4.0f, 32.0f);
                    return k;
                },
            .plant =
                [this, va](const Face& k) {
                    // The scale and prestep of all three set-ups are planted, so one function
                    // serves whichever routine va selects.
                    setup_a4_slope_scale.set(k.k);
                    setup_a4_start_row_offset.set(k.c);
                    setup_a5_x_step_scale.set(k.k);
                    setup_a5_edge_prestep.set(k.c);
                    setup_a6_edge_x_scale.set(k.k);
                    setup_a6_edge_prestep.set(k.c);
                    edge_gradient_scale.set(k.gs);
                    set_kind(k.kind);
                    write_u32(NODE + NODE_LIGHT_LEVELS, k.levels);
                    // A run overwrites the edges, so the pattern must be laid afresh for each face
                    // or old results would show through.
                    fill_edges(3);
                    set_face(0, {{k.x[0], k.y[0], k.w[0], k.oc[0], k.u[0], k.v[0]},
                                 {k.x[1], k.y[1], k.w[1], k.oc[1], k.u[1], k.v[1]},
                                 {k.x[2], k.y[2], k.w[2], k.oc[2], k.u[2], k.v[2]}});
                },
            .lifted =
                [this, va](const Face&) {
                    run(va);
                    ResultBits r;
                    for (int e = 0; e < 3; ++e)
                        for (uint32_t off = 4; off < BYTES; off += 4) r.u32_at(edge(e) + off);
                    return r;
                },
            .reference = [va](const Face& k) { return reference(k, {.a6 = va == A6_VA, .a5 = va == A5_VA}); },
            .describe = describe,
        };
    }
};

// The first check demands equality on the chosen faces; the rest demand that each altered rounding
// gives a different result for at least one, so a match cannot come from faces that are too tame.
TEST_F(TexturedDifferential, A4MatchesItsFormulas) {
    const auto d = differential(A4_VA);
    EXPECT_DIFFERENTIAL(d);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.left_recip = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.narrow_step = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.exact_first = false}); }), 0);
}

// A5 shares the affine formulas with A4 and adds the masked shade, the colour field and the
// swapped code of the first case.
TEST_F(TexturedDifferential, A5MatchesItsFormulas) {
    const auto d = differential(A5_VA);
    EXPECT_DIFFERENTIAL(d);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.a5 = true, .left_recip = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.a5 = true, .exact_first = false}); }), 0);
}

// The float path has its own f32 roundings, so all three variants are tried again here.
TEST_F(TexturedDifferential, A6MatchesItsFormulas) {
    const auto d = differential(A6_VA);
    EXPECT_DIFFERENTIAL(d);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.a6 = true, .left_recip = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.a6 = true, .narrow_step = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.a6 = true, .exact_first = false}); }), 0);
}
