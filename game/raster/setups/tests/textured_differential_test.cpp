// A2 and A3 against their formulas on one face: the cull, every gradient,
// the texture level and its rescaling, the rewritten light bytes, and the
// three edge records whole, byte for byte.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/raster/setups/tests/textured_fixture.h"
#include "tests/differential.h"

namespace {

// One input case, planted in guest memory by differential() and evaluated by reference(). Arrays
// are indexed by corner, except started, which is indexed by edge: edge 0 joins corners 0 and 1,
// edge 1 joins 1 and 2, edge 2 joins 0 and 2.
struct Face {
    int32_t x[3], y[3];
    float w[3];
    int32_t tu[3], tv[3];
    uint8_t light[3];
    uint32_t oc[3];
    int32_t kind;
    uint8_t face_light;
    uint32_t light_count, node_level;
    bool started[3];  // the edge's dword +4 already 0x100
    float k;          // slope scale
    double c;         // start offset
    float span_scale;  // A3
};

// The reference's switches: each leaves out one rounding the Parts fix.
struct Variant {
    bool a3 = false;
    bool narrow_area = true;        // the area as f32 before the test and 1 / area
    bool scale_differences = true;  // A2: rescaled differences, not formed again from the coordinates
    bool narrow_uw = true;          // A3: u*w at the corners as f32
    bool recip_left = true;         // left edges through f32(1 / rise)
    bool stored_step = true;        // start values from the stored steps
    bool levels = true;             // the texture level tree
};

// These must be the same six values that SetUp plants with set_thresholds, or the reference picks
// other texture levels than the routine.
const double ASCENDING[6] = {0.01, 0.1, 0.5, 2.0, 8.0, 30.0};

// Rounds to f32 and widens again, like a store to a 32-bit float and a reload. Adding or dropping
// one of these in reference() changes the expected bits.
double f32d(double v) { return static_cast<double>(static_cast<float>(v)); }
// Reads a 32-bit difference as signed. With u() it gives two's complement wraparound, where
// subtracting the int32_t values directly could overflow, which C++ leaves undefined.
double sd(uint32_t v) { return static_cast<double>(static_cast<int32_t>(v)); }
uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

// What fill_edges plants at byte b of edge i.
uint8_t planted(int i, uint32_t b) { return static_cast<uint8_t>(0x80 + b + 3 * i); }

// Host image of one guest edge. It starts from the planted pattern, so bytes the formulas leave
// alone must also come back unchanged from the routine.
struct Record {
    uint8_t bytes[TEXTURED_EDGE_BYTES];
    void u32(uint32_t off, uint32_t v) { std::memcpy(bytes + off, &v, 4); }
    void i32(uint32_t off, int32_t v) { u32(off, static_cast<uint32_t>(v)); }
    void f32(uint32_t off, double v) { u32(off, std::bit_cast<uint32_t>(static_cast<float>(v))); }
    uint32_t get(uint32_t off) const {
        uint32_t v;
        std::memcpy(&v, bytes + off, 4);
        return v;
    }
};

// Must give the same address as the fixture's edge(e), because successor and predecessor pointers
// are compared as raw dwords. Edge 1 lies at 0x710070.
uint32_t edge_va(int e) { return 0x700000 + 0x10000 + TEXTURED_EDGE_BYTES * static_cast<uint32_t>(e); }

// Computes the expected result in stages: cull, corner shades, gradients and texture level, corner
// order, then the three edge records. The result is 28 dwords per record followed by three light
// values, the same sequence the lifted side reads back.
ResultBits reference(const Face& k, const Variant& v) {
    Record rec[3];
    for (int e = 0; e < 3; ++e) {
        for (uint32_t b = 0; b < TEXTURED_EDGE_BYTES; ++b) rec[e].bytes[b] = planted(e, b);
        rec[e].u32(EDGE_SETUP_FLAGS, k.started[e] ? 0x100 : 0);
    }
    // A copy, since the case is const and the rewritten light bytes are part of the result.
    uint8_t light[3] = {k.light[0], k.light[1], k.light[2]};
    const uint32_t dx01 = u(k.x[1]) - u(k.x[0]), dx12 = u(k.x[2]) - u(k.x[1]), dx02 = u(k.x[2]) - u(k.x[0]);
    const uint32_t dy01 = u(k.y[1]) - u(k.y[0]), dy12 = u(k.y[2]) - u(k.y[1]), dy02 = u(k.y[2]) - u(k.y[0]);
    // Twice the signed area, with products wrapping at 32 bits. Rounding matters beyond 2^24:
    // -16777217 becomes -16777216, which also changes the reciprocal below.
    const double area = v.narrow_area ? f32d(sd(dx01 * dy12 - dx12 * dy01)) : sd(dx01 * dy12 - dx12 * dy01);
    ResultBits out;
    // Zero and positive areas are culled. The records must then still hold the planted pattern and
    // the light bytes their input values.
    if (!(area < 0.0)) {
        for (int e = 0; e < 3; ++e)
            for (uint32_t b = 0; b < TEXTURED_EDGE_BYTES; b += 4) out.u32(rec[e].get(b));
        for (int c = 0; c < 3; ++c) out.u32(light[c]);
        return out;
    }
    const double inv = f32d(1.0 / area);
    const double w0 = k.w[0], w1 = k.w[1], w2 = k.w[2];
    const double rise[3] = {sd(dy01), sd(dy12), sd(dy02)}, run[3] = {sd(dx01), sd(dx12), sd(dx02)};
    // Corner shades, 16.16.
    int32_t s[3];
    // Light is clamped to 31 and inverted, so 3 becomes 28, while 31, 40 and 255 all become 0. The
    // byte is what the face keeps; the shifted value feeds the shade gradient.
    for (int c = 0; c < 3; ++c) {
        light[c] = static_cast<uint8_t>(31 - std::min<int>(k.light[c], 31));
        s[c] = light[c] << 16;
    }
    const double ds[3] = {f32d(s[1] - s[0]), f32d(s[2] - s[1]), f32d(s[2] - s[0])};
    const uint32_t L = k.light_count ? k.face_light : k.node_level;
    // Unlike the corner lights this has no clamp, and only the low byte survives: 40 gives 247,
    // and 0x0105 gives 26, the same as 5.
    const uint8_t face_shade = static_cast<uint8_t>(31 - L);

    double gx, gy;  // q or w
    double tex_dx, tex_dy;
    double du[3], dv[3];
    double start_u[3], start_v[3];  // integers (A2) or f32 (A3)
    double dsdx;
    uint32_t level = 0;
    // Counts the thresholds strictly below m, giving 0 to 6. A value equal to a threshold stays on
    // the lower level, so 0.5 gives 2 and 3.0 gives 4.
    const auto level_of = [](double m) {
        uint32_t n = 0;
        for (const double t : ASCENDING) n += m > t;
        return n;
    };
    if (!v.a3) {
        const double a = w2 - w1, b = w1 - w0;
        // Solves the plane through the three corners: gx is the change of w per unit of x, gy per
        // unit of y. The minus sign in gy comes from dividing by the same signed area.
        gx = f32d((b * rise[1] - a * rise[0]) * inv);
        gy = f32d(-((b * run[1] - a * run[0]) * inv));
        int32_t tu[3] = {k.tu[0], k.tu[1], k.tu[2]}, tv[3] = {k.tv[0], k.tv[1], k.tv[2]};
        const auto d = [](const int32_t (&t)[3], int i, int j) { return sd(u(t[j]) - u(t[i])); };
        du[0] = f32d(d(tu, 0, 1)), du[1] = f32d(d(tu, 1, 2)), du[2] = f32d(d(tu, 0, 2));
        dv[0] = f32d(d(tv, 0, 1)), dv[1] = f32d(d(tv, 1, 2)), dv[2] = f32d(d(tv, 0, 2));
        // The first difference enters unrounded and the second as f32. The mix matters once a
        // difference passes 2^24, so du[0] can't stand in for the first term.
        tex_dx = f32d((d(tu, 0, 1) * rise[1] - du[1] * rise[0]) * inv);
        tex_dy = f32d((d(tv, 0, 1) * rise[1] - dv[1] * rise[0]) * inv);
        dsdx = f32d((rise[1] * ds[0] - rise[0] * ds[1]) * inv);
        if (k.kind == 25) {
            // The y gradients lack the minus sign that gy has, which makes no difference because
            // only their squares are used.
            const double gu = (du[0] * run[1] - du[1] * run[0]) * inv;
            const double gv = (dv[0] * run[1] - dv[1] * run[0]) * inv;
            const double lu = f32d(f32d(tex_dx * tex_dx) + f32d(gu * f32d(gu)));
            const double lv = f32d(f32d(tex_dy * tex_dy) + f32d(gv * f32d(gv)));
            // The smaller of the two squared gradient lengths chooses the level. Kinds other than
            // 25 keep level 0 and skip the rescaling.
            level = v.levels ? level_of(lu >= lv ? lv : lu) : 0;
        }
        if (level) {
            const double scale = std::ldexp(1.0, -static_cast<int>(level));
            for (int c = 0; c < 3; ++c) {
                // Coordinates are chopped after scaling but differences are not. At level 1,
                // corners 0 and 7 become 0 and 3, while their difference becomes 3.5 rather than
                // 3.
                tu[c] = chop_i32(tu[c] * scale);
                tv[c] = chop_i32(tv[c] * scale);
            }
            for (int e = 0; e < 3; ++e) {
                if (v.scale_differences) {
                    du[e] = f32d(du[e] * scale);
                    dv[e] = f32d(dv[e] * scale);
                } else {
                    du[e] = f32d(e == 0 ? d(tu, 0, 1) : e == 1 ? d(tu, 1, 2) : d(tu, 0, 2));
                    dv[e] = f32d(e == 0 ? d(tv, 0, 1) : e == 1 ? d(tv, 1, 2) : d(tv, 0, 2));
                }
            }
            tex_dx = f32d(tex_dx * scale);
            tex_dy = f32d(tex_dy * scale);
        }
        for (int c = 0; c < 3; ++c) start_u[c] = tu[c], start_v[c] = tv[c];
    } else {
        const double a = w2 - w1, b = w1 - w0;
        // The w gradients and the level test use these f32 copies, while the texture gradients
        // further down use the unrounded rise.
        const double dy12f = f32d(rise[1]), dy01f = f32d(rise[0]), dx12f = f32d(run[1]), dx01f = f32d(run[0]);
        gx = f32d((b * dy12f - a * dy01f) * inv);
        gy = f32d(-((b * dx12f - a * dx01f) * inv));
        double uw[3], vw[3];
        for (int c = 0; c < 3; ++c) {
            // Texture coordinates are multiplied by w before any difference is taken, so gradients
            // and edge steps below are those of u*w and v*w.
            uw[c] = v.narrow_uw ? f32d(k.tu[c] * static_cast<double>(k.w[c])) : k.tu[c] * static_cast<double>(k.w[c]);
            vw[c] = v.narrow_uw ? f32d(k.tv[c] * static_cast<double>(k.w[c])) : k.tv[c] * static_cast<double>(k.w[c]);
        }
        if (k.kind == 26) {
            // The level is judged on the plain coordinates, not on the products with w, and again
            // takes the smaller squared length.
            const double du01 = sd(u(k.tu[1]) - u(k.tu[0])), dv01 = sd(u(k.tv[1]) - u(k.tv[0]));
            const double du12f = f32d(sd(u(k.tu[2]) - u(k.tu[1]))), dv12f = f32d(sd(u(k.tv[2]) - u(k.tv[1])));
            const auto square = [](double g) { return f32d(g * f32d(g)); };
            const double g1 = (du01 * dy12f - du12f * dy01f) * inv;
            const double g2 = (dv01 * dy12f - dv12f * dy01f) * inv;
            const double g3 = (f32d(du01) * dx12f - du12f * dx01f) * inv;
            const double g4 = (dx12f * f32d(dv01) - dx01f * dv12f) * inv;
            const double us = f32d(square(g1) + square(g3)), vs = f32d(square(g2) + square(g4));
            level = v.levels ? level_of(us >= vs ? vs : us) : 0;
        }
        du[2] = f32d(uw[2] - uw[0]);
        du[1] = f32d(uw[2] - uw[1]);
        du[0] = f32d(uw[1] - uw[0]);
        tex_dx = f32d((du[0] * rise[1] - du[1] * rise[0]) * inv);
        dv[2] = f32d(vw[2] - vw[0]);
        dv[1] = f32d(vw[2] - vw[1]);
        dv[0] = f32d(vw[1] - vw[0]);
        // The v gradient takes its first difference before rounding, whereas the u gradient above
        // uses the already rounded du[0].
        tex_dy = f32d((rise[1] * (vw[1] - vw[0]) - rise[0] * dv[1]) * inv);
        if (level) {
            const double scale = std::ldexp(1.0, -static_cast<int>(level));
            // Here the scaled corner values stay f32 and are not chopped, unlike A2's integers.
            for (int c = 0; c < 3; ++c) uw[c] = f32d(uw[c] * scale), vw[c] = f32d(vw[c] * scale);
            for (int e = 0; e < 3; ++e) du[e] = f32d(du[e] * scale), dv[e] = f32d(dv[e] * scale);
            tex_dx = f32d(tex_dx * scale);
            tex_dy = f32d(tex_dy * scale);
        }
        for (int c = 0; c < 3; ++c) start_u[c] = uw[c], start_v[c] = vw[c];
        dsdx = f32d((rise[1] * ds[0] - ds[1] * dy01f) * inv);
    }

    // The order: top, middle, bottom, and on which side the middle lies.
    int top, middle, bottom;
    // The strict comparisons decide ties. With y of 10, 10, 50 corner 1 is the top and corner 0
    // the middle; with 10, 50, 50 corner 0 is the top and corner 2 the middle.
    if (k.y[0] < k.y[1]) {
        if (k.y[2] < k.y[0]) top = 2, middle = 0, bottom = 1;
        else if (k.y[1] < k.y[2]) top = 0, middle = 1, bottom = 2;
        else top = 0, middle = 2, bottom = 1;
    } else {
        if (k.y[2] < k.y[1]) top = 2, middle = 1, bottom = 0;
        else if (k.y[0] < k.y[2]) top = 1, middle = 0, bottom = 2;
        else top = 1, middle = 2, bottom = 0;
    }
    // Holds because only negative areas get this far. For x 50, 10, 80 and y 40, 90, 10 the top is
    // 2 and the middle 0; at y 40 the long edge is at x 53.75, right of corner 0's 50.
    const bool middle_left = (middle == (top + 1) % 3);
    const int ends[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    const auto joins = [&](int e, int a, int b) {
        return (ends[e][0] == a && ends[e][1] == b) || (ends[e][0] == b && ends[e][1] == a);
    };
    // The long edge runs from top to bottom and is alone on its side; upper joins top and middle.
    int long_edge = 0, upper = 0;
    for (int e = 0; e < 3; ++e) {
        if (joins(e, top, bottom)) long_edge = e;
        if (joins(e, top, middle)) upper = e;
    }
    const uint32_t oc[3] = {k.oc[0] & 0xC, k.oc[1] & 0xC, k.oc[2] & 0xC};
    const bool case1 = top == 2 && middle == 0;
    for (int e = 0; e < 3; ++e) {
        // A horizontal edge gets no setup at all, which also keeps the divisions below away from
        // zero. Its record stays as planted.
        if (rise[e] == 0) continue;
        const bool left = middle_left ? e != long_edge : e == long_edge;
        // Start values belong to the end with the smaller y, whichever way round the edge is
        // numbered.
        const int t = k.y[ends[e][0]] < k.y[ends[e][1]] ? ends[e][0] : ends[e][1];
        const double r = f32d(1.0 / rise[e]);
        Record& R = rec[e];
        // A nonzero flags dword means the edge already has its x and w values, so these are kept.
        // The side bits and the left-edge fields below are written regardless.
        if (R.get(EDGE_SETUP_FLAGS) == 0) {
            // Left edges multiply by the rounded reciprocal and the others divide, which can
            // differ in the last bits. A3's edge 0 divides by the rise as f32.
            const double slope = left && v.recip_left ? run[e] * r
                                 : (v.a3 && e == 0) ? run[e] / f32d(rise[e])
                                                    : run[e] / rise[e];
            const double K = k.k;
            const int32_t x_step = chop_i32(slope * K);
            // The start lies c steps before the corner. With x 50, slope -0.8, scale 4096 and c 1
            // the step is -3276 and the start 204800 + 3276 = 208076. The shift wraps, so x
            // 0x80000 enters as -2^31.
            const int32_t x = chop_i32(sd(u(k.x[t]) << 12) - x_step * k.c);
            const double w_step = f32d(slope * gx + gy);
            const double step_used = v.stored_step ? w_step : slope * gx + gy;
            // Bits 2 and 3 of one corner's outcode stay in place and the other's move to bits 4
            // and 5.
            uint32_t code = e == 0 ? oc[0] | oc[1] << 2 : e == 1 ? oc[1] | oc[2] << 2 : oc[0] | oc[2] << 2;
            // A2 swaps the two corners for this one order. Outcodes 4 and 8 at corners 1 and 2
            // give 0x18 here, but 0x24 in A3.
            if (!v.a3 && e == 1 && case1) code = oc[2] | oc[1] << 2;
            R.i32(EDGE_X_STEP, x_step);
            R.i32(EDGE_X, x);
            R.f32(EDGE_VALUE_STEP, w_step);
            R.f32(EDGE_VALUE, static_cast<double>(k.w[t]) - k.c * step_used);
            R.u32(EDGE_SETUP_FLAGS, code);
        }
        if (!left) {
            // With the middle corner on the right there are two right edges. The lower one also
            // gets bit 0x40 and a pointer back to the long edge.
            const bool lower = !middle_left && e != upper;
            R.bytes[EDGE_SETUP_FLAGS] |= lower ? 0x41 : 0x01;
            if (lower) R.u32(EDGE_PREDECESSOR, edge_va(long_edge));
            continue;
        }
        // Both left edges name the long edge when the middle is on the left. Otherwise the long
        // edge names the upper right one, even if that is horizontal and its record untouched.
        const int partner = middle_left ? long_edge : upper;
        R.bytes[EDGE_SETUP_FLAGS] |= 0x02;
        R.u32(EDGE_SUCCESSOR, edge_va(partner));
        R.bytes[EDGE_SHADE] = face_shade;
        R.bytes[EDGE_TEXTURE_LEVEL] = static_cast<uint8_t>(level);
        R.f32(EDGE_PIXEL_STEP, gx);
        if (!v.a3) {
            const int32_t su = chop_i32(du[e] * r), sv = chop_i32(dv[e] * r), ss = chop_i32(ds[e] * r);
            R.i32(EDGE_EXTRA_A_STEP, su);
            R.i32(EDGE_EXTRA_B_STEP, sv);
            // The start uses the chopped step, not the exact quotient, so the lost fraction is
            // multiplied by c as well.
            R.i32(EDGE_EXTRA_A, chop_i32(start_u[t] - (v.stored_step ? su : du[e] * r) * k.c));
            R.i32(EDGE_EXTRA_B, chop_i32(start_v[t] - sv * k.c));
            R.i32(EDGE_EXTRA_A_PIXEL_STEP, chop_i32(tex_dx));
            R.i32(EDGE_EXTRA_B_PIXEL_STEP, chop_i32(tex_dy));
            R.u32(EDGE_MATERIAL, 0x00C0FFEE);
            R.i32(EDGE_EXTRA_C_STEP, ss);
            // For light 3 and 10 over a rise of 50, the shade step is (21 - 28) * 65536 / 50,
            // chopped to -9175, and the start is 1835008 + 9175 = 1844183.
            R.i32(EDGE_EXTRA_C, chop_i32(s[t] - ss * k.c));
            R.i32(EDGE_EXTRA_C_PIXEL_STEP, chop_i32(dsdx));
        } else {
            const double gs = k.span_scale;
            const double su = f32d(du[e] * r), sv = f32d(dv[e] * r);
            // In A3 the three extra C fields hold the w, u and v pixel steps times the span scale.
            // The shade, which A2 keeps in C, moves to extra D.
            R.f32(EDGE_EXTRA_C, gx * gs);
            R.f32(EDGE_EXTRA_A_STEP, su);
            R.f32(EDGE_EXTRA_B_STEP, sv);
            R.f32(EDGE_EXTRA_A, start_u[t] - k.c * (v.stored_step ? su : du[e] * r));
            R.f32(EDGE_EXTRA_B, start_v[t] - k.c * sv);
            R.f32(EDGE_EXTRA_A_PIXEL_STEP, tex_dx);
            R.f32(EDGE_EXTRA_C_STEP, tex_dx * gs);
            R.f32(EDGE_EXTRA_B_PIXEL_STEP, tex_dy);
            R.f32(EDGE_EXTRA_C_PIXEL_STEP, tex_dy * gs);
            R.u32(EDGE_MATERIAL, 0x00C0FFEE);
            const int32_t ss = chop_i32(r * ds[e]);
            R.i32(EDGE_EXTRA_D_STEP, ss);
            R.i32(EDGE_EXTRA_D, chop_i32(s[t] - k.c * ss));
            R.i32(EDGE_EXTRA_D_PIXEL_STEP, chop_i32(dsdx));
        }
    }
    for (int e = 0; e < 3; ++e)
        for (uint32_t b = 0; b < TEXTURED_EDGE_BYTES; b += 4) out.u32(rec[e].get(b));
    for (int c = 0; c < 3; ++c) out.u32(light[c]);
    return out;
}

// Prints every field, so a failing case can be rebuilt by hand. Nine digits identify an f32
// exactly, and seventeen a double.
std::string describe(const Face& k) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "x %d %d %d y %d %d %d w %.9g %.9g %.9g tu %d %d %d tv %d %d %d light %u %u %u oc %u %u %u kind %d "
                  "lights %u/%u face %u started %d%d%d K %.9g C %.17g G %.9g",
                  k.x[0], k.x[1], k.x[2], k.y[0], k.y[1], k.y[2], k.w[0], k.w[1], k.w[2], k.tu[0], k.tu[1], k.tu[2],
                  k.tv[0], k.tv[1], k.tv[2], k.light[0], k.light[1], k.light[2], k.oc[0], k.oc[1], k.oc[2], k.kind,
                  k.light_count, k.node_level, k.face_light, k.started[0], k.started[1], k.started[2], k.k, k.c,
                  k.span_scale);
    return text;
}

