// The textured set-ups A4, A5 and A6 on a strip of 2000 faces that share
// their edges (every vertex-order case among them), for the levelled kind
// and one other, against a plain host loop of the same formulas on host
// arrays. Every edge's +4 is cleared before each pass, as the second list's
// edge set-ups leave it; each pair checks that both produced the same edge
// bytes before it reports.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/raster/setups/benchmarks/zigzag_strip.h"
#include "game/raster/setups/setups.h"
#include "game/render/render.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

// Fixed guest layout inside the 0x100000 bytes plant commits. The edges have 0x70000 bytes, room
// for 4587 records of 100 bytes, and the texture pairs take 24 bytes a face, ending at offset
// 0xCBB80. A larger strip or record needs these offsets checked again.
constexpr uint32_t DATA = 0x1000000;
constexpr uint32_t NODE = DATA, BLOCK = DATA + 0x100, MATERIAL = DATA + 0x200;
constexpr uint32_t CORNERS = DATA + 0x1000, EDGES = DATA + 0x20000, FACES = DATA + 0x90000, PAIRS = DATA + 0xC0000;
constexpr int FACE_COUNT = 2000;
// LEVELS packs two light values, 7 in the low byte and 11 in the next. The low one becomes the
// shade, and A5 also stores the upper one in the edge's colour field.
constexpr uint32_t EDGE_BYTES = 100, FACE_BYTES = 68, TEXTURE = 0x00C0FFE0, LEVELS = 0x0B07;
constexpr float K = 4096.0f, GS = 16.0f;
constexpr double C = 0.3;
// Limits for squared texture gradients, in rising order. Each is four times the last because a
// gradient twice as steep has four times the square, and each level halves the coordinates.
constexpr double BOUNDS[6] = {2.5, 10.0, 40.0, 160.0, 640.0, 2560.0};
constexpr uint32_t VA[3] = {0x46C8EC, 0x46E334, 0x46FE20};
constexpr uint32_t THRESHOLDS[3] = {SETUP_A4_LEVEL_THRESHOLDS, SETUP_A5_LEVEL_THRESHOLDS, SETUP_A6_LEVEL_THRESHOLDS};

using Corner = zigzag_strip::Corner;
// Host copy of a face. Texture coordinates u and t belong to the face's own corners, not to the
// shared Corner, so two faces meeting at a corner may disagree there.
struct Face {
    int v[3], e[3];
    int32_t u[3], t[3];
};
using Image = std::array<uint8_t, EDGE_BYTES>;

std::vector<Corner> corners;
std::vector<Face> faces;
int edge_count = 0;
int cases_seen[6];

// Appends to the globals, so it runs once and before plant, which reads both lists and the edge
// numbers.
void build_strip() {
    for (int i = 0; i < FACE_COUNT + 2; ++i) corners.push_back(zigzag_strip::corner(i));
    zigzag_strip::SharedEdges edges;
    for (int i = 0; i < FACE_COUNT; ++i) {
        const auto v = zigzag_strip::face(corners, i);
        // Texture rates from slow to fast over the strip: every level.
        const int32_t rate = 1 + (i * 37) % 700;
        // Face 1 has rate 38 and so gets u = 0, 114, 201 and t = 7, 149, 76. The odd offsets keep
        // the coordinates from being plain multiples of the rate.
        Face f{{v[0], v[1], v[2]}, {}, {0, rate * 3, rate * 5 + 11}, {7, rate * 4 - 3, rate * 2}};
        for (int k = 0; k < 3; ++k) f.e[k] = edges.between(v[k], v[(k + 1) % 3]);
        faces.push_back(f);
    }
    edge_count = edges.count();
}

uint32_t edge_va(int e) { return EDGES + EDGE_BYTES * static_cast<uint32_t>(e); }

