// The first list's set-ups on a strip of 2000 faces that share their edges
// (every vertex-order case among them), A1 lit and A7 in turn, against a
// plain host loop of the same formulas on host arrays. Every edge's +4 is
// cleared before each pass, as the second list's edge set-ups leave it; each
// pair checks that both produced the same edge records before it reports.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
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

// Everything the guest routines read or write here is laid out at fixed offsets from this base,
// and plant commits 0x120000 bytes from it. The areas are packed by hand: the edges have 0x60000
// bytes, room for 4468 records of 88 bytes, and a face list takes 2000 * 68 = 0x21340 bytes.
// Raising FACE_COUNT or a record size means checking that no area runs into the next.
constexpr uint32_t DATA = 0x1000000;
constexpr uint32_t NODE = DATA, BLOCK = DATA + 0x100, MATERIAL = DATA + 0x200;
// A1's 56-byte faces carry their light byte where A7's carry a sample pointer:
// a face list of each.
constexpr uint32_t CORNERS = DATA + 0x1000, EDGES = DATA + 0x20000, FACES_A1 = DATA + 0x80000, FACES_A7 = DATA + 0xB0000;
// The colour table is 32 rows of 256 four-byte entries, exactly 0x8000 bytes, so the texel map
// starts where it ends. plant stores the texel map's address in guest memory but no address for
// the table, so the distance between the two must stay as it is.
constexpr uint32_t SAMPLES = DATA + 0xE0000, COLOUR_TABLE = DATA + 0x100000, TEXEL_MAP = COLOUR_TABLE + 0x8000;
constexpr int FACE_COUNT = 2000;
constexpr uint32_t EDGE_BYTES = 88, FACE_BYTES = 68;

using Corner = zigzag_strip::Corner;  // w is the attribute A1 and A7 carry
// Host copy of a face. Edge e[k] joins corners v[k] and v[(k + 1) % 3], and w0 and w1 are the two
// sample words A7 blends.
struct Face {
    int v[3], e[3];
    uint8_t level;
    uint32_t w0, w1;
};
// Host mirror of the edge fields that get compared. A zero flags word means no face has set the
// edge up in this pass. pred and succ hold guest addresses, not indexes, so that they can be
// compared directly with guest memory.
struct Edge {
    uint32_t flags = 0;
    int32_t x = 0, x_step = 0;
    float attr = 0, attr_step = 0;
    uint32_t pixel_step = 0, pred = 0, succ = 0;
    uint16_t colour = 0;
    uint8_t shade = 0;
};

std::vector<Corner> corners;
std::vector<Face> faces;
int edge_count = 0;
std::vector<uint8_t> texels(0x10000);
std::vector<uint16_t> table_colours(32 * 256);
// K gives x 12 fraction bits, matching the shift by 12 applied to the starting x. C moves every
// start value back by 0.3 of a row step. plant hands the same two numbers to the guest routines,
// so both sides must change together.
constexpr float K = 4096.0f;
constexpr double C = 0.3;
constexpr uint16_t A1_WORD = 0x39A7;
// host_pass adds to these in timed passes too, so main clears them before the pass whose counts it
// prints.
int cases_seen[6];

// Appends to the global lists, so it must run once, and before plant, which copies the lists to
// the guest. Two corners more than faces are enough because each further face of the strip adds
// one corner.
void build_strip() {
    for (int i = 0; i < FACE_COUNT + 2; ++i) corners.push_back(zigzag_strip::corner(i));
    zigzag_strip::SharedEdges edges;
    for (int i = 0; i < FACE_COUNT; ++i) {
        const auto v = zigzag_strip::face(corners, i);
        // The light level runs through 0 to 63. The sample words carry their value in the upper
        // half with the sign bit clear: face 1 gets w0 = 0x00610000 and w1 = 0x001F0000.
        Face f{{v[0], v[1], v[2]}, {}, static_cast<uint8_t>((i * 29) % 64), 0x00010000u * static_cast<uint32_t>(i * 97 % 32768),
               0x00010000u * static_cast<uint32_t>(i * 31 % 32768)};
        for (int k = 0; k < 3; ++k) f.e[k] = edges.between(v[k], v[(k + 1) % 3]);
        faces.push_back(f);
    }
    edge_count = edges.count();
}

