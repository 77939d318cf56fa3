// A console reporter that also keeps every benchmark's real time per
// iteration and its counters by name (a single run, or the median of
// repeated ones: never the mean, the deviation or a single repetition), so
// that a benchmark can print its ratios to the baseline it ran beside. The
// name is the one the benchmark was registered under.
//
//     TimeKeepingReporter reporter;
//     benchmark::RunSpecifiedBenchmarks(&reporter);
//     std::printf("%.2fx\n", reporter.time("BM_Lifted") / reporter.time("BM_Host"));
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class TimeKeepingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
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

  private:
    std::map<std::string, double> times_;
    std::map<std::string, double> counters_;
    std::map<std::string, std::string> errors_;
};

// One line per name: BM_Lifted_<name> against BM_Host_<name>, both divided
// by `per` (the items one iteration handles, or 1), and their ratio; a name
// whose pair did not run is skipped. The caller prints the heading.
inline void print_lifted_host_ratios(const TimeKeepingReporter& reporter, const std::vector<std::string>& names,
                                     double per = 1.0) {
    int width = 0;
    for (const std::string& n : names) width = std::max(width, static_cast<int>(n.size()));
    for (const std::string& n : names) {
        const double l = reporter.time("BM_Lifted_" + n), h = reporter.time("BM_Host_" + n);
        if (l <= 0 || h <= 0) continue;
        std::printf("  %-*s %9.2f / %9.2f = %.2fx\n", width, n.c_str(), l / per, h / per, l / h);
    }
}
