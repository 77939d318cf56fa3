// Start-up: the time from starting the program on a small generated game
// image to its "ready" line, beside the time a hello world linked to SDL3
// takes to print its line. Each run checks the line it waits for; a summary
// prints the ratio, and the median ratio of starts taken by turns within
// one run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/pe_builder.h"
#include "tests/bench_times.h"

extern char** environ;

namespace {

// Starts the program and reads its stderr until a line holding `line`
// arrives; answers the seconds that took, or a negative number when the line
// never comes or the program then fails.
double start_until(const std::vector<std::string>& args, const char* line) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string seen;
    bool found = false;
    char buffer[4096];
    ssize_t n;
    while (spawned && !found && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
        seen.append(buffer, static_cast<size_t>(n));
        found = seen.find(line) != std::string::npos;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    while (spawned && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    }
    close(pipe_fds[0]);
    int status = 0;
    if (spawned) waitpid(pid, &status, 0);
    if (!found) std::fprintf(stderr, "no \"%s\" from %s:\n%s\n", line, args[0].c_str(), seen.c_str());
    return found && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void start_up(benchmark::State& state, std::vector<std::string> args, const char* line) {
    for (auto _ : state) {
        const double seconds = start_until(args, line);
        if (seconds < 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// Both programs started by turns, so that a change in the machine's load
// falls on both: each iteration times the hello, then the program. The run
// reports the median and quartiles of its own pairs' ratios as counters (its
// time is the program's), so that a ratio line reads the pairs of the run
// it prints and never those of the library's trial runs.
void start_up_paired(benchmark::State& state, std::vector<std::string> hello, std::vector<std::string> program) {
    std::vector<double> ratios;
    for (auto _ : state) {
        const double base = start_until(hello, "hello world");
        const double seconds = start_until(program, "[*] ready;");
        if (base <= 0 || seconds < 0) {
            state.SkipWithError("a program did not start");
            return;
        }
        ratios.push_back(seconds / base);
        state.SetIterationTime(seconds);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["median_ratio"] = ratios[ratios.size() / 2];
    state.counters["low_quartile"] = ratios[ratios.size() / 4];
    state.counters["high_quartile"] = ratios[ratios.size() * 3 / 4];
    state.counters["pairs"] = static_cast<double>(ratios.size());
}

// The program's start beside the hello's, then the paired starts; where a
// side did not run, the line says so. Under repetitions each figure is the
// median over the runs.
class RatioReporter : public TimeKeepingReporter {
  public:
    // Printed after the run, and also when the filter matched nothing (the
    // library then calls no Finalize).
    void print_summary() const {
        const double hello = time("sdl3_hello"), ready = time("morvane_ready");
        if (!print_missing_side(*this, "morvane_ready / sdl3_hello", "morvane_ready", "sdl3_hello"))
            std::printf("%-22s %6.2f ms   sdl3_hello %6.2f ms   ratio %.2f\n", "morvane_ready", ready, hello,
                        ready / hello);
        if (time("paired") <= 0)
            std::printf("paired starts: %s\n", missing("paired").c_str());
        else
            std::printf("paired starts          median ratio %.2f over %.0f pairs (quartiles %.2f, %.2f)\n",
                        counter("paired", "median_ratio"), counter("paired", "pairs"),
                        counter("paired", "low_quartile"), counter("paired", "high_quartile"));
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The program's tests run it the same way: headless, on a clean TS_ environment.
    for (const char* v : {"TS_DISC1", "TS_DISC2", "TS_DATA_DIR", "TS_SYMS", "TS_POKE"}) unsetenv(v);
    setenv("TS_HEADLESS", "1", 1);
    setenv("SDL_VIDEO_DRIVER", "dummy", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    // The game image is written only for a run: never for a listing or a
    // filter that matches none. The benchmarks read its name when they run.
    static std::string image;
    benchmark::RegisterBenchmark("sdl3_hello", start_up, std::vector<std::string>{STARTUP_HELLO}, "hello world")
        ->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("morvane_ready", [](benchmark::State& state) {
        start_up(state, {MORVANE_EXE, image}, "[*] ready;");
    })->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paired", [](benchmark::State& state) {
        start_up_paired(state, {STARTUP_HELLO}, {MORVANE_EXE, image});
    })->UseManualTime()->Unit(benchmark::kMillisecond);
    if (plan_benchmarks().runs()) image = write_temp_file("startup-bench.exe", build_pe(game_like_image(0x49B06C)));
    RatioReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) reporter.print_summary();
    benchmark::Shutdown();
    if (!image.empty()) std::filesystem::remove_all(std::filesystem::path(image).parent_path());
    return status;
}