uint32_t edge_va(int e) { return EDGES + EDGE_BYTES * static_cast<uint32_t>(e); }

// Builds the guest's memory and constants. The arena has to be reserved, reset and committed
// before the first write, and the strip must already exist. Texels and table colours are filled on
// the host first and then copied, so both sides look up the same values.
void plant() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(0x4C6000, 0x1000);
    arena_commit(DATA, 0x120000);
    setup_a1_slope_scale.set(K);
    setup_a1_start_row_offset.set(C);
    setup_a7_slope_scale.set(K);
    setup_a7_start_row_offset.set(C);
    write_u32(NODE + NODE_LIGHT_COUNT, 2);
    write_u32(MATERIAL, TEXEL_MAP);
    for (uint32_t i = 0; i < 0x10000; ++i) texels[i] = static_cast<uint8_t>(i * 131 + 7);
    for (uint32_t i = 0; i < 32 * 256; ++i) table_colours[i] = static_cast<uint16_t>(i * 2654435761u >> 13);
    for (uint32_t i = 0; i < 0x10000; ++i) write_u8(TEXEL_MAP + i, texels[i]);
    // The colour sits in the upper half of its four-byte entry, hence the + 2: entry 1 is written
    // at offset 6.
    for (uint32_t i = 0; i < 32 * 256; ++i) write_u16(COLOUR_TABLE + 4 * i + 2, table_colours[i]);
    zigzag_strip::plant_corners(corners, CORNERS);
    const uint32_t vertex_at[3] = {FACE_CORNER_A, FACE_CORNER_B, FACE_CORNER_C};
    const uint32_t edge_at[3] = {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20};
    // Both lists point at the same corners and the same edge records. A pass over one list
    // therefore overwrites the edges of the other, and a result must be compared before the other
    // routine runs.
    for (const uint32_t list : {FACES_A1, FACES_A7})
        for (int i = 0; i < FACE_COUNT; ++i) {
            const uint32_t f = list + FACE_BYTES * static_cast<uint32_t>(i);
            // The faces form a linked list that ends with a zero pointer, which the last face
            // gets.
            write_u32(f + FACE_NEXT, i + 1 < FACE_COUNT ? f + FACE_BYTES : 0);
            for (int k = 0; k < 3; ++k) {
                write_u32(f + vertex_at[k], CORNERS + 40 * static_cast<uint32_t>(faces[i].v[k]));
                write_u32(f + edge_at[k], edge_va(faces[i].e[k]));
            }
            if (list == FACES_A1) {
                write_u8(f + FACE_SHADE_A, faces[i].level);
                continue;
            }
            write_u8(f + FACE_SHADE_B, faces[i].level % 32);
            write_u32(f + FACE_UV_0, SAMPLES + 8 * static_cast<uint32_t>(i));
            write_u32(f + FACE_UV_1, SAMPLES + 8 * static_cast<uint32_t>(i) + 4);
            write_u32(SAMPLES + 8 * static_cast<uint32_t>(i), faces[i].w0);
            write_u32(SAMPLES + 8 * static_cast<uint32_t>(i) + 4, faces[i].w1);
        }
}

// --- the host loop -------------------------------------------------------------
struct Order {
    int top, middle, bottom;
    bool middle_left;
};
// Indexed by the case number host_pass works out. The side can be a constant per case because
// faces of the other winding are dropped first: with y rising from corner 0 to 1 to 2 and a
// negative area, corner 1 can lie only on the left.
constexpr Order ORDERS[6] = {{2, 0, 1, true},  {0, 1, 2, true},  {0, 2, 1, false},
                             {2, 1, 0, false}, {1, 0, 2, false}, {1, 2, 0, true}};

