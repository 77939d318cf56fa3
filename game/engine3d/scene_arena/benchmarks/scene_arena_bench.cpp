// The cost of the lifted idiom on the scene arena's hottest paths:
// frame_alloc (109 call sites on the per-polygon path of the software
// renderers) and node_from_handle (the start of almost every node
// operation), each against a raw pointer bump with the same overflow test,
// in the same run. Each benchmark checks its last answer before reporting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!start_scene()) {
        std::fprintf(stderr, "the scene arena did not start\n");
        return 1;
    }
    benchmark::RegisterBenchmark("raw_pointer_bump", raw_pointer_bump);
    benchmark::RegisterBenchmark("lifted_frame_alloc", lifted_frame_alloc);
    benchmark::RegisterBenchmark("lifted_node_from_handle", lifted_node_from_handle);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each lifted call's ns beside the bump's (the counters are seconds per call).
    const double base = reporter.counter("raw_pointer_bump", "ns_per_call") * 1e9;
    for (const char* name : {"lifted_frame_alloc", "lifted_node_from_handle"}) {
        const double ns = reporter.counter(name, "ns_per_call") * 1e9;
        if (base > 0 && ns > 0)
            std::printf("%-26s %7.2f ns/call   raw bump %7.2f ns/call   ratio %.1f\n", name, ns, base, ns / base);
    }
    benchmark::Shutdown();
    return 0;
}
