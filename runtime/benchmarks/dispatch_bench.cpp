// Costs on the hot paths of lifted code: resolving an indirect call through
// the tables, and evaluating a condition from the lazy flags.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "runtime/dispatch.h"
#include "runtime/x86_routines.h"

namespace {

void fake() {}

// A table of the game's size: 2205 functions plus the 109 thunks.
void fill_table() {
    static bool done;
    if (done) return;
    done = true;
    for (uint32_t i = 0; i < 2205; ++i) lifted_register(0x401010 + 0x44 * i, fake);
    lifted_table_finalize();
}

void BM_ResolveLifted(benchmark::State& state) {
    fill_table();
    std::vector<uint32_t> targets;
    std::mt19937 rng(1);
    for (int i = 0; i < 1024; ++i) targets.push_back(0x401010 + 0x44 * (rng() % 2205));
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(resolve_guest_target(targets[i++ & 1023]));
}
BENCHMARK(BM_ResolveLifted);

// An import call: misses the lifted table, then scans the slots.
void BM_ResolveBridge(benchmark::State& state) {
    fill_table();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(resolve_guest_target(bridge_table[i++ % BRIDGE_COUNT].slot));
}
BENCHMARK(BM_ResolveBridge);

void BM_LazyCondition(benchmark::State& state) {
    std::mt19937 rng(2);
    struct Flags {
        uint32_t kind, a, b, cc;
    };
    std::vector<Flags> cases;
    for (int i = 0; i < 1024; ++i) cases.push_back({uint32_t(rng() % 9), uint32_t(rng()), uint32_t(rng()), uint32_t(rng() % 14)});
    size_t i = 0;
    for (auto _ : state) {
        const Flags& f = cases[i++ & 1023];
        benchmark::DoNotOptimize(lazy_condition(f.kind, f.a, f.b, f.cc));
    }
}
BENCHMARK(BM_LazyCondition);

}  // namespace

BENCHMARK_MAIN();