// Brightens a 5-6-5 colour, adding level / 4 to the outer fields and level / 2 to the six-bit one,
// each clamped to its field. A1_WORD splits into 7, 13, 7, so level 40 gives 17, 33, 17, which
// packs to 0x8C31.
uint16_t a1_colour(uint8_t level) {
    const uint32_t q = level >> 2, h = level >> 1;
    const uint32_t lo = std::min<uint32_t>((A1_WORD & 0x1F) + q, 31), mid = std::min<uint32_t>(((A1_WORD >> 5) & 0x3F) + h, 63),
                   hi = std::min<uint32_t>((A1_WORD >> 11) + q, 31);
    return static_cast<uint16_t>((mid << 5) | lo | (hi << 11));
}

// Blends one quarter of the first sample's colour with three quarters of the second's. The mask
// 0x7BEF clears the bits that halving pushes into the neighbouring field. With c0 = 0 and c1 =
// 0xFFFF the result is 0xB5D6, fields 22, 46, 22, a little under three quarters because each
// halving truncates.
uint16_t a7_colour(const Face& f, uint32_t row) {
    const auto colour = [&](uint32_t w) {
        // The index is the upper half of the word, with that half's low byte also merged into bits
        // 8 to 15: 0x00610000 gives 0x6161.
        const uint32_t index = static_cast<uint32_t>(static_cast<int32_t>(w) >> 16) | (static_cast<uint32_t>(static_cast<int32_t>(w) >> 8) & 0xFF00);
        return static_cast<uint32_t>(table_colours[row * 256 + texels[index & 0xFFFF]]);
    };
    const uint32_t c0 = colour(f.w0), c1 = colour(f.w1);
    return static_cast<uint16_t>(((((c0 >> 1) & 0x7BEF) + ((c1 >> 1) & 0x7BEF)) >> 1 & 0x7BEF) + ((c1 >> 1) & 0x7BEF));
}

