// A console reporter that also keeps every benchmark's real time per
// iteration and its counters by name (a single run, or the median of
// repeated ones: never the mean, the deviation or a single repetition), so
// that a benchmark can print its ratios to the baseline it ran beside. The
// name is the one the benchmark was registered under. A benchmark that
// fails its check (SkipWithError) makes the program exit 1, which fails its
// run in the test suite; so does one that never reached the reporter. A
// benchmark counts as reported by any of its rows: under the
// aggregates-only flags only its aggregates arrive.
//
// A listing (--benchmark_list_tests) prints the names and nothing else: the
// summary goes under listed(), and a program whose set-up opens devices or
// prints asks plan_benchmarks() first.
//
//     TimeKeepingReporter reporter;
//     const int status = run_checked(reporter);
//     if (!reporter.listed())
//         std::printf("%.2fx\n", reporter.time("BM_Lifted") / reporter.time("BM_Host"));
//     benchmark::Shutdown();
//     return status;
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// What the command line asks of the registered benchmarks, learnt from the
// library itself before any of them runs: a silent reporter that refuses to
// start. The library asks a reporter's context only before the first
// benchmark runs, never for a listing or for a filter that matches none.
struct BenchmarkPlan {
    bool listing = false;  // --benchmark_list_tests: the names, nothing run
    size_t selected = 0;   // the benchmarks the filter picks
    bool runs() const { return !listing && selected > 0; }
};

inline BenchmarkPlan plan_benchmarks() {
    class Probe : public benchmark::BenchmarkReporter {
      public:
        Probe() {
            SetOutputStream(&quiet_);
            SetErrorStream(&quiet_);
        }
        bool ReportContext(const Context&) override {
            started = true;
            return false;
        }
        void ReportRuns(const std::vector<Run>&) override {}
        bool started = false;

      private:
        std::ostringstream quiet_;
    };
    BenchmarkPlan plan;
    Probe picked;
    plan.selected = benchmark::RunSpecifiedBenchmarks(&picked);
    if (plan.selected > 0) {
        plan.listing = !picked.started;
        return plan;
    }
    // The filter picks none: whether this is a listing, asked of them all.
    Probe every;
    plan.listing = benchmark::RunSpecifiedBenchmarks(&every, ".") > 0 && !every.started;
    return plan;
}

class TimeKeepingReporter : public benchmark::ConsoleReporter {
  public:
    // Called before the first benchmark runs and never for a listing
    // (--benchmark_list_tests), which runs none.
    bool ReportContext(const Context& context) override {
        ran_ = true;
        return ConsoleReporter::ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The instance's name, without the aggregate's suffix.
            reported_.insert(run.run_name.str());
            if (run.error_occurred) {
                failed_.insert(run.benchmark_name());
                errors_[run.run_name.function_name] = run.error_message;
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            for (const auto& [key, counter] : run.counters) counters_[run.run_name.function_name + "\n" + key] = counter.value;
        }
    }
    // The time of the named benchmark in its display unit, 0 when it did not run.
    double time(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }
    const std::map<std::string, double>& times() const { return times_; }
    // The named benchmark's counter as the benchmark set it (a rate in its
    // per-second value), 0 when either is missing.
    double counter(const std::string& name, const std::string& key) const {
        const auto it = counters_.find(name + "\n" + key);
        return it == counters_.end() ? 0.0 : it->second;
    }

    // Why the named benchmark has no time: its error, or "not run" where the
    // filter left it out; for the summary line that cannot give its figure.
    std::string missing(const std::string& name) const {
        const auto it = errors_.find(name);
        return it == errors_.end() ? name + " not run" : name + " failed: " + it->second;
    }

    // The program's exit status: 1 when a benchmark failed its check or
    // fewer reported than the `selected` that RunSpecifiedBenchmarks
    // answered, so that a run in the test suite fails with it; 0 for a
    // listing, where none runs.
    int exit_status(size_t selected) const {
        if (!ran_) return 0;
        for (const std::string& name : failed_) std::fprintf(stderr, "benchmark failed: %s\n", name.c_str());
        if (reported_.size() < selected)
            std::fprintf(stderr, "%zu of %zu benchmarks did not report\n", selected - reported_.size(), selected);
        return failed_.empty() && reported_.size() >= selected ? 0 : 1;
    }

    // The run was a listing: the program prints no summary.
    bool listed() const { return listed_; }
    void set_listed(bool listed) { listed_ = listed; }

  private:
    bool ran_ = false, listed_ = false;
    std::set<std::string> reported_, failed_;
    std::map<std::string, double> times_;
    std::map<std::string, double> counters_;
    std::map<std::string, std::string> errors_;
};

// For the test suite only: where MORVANE_BENCH_SPOIL names `benchmark`, flips
// the output byte at `byte` after the side under test wrote it and before
// the check reads it, so that a test sees the check fail and the program
// exit 1. Without the variable nothing changes.
inline void spoil_for_test(const char* benchmark, void* byte) {
    const char* name = std::getenv("MORVANE_BENCH_SPOIL");
    if (name && std::strcmp(name, benchmark) == 0) *static_cast<uint8_t*>(byte) ^= 0xFF;
}

// Runs the benchmarks the command line selects; answers the exit status.
inline int run_checked(TimeKeepingReporter& reporter) {
    reporter.set_listed(plan_benchmarks().listing);
    return reporter.exit_status(benchmark::RunSpecifiedBenchmarks(&reporter));
}

// BENCHMARK_MAIN() with the exit status above:
//     int main(int argc, char** argv) { return checked_benchmark_main(argc, argv); }
inline int checked_benchmark_main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    benchmark::Shutdown();
    return status;
}

// Where `lifted` or `host` did not run (left out by the filter, or failed),
// prints "<what>: <why>" for each missing side and answers true; the caller
// prints its ratio line otherwise.
inline bool print_missing_side(const TimeKeepingReporter& reporter, const char* what, const std::string& lifted,
                               const std::string& host) {
    std::string why;
    for (const std::string* side : {&lifted, &host})
        if (reporter.time(*side) <= 0) why += (why.empty() ? "" : "; ") + reporter.missing(*side);
    if (why.empty()) return false;
    std::printf("%s: %s\n", what, why.c_str());
    return true;
}

// One line per name: BM_Lifted_<name> against BM_Host_<name>, both divided
// by `per` (the items one iteration handles, or 1), and their ratio; where
// a side did not run (left out by the filter, or failed) the line says so in
// place of its figure. The caller prints the heading.
inline void print_lifted_host_ratios(const TimeKeepingReporter& reporter, const std::vector<std::string>& names,
                                     double per = 1.0) {
    int width = 0;
    for (const std::string& n : names) width = std::max(width, static_cast<int>(n.size()));
    for (const std::string& n : names) {
        const std::string lifted = "BM_Lifted_" + n, host = "BM_Host_" + n;
        const double l = reporter.time(lifted), h = reporter.time(host);
        if (l <= 0) std::printf("  %-*s %s\n", width, n.c_str(), reporter.missing(lifted).c_str());
        else if (h <= 0) std::printf("  %-*s %9.2f; no ratio: %s\n", width, n.c_str(), l / per, reporter.missing(host).c_str());
        else std::printf("  %-*s %9.2f / %9.2f = %.2fx\n", width, n.c_str(), l / per, h / per, l / h);
    }
}
