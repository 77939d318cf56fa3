// A2 (kind 25) and A3 (kind 26) on a strip of 2000 textured faces that share
// their edges, every vertex-order case and several texture levels among
// them, against a plain host loop of the same formulas on host arrays.
// Every edge's +4 is cleared and every light byte restored before each
// pass; each pair checks that both produced the same edge records and light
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
#include "game/raster/setups/benchmarks/textured_strip.h"
#include "game/raster/setups/setups.h"
#include "game/render/render.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

// The places within the guest data come from textured_strip, which also plants them, so a change
// of layout belongs there and not here.
constexpr uint32_t DATA = 0x1000000;
constexpr uint32_t NODE = DATA + textured_strip::NODE, BLOCK = DATA + textured_strip::BLOCK;
constexpr uint32_t EDGES = DATA + textured_strip::EDGES, FACES = DATA + textured_strip::FACES;
using textured_strip::ASCENDING;
using textured_strip::EDGE_BYTES;
using textured_strip::FACE_BYTES;
using textured_strip::FACE_COUNT;
using textured_strip::MATERIAL_WORD;
using Corner = textured_strip::Corner;
using Face = textured_strip::Face;
// plant gives the guest the same three constants. K sets 12 fraction bits for x, and SPAN_SCALE
// turns A3's gradients per pixel into gradients per 16 pixels.
constexpr float K = 4096.0f, SPAN_SCALE = 16.0f;
constexpr double C = 0.3;

textured_strip::Strip strip;
// These references bind to the members of strip, not to their contents. They stay valid when main
// assigns the built strip, and before that they see the empty one.
const std::vector<Corner>& corners = strip.corners;
const std::vector<Face>& faces = strip.faces;
const int& edge_count = strip.edge_count;
// levels_seen has seven counters, so level_of may return at most 6, which limits ASCENDING to six
// entries.
int cases_seen[6], levels_seen[7];

uint32_t edge_va(int e) { return EDGES + EDGE_BYTES * static_cast<uint32_t>(e); }
uint32_t face_va(int i) { return FACES + FACE_BYTES * static_cast<uint32_t>(i); }

// Needs a built strip. The memory is committed before anything is written to it, and the return
// address is pushed before build_half_power_scales because that is called as a guest routine.
void plant() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(0x4C6000, 0x1000);
    arena_commit(HALF_POWER_SCALES & ~0xFFFu, 0x1000);
    arena_commit(DATA, textured_strip::BYTES);
    guest_push32(DUMMY_RETURN_ADDRESS);
    build_half_power_scales();
    setup_a2_slope_scale.set(K);
    setup_a2_start_offset.set(C);
    setup_a3_x_step_scale.set(K);
    setup_a3_prestep_factor.set(C);
    setup_a3_span_gradient_scale.set(SPAN_SCALE);
    zigzag_strip::plant_level_thresholds(SETUP_A2_LEVEL_THRESHOLDS, ASCENDING);
    zigzag_strip::plant_level_thresholds(SETUP_A3_LEVEL_THRESHOLDS, ASCENDING);
    textured_strip::plant(strip, DATA);
}

// --- the host loop -------------------------------------------------------------
using Record = std::array<uint8_t, EDGE_BYTES>;
// Writes as many bytes as the argument's type has. The casts at the calls matter for that reason:
// a double passed without its cast to float would write eight bytes and run into the next field.
template <class T>
void put(Record& r, uint32_t off, T v) {
    std::memcpy(r.data() + off, &v, sizeof v);
}
uint32_t get(const Record& r, uint32_t off) {
    uint32_t v;
    std::memcpy(&v, r.data() + off, 4);
    return v;
}
// Rounds to single precision and widens again. Each use marks a place where precision is dropped,
// and since records are compared byte by byte, these places must not be moved.
double f32d(double v) { return static_cast<double>(static_cast<float>(v)); }
// float_to_int_chop and fistp: toward zero, 0x80000000 outside the range.
int32_t chop(double v) {
    // A NaN fails both comparisons and so also gives 0x80000000.
    return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : static_cast<int32_t>(0x80000000u);
}
// Counts the thresholds below m. A value equal to a threshold does not reach the next level.
uint32_t level_of(double m) {
    uint32_t n = 0;
    for (const double t : ASCENDING) n += m > t;
    return n;
}