void plant() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(0x4C6000, 0x1000);
    // Rounds the table's address down to its page before committing it. This must come before
    // build_half_power_scales fills the table.
    arena_commit(HALF_POWER_SCALES & ~0xFFFu, 0x1000);
    arena_commit(DATA, 0x100000);
    // build_half_power_scales is called like a guest routine, so a return address goes on the
    // guest stack first; that in turn needs the context and main thread set up above.
    guest_push32(DUMMY_RETURN_ADDRESS);
    build_half_power_scales();
    setup_a4_slope_scale.set(K);
    setup_a4_start_row_offset.set(C);
    setup_a5_x_step_scale.set(K);
    setup_a5_edge_prestep.set(C);
    setup_a6_edge_x_scale.set(K);
    setup_a6_edge_prestep.set(C);
    edge_gradient_scale.set(GS);
    // All three routines get the same limits as level_of uses on the host, so both sides choose
    // the same level.
    for (const uint32_t at : THRESHOLDS) zigzag_strip::plant_level_thresholds(at, BOUNDS);
    write_u32(NODE + NODE_LIGHT_COUNT, 0);
    write_u32(NODE + NODE_LIGHT_LEVELS, LEVELS);
    write_u32(MATERIAL, TEXTURE);
    // The block points to the material, whose first word is TEXTURE. It is that word, not the
    // material's address, that ends up in the edge records.
    write_u32(BLOCK + BLOCK_MATERIAL, MATERIAL);
    write_u32(BLOCK + BLOCK_FRAME_FACES, FACES);
    zigzag_strip::plant_corners(corners, CORNERS);
    const uint32_t vertex_at[3] = {FACE_CORNER_A, FACE_CORNER_B, FACE_CORNER_C};
    const uint32_t edge_at[3] = {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20};
    for (int i = 0; i < FACE_COUNT; ++i) {
        const uint32_t f = FACES + FACE_BYTES * static_cast<uint32_t>(i);
        write_u32(f + FACE_NEXT, i + 1 < FACE_COUNT ? f + FACE_BYTES : 0);
        for (int k = 0; k < 3; ++k) {
            write_u32(f + vertex_at[k], CORNERS + 40 * static_cast<uint32_t>(faces[i].v[k]));
            write_u32(f + edge_at[k], edge_va(faces[i].e[k]));
            // Each face owns three 8-byte pairs, u then t, and the face stores a pointer to each:
            // corner 2 of face 1 is at PAIRS + 24 + 16.
            const uint32_t pair = PAIRS + 24 * static_cast<uint32_t>(i) + 8 * static_cast<uint32_t>(k);
            write_i32(pair, faces[i].u[k]);
            write_i32(pair + 4, faces[i].t[k]);
            write_u32(f + FACE_UV_0 + 4 * static_cast<uint32_t>(k), pair);
        }
    }
}

// --- the host loop -------------------------------------------------------------
struct Order {
    int top, middle, bottom;
    bool middle_left;
};
constexpr Order ORDERS[6] = {{2, 0, 1, true},  {0, 1, 2, true},  {0, 2, 1, false},
                             {2, 1, 0, false}, {1, 0, 2, false}, {1, 2, 0, true}};

// f widens to double and F rounds to single. Each F in host_pass marks a place where precision is
// dropped, so removing, adding or moving one can change the last bits and make the byte comparison
// fail.
double f(float v) { return static_cast<double>(v); }
float F(double v) { return static_cast<float>(v); }
// Truncates toward zero and gives INT32_MIN for infinities, NaN and values out of range, for which
// a plain cast would be undefined. The lower limit admits values such as -2147483648.5, which
// still truncate into range.
int32_t chop(double v) { return std::isfinite(v) && v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : INT32_MIN; }
// Counts the limits that m exceeds, from 0 to 6. 50 is above 2.5, 10 and 40 and gives level 3; a
// value equal to a limit does not pass it.
uint32_t level_of(double m) {
    uint32_t level = 0;
    for (const double b : BOUNDS) level += m > b;
    return level;
}
void put32(Image& r, uint32_t off, uint32_t v) { std::memcpy(&r[off], &v, 4); }
void putf(Image& r, uint32_t off, float v) { put32(r, off, std::bit_cast<uint32_t>(v)); }

