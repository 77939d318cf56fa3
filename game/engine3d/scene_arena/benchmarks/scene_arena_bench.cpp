// The cost of the lifted idiom on the scene arena's hottest paths:
// frame_alloc (109 call sites on the per-polygon path of the software
// renderers) and node_from_handle (the start of almost every node
// operation), each against a host function of the same formula in the same
// run: the bump with the same overflow test, and the look-up with the same
// four tests over host tables. The guest routines are called, so the host
// functions are too (never inlined into the loop); a raw inline bump is
// still printed for reference. Each benchmark checks its last answer before
// reporting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/engine3d/scene_arena/benchmarks/scene_start.h"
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
inline constexpr uint32_t CALLS = 1024;  // per iteration; the scratch is reset between
inline constexpr uint32_t BLOCK_BYTES = 16;

bool start_scene() {
    if (!arena_reserve(ARENA_SIZE)) return false;
    if (lifted_table_finalize() != 1) return false;
    init_main_thread();
    arena_commit(0x400000, 0x280000);
    if (!scene_start::init(BLOCK, BLOCK_SIZE)) return false;
    return scene_root.get() == BLOCK + 0x4E18;
}

void lifted_frame_alloc(benchmark::State& state) {
    GuestContext& g = guest();
    uint32_t last = 0;
    const uint32_t start = arena_next.get();
    for (auto _ : state) {
        frame_alloc_next.set(start);  // the scene pass's reset
        for (uint32_t i = 0; i < CALLS; ++i) {
            guest_push32(DUMMY_RETURN_ADDRESS);
            g.eax = BLOCK_BYTES;
            frame_alloc();
            last = g.eax;
        }
        benchmark::DoNotOptimize(last);
    }
    if (last != start + (CALLS - 1) * BLOCK_BYTES) state.SkipWithError("frame_alloc answered the wrong block");
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * CALLS,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void lifted_node_from_handle(benchmark::State& state) {
    GuestContext& g = guest();
    uint32_t last = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < CALLS; ++i) {
            guest_push32(DUMMY_RETURN_ADDRESS);
            g.eax = 0;  // the root camera
            node_from_handle();
            last = g.eax;
        }
        benchmark::DoNotOptimize(last);
    }
    if (last != scene_root.get()) state.SkipWithError("node_from_handle answered the wrong node");
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * CALLS,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The baseline: a host bump of one pointer with the same unsigned test.
void raw_pointer_bump(benchmark::State& state) {
    const uint32_t start = arena_next.get(), end = arena_end.get();
    uint32_t next = start, last = 0;
    for (auto _ : state) {
        next = start;
        for (uint32_t i = 0; i < CALLS; ++i) {
            benchmark::DoNotOptimize(next);
            const uint32_t old = next;
            next = old + BLOCK_BYTES;
            if (next < old || next > end) std::abort();
            last = old;
        }
        benchmark::DoNotOptimize(last);
    }
    if (last != start + (CALLS - 1) * BLOCK_BYTES) state.SkipWithError("the bump answered the wrong block");
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * CALLS,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The host's frame_alloc: the bump, the same unsigned tests, a report and
// exit when the scratch runs out.
uint32_t host_next = 0, host_end = 0;
[[gnu::noinline]] uint32_t host_frame_alloc(uint32_t n) {
    const uint32_t old = host_next;
    const uint32_t top = old + n;
    host_next = top;
    if (top < old || top > host_end) {
        std::fprintf(stderr, "frame scratch overflow at %08X\n", old);
        std::exit(-1);
    }
    return old;
}

void host_frame_alloc_calls(benchmark::State& state) {
    const uint32_t start = arena_next.get();
    host_end = arena_end.get();
    uint32_t last = 0;
    for (auto _ : state) {
        host_next = start;
        for (uint32_t i = 0; i < CALLS; ++i) {
            uint32_t n = BLOCK_BYTES;
            benchmark::DoNotOptimize(n);
            last = host_frame_alloc(n);
        }
        benchmark::DoNotOptimize(last);
    }
    if (last != start + (CALLS - 1) * BLOCK_BYTES) state.SkipWithError("the host bump answered the wrong block");
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * CALLS,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The host's node_from_handle over host copies of the slot table and the
// files' node tables: negative, slot beyond the table, free slot, index
// beyond the file's nodes.
struct HostFile {
    int32_t count;
    std::vector<uint32_t> table;
};
std::vector<HostFile> host_files;
std::vector<const HostFile*> host_slots;
[[gnu::noinline]] uint32_t host_node_from_handle(uint32_t h) {
    if (static_cast<int32_t>(h) < 0) return 0;
    const uint32_t slot = h >> SLOT_SHIFT;
    if (static_cast<int32_t>(slot) >= static_cast<int32_t>(host_slots.size())) return 0;
    const HostFile* file = host_slots[slot];
    if (file == nullptr) return 0;
    const uint32_t index = h & 0xFFFFu;
    return static_cast<int32_t>(index) < file->count ? file->table[index] : 0;
}

void host_node_from_handle_calls(benchmark::State& state) {
    const uint32_t capacity = file_slot_capacity.get();
    host_files.assign(capacity, {});
    host_slots.assign(capacity, nullptr);
    for (uint32_t s = 0; s < capacity; ++s) {
        const uint32_t file = slot_file(s);
        if (file == SLOT_FREE) continue;
        HostFile& h = host_files[s];
        h.count = read_i32(file + FILE_BODY);
        for (int32_t i = 0; i < h.count; ++i) h.table.push_back(read_u32(file + FILE_TABLE + 4 * static_cast<uint32_t>(i)));
        host_slots[s] = &h;
    }
    uint32_t last = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < CALLS; ++i) {
            uint32_t handle = 0;  // the root camera
            benchmark::DoNotOptimize(handle);
            last = host_node_from_handle(handle);
        }
        benchmark::DoNotOptimize(last);
    }
    if (last != scene_root.get()) state.SkipWithError("the host look-up answered the wrong node");
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * CALLS,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!start_scene()) {
        std::fprintf(stderr, "the scene arena did not start\n");
        return 1;
    }
    benchmark::RegisterBenchmark("raw_pointer_bump", raw_pointer_bump);
    benchmark::RegisterBenchmark("host_frame_alloc", host_frame_alloc_calls);
    benchmark::RegisterBenchmark("lifted_frame_alloc", lifted_frame_alloc);
    benchmark::RegisterBenchmark("host_node_from_handle", host_node_from_handle_calls);
    benchmark::RegisterBenchmark("lifted_node_from_handle", lifted_node_from_handle);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        // Each lifted call's ns beside its host function's and the raw bump's
        // (the counters are seconds per call).
        const double bump = reporter.counter("raw_pointer_bump", "ns_per_call") * 1e9;
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.2f", bump);
        const std::string raw_bump = bump > 0 ? figure : reporter.missing("raw_pointer_bump");
        for (const char* name : {"frame_alloc", "node_from_handle"}) {
            const double ns = reporter.counter(std::string("lifted_") + name, "ns_per_call") * 1e9;
            const double host = reporter.counter(std::string("host_") + name, "ns_per_call") * 1e9;
            if (!print_missing_side(reporter, name, std::string("lifted_") + name, std::string("host_") + name))
                std::printf("%-17s lifted %6.2f ns/call   host %6.2f ns/call   ratio %.1f   (raw bump %s)\n", name, ns,
                            host, ns / host, raw_bump.c_str());
        }
    }
    benchmark::Shutdown();
    return status;
}