// Corners from top to bottom, the top having the smallest y. When middle_left is true the two
// short edges are the left ones, otherwise the long edge is.
struct Order {
    int top, middle, bottom;
    bool middle_left;
};
// The side is fixed for each vertex order because host_pass keeps one winding only; without the
// area test these flags would be wrong for half the faces.
constexpr Order ORDERS[6] = {{2, 0, 1, true},  {0, 1, 2, true},  {0, 2, 1, false},
                             {2, 1, 0, false}, {1, 0, 2, false}, {1, 2, 0, true}};

void host_pass(std::vector<Record>& edges, std::vector<uint8_t>& lights, bool a3) {
    for (Record& e : edges) put<uint32_t>(e, EDGE_SETUP_FLAGS, 0);
    // The corners each edge joins. The last runs from 0 to 2, so run, rise, du, dv and ds at index
    // 2 are all corner 2 minus corner 0.
    const int ends[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (int fi = 0; fi < FACE_COUNT; ++fi) {
        const Face& f = faces[fi];
        const Corner* p[3] = {&corners[f.v[0]], &corners[f.v[1]], &corners[f.v[2]]};
        const uint32_t ux[3] = {uint32_t(p[0]->x), uint32_t(p[1]->x), uint32_t(p[2]->x)};
        const uint32_t uy[3] = {uint32_t(p[0]->y), uint32_t(p[1]->y), uint32_t(p[2]->y)};
        const double run[3] = {double(int32_t(ux[1] - ux[0])), double(int32_t(ux[2] - ux[1])), double(int32_t(ux[2] - ux[0]))};
        const double rise[3] = {double(int32_t(uy[1] - uy[0])), double(int32_t(uy[2] - uy[1])), double(int32_t(uy[2] - uy[0]))};
        const double area = f32d(double(int32_t((ux[1] - ux[0]) * (uy[2] - uy[1]) - (ux[2] - ux[1]) * (uy[1] - uy[0]))));
        // Skips faces with no area or the other winding before the lights are touched, so such a
        // face keeps its original light bytes.
        if (!(area < 0.0)) continue;
        const double inv = f32d(1.0 / area);
        const double w0 = p[0]->w, w1 = p[1]->w, w2 = p[2]->w, wa = w2 - w1, wb = w1 - w0;
        int32_t s[3];
        for (int c = 0; c < 3; ++c) {
            uint8_t& b = lights[3 * fi + c];
            // Turns a light level into a shade in place, clamped to 31: 5 becomes 26 and 40
            // becomes 0. A second pass over the same bytes would turn 26 back into 5, which is why
            // the lights are renewed before each pass.
            b = static_cast<uint8_t>(31 - std::min<int>(b, 31));
            // The shade is kept with 16 fraction bits, so it can be stepped as an integer along
            // the edges.
            s[c] = b << 16;
        }
        const double ds[3] = {f32d(s[1] - s[0]), f32d(s[2] - s[1]), f32d(s[2] - s[0])};
        const uint8_t face_shade = static_cast<uint8_t>(31 - fi % 32);
        double gx, gy, tdx, tdy, dsdx, du[3], dv[3], su[3], sv[3];
        uint32_t level = 0;
        const int32_t tu[3] = {p[0]->tu, p[1]->tu, p[2]->tu}, tv[3] = {p[0]->tv, p[1]->tv, p[2]->tv};
        // Subtracts unsigned so that overflow wraps, then reads the result as signed.
        const auto d = [](const int32_t (&t)[3], int i, int j) { return double(int32_t(uint32_t(t[j]) - uint32_t(t[i]))); };
        if (!a3) {
            gx = f32d((wb * rise[1] - wa * rise[0]) * inv);
            gy = f32d(-((wb * run[1] - wa * run[0]) * inv));
            du[0] = f32d(d(tu, 0, 1)), du[1] = f32d(d(tu, 1, 2)), du[2] = f32d(d(tu, 0, 2));
            dv[0] = f32d(d(tv, 0, 1)), dv[1] = f32d(d(tv, 1, 2)), dv[2] = f32d(d(tv, 0, 2));
            // Column gradients of the two texture coordinates. tdx belongs to u and tdy to v; both
            // are per column. The first term uses the exact difference and the second the rounded
            // one.
            tdx = f32d((d(tu, 0, 1) * rise[1] - du[1] * rise[0]) * inv);
            tdy = f32d((d(tv, 0, 1) * rise[1] - dv[1] * rise[0]) * inv);
            dsdx = f32d((rise[1] * ds[0] - rise[0] * ds[1]) * inv);
            // The gradients down the rows, with their sign left out because they are squared next.
            const double gu = (du[0] * run[1] - du[1] * run[0]) * inv, gv = (dv[0] * run[1] - dv[1] * run[0]) * inv;
            const double lu = f32d(f32d(tdx * tdx) + f32d(gu * f32d(gu))), lv = f32d(f32d(tdy * tdy) + f32d(gv * f32d(gv)));
            // The level follows the coordinate that changes more slowly, so one steep direction
            // alone does not lower the detail.
            level = level_of(lu >= lv ? lv : lu);
            const double scale = std::ldexp(1.0, -int(level));
            // Above level 0 the corner coordinates are scaled and cut to integers, 201 at level 2
            // becoming 50. At level 0 they pass through unchanged.
            for (int c = 0; c < 3; ++c) su[c] = level ? chop(tu[c] * scale) : tu[c], sv[c] = level ? chop(tv[c] * scale) : tv[c];
            if (level) {
                for (int e = 0; e < 3; ++e) du[e] = f32d(du[e] * scale), dv[e] = f32d(dv[e] * scale);
                tdx = f32d(tdx * scale), tdy = f32d(tdy * scale);
            }
        } else {
            const double dy12f = f32d(rise[1]), dy01f = f32d(rise[0]), dx12f = f32d(run[1]), dx01f = f32d(run[0]);
            gx = f32d((wb * dy12f - wa * dy01f) * inv);
            gy = f32d(-((wb * dx12f - wa * dx01f) * inv));
            double uw[3], vw[3];
            // A3 steps u * w and v * w. The level below is still chosen from the plain
            // coordinates, as in A2.
            for (int c = 0; c < 3; ++c) uw[c] = f32d(tu[c] * double(p[c]->w)), vw[c] = f32d(tv[c] * double(p[c]->w));
            const auto sq = [](double g) { return f32d(g * f32d(g)); };
            const double du12f = f32d(d(tu, 1, 2)), dv12f = f32d(d(tv, 1, 2));
            const double us = f32d(sq((d(tu, 0, 1) * dy12f - du12f * dy01f) * inv) + sq((f32d(d(tu, 0, 1)) * dx12f - du12f * dx01f) * inv));
            const double vs = f32d(sq((d(tv, 0, 1) * dy12f - dv12f * dy01f) * inv) + sq((dx12f * f32d(d(tv, 0, 1)) - dx01f * dv12f) * inv));
            level = level_of(us >= vs ? vs : us);
            // These differences come from the products, unlike du12f above, which comes from the
            // plain coordinates.
            du[2] = f32d(uw[2] - uw[0]), du[1] = f32d(uw[2] - uw[1]), du[0] = f32d(uw[1] - uw[0]);
            tdx = f32d((du[0] * rise[1] - du[1] * rise[0]) * inv);
            dv[2] = f32d(vw[2] - vw[0]), dv[1] = f32d(vw[2] - vw[1]), dv[0] = f32d(vw[1] - vw[0]);
            // Uses the unrounded v difference where tdx uses the rounded du[0], so the two must
            // not be folded into one helper.
            tdy = f32d((rise[1] * (vw[1] - vw[0]) - rise[0] * dv[1]) * inv);
            const double scale = std::ldexp(1.0, -int(level));
            if (level) {
                for (int c = 0; c < 3; ++c) uw[c] = f32d(uw[c] * scale), vw[c] = f32d(vw[c] * scale);
                for (int e = 0; e < 3; ++e) du[e] = f32d(du[e] * scale), dv[e] = f32d(dv[e] * scale);
                tdx = f32d(tdx * scale), tdy = f32d(tdy * scale);
            }
            for (int c = 0; c < 3; ++c) su[c] = uw[c], sv[c] = vw[c];
            // The shade is not multiplied by w. One factor is the exact rise and the other the
            // rounded one, whereas A2 uses the exact rise in both places.
            dsdx = f32d((rise[1] * ds[0] - ds[1] * dy01f) * inv);
        }
        ++levels_seen[level];
        const int32_t y0 = p[0]->y, y1 = p[1]->y, y2 = p[2]->y;
        // Rows 7, 3, 5 give case 5: corner 1 on top, 2 in the middle, 0 at the bottom. With two
        // equal rows the edge between them has no rise and is skipped below.
        const int which = y0 < y1 ? (y2 < y0 ? 0 : y1 < y2 ? 1 : 2) : (y2 < y1 ? 3 : y0 < y2 ? 4 : 5);
        ++cases_seen[which];
        const Order& o = ORDERS[which];
        const uint32_t oc[3] = {p[0]->oc & 0xC, p[1]->oc & 0xC, p[2]->oc & 0xC};
        int long_edge = 0, upper = 0;
        for (int e = 0; e < 3; ++e) {
            const bool t = ends[e][0] == o.top || ends[e][1] == o.top, b = ends[e][0] == o.bottom || ends[e][1] == o.bottom;
            if (t && b) long_edge = e;
            else if (t) upper = e;
        }
        for (int e = 0; e < 3; ++e) {
            if (rise[e] == 0) continue;
            Record& R = edges[f.e[e]];
            const bool left = o.middle_left ? e != long_edge : e == long_edge;
            // The corner with the smaller y, where the edge starts; all start values below are
            // taken from it.
            const int t = p[ends[e][0]]->y < p[ends[e][1]]->y ? ends[e][0] : ends[e][1];
            const double r = f32d(1.0 / rise[e]);
            if (get(R, EDGE_SETUP_FLAGS) == 0) {
                // Three ways to the same slope, differing in rounding: left edges multiply by the
                // rounded reciprocal, A3's edge 0 divides by the rounded rise, and the rest divide
                // by the exact one.
                const double slope = left ? run[e] * r : (a3 && e == 0) ? run[e] / f32d(rise[e]) : run[e] / rise[e];
                uint32_t code = e == 0 ? oc[0] | oc[1] << 2 : e == 1 ? oc[1] | oc[2] << 2 : oc[0] | oc[2] << 2;
                // A2 swaps the two corners of edge 1 in case 0, and A3 does not. The code uses
                // bits 2 to 5, which leaves bits 0, 1 and 6 for the roles.
                if (!a3 && e == 1 && which == 0) code = oc[2] | oc[1] << 2;
                const int32_t x_step = chop(slope * K);
                put(R, EDGE_X_STEP, x_step);
                put(R, EDGE_X, chop(double(int32_t(uint32_t(p[t]->x) << 12)) - x_step * C));
                const float w_step = static_cast<float>(slope * gx + gy);
                put(R, EDGE_VALUE_STEP, w_step);
                put(R, EDGE_VALUE, static_cast<float>(double(p[t]->w) - C * w_step));
                // Marks the edge as set up. The code may be 0, but each path below adds a role
                // bit, so the next face still finds a nonzero word and keeps these values.
                put(R, EDGE_SETUP_FLAGS, code);
            }
            if (!left) {
                const bool lower = !o.middle_left && e != upper;
                // All flag bits fit in the low byte, so a byte-wide change is enough. The lower
                // right edge also gets 0x40 and the address of the long edge.
                R[EDGE_SETUP_FLAGS] |= lower ? 0x41 : 0x01;
                if (lower) put(R, EDGE_PREDECESSOR, edge_va(f.e[long_edge]));
                continue;
            }
            R[EDGE_SETUP_FLAGS] |= 0x02;
            put(R, EDGE_SUCCESSOR, edge_va(f.e[o.middle_left ? long_edge : upper]));
            R[EDGE_SHADE] = face_shade;
            R[EDGE_TEXTURE_LEVEL] = static_cast<uint8_t>(level);
            put(R, EDGE_PIXEL_STEP, static_cast<float>(gx));
            put(R, EDGE_MATERIAL, MATERIAL_WORD);
            if (!a3) {
                // A2 keeps u, v and the shade as integers. A shade rising by 4 over 8 rows has ds
                // = 262144 and steps by 32768 a row, so from 26 it starts at 1694105.
                const int32_t a = chop(du[e] * r), b = chop(dv[e] * r), c = chop(ds[e] * r);
                put(R, EDGE_EXTRA_A_STEP, a);
                put(R, EDGE_EXTRA_B_STEP, b);
                put(R, EDGE_EXTRA_A, chop(su[t] - a * C));
                put(R, EDGE_EXTRA_B, chop(sv[t] - b * C));
                put(R, EDGE_EXTRA_A_PIXEL_STEP, chop(tdx));
                put(R, EDGE_EXTRA_B_PIXEL_STEP, chop(tdy));
                put(R, EDGE_EXTRA_C_STEP, c);
                put(R, EDGE_EXTRA_C, chop(s[t] - c * C));
                put(R, EDGE_EXTRA_C_PIXEL_STEP, chop(dsdx));
            } else {
                const float a = static_cast<float>(du[e] * r), b = static_cast<float>(dv[e] * r);
                // In A3 the C slots hold the gradients of w, u * w and v * w over 16 pixels. The
                // shade, which A2 keeps in C, therefore goes to the D slots, still as an integer.
                put(R, EDGE_EXTRA_C, static_cast<float>(gx * SPAN_SCALE));
                put(R, EDGE_EXTRA_A_STEP, a);
                put(R, EDGE_EXTRA_B_STEP, b);
                put(R, EDGE_EXTRA_A, static_cast<float>(su[t] - C * a));
                put(R, EDGE_EXTRA_B, static_cast<float>(sv[t] - C * b));
                put(R, EDGE_EXTRA_A_PIXEL_STEP, static_cast<float>(tdx));
                put(R, EDGE_EXTRA_C_STEP, static_cast<float>(tdx * SPAN_SCALE));
                put(R, EDGE_EXTRA_B_PIXEL_STEP, static_cast<float>(tdy));
                put(R, EDGE_EXTRA_C_PIXEL_STEP, static_cast<float>(tdy * SPAN_SCALE));
                const int32_t c = chop(r * ds[e]);
                put(R, EDGE_EXTRA_D_STEP, c);
                put(R, EDGE_EXTRA_D, chop(s[t] - C * c));
                put(R, EDGE_EXTRA_D_PIXEL_STEP, chop(dsdx));
            }
        }
    }
}

void guest_pass(bool a3) {
    GuestContext& g = guest();
    // The routine rewrites the light bytes, so they are restored here along with the flags. Both
    // resets are timed, and the host loop pays for the same work.
    for (int e = 0; e < edge_count; ++e) write_u32(edge_va(e) + EDGE_SETUP_FLAGS, 0);
    for (int i = 0; i < FACE_COUNT; ++i)
        for (uint32_t k = 0; k < 3; ++k) write_u8(face_va(i) + FACE_CORNER_SHADES + k, faces[i].light[k]);
    write_i32(BLOCK + BLOCK_TYPE, a3 ? SETUP_A3_LEVEL_KIND : SETUP_A2_LEVEL_KIND);
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = BLOCK;
    g.edx = NODE;
    if (a3)
        polygon_setup_a3();
    else
        polygon_setup_a2();
}

// Three light bytes per face in face order, which is the 3 * fi + c indexing that host_pass and
// same_records use.
std::vector<uint8_t> fresh_lights() {
    std::vector<uint8_t> out;
    for (const Face& f : faces) out.insert(out.end(), f.light, f.light + 3);
    return out;
}

bool same_records(const std::vector<Record>& edges, const std::vector<uint8_t>& lights) {
    // Compares whole records, so the guest's edges must have been zeroed as the host's are. The
    // light bytes are checked too, which covers the faces that were skipped.
    for (int i = 0; i < edge_count; ++i)
        for (uint32_t b = 0; b < EDGE_BYTES; ++b)
            if (read_u8(edge_va(i) + b) != edges[i][b]) return false;
    for (int i = 0; i < FACE_COUNT; ++i)
        for (uint32_t k = 0; k < 3; ++k)
            if (read_u8(face_va(i) + FACE_CORNER_SHADES + k) != lights[3 * i + k]) return false;
    return true;
}

void clear_guest_edges() {
    for (int e = 0; e < edge_count; ++e)
        for (uint32_t b = 0; b < EDGE_BYTES; b += 4) write_u32(edge_va(e) + b, 0);
}

void lifted(benchmark::State& state, bool a3) {
    std::vector<Record> want(edge_count, Record{});
    std::vector<uint8_t> lights = fresh_lights();
    // Run once on its own copy of the lights, which afterwards holds the expected shades and must
    // not be fed to another pass.
    host_pass(want, lights, a3);
    clear_guest_edges();
    for (auto _ : state) guest_pass(a3);
    if (!same_records(want, lights)) state.SkipWithError("the lifted edges differ from the host loop's");
    state.counters["ns_per_face"] =
        benchmark::Counter(double(state.iterations()) * FACE_COUNT, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void host(benchmark::State& state, bool a3) {
    std::vector<Record> edges(edge_count, Record{});
    std::vector<uint8_t> lights;
    for (auto _ : state) {
        // Renewed inside the timed loop because host_pass changes the bytes. After the loop the
        // vector holds the shades of the last pass, ready for the comparison.
        lights = fresh_lights();
        host_pass(edges, lights, a3);
        benchmark::DoNotOptimize(edges.data());
        benchmark::ClobberMemory();
    }
    clear_guest_edges();
    guest_pass(a3);
    if (!same_records(edges, lights)) state.SkipWithError("the host loop's edges differ from the lifted ones");
    state.counters["ns_per_face"] =
        benchmark::Counter(double(state.iterations()) * FACE_COUNT, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Lifted_A2(benchmark::State& s) { lifted(s, false); }
void BM_Host_A2(benchmark::State& s) { host(s, false); }
void BM_Lifted_A3(benchmark::State& s) { lifted(s, true); }
void BM_Host_A3(benchmark::State& s) { host(s, true); }
BENCHMARK(BM_Lifted_A2);
BENCHMARK(BM_Host_A2);
BENCHMARK(BM_Lifted_A3);
BENCHMARK(BM_Host_A3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Must come before plant, which copies the strip to the guest, and before a benchmark runs,
    // since edge_count sizes the record vectors.
    strip = textured_strip::build();
    plant();
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        // Both routines get a counting pass of their own. The vertex orders are the same for the
        // two, but the levels need not be, as the gradients are rounded differently.
        for (const bool a3 : {false, true}) {
            std::fill(std::begin(cases_seen), std::end(cases_seen), 0);
            std::fill(std::begin(levels_seen), std::end(levels_seen), 0);
            std::vector<Record> once(edge_count, Record{});
            std::vector<uint8_t> lights = fresh_lights();
            host_pass(once, lights, a3);
            std::printf("\n%s: %d faces, %d edges; faces per case:", a3 ? "A3" : "A2", FACE_COUNT, edge_count);
            for (const int n : cases_seen) std::printf(" %d", n);
            std::printf("; per level:");
            for (const int n : levels_seen) std::printf(" %d", n);
        }
        std::printf("\nlifted / host, ns per face:\n");
        print_lifted_host_ratios(reporter, {"A2", "A3"}, FACE_COUNT);
    }
    benchmark::Shutdown();
    return status;
}