// routine 0 A4, 1 A5, 2 A6.
void host_pass(std::vector<Image>& edges, int routine, bool levelled) {
    // Clears the flags and leaves the other bytes. The same faces then write the same values
    // again, so repeated passes end with identical images.
    for (Image& e : edges) put32(e, EDGE_SETUP_FLAGS, 0);
    // Indexed by level, each entry half the one before; the seven entries cover all results of
    // level_of.
    const float scales[7] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f};
    for (const Face& face : faces) {
        const Corner* p[3] = {&corners[face.v[0]], &corners[face.v[1]], &corners[face.v[2]]};
        const uint32_t dx01 = p[1]->x - p[0]->x, dx12 = p[2]->x - p[1]->x;
        const uint32_t dy01 = p[1]->y - p[0]->y, dy12 = p[2]->y - p[1]->y;
        const float area_f = F(static_cast<int32_t>(dx01 * dy12 - dx12 * dy01));
        // Faces with zero or positive area are dropped, which keeps the reciprocal finite and
        // fixes the winding that ORDERS relies on.
        if (!(0.0f > area_f)) continue;
        const double inv = f(F(1.0 / f(area_f)));
        // The row differences stay exact while the column differences pass through single
        // precision, which matters for magnitudes above 2^24.
        const double ry01 = int32_t(dy01), ry12 = int32_t(dy12), rx01f = f(F(int32_t(dx01))), rx12f = f(F(int32_t(dx12)));
        const double w0 = p[0]->w, w1 = p[1]->w, w2 = p[2]->w;
        // Multiplies the unrounded value by its rounded copy and rounds the product, which is not
        // always the same as squaring either one.
        const auto sq = [](double g) { return F(g * f(F(g))); };
        float gx, gy, udx, vdx, du[3], dv[3], top_u[3], top_v[3];
        int32_t iu[3] = {face.u[0], face.u[1], face.u[2]}, iv[3] = {face.t[0], face.t[1], face.t[2]};
        uint32_t level = 0;
        // A4 and A5 step the texture coordinates themselves, as integers. A6 in the other branch
        // steps u * w and v * w as floats, and so needs its own gradients.
        if (routine < 2) {
            const double dw01 = w1 - w0, dw12 = w2 - w1;
            gx = F((dw01 * ry12 - dw12 * ry01) * inv);
            gy = F(-((dw01 * rx12f - dw12 * rx01f) * inv));
            // Indexed like the edges: 0 is corner 0 to 1, 1 is corner 1 to 2, and 2 is corner 0 to
            // 2.
            const int32_t eu[3] = {iu[1] - iu[0], iu[2] - iu[1], iu[2] - iu[0]}, ev[3] = {iv[1] - iv[0], iv[2] - iv[1], iv[2] - iv[0]};
            for (int i = 0; i < 3; ++i) du[i] = F(eu[i]), dv[i] = F(ev[i]);
            udx = F((eu[0] * ry12 - f(du[1]) * ry01) * inv);
            vdx = F((ev[0] * ry12 - f(dv[1]) * ry01) * inv);
            if (levelled) {
                // Squared length of the u gradient over columns and rows; gv is the same for v.
                // The smaller of the two picks the level: gradients of 3 and 4 give 25, which is
                // level 2 if v's sum is no smaller.
                const float gu = F(f(F(f(udx) * udx)) + f(sq((f(du[0]) * rx12f - f(du[1]) * rx01f) * inv)));
                const float gv = F(f(F(f(vdx) * vdx)) + f(sq((f(dv[0]) * rx12f - f(dv[1]) * rx01f) * inv)));
                level = level_of(std::min(gu, gv));
                const double s = scales[level];
                // Corner coordinates are cut back to integers after scaling, so 201 at level 2
                // becomes 50, while the differences below keep their fractions. The differences
                // are scaled on their own and not taken again from the truncated corners.
                for (int i = 0; i < 3; ++i) iu[i] = chop(iu[i] * s), iv[i] = chop(iv[i] * s);
                for (int i = 0; i < 3; ++i) du[i] = F(du[i] * s), dv[i] = F(dv[i] * s);
                udx = F(udx * s), vdx = F(vdx * s);
            }
            for (int i = 0; i < 3; ++i) top_u[i] = static_cast<float>(iu[i]), top_v[i] = static_cast<float>(iv[i]);
        } else {
            const double dq10 = w1 - w0, dq21 = w2 - w1;
            gx = F((dq10 * f(F(ry12)) - dq21 * f(F(ry01))) * inv);
            gy = F(-((dq10 * rx12f - dq21 * rx01f) * inv));
            float uq[3], vq[3];
            for (int i = 0; i < 3; ++i) uq[i] = F(iu[i] * f(p[i]->w));
            for (int i = 0; i < 3; ++i) vq[i] = F(iv[i] * f(p[i]->w));
            if (levelled) {
                // The level comes from the plain coordinates, before the multiplication by w,
                // although everything stored in the edge comes from the products.
                const double du21 = iu[2] - iu[1], du10 = iu[1] - iu[0], dv21 = iv[2] - iv[1], dv10 = iv[1] - iv[0];
                const double r21 = f(F(ry12)), r10 = f(F(ry01));
                const float gu = F(f(sq((du10 * r21 - f(F(du21)) * r10) * inv)) +
                                   f(sq((f(F(du10)) * rx12f - f(F(du21)) * rx01f) * inv)));
                const float gv = F(f(sq((r21 * dv10 - r10 * f(F(dv21))) * inv)) +
                                   f(sq(inv * (rx12f * f(F(dv10)) - rx01f * f(F(dv21))))));
                level = level_of(std::min(gu, gv));
            }
            du[2] = F(f(uq[2]) - uq[0]), du[1] = F(f(uq[2]) - uq[1]), du[0] = F(f(uq[1]) - uq[0]);
            dv[2] = F(f(vq[2]) - vq[0]);
            udx = F((f(du[0]) * ry12 - f(du[1]) * ry01) * inv);
            dv[1] = F(f(vq[2]) - vq[1]);
            // The v difference is kept in double for vdx and rounded just for dv[0], whereas udx
            // uses the already rounded du[0]. The two lines look alike but do not round alike.
            const double dvq10 = f(vq[1]) - vq[0];
            dv[0] = F(dvq10);
            vdx = F(inv * (ry12 * dvq10 - ry01 * f(dv[1])));
            // Without levelling, level stays 0 and the scale is 1, so the multiplications below
            // change nothing.
            const double s = scales[level];
            for (int i = 0; i < 3; ++i) {
                top_u[i] = F(uq[i] * s), top_v[i] = F(vq[i] * s), du[i] = F(du[i] * s), dv[i] = F(dv[i] * s);
            }
            udx = F(udx * s), vdx = F(vdx * s);
        }
        // Just the low byte is stored later. A4 and A6 subtract the whole of LEVELS, which also
        // ends in 0x18, so the stored shade is 24 for all three routines.
        const uint32_t shade = 31u - (routine == 1 ? LEVELS & 0x1F : LEVELS);
        const int32_t y0 = p[0]->y, y1 = p[1]->y, y2 = p[2]->y;
        const int which = y0 < y1 ? (y2 < y0 ? 0 : y1 < y2 ? 1 : 2) : (y2 < y1 ? 3 : y0 < y2 ? 4 : 5);
        ++cases_seen[which];
        const Order& o = ORDERS[which];
        const uint32_t oc[3] = {p[0]->oc & 0xC, p[1]->oc & 0xC, p[2]->oc & 0xC};
        int long_edge = 0, upper = 0;
        // Edge 2 is taken from corner 0 to corner 2, so lo and hi are set apart for it. An edge
        // that has both top and bottom is the long one, and one with just the top is the upper.
        for (int e = 0; e < 3; ++e) {
            const int lo = e == 2 ? 0 : e, hi = e == 2 ? 2 : e + 1;
            const bool t = lo == o.top || hi == o.top, b = lo == o.bottom || hi == o.bottom;
            if (t && b) long_edge = e;
            else if (t) upper = e;
        }
        for (int e = 0; e < 3; ++e) {
            const int lo = e == 2 ? 0 : e, hi = e == 2 ? 2 : e + 1;
            const int32_t rise = p[hi]->y - p[lo]->y, run = p[hi]->x - p[lo]->x;
            // A flat edge crosses no rows, and its rise would be a zero divisor.
            if (rise == 0) continue;
            Image& r = edges[face.e[e]];
            const bool left = o.middle_left ? e != long_edge : e == long_edge;
            const int top = p[lo]->y < p[hi]->y ? lo : hi;
            const double recip = f(F(1.0 / double(rise)));
            uint32_t flags;
            std::memcpy(&flags, &r[EDGE_SETUP_FLAGS], 4);
            // Position and w steps come from whichever face reaches the edge first. A second face
            // finds nonzero flags, skips this block and adds its own role below.
            if (flags == 0) {
                uint32_t code = e == 0 ? (oc[1] << 2) | oc[0] : e == 2 ? (oc[2] << 2) | oc[0] : (oc[2] << 2) | oc[1];
                // Each corner contributes bits 2 and 3 of its oc, one corner shifted up by two. In
                // case 0 A5 and A6 swap the two corners of edge 1; A4 does not.
                if (e == 1 && which == 0 && routine > 0) code = (oc[1] << 2) | oc[2];
                const double q = left ? double(run) * recip : double(run) / double(rise);
                const int32_t x_step = chop(q * double(K));
                put32(r, EDGE_X_STEP, uint32_t(x_step));
                put32(r, EDGE_X, uint32_t(chop(double(int32_t(uint32_t(p[top]->x) << 12)) - double(x_step) * C)));
                const float step = F(q * f(gx) + f(gy));
                putf(r, EDGE_VALUE_STEP, step);
                putf(r, EDGE_VALUE, F(f(p[top]->w) - C * f(step)));
                flags = code;
            }
            // The texture fields are written by the face that has this edge on its left, whichever
            // face set up the position. They need that face's own gradients.
            if (left) {
                flags |= 0x02;
                if (routine < 2) {
                    const int32_t us = chop(f(du[e]) * recip), vs = chop(f(dv[e]) * recip);
                    put32(r, EDGE_EXTRA_A_STEP, uint32_t(us));
                    put32(r, EDGE_EXTRA_B_STEP, uint32_t(vs));
                    // Starts 0.3 of a row before the top corner, as x and w do: a top value of 50
                    // with a step of 10 starts at 47.
                    put32(r, EDGE_EXTRA_A, uint32_t(chop(f(top_u[top]) - C * us)));
                    put32(r, EDGE_EXTRA_B, uint32_t(chop(f(top_v[top]) - C * vs)));
                    put32(r, EDGE_EXTRA_A_PIXEL_STEP, uint32_t(chop(udx)));
                    put32(r, EDGE_EXTRA_B_PIXEL_STEP, uint32_t(chop(vdx)));
                    if (routine == 1) {
                        const uint16_t colour = LEVELS & 0x1F00;
                        std::memcpy(&r[EDGE_COLOUR], &colour, 2);
                    }
                } else {
                    const float us = F(f(du[e]) * recip), vs = F(recip * f(dv[e]));
                    putf(r, EDGE_EXTRA_A_STEP, us);
                    putf(r, EDGE_EXTRA_B_STEP, vs);
                    putf(r, EDGE_EXTRA_A, F(f(top_u[top]) - f(us) * C));
                    putf(r, EDGE_EXTRA_B, F(f(top_v[top]) - C * f(vs)));
                    putf(r, EDGE_EXTRA_A_PIXEL_STEP, udx);
                    putf(r, EDGE_EXTRA_B_PIXEL_STEP, vdx);
                    // These three slots hold the column gradients of w, u * w and v * w times GS,
                    // that is, the change over 16 pixels.
                    putf(r, EDGE_EXTRA_C, F(f(gx) * GS));
                    putf(r, EDGE_EXTRA_C_STEP, F(f(udx) * GS));
                    putf(r, EDGE_EXTRA_C_PIXEL_STEP, F(double(GS) * vdx));
                }
                r[EDGE_SHADE] = static_cast<uint8_t>(shade);
                r[EDGE_TEXTURE_LEVEL] = static_cast<uint8_t>(level);
                put32(r, EDGE_MATERIAL, TEXTURE);
                putf(r, EDGE_PIXEL_STEP, gx);
                // A left edge names an edge on the other side: the long one when the middle corner
                // is on the left, otherwise the upper one. The lower right edge instead names the
                // long edge as its predecessor.
                put32(r, EDGE_SUCCESSOR, edge_va(face.e[o.middle_left ? long_edge : upper]));
            } else if (o.middle_left || e == upper) {
                flags |= 0x01;
            } else {
                flags |= 0x41;
                put32(r, EDGE_PREDECESSOR, edge_va(face.e[long_edge]));
            }
            // Written back after the role bits are added, so the word gathers the roles from both
            // faces that share the edge.
            put32(r, EDGE_SETUP_FLAGS, flags);
        }
    }
}

