// The end-of-frame row renderer on a synthetic 640 x 400 view: a frame whose
// row tables file 300 polygon nodes (about 75 active on each row) against a
// frame of the fixed nodes alone, and row pass B against row pass A on the
// same list, and the warped routine (every row drawn into the row buffer and
// copied out) against pass A. The span table sends every kind to the skip
// routine, so this is the span-list work (retire, activate, step, sort and
// resolve) and the real walk over each row's list, without pixels. Each
// benchmark checks the frame it rendered before reporting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/engine3d/row_renderer/benchmarks/polygon_nodes.h"
#include "game/raster/raster.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/import_slots.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

inline constexpr uint32_t BLOCK = 0x1000000;
inline constexpr uint32_t BLOCK_SIZE = 0x100000;
inline constexpr uint32_t TARGET = 0x1A000000;  // 640 x 400 16-bit pixels
inline constexpr uint32_t EDGES = 0x1A100000;   // the polygons' edges and start records
inline constexpr int32_t WIDTH = 640, HEIGHT = 400;
inline constexpr uint32_t NODES = 300;
inline constexpr uint32_t STEP_MODE2_A = 0x476BB8, STEP_COUNTED_MODE2_A = 0x476BB7;
inline constexpr uint32_t STEP_MODE2_B = 0x477175;

std::vector<uint8_t> pristine_edges;
std::vector<uint8_t> pristine_tables;
uint64_t active_node_rows = 0;  // the sum over the rows of the nodes active there

bool start() {
    if (!arena_reserve(ARENA_SIZE)) return false;
    if (lifted_table_finalize() != 1) return false;
    init_main_thread();
    arena_commit(0x400000, 0x280000);
    arena_commit(TARGET, 0x100000);
    arena_commit(EDGES, 0x100000);
    return polygon_nodes::start_scene(BLOCK, BLOCK_SIZE, WIDTH, HEIGHT);
}

void set_step_entries(uint32_t table, uint32_t entry) {
    for (uint32_t i = 0; i <= SPAN_KIND_LAST_INDEX; ++i) write_u32(table + 4 * i, entry);
}

void file_polygons(uint32_t count) {
    polygon_nodes::file(EDGES, count);
    active_node_rows = uint64_t{polygon_nodes::NODE_ROWS} * count;
    const uint32_t at = EDGES + polygon_nodes::NODE_BYTES * count;
    pristine_edges.assign(guest_ptr(EDGES), guest_ptr(EDGES) + (at - EDGES));
    pristine_tables.assign(guest_ptr(ROW_END_HEADS), guest_ptr(ROW_END_HEADS) + 3 * ROW_TABLE_BYTES);
}

void restore_frame() {
    std::memcpy(guest_ptr(EDGES), pristine_edges.data(), pristine_edges.size());
    std::memcpy(guest_ptr(ROW_END_HEADS), pristine_tables.data(), pristine_tables.size());
    frame_alloc_next.set(arena_next.get());  // the scene pass's reset
}

bool frame_checks_out() {
    if (current_row.get() != HEIGHT) return false;
    for (uint32_t r = 0; r < ROW_TABLE_ROWS * 3; ++r)
        if (read_u32(ROW_END_HEADS + 4 * r) != 0) return false;
    return true;
}

void render(benchmark::State& state, uint32_t polygons, uint32_t step_entry, bool warped = false) {
    GuestContext& g = guest();
    set_step_entries(warped ? SPAN_KIND_JUMP_TABLE_B : SPAN_KIND_JUMP_TABLE_A, step_entry);
    file_polygons(polygons);
    if (warped && row_pixel_buffer.get() == 0) {
        state.SkipWithError("the scene has no row buffer");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        restore_frame();
        state.ResumeTiming();
        guest_push32(DUMMY_RETURN_ADDRESS);
        g.eax = TARGET;
        if (warped)
            render_span_rows_warped();
        else
            render_span_rows();
    }
    if (!frame_checks_out()) state.SkipWithError("the frame's rows were not all consumed");
    if (polygons != 0 && span_node_free_list.get() == 0)
        state.SkipWithError("no polygon node was retired");
    const double frames = static_cast<double>(state.iterations());
    state.counters["ns_per_row"] = benchmark::Counter(frames * HEIGHT, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (polygons != 0)
        state.counters["ns_per_node_row"] = benchmark::Counter(frames * static_cast<double>(active_node_rows),
                                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void fixed_nodes_only(benchmark::State& state) { render(state, 0, STEP_MODE2_A); }
void polygons_pass_a(benchmark::State& state) { render(state, NODES, STEP_MODE2_A); }
void polygons_pass_b(benchmark::State& state) { render(state, NODES, STEP_COUNTED_MODE2_A); }
void polygons_warped(benchmark::State& state) { render(state, NODES, STEP_MODE2_B, true); }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!start()) {
        std::fprintf(stderr, "the scene did not start\n");
        return 1;
    }
    benchmark::RegisterBenchmark("fixed_nodes_only", fixed_nodes_only);
    benchmark::RegisterBenchmark("polygons_pass_a", polygons_pass_a);
    benchmark::RegisterBenchmark("polygons_pass_b", polygons_pass_b);
    benchmark::RegisterBenchmark("polygons_warped", polygons_warped);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        // The counters are inverted rates: seconds per row.
        auto ns = [&](const char* name, const char* counter) { return reporter.counter(name, counter) * 1e9; };
        const double fixed = ns("fixed_nodes_only", "ns_per_row"), a = ns("polygons_pass_a", "ns_per_row");
        const double b = ns("polygons_pass_b", "ns_per_row"), w = ns("polygons_warped", "ns_per_row");
        // Each line beside its base; where either did not run, the line says so.
        if (fixed > 0) std::printf("fixed nodes only  %8.1f ns/row\n", fixed);
        else std::printf("fixed nodes only: %s\n", reporter.missing("fixed_nodes_only").c_str());
        if (!print_missing_side(reporter, "300 nodes, pass A", "polygons_pass_a", "fixed_nodes_only"))
            std::printf("300 nodes, pass A %8.1f ns/row %6.2f ns/active node/row   ratio to fixed %.1f\n", a,
                        ns("polygons_pass_a", "ns_per_node_row"), a / fixed);
        if (!print_missing_side(reporter, "300 nodes, pass B", "polygons_pass_b", "polygons_pass_a"))
            std::printf("300 nodes, pass B %8.1f ns/row %6.2f ns/active node/row   ratio to pass A %.2f\n", b,
                        ns("polygons_pass_b", "ns_per_node_row"), b / a);
        if (!print_missing_side(reporter, "300 nodes, warped", "polygons_warped", "polygons_pass_a"))
            std::printf("300 nodes, warped %8.1f ns/row %6.2f ns/active node/row   ratio to pass A %.2f\n", w,
                        ns("polygons_warped", "ns_per_node_row"), w / a);
    }
    benchmark::Shutdown();
    return status;
}
