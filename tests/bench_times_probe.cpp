// Two tiny benchmarks through the shared reporter, for the suite's tests of
// it: a lifted side whose output the suite may spoil beside a host side, and
// their ratio lines. Where MORVANE_BENCH_PROBE_UNREPORTED names one of them,
// its rows never reach the reporter, as with a reporter that loses them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "tests/bench_times.h"

namespace {

uint8_t sum_of(const uint8_t* bytes, size_t n) {
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

void BM_Lifted_Probe(benchmark::State& state) {
    uint8_t bytes[64];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i);
    uint8_t out = sum_of(bytes, sizeof bytes);
    spoil_for_test("BM_Lifted_Probe", &out);
    if (out != 0xE0) return state.SkipWithError("the sum differs");  // 63 * 64 / 2 = 2016 = 0x7E0
    for (auto _ : state) benchmark::DoNotOptimize(sum_of(bytes, sizeof bytes));
}

// Its counter differs from run to run (1, 8, 27, ...: the cube of the run's
// number), so that the median over repeated runs differs from their mean.
void BM_Host_Probe(benchmark::State& state) {
    static int runs = 0;
    ++runs;
    uint8_t bytes[64] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        benchmark::ClobberMemory();
    }
    state.counters["cube"] = static_cast<double>(runs) * runs * runs;
}

BENCHMARK(BM_Lifted_Probe);
BENCHMARK(BM_Host_Probe);

class LosingReporter : public TimeKeepingReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        const char* lost = std::getenv("MORVANE_BENCH_PROBE_UNREPORTED");
        if (lost && !runs.empty() && runs.front().run_name.function_name == lost) return;
        TimeKeepingReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    LosingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("lifted / host:\n");
        print_lifted_host_ratios(reporter, {"Probe"});
        if (!print_missing_side(reporter, "both sides", "BM_Lifted_Probe", "BM_Host_Probe")) std::printf("both sides ran\n");
        std::printf("host counter: %.0f\n", reporter.counter("BM_Host_Probe", "cube"));
    }
    benchmark::Shutdown();
    return status;
}