void guest_pass(int routine, bool levelled) {
    GuestContext& g = guest();
    for (int e = 0; e < edge_count; ++e) write_u32(edge_va(e) + EDGE_SETUP_FLAGS, 0);
    // A6 has its own levelled kind, while A4 and A5 share one. Kind 3 stands for the unlevelled
    // case in all three.
    write_i32(BLOCK + BLOCK_TYPE, levelled ? (routine == 2 ? LEVELLED_KIND_PERSPECTIVE : LEVELLED_KIND_AFFINE) : 3);
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = BLOCK;
    g.edx = NODE;
    if (routine == 0)
        polygon_setup_a4();
    else if (routine == 1)
        polygon_setup_a5();
    else
        polygon_setup_a6();
}

// The guest's edges start zeroed, as the host images do.
bool same_records(const std::vector<Image>& edges) {
    // All 100 bytes count, including any that neither side writes, so a leftover from another
    // routine would show up as a difference. Callers therefore run clear_guest_edges before the
    // passes they compare.
    for (int i = 0; i < edge_count; ++i)
        for (uint32_t b = 0; b < EDGE_BYTES; ++b)
            if (read_u8(edge_va(i) + b) != edges[i][b]) return false;
    return true;
}

void clear_guest_edges() {
    for (int e = 0; e < edge_count; ++e)
        for (uint32_t b = 0; b < EDGE_BYTES; b += 4) write_u32(edge_va(e) + b, 0);
}

