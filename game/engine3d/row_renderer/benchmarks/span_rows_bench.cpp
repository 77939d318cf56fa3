// The end-of-frame row renderer on a synthetic 640 x 400 view: a frame whose
// row tables file 300 polygon nodes (about 75 active on each row) against a
// frame of the fixed nodes alone, and row pass B against row pass A on the
// same list. The span table sends every kind to the skip routine, so this is
// the span-list work (retire, activate, step, sort and resolve) and the real
// walk over each row's list, without pixels. Each benchmark checks the
// frame it rendered before reporting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/engine3d/engine3d.h"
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
inline constexpr uint32_t EDGE_BYTES = 0x70;
inline constexpr uint32_t STEP_MODE2_A = 0x476BB8, STEP_COUNTED_MODE2_A = 0x476BB7;

std::vector<uint8_t> pristine_edges;
std::vector<uint8_t> pristine_tables;
uint64_t active_node_rows = 0;  // the sum over the rows of the nodes active there

bool start() {
    if (!arena_reserve(ARENA_SIZE)) return false;
    if (lifted_table_finalize() != 1) return false;
    init_main_thread();
    arena_commit(0x400000, 0x280000);
    // The walk's table: the terminator's exit, every span kind skipped.
    for (int32_t kind = -15; kind <= 30; ++kind)
        write_u32(RASTER_SPAN_TABLE + 4 * static_cast<uint32_t>(kind), 0x48A640);
    write_u32(RASTER_SPAN_TABLE - 4, 0x486A09);
    // The heap's segments come from the VM window, which starts at the
    // scene block: hold its first region for the block.
    if (vm_alloc(0, BLOCK_SIZE, 0x3000, 4) != BLOCK) return false;
    LiftedFn virtual_alloc = imp_VirtualAlloc;
    write_u32(SLOT_VirtualAlloc, read_u32(register_host_callbacks(&virtual_alloc, 1)));
    arena_commit(TARGET, 0x100000);
    arena_commit(EDGES, 0x100000);
    write_guest_string(ROOT_NAME_FORMAT, 8, "CAMERA");
    file_slot_capacity.set(1024);
    material_capacity.set(256);
    call_guest_registers(0x4568A4, BLOCK, BLOCK_SIZE, 0, 0);  // scene_init
    if (span_buffer.get() == 0) return false;
    view_origin_x.set(0);
    view_width.set(WIDTH);
    view_origin_y.set(0);
    view_height.set(HEIGHT);
    view_surface_width.set(WIDTH);
    view_surface_height.set(HEIGHT);
    call_guest_registers(0x477458, 0, 0, 0, 0);  // layout_screen_quads
    view_top_row_offset.set(0);
    view_row_pitch.set(WIDTH);
    cover_tolerance.set(0.001f);
    layered_cover_tolerance.set(0.001f);
    front_test_tolerance.set(0.001f);
    return true;
}

void set_step_entries(uint32_t entry) {
    for (uint32_t i = 0; i <= SPAN_KIND_LAST_INDEX; ++i) write_u32(SPAN_KIND_JUMP_TABLE_A + 4 * i, entry);
}

// Node i: rows top .. top + 99, columns x0 .. x0 + 79 drifting one pixel a
// row, a flat value of its own.
void file_polygons(uint32_t count) {
    std::memset(guest_ptr(ROW_END_HEADS), 0, 3 * ROW_TABLE_BYTES);
    active_node_rows = 0;
    uint32_t at = EDGES;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t top = static_cast<int32_t>((i * 7) % 300), x0 = static_cast<int32_t>((i * 37) % 480);
        const uint32_t first = at, last = at + EDGE_BYTES, start = at + 2 * EDGE_BYTES;
        at += 2 * EDGE_BYTES + 16;
        std::memset(guest_ptr(first), 0, 2 * EDGE_BYTES + 16);
        for (uint32_t e : {first, last}) {
            write_u32(e + EDGE_X, static_cast<uint32_t>(e == first ? x0 : x0 + 80) << 12);
            write_u32(e + EDGE_X_STEP, 1u << 12);
            write_f32(e + EDGE_VALUE, 1.0f + 0.01f * static_cast<float>(i));
        }
        write_u32(first + EDGE_SUCCESSOR, last);
        const uint32_t start_head = ROW_START_HEADS + 4 * static_cast<uint32_t>(top);
        write_u32(start + ROW_START_NEXT, read_u32(start_head));
        write_u32(start + ROW_START_EDGE, first);
        write_u32(start + ROW_START_KIND, 3);
        write_u32(start_head, start);
        const uint32_t end_head = ROW_END_HEADS + 4 * static_cast<uint32_t>(top + 100);
        write_u32(first + EDGE_BUCKET_LINK, read_u32(end_head));
        write_u32(end_head, first);
        active_node_rows += 100;
    }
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

void render(benchmark::State& state, uint32_t polygons, uint32_t step_entry) {
    GuestContext& g = guest();
    set_step_entries(step_entry);
    file_polygons(polygons);
    for (auto _ : state) {
        state.PauseTiming();
        restore_frame();
        state.ResumeTiming();
        guest_push32(DUMMY_RETURN_ADDRESS);
        g.eax = TARGET;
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
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The counters are inverted rates: seconds per row.
    auto ns = [&](const char* name, const char* counter) { return reporter.counter(name, counter) * 1e9; };
    const double fixed = ns("fixed_nodes_only", "ns_per_row"), a = ns("polygons_pass_a", "ns_per_row");
    const double b = ns("polygons_pass_b", "ns_per_row");
    if (fixed > 0 && a > 0 && b > 0) {
        std::printf("fixed nodes only  %8.1f ns/row\n", fixed);
        std::printf("300 nodes, pass A %8.1f ns/row %6.2f ns/active node/row   ratio to fixed %.1f\n", a,
                    ns("polygons_pass_a", "ns_per_node_row"), a / fixed);
        std::printf("300 nodes, pass B %8.1f ns/row %6.2f ns/active node/row   ratio to pass A %.2f\n", b,
                    ns("polygons_pass_b", "ns_per_node_row"), b / a);
    }
    benchmark::Shutdown();
    return 0;
}
