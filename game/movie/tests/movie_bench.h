// What the movie decoders' benchmarks share: a fresh guest for a build, the
// host memcpy of a frame as a baseline, the check of a decoded frame against
// the host's, and the line that sets a frame's time against the 65 ms real
// time a frame has and against its baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace movie_bench {

// A guest with an empty arena, the lifted table ready and the main thread's
// stack, as a build starts from.
inline void fresh_guest() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    vm_reset_for_tests();
}

// The baseline of a frame's bytes copied by a host memcpy.
inline void host_memcpy(benchmark::State& state, uint32_t bytes) {
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// Times `host_frame(ref, dst)` over a copy of the guest's frame at `ref_at`;
// answers the frame it made.
template <class HostFrame>
std::vector<uint8_t> time_host_frame(benchmark::State& state, uint32_t ref_at, uint32_t bytes, HostFrame host_frame) {
    std::vector<uint8_t> ref(bytes), dst(bytes);
    for (uint32_t i = 0; i < bytes; ++i) ref[i] = read_u8(ref_at + i);
    for (auto _ : state) {
        host_frame(ref, dst);
        benchmark::DoNotOptimize(dst.data());
    }
    return dst;
}

// Fails the benchmark where the guest bytes at `at` differ from `want`.
inline void expect_guest_frame(benchmark::State& state, uint32_t at, const std::vector<uint8_t>& want,
                               const char* error) {
    for (uint32_t i = 0; i < want.size(); ++i)
        if (read_u8(at + i) != want[i]) {
            state.SkipWithError(error);
            return;
        }
}

// "<what> T ms of the 65 ms real time (P%); Rx <baseline>" for the
// benchmark `lifted` against the benchmark `host` (R: the lifted time over
// the baseline's, above 1 = slower than the baseline). Where either did not
// run (filtered out, or failed), the line says so in place of its figure.
inline void print_frame_time(const TimeKeepingReporter& reporter, const char* what, const char* lifted,
                             const char* host, const char* baseline) {
    const double frame = reporter.time(lifted), base = reporter.time(host);
    if (frame <= 0) {
        std::printf("%s: %s\n", what, reporter.missing(lifted).c_str());
        return;
    }
    std::printf("%s %.3f ms of the 65 ms real time (%.1f%%); ", what, frame, 100.0 * frame / 65.0);
    if (base > 0) std::printf("%.1fx %s\n", frame / base, baseline);
    else std::printf("no ratio to %s: %s\n", baseline, reporter.missing(host).c_str());
}

// Runs the benchmarks the command line names with a reporter that keeps
// their times, then `report` prints the ratios from it; answers the exit
// status (1 where a check failed).
template <class Report>
int run_benchmarks(int argc, char** argv, Report report) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) report(reporter);
    benchmark::Shutdown();
    return status;
}

}  // namespace movie_bench
