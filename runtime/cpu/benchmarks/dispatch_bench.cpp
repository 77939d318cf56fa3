// Costs on the hot paths of lifted code: resolving an indirect call through
// the tables, and evaluating a condition from the lazy flags.
//
// The table has the game's size: 2205 functions at uneven addresses of the
// code span plus the 109 import thunks. Every target is checked against the
// function registered for it before any timing; the baseline is
// std::lower_bound over a sorted copy of the same rows, and a summary prints
// the ratio for each kind of target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/x86_routines.h"
#include "runtime/memory/arena.h"
#include "tests/bench_times.h"

namespace {

constexpr uint32_t LIFTED_ROWS = 2205;
constexpr uint32_t TABLE_ROWS = LIFTED_ROWS + BRIDGE_COUNT;
constexpr uint32_t CALLBACKS = 64;
constexpr uint32_t TARGETS = 1024;

// Distinct functions, so that a wrong row shows as a wrong pointer.
volatile uint32_t sink;
template <uint32_t N>
void row_fn() {
    sink = N;
}
template <uint32_t... I>
constexpr auto make_row_fns(std::integer_sequence<uint32_t, I...>) {
    return std::array<LiftedFn, sizeof...(I)>{&row_fn<I>...};
}
constexpr auto row_fns = make_row_fns(std::make_integer_sequence<uint32_t, LIFTED_ROWS + CALLBACKS>{});

struct Row {
    uint32_t va;
    LiftedFn fn;
};
std::vector<Row> all_rows;  // every target, sorted: the baseline's table
std::map<std::string, std::vector<Row>> targets;

LiftedFn lower_bound_lookup(uint32_t va) {
    const auto at =
        std::lower_bound(all_rows.begin(), all_rows.end(), va, [](const Row& r, uint32_t v) { return r.va < v; });
    return at != all_rows.end() && at->va == va ? at->fn : nullptr;
}

bool build_tables() {
    std::mt19937 rng(1);
    std::vector<Row> lifted;
    uint32_t va = 0x401010;
    for (uint32_t i = 0; i < LIFTED_ROWS; ++i) {
        // Mostly ordinary functions, a few a handful of bytes apart.
        va += rng() % 8 == 0 ? 1 + rng() % 7 : 16 + rng() % 480;
        if (va >= IMPORT_THUNK_FIRST) return false;
        lifted_register(va, row_fns[i]);
        lifted.push_back({va, row_fns[i]});
    }
    if (!lifted_table_finalize() || lifted_table_count() != TABLE_ROWS) return false;
    if (!arena_reserve(ARENA_SIZE)) return false;
    const uint32_t handles = register_host_callbacks(row_fns.data() + LIFTED_ROWS, CALLBACKS);
    if (!handles) return false;

    std::vector<Row> bridges, callbacks;
    const LiftedRow* rows = lifted_table_rows();
    for (uint32_t i = 0; i < lifted_table_count(); ++i) all_rows.push_back({rows[i].va, rows[i].fn});
    for (const BridgeRow& b : bridge_table) bridges.push_back({b.slot, b.bridge});
    for (uint32_t i = 0; i < CALLBACKS; ++i) callbacks.push_back({HOST_CALLBACK_BASE + i, row_fns[LIFTED_ROWS + i]});
    all_rows.insert(all_rows.end(), bridges.begin(), bridges.end());
    all_rows.insert(all_rows.end(), callbacks.begin(), callbacks.end());
    std::sort(all_rows.begin(), all_rows.end(), [](const Row& a, const Row& b) { return a.va < b.va; });

    auto pick = [&](const std::vector<Row>& from) {
        std::vector<Row> out;
        for (uint32_t i = 0; i < TARGETS; ++i) out.push_back(from[rng() % from.size()]);
        return out;
    };
    std::vector<Row> thunks;
    for (uint32_t i = 0; i < BRIDGE_COUNT; ++i) {
        const uint32_t thunk = IMPORT_THUNK_FIRST + 6 * i;
        thunks.push_back({thunk, lower_bound_lookup(thunk)});
    }
    std::vector<Row> mixed = lifted;
    mixed.insert(mixed.end(), thunks.begin(), thunks.end());
    mixed.insert(mixed.end(), bridges.begin(), bridges.end());
    mixed.insert(mixed.end(), callbacks.begin(), callbacks.end());
    targets["lifted"] = pick(lifted);
    targets["bridge"] = pick(bridges);
    targets["callback"] = pick(callbacks);
    targets["mixed"] = pick(mixed);

    // Every target resolves to its own function, by both lookups; near
    // misses resolve to nothing.
    for (const auto& [kind, list] : targets)
        for (const Row& t : list) {
            if (!t.fn || resolve_guest_target(t.va) != t.fn || lower_bound_lookup(t.va) != t.fn) {
                std::fprintf(stderr, "%s target 0x%08X resolves wrongly\n", kind.c_str(), t.va);
                return false;
            }
        }
    for (const Row& t : lifted)
        if (resolve_guest_target(t.va + 1) != lower_bound_lookup(t.va + 1)) {
            std::fprintf(stderr, "0x%08X resolves to a row\n", t.va + 1);
            return false;
        }
    return true;
}

void resolve(benchmark::State& state, const char* kind) {
    const std::vector<Row>& list = targets.at(kind);
    uint32_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(resolve_guest_target(list[i++ & (TARGETS - 1)].va));
}

void lower_bound_baseline(benchmark::State& state, const char* kind) {
    const std::vector<Row>& list = targets.at(kind);
    uint32_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(lower_bound_lookup(list[i++ & (TARGETS - 1)].va));
}

void lazy_condition_cost(benchmark::State& state) {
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

constexpr const char* KINDS[] = {"lifted", "bridge", "callback", "mixed"};

// The console report, then each kind's resolution time beside the baseline's.
class RatioReporter : public TimeKeepingReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        TimeKeepingReporter::ReportRuns(runs);
        // Single runs, or the medians of repeated ones.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            ns_[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
    // Printed after the run, and also when the filter matched nothing (the
    // library then calls no Finalize).
    void print_summary() const {
        for (const char* kind : KINDS) {
            const std::string name = std::string("resolve/") + kind, base = std::string("lower_bound/") + kind;
            if (print_missing_side(*this, name.c_str(), name, base)) continue;
            std::printf("%-18s %6.2f ns   lower_bound %6.2f ns   speed-up %.2fx\n", name.c_str(), ns_.at(name),
                        ns_.at(base), ns_.at(base) / ns_.at(name));
        }
    }

  private:
    std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!build_tables()) {
        std::fprintf(stderr, "cannot build the tables\n");
        return 1;
    }
    for (const char* kind : KINDS) {
        benchmark::RegisterBenchmark((std::string("resolve/") + kind).c_str(), resolve, kind);
        benchmark::RegisterBenchmark((std::string("lower_bound/") + kind).c_str(), lower_bound_baseline, kind);
    }
    benchmark::RegisterBenchmark("lazy_condition", lazy_condition_cost);
    RatioReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) reporter.print_summary();
    benchmark::Shutdown();
    return status;
}
