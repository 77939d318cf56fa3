// edge_setup_b3 (five pairs) over a block of 1024 edges with a fixed mix of
// link codes (heads, tails, inner and late members, a quarter with an above
// bit), beside a host loop of the same outcome switch, advance and filing
// on host arrays. Each pass starts from the same codes and empty tables;
// both must file the same rows. Prints ns per edge and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/raster/lists/benchmarks/edge_block.h"
#include "game/raster/raster.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

constexpr uint32_t EDGES = 1024;
// The planted block and the frame arena share one committed range: edges from DATA on, start nodes
// from FRAME up to FRAME_END.
constexpr uint32_t DATA = 0x800000, FRAME = 0x900000, FRAME_END = 0xA00000;
constexpr int32_t ORIGIN = 40, HEIGHT = 400;
constexpr uint32_t VA = 0x467FFC;  // edge_setup_b3

uint32_t block = 0;
// Kept apart from the edges because a pass zeroes each link code it consumes; every pass is
// refilled from here, in chain order.
std::vector<uint32_t> codes;
std::vector<int32_t> tops, bottoms;

struct HostEdge {
    uint32_t code;
    int32_t x, x_step;
    float depth, depth_step, u, u_step, v, v_step;
    int32_t shade, shade_step;
    uint32_t predecessor, successor, bucket_link;
    int32_t top, bottom;
};
std::vector<HostEdge> host_edges;
std::array<int32_t, 1024> host_starts, host_ends, host_joins;  // index + 1 of the head edge, 0 none
std::vector<int32_t> host_start_next;

// Must run once, before any pass: it appends to the vectors without clearing them. Each host edge
// gets the steps that plant() writes and a nonzero predecessor, so that late members pass the join
// test as they do in the guest.
void build() {
    static bool reserved;
    if (!reserved) arena_reserve(ARENA_SIZE), reserved = true;
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    vm_reset_for_tests();
    arena_commit(0x400000, 0x280000);
    arena_commit(DATA, FRAME_END - DATA);
    view_origin_y.set(ORIGIN);
    view_height.set(HEIGHT);
    arena_end.set(FRAME_END);
    block = DATA;
    for (const edge_block::Planted& p : edge_block::plant(block, EDGES, ORIGIN)) {
        codes.push_back(p.code), tops.push_back(p.top), bottoms.push_back(p.bottom);
        host_edges.push_back({p.code, 0, 0x1234, 0, 0.001f, 0, 0.3f, 0, -0.1f, 0, 0x800, 1, 0, 0, p.top, p.bottom});
    }
    // An edge adds at most one start entry, so the timed loop never reallocates.
    host_start_next.reserve(EDGES);
}

void lifted_pass() {
    uint32_t e = read_u32(block + EDGE_BLOCK_FRAME_EDGES);
    for (uint32_t i = 0; i < EDGES; ++i, e = read_u32(e + EDGE_NEXT)) write_u32(e + EDGE_SETUP_FLAGS, codes[i]);
    // One clear from the end heads on covers all three tables, which relies on their lying back to
    // back.
    std::memset(guest_ptr(ROW_END_HEADS), 0, 3 * ROW_TABLE_BYTES);
    // Rewinds the frame arena, so passes reuse the same node memory instead of running on towards
    // arena_end.
    frame_alloc_next.set(FRAME);
    GuestContext& g = guest();
    // The routine is entered by a plain C++ call, so the return address that a guest call would
    // leave at esp is pushed by hand.
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = block;
    sub_00467FFC();
}

// The same limits as the set-up's filed_row: here rows 40 to 439, which also lie inside the
// 1024-row tables.
bool in_rows(int32_t r) { return r >= ORIGIN && r < ORIGIN + HEIGHT && r >= 0 && r < 1024; }