void host_pass(std::vector<Edge>& edges, bool a7) {
    for (Edge& e : edges) e.flags = 0;
    for (const Face& f : faces) {
        const Corner* p[3] = {&corners[f.v[0]], &corners[f.v[1]], &corners[f.v[2]]};
        // Differences and products are taken unsigned so that overflow wraps as 32-bit arithmetic
        // does, and the result is read as signed afterwards.
        const uint32_t dx01 = p[1]->x - p[0]->x, dx12 = p[2]->x - p[1]->x;
        const uint32_t dy01 = p[1]->y - p[0]->y, dy12 = p[2]->y - p[1]->y;
        const float area_f = static_cast<float>(static_cast<int32_t>(dx01 * dy12 - dx12 * dy01));
        // Drops zero areas as well as positive ones, which also keeps the division below away from
        // zero. A dropped face leaves its edges untouched.
        if (!(0.0f > area_f)) continue;
        // A7 rounds the reciprocal to single precision and A1 keeps it in double. The results are
        // compared bit for bit, so this difference must be kept.
        const double inv = a7 ? static_cast<double>(static_cast<float>(1.0 / area_f)) : 1.0 / area_f;
        const double d12 = double(p[2]->w) - double(p[1]->w), d01 = double(p[1]->w) - double(p[0]->w);
        // Solves the plane through the three corners for the change of w per column and per row.
        // Corners (0,0), (-5,5), (0,10) with w 0, 10, 10 have area -50 and give gx = -1 and gy =
        // 1.
        const float gx = static_cast<float>((double(int32_t(dy12)) * d01 - double(int32_t(dy01)) * d12) * inv);
        const float gy = static_cast<float>(-(inv * (d01 * double(int32_t(dx12)) - d12 * double(int32_t(dx01)))));
        const uint32_t shade = 31u - (f.level % 32);
        const uint16_t colour = a7 ? a7_colour(f, shade) : a1_colour(f.level);
        const int32_t y0 = p[0]->y, y1 = p[1]->y, y2 = p[2]->y;
        // Finds the vertex order. Rows 4, 9, 6 give case 2: corner 0 on top, 2 in the middle, 1 at
        // the bottom. Equal rows fall into a neighbouring case, where the flat edge is skipped
        // later.
        const int which = y0 < y1 ? (y2 < y0 ? 0 : y1 < y2 ? 1 : 2) : (y2 < y1 ? 3 : y0 < y2 ? 4 : 5);
        ++cases_seen[which];
        const Order& o = ORDERS[which];
        const uint32_t oc[3] = {p[0]->oc & 0xC, p[1]->oc & 0xC, p[2]->oc & 0xC};
        int long_edge = 0, upper = 0;
        // The long edge touches both top and bottom, the upper one touches just the top, and the
        // one left over is the lower. In case 2 these are edges 0, 2 and 1.
        for (int e = 0; e < 3; ++e) {
            const int lo = e == 2 ? 0 : e, hi = e == 2 ? 2 : e + 1;
            const bool t = lo == o.top || hi == o.top, b = lo == o.bottom || hi == o.bottom;
            if (t && b) long_edge = e;
            else if (t) upper = e;
        }
        for (int e = 0; e < 3; ++e) {
            const int lo = e == 2 ? 0 : e, hi = e == 2 ? 2 : e + 1;
            const int32_t rise = p[hi]->y - p[lo]->y, run = p[hi]->x - p[lo]->x;
            if (rise == 0) continue;
            Edge& r = edges[f.e[e]];
            const bool left = o.middle_left ? e != long_edge : e == long_edge;
            // The first face to reach a shared edge computes its position and attribute steps; the
            // second keeps them and adds its own role bits. Since each branch below sets a role
            // bit, the word is nonzero afterwards even if the corner code is 0.
            if (r.flags == 0) {
                const int top = p[lo]->y < p[hi]->y ? lo : hi;
                uint32_t code = e == 0 ? (oc[1] << 2) | oc[0] : e == 2 ? (oc[2] << 2) | oc[0] : (oc[2] << 2) | oc[1];
                if (e == 1 && which == 0) code = (oc[1] << 2) | oc[2];
                // A7 multiplies by a rounded reciprocal on left edges and divides on the others,
                // and the last bits depend on it. A run of -3 over a rise of 4 gives an x_step of
                // -3072, and a top x of 10 then starts at 41881.
                const double q = a7 && left ? double(run) * double(static_cast<float>(1.0 / double(rise))) : double(run) / double(rise);
                r.flags = code;
                r.x_step = static_cast<int32_t>(q * double(K));
                r.x = static_cast<int32_t>(double(int32_t(uint32_t(p[top]->x) << 12)) - double(r.x_step) * C);
                r.attr_step = static_cast<float>(q * double(gx) + double(gy));
                r.attr = static_cast<float>(double(p[top]->w) - C * double(r.attr_step));
            }
            if (left) {
                r.flags |= 0x02;
                r.colour = colour;
                if (a7) r.shade = static_cast<uint8_t>(shade);
                r.pixel_step = std::bit_cast<uint32_t>(gx);
                r.succ = edge_va(f.e[o.middle_left ? long_edge : upper]);
            } else if (o.middle_left || e == upper) {
                r.flags |= 0x01;
            } else {
                r.flags |= 0x41;
                r.pred = edge_va(f.e[long_edge]);
            }
        }
    }
}

void guest_pass(uint32_t va) {
    GuestContext& g = guest();
    // Clears the flags words alone. The clearing is part of the timed work, as it is in host_pass.
    for (int e = 0; e < edge_count; ++e) write_u32(edge_va(e) + EDGE_SETUP_FLAGS, 0);
    // One block field serves both routines: A1 finds the colour word itself there, A7 the address
    // of MATERIAL, which holds the texel map's address.
    write_u32(BLOCK + BLOCK_MATERIAL, va == 0x466C08 ? A1_WORD : MATERIAL);
    write_u32(BLOCK + BLOCK_FRAME_FACES, va == 0x466C08 ? FACES_A1 : FACES_A7);
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = BLOCK;
    g.edx = NODE;
    if (va == 0x466C08)
        polygon_setup_a1();
    else
        polygon_setup_a7();
}