// Fills in what the listed cases don't vary: w of 0.3, 0.4 and 0.5, lights 3, 10 and 17, outcodes
// 0, 4 and 8, and scales of which 4096 and 1.0 keep the arithmetic easy to follow.
Face make(std::array<int32_t, 3> x, std::array<int32_t, 3> y, std::array<int32_t, 3> tu, std::array<int32_t, 3> tv,
          int32_t kind) {
    Face k{};
    for (int i = 0; i < 3; ++i) {
        k.x[i] = x[i];
        k.y[i] = y[i];
        k.tu[i] = tu[i];
        k.tv[i] = tv[i];
        k.w[i] = 0.3f + 0.1f * static_cast<float>(i);
        k.light[i] = static_cast<uint8_t>(7 * i + 3);
        k.oc[i] = 4u * static_cast<uint32_t>(i);
    }
    k.kind = kind;
    k.face_light = 9;
    k.light_count = 1;
    k.k = 4096.0f;
    k.c = 1.0;
    k.span_scale = 16.0f;
    return k;
}

}  // namespace

class TexturedDifferential : public TexturedSetupTest {
  protected:
    // Bundles fixed cases, a random generator, the planting, the lifted call and the reference for
    // one routine. Kind 25 turns on the level choice in A2, and kind 26 in A3.
    Differential<Face> differential(uint32_t va) {
        const bool a3 = va == A3_VA;
        const int32_t lk = a3 ? 26 : 25;
        std::vector<Face> edges = {
            // The six orders and the flat tops and bottoms.
            make({50, 10, 80}, {40, 90, 10}, {0, 700, -300}, {5, -90, 400}, lk),
            make({50, 10, 80}, {10, 40, 90}, {0, 70, -30}, {5, -9, 40}, lk),
            make({10, 60, 30}, {10, 50, 10}, {0, 70, -30}, {5, -9, 40}, lk),
            make({60, 10, 30}, {10, 50, 50}, {0, 7000, -3000}, {5, -900, 4000}, lk),
            make({30, 10, 60}, {10, 10, 50}, {-3, 3, 9}, {6, 0, 12}, lk),
            make({10, 60, 30}, {50, 50, 10}, {1, 2, 3}, {4, 5, 6}, lk),
            make({10, 60, 30}, {50, 10, 10}, {0, 70000, -300}, {5, -90, 40000}, lk),
            make({60, 10, 30}, {10, 10, 50}, {0, 70, -30}, {5, -9, 40}, lk - 1),
            // A wide face: out-of-range x steps, and an area beyond 2^24.
            make({0, -11, 30}, {0, 4, 40}, {0, 7, 3}, {0, 1, 2}, lk),
            make({-100, -1048676, -100}, {0, 1, 100}, {0, 7, 3}, {0, 1, 2}, lk),
            make({0, -4097, 4097}, {0, 4097, 8193}, {0, 70, 30}, {0, 10, 20}, lk),
            make({0, -24929, 0}, {0, 0, 673}, {0, 70, 30}, {0, 10, 20}, lk),  // area -16777217
            // A screen x of 2^19 enters the start x as -2^31 and beyond.
            make({0x80000, 0x80000 - 40, 0x80000 + 30}, {0, 40, 60}, {0, 7, 3}, {0, 1, 2}, lk),
            // Zero and positive area.
            make({0, 0, 5}, {0, 0, 9}, {0, 7, 3}, {0, 1, 2}, lk),
            make({50, 60, 20}, {10, 70, 40}, {0, 7, 3}, {0, 1, 2}, lk),
        };
        // Already started edges, once alone and once as both non-horizontal edges of a face.
        edges[2].started[1] = true;
        edges[3].started[0] = edges[3].started[2] = true;
        // A light count of zero switches to the node's level, whose upper byte must not reach the
        // shade.
        edges[4].light_count = 0;
        edges[4].node_level = 0x0105;
        edges[5].face_light = 40;
        edges[5].light[0] = 255;
        return Differential<Face>{
            .edges = edges,
            .random =
                [a3](Seeded& s) {
                    Face k{};
                    const int32_t range = s.pick<int32_t>({0, 10, 300, 5000, 100000});
                    for (int i = 0; i < 3; ++i) {
                        k.x[i] = s.i32_in(-3000, 3000);
                        k.y[i] = s.i32_in(-1000, 1000);
                        // Repeats the previous y now and then, so that horizontal edges turn up
                        // often.
                        if (s.next() % 6 == 0 && i > 0) k.y[i] = k.y[i - 1];
                        k.w[i] = s.f32_in(0.001f, 3.0f);
                        k.tu[i] = s.i32_in(-range, range);
                        k.tv[i] = s.i32_in(-range, range);
                        k.light[i] = s.pick<uint8_t>({0, 1, 5, 17, 30, 31, 32, 40, 255});
                        // 0x13 has bits outside the 0xC mask and must act like 0.
                        k.oc[i] = s.pick<uint32_t>({0, 4, 8, 12, 0x13});
                        k.started[i] = s.next() % 5 == 0;
                    }
                    const int64_t area = int64_t(k.x[1] - k.x[0]) * (k.y[2] - k.y[1]) -
                                         int64_t(k.x[2] - k.x[1]) * (k.y[1] - k.y[0]);
                    // Swapping two corners negates the area. Most faces thus survive the cull, and
                    // about one in eight of the positive ones stays to exercise it.
                    if (area > 0 && s.next() % 8 != 0) {
                        std::swap(k.x[1], k.x[2]);
                        std::swap(k.y[1], k.y[2]);
                    }
                    k.kind = s.next() % 4 == 0 ? (a3 ? 27 : 24) : (a3 ? 26 : 25);
                    k.face_light = s.pick<uint8_t>({0, 10, 31, 40});
                    k.light_count = static_cast<uint32_t>(s.next() % 2);
                    k.node_level = s.pick<uint32_t>({0, 7, 0x0105, 0x1F1F});
                    k.k = s.f32_in(100.0f, 8192.0f);
                    k.c = s.f64_in(0.1, 3.0);
                    k.span_scale = s.f32_in(1.0f, 32.0f);
                    return k;
                },
            .plant =
                [this, a3](const Face& k) {
                    if (a3) {
                        setup_a3_x_step_scale.set(k.k);
                        setup_a3_prestep_factor.set(k.c);
                        setup_a3_span_gradient_scale.set(k.span_scale);
                    } else {
                        setup_a2_slope_scale.set(k.k);
                        setup_a2_start_offset.set(k.c);
                    }
                    set_kind(k.kind);
                    set_lights(k.light_count, k.node_level);
                    // Must come before the started flags, because fill_edges zeroes that dword in
                    // each edge.
                    fill_edges(3);
                    for (int e = 0; e < 3; ++e)
                        if (k.started[e]) write_u32(edge(e) + EDGE_SETUP_FLAGS, 0x100);
                    std::array<Corner, 3> c{};
                    for (int i = 0; i < 3; ++i)
                        c[i] = {k.x[i], k.y[i], k.w[i], k.tu[i], k.tv[i], k.light[i], k.oc[i]};
                    set_face(0, c, {0, 1, 2}, {0, 1, 2}, 0, k.face_light);
                },
            .lifted =
                [this, va](const Face&) {
                    const GuestCall r = run(va);
                    expect_contract(r);
                    ResultBits out;
                    for (int e = 0; e < 3; ++e)
                        for (uint32_t b = 0; b < TEXTURED_EDGE_BYTES; b += 4) out.u32_at(edge(e) + b);
                    // The light bytes are read after the call, since the routine rewrites them in
                    // the face.
                    for (uint32_t c = 0; c < 3; ++c) out.u32(read_u8(face(0) + FACE_CORNER_SHADES + c));
                    return out;
                },
            .reference = [a3](const Face& k) { return reference(k, {.a3 = a3}); },
            .describe = describe,
        };
    }
};

TEST_F(TexturedDifferential, A2MatchesItsFormulas) {
    const auto d = differential(A2_VA);
    EXPECT_DIFFERENTIAL(d);
    // Each reference with one switch off must differ on some case. Otherwise the cases could not
    // show that this rounding, or the level choice, matters.
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.narrow_area = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.scale_differences = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.recip_left = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.stored_step = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.levels = false}); }), 0);
}

// The scale_differences switch is absent because only the A2 branch reads it; narrow_uw takes its
// place, as only A3 multiplies by w.
TEST_F(TexturedDifferential, A3MatchesItsFormulas) {
    const auto d = differential(A3_VA);
    EXPECT_DIFFERENTIAL(d);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.a3 = true, .narrow_uw = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.a3 = true, .recip_left = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.a3 = true, .stored_step = false}); }), 0);
    EXPECT_NE(differing<Face>(d, [](const Face& k) { return reference(k, {.a3 = true, .levels = false}); }), 0);
}