void host_pass() {
    host_starts.fill(0), host_ends.fill(0), host_joins.fill(0);
    host_start_next.clear();
    for (uint32_t i = 0; i < EDGES; ++i) host_edges[i].code = codes[i];
    for (uint32_t i = 0; i < EDGES; ++i) {
        HostEdge& h = host_edges[i];
        if (h.code == 0) continue;
        const LinkOutcome o = link_outcome(h.code);
        h.code = 0;
        if (o.letter == 'Z') continue;
        // Planted rows may be reversed: top 300 with bottom 100 becomes 100 to 300.
        int32_t top = h.top < h.bottom ? h.top : h.bottom, bottom = h.top < h.bottom ? h.bottom : h.top;
        if (o.advance) {
            // Unsigned arithmetic wraps as the guest's 32-bit registers do. A top of 25 gives dy =
            // 15, so x grows by 15 * 0x1234 = 69900.
            const uint32_t dy = static_cast<uint32_t>(ORIGIN) - static_cast<uint32_t>(top);
            h.x = static_cast<int32_t>(static_cast<uint32_t>(h.x) + static_cast<uint32_t>(h.x_step) * dy);
            h.shade = static_cast<int32_t>(static_cast<uint32_t>(h.shade) + static_cast<uint32_t>(h.shade_step) * dy);
            const double d = static_cast<double>(static_cast<int32_t>(dy));
            // Computed in double and rounded once at the store, as in the lifted routine.
            h.depth = static_cast<float>(d * h.depth_step + h.depth);
            h.u = static_cast<float>(d * h.u_step + h.u);
            h.v = static_cast<float>(d * h.v_step + h.v);
            top = ORIGIN;
        }
        if (o.clear_predecessor) h.predecessor = 0;
        if (o.clear_successor) h.successor = 0;
        // No outcome sets both start and join, so a head that fails the row tests cannot slip into
        // the join branch.
        if (o.start && bottom > top && in_rows(top)) {
            host_start_next.push_back(host_starts[top]);
            // The size after the push is the new entry's index plus one, which leaves 0 to mean an
            // empty row.
            host_starts[top] = static_cast<int32_t>(host_start_next.size());
            if (o.end_link && in_rows(bottom)) h.bucket_link = static_cast<uint32_t>(host_ends[bottom]), host_ends[bottom] = static_cast<int32_t>(i + 1);
        } else if (o.join && h.predecessor != 0 && in_rows(top)) {
            h.bucket_link = static_cast<uint32_t>(host_joins[top]), host_joins[top] = static_cast<int32_t>(i + 1);
        }
    }
}

// The rows each side filed, per table.
std::vector<int32_t> guest_rows() {
    std::vector<int32_t> rows;
    // Same table order as host_rows. Only empty or filled is compared, since the guest heads are
    // addresses and the host heads are indexes.
    for (uint32_t t : {ROW_START_HEADS, ROW_END_HEADS, ROW_JOIN_HEADS})
        for (int32_t r = 0; r < 1024; ++r) rows.push_back(read_u32(t + 4 * static_cast<uint32_t>(r)) != 0);
    return rows;
}
std::vector<int32_t> host_rows() {
    std::vector<int32_t> rows;
    for (const auto* t : {&host_starts, &host_ends, &host_joins})
        for (int32_t r = 0; r < 1024; ++r) rows.push_back((*t)[r] != 0);
    return rows;
}

void lifted(benchmark::State& state) {
    for (auto _ : state) lifted_pass();
    // One more untimed pass on each side leaves fresh tables to compare, whether or not the host
    // benchmark has run.
    lifted_pass();
    host_pass();
    const std::vector<int32_t> rows = guest_rows();
    // The minimum of 100 filled rows keeps two nearly empty results from passing as a match.
    if (rows != host_rows() || std::count(rows.begin(), rows.end(), 1) < 100)
        state.SkipWithError("the lifted set-up filed other rows than the host loop");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * EDGES);
}

void host(benchmark::State& state) {
    for (auto _ : state) {
        host_pass();
        // Makes the edge array count as used, so the compiler keeps the pass's writes to it.
        benchmark::DoNotOptimize(host_edges.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * EDGES);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    build();
    benchmark::RegisterBenchmark("edge_setup_b3", lifted);
    benchmark::RegisterBenchmark("host_edge_loop", host);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        // Times are per pass, so 10240 ns would print as 10.00 ns per edge; the ratio needs no
        // scaling.
        const double l = reporter.time("edge_setup_b3"), h = reporter.time("host_edge_loop");
        if (!print_missing_side(reporter, "edge_setup_b3 / host loop", "edge_setup_b3", "host_edge_loop"))
            std::printf("edge_setup_b3 %.2f ns per edge, host loop %.2f ns per edge, ratio %.2f\n", l / EDGES, h / EDGES, l / h);
    }
    benchmark::Shutdown();
    return status;
}