// Compares just the fields the role bits say were written, because the other fields may still hold
// values from an earlier pass. Floats are compared as bits, so a difference in rounding counts as
// a failure.
bool same_records(const std::vector<Edge>& edges, bool a7) {
    for (int i = 0; i < edge_count; ++i) {
        const uint32_t v = edge_va(i);
        const Edge& e = edges[i];
        if (read_u32(v + EDGE_SETUP_FLAGS) != e.flags) return false;
        if (e.flags == 0) continue;
        if (read_i32(v + EDGE_X) != e.x || read_i32(v + EDGE_X_STEP) != e.x_step) return false;
        if (read_u32(v + EDGE_VALUE) != std::bit_cast<uint32_t>(e.attr)) return false;
        if (read_u32(v + EDGE_VALUE_STEP) != std::bit_cast<uint32_t>(e.attr_step)) return false;
        if (e.flags & 0x02) {
            if (read_u32(v + EDGE_PIXEL_STEP) != e.pixel_step || read_u32(v + EDGE_SUCCESSOR) != e.succ) return false;
            if (read_u16(v + EDGE_COLOUR) != e.colour || (a7 && read_u8(v + EDGE_SHADE) != e.shade)) return false;
        }
        if ((e.flags & 0x40) && read_u32(v + EDGE_PREDECESSOR) != e.pred) return false;
    }
    return true;
}

void lifted(benchmark::State& state, uint32_t va) {
    std::vector<Edge> want(edge_count);
    host_pass(want, va != 0x466C08);
    for (auto _ : state) guest_pass(va);
    if (!same_records(want, va != 0x466C08)) state.SkipWithError("the lifted edges differ from the host loop's");
    // kIsRate divides the face count by the elapsed seconds and kInvert turns that over, leaving
    // time per face: 100 iterations in 0.002 s give 0.002 / 200000, or 10 ns.
    state.counters["ns_per_face"] =
        benchmark::Counter(double(state.iterations()) * FACE_COUNT, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void host(benchmark::State& state, bool a7) {
    std::vector<Edge> edges(edge_count);
    for (auto _ : state) {
        host_pass(edges, a7);
        benchmark::DoNotOptimize(edges.data());
        benchmark::ClobberMemory();
    }
    // The guest runs once, outside the timing, to give the host's last pass something to be
    // compared with.
    guest_pass(a7 ? 0x471838 : 0x466C08);
    if (!same_records(edges, a7)) state.SkipWithError("the host loop's edges differ from the lifted ones");
    state.counters["ns_per_face"] =
        benchmark::Counter(double(state.iterations()) * FACE_COUNT, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Lifted_A1(benchmark::State& s) { lifted(s, 0x466C08); }
void BM_Host_A1(benchmark::State& s) { host(s, false); }
void BM_Lifted_A7(benchmark::State& s) { lifted(s, 0x471838); }
void BM_Host_A7(benchmark::State& s) { host(s, true); }
BENCHMARK(BM_Lifted_A1);
BENCHMARK(BM_Host_A1);
BENCHMARK(BM_Lifted_A7);
BENCHMARK(BM_Host_A7);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    build_strip();
    plant();
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        // The case depends on the corners and not on the routine, so one A1 pass gives counts that
        // hold for A7 as well.
        std::fill(std::begin(cases_seen), std::end(cases_seen), 0);
        std::vector<Edge> once(edge_count);
        host_pass(once, false);
        std::printf("\n%d faces, %d edges; faces per case:", FACE_COUNT, edge_count);
        for (const int n : cases_seen) std::printf(" %d", n);
        std::printf("\nlifted / host, ns per face:\n");
        print_lifted_host_ratios(reporter, {"A1", "A7"}, FACE_COUNT);
    }
    benchmark::Shutdown();
    return status;
}