void lifted(benchmark::State& state, int routine, bool levelled) {
    std::vector<Image> want(edge_count, Image{});
    host_pass(want, routine, levelled);
    clear_guest_edges();
    // The edges are zeroed once before the loop and not in each iteration. The pass itself resets
    // the flags, and the rest is overwritten with the same values.
    for (auto _ : state) guest_pass(routine, levelled);
    if (!same_records(want)) state.SkipWithError("the lifted edges differ from the host loop's");
    state.counters["ns_per_face"] =
        benchmark::Counter(double(state.iterations()) * FACE_COUNT, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void host(benchmark::State& state, int routine, bool levelled) {
    std::vector<Image> edges(edge_count, Image{});
    for (auto _ : state) {
        host_pass(edges, routine, levelled);
        benchmark::DoNotOptimize(edges.data());
        benchmark::ClobberMemory();
    }
    clear_guest_edges();
    guest_pass(routine, levelled);
    if (!same_records(edges)) state.SkipWithError("the host loop's edges differ from the lifted ones");
    state.counters["ns_per_face"] =
        benchmark::Counter(double(state.iterations()) * FACE_COUNT, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The number picks the routine and the flag picks the block kind. The part of the name after
// BM_Lifted_ or BM_Host_ matches an entry in the list main passes for the ratios.
void BM_Lifted_A4_levelled(benchmark::State& s) { lifted(s, 0, true); }
void BM_Host_A4_levelled(benchmark::State& s) { host(s, 0, true); }
void BM_Lifted_A4_other(benchmark::State& s) { lifted(s, 0, false); }
void BM_Host_A4_other(benchmark::State& s) { host(s, 0, false); }
void BM_Lifted_A5_levelled(benchmark::State& s) { lifted(s, 1, true); }
void BM_Host_A5_levelled(benchmark::State& s) { host(s, 1, true); }
void BM_Lifted_A5_other(benchmark::State& s) { lifted(s, 1, false); }
void BM_Host_A5_other(benchmark::State& s) { host(s, 1, false); }
void BM_Lifted_A6_levelled(benchmark::State& s) { lifted(s, 2, true); }
void BM_Host_A6_levelled(benchmark::State& s) { host(s, 2, true); }
void BM_Lifted_A6_other(benchmark::State& s) { lifted(s, 2, false); }
void BM_Host_A6_other(benchmark::State& s) { host(s, 2, false); }
BENCHMARK(BM_Lifted_A4_levelled);
BENCHMARK(BM_Host_A4_levelled);
BENCHMARK(BM_Lifted_A4_other);
BENCHMARK(BM_Host_A4_other);
BENCHMARK(BM_Lifted_A5_levelled);
BENCHMARK(BM_Host_A5_levelled);
BENCHMARK(BM_Lifted_A5_other);
BENCHMARK(BM_Host_A5_other);
BENCHMARK(BM_Lifted_A6_levelled);
BENCHMARK(BM_Host_A6_levelled);
BENCHMARK(BM_Lifted_A6_other);
BENCHMARK(BM_Host_A6_other);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    build_strip();
    plant();
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        // Drops the counts gathered by the timed passes. One unlevelled A4 pass is enough, since
        // neither the routine nor the level affects the vertex order.
        std::fill(std::begin(cases_seen), std::end(cases_seen), 0);
        std::vector<Image> once(edge_count, Image{});
        host_pass(once, 0, false);
        std::printf("\n%d faces, %d edges; faces per case:", FACE_COUNT, edge_count);
        for (const int n : cases_seen) std::printf(" %d", n);
        std::printf("\nlifted / host, ns per face:\n");
        print_lifted_host_ratios(reporter, {"A4_levelled", "A4_other", "A5_levelled", "A5_other", "A6_levelled", "A6_other"}, FACE_COUNT);
    }
    benchmark::Shutdown();
    return status;
}
