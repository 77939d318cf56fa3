// The host's scene lighting against the game's: a planted scene of 2,000
// faces in 40 blocks over 20 materials, with 8 lights bound to 10 nodes,
// after the scene pass's transforms. Per frame, the host captures it,
// lights it with light_scene and applies the writes; the baseline runs the
// lifted light transform, vertex lighting and environment map over the
// same memory. Both start from the same bytes and must leave the same
// bytes before anything is timed; the CPU time per frame of each and their
// ratio are printed once, after all runs (a GPU frame's CPU budget is 2 ms).
// Where the run is repeated each figure is the median over the runs, the
// ratio the median of each run's own, so that it never divides figures of
// two runs. The transforms of
// the scene pass, which the GPU path keeps, are made once beforehand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "gpu/scene/guest_access.h"
#include "gpu/scene/tests/game_lighting.h"
#include "gpu/scene/tests/scene_builder.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

// Unturned, so that the game's own light transform gives the host's words
// and the whole of both memories can be compared (the cross-check test
// covers turned scenes); the work per frame is the same.
constexpr SceneCounts COUNTS{10, 40, 2000, 20, 8, false};

double cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

bool host_frame(uint32_t root, size_t& writes) {
    LightingResult result;
    std::string message;
    begin_commit_cache();
    const bool ok = run_host_lighting(root, result, message);
    end_commit_cache();
    writes = result.metadata_writes.size();
    return ok;
}

void BM_SceneLighting(benchmark::State& state) {
    if (!arena_reserve(ARENA_SIZE) || lifted_table_finalize() != 1) {
        state.SkipWithError("the guest arena did not start");
        return;
    }
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    init_main_thread();
    plant_lighting_image();
    SceneBuilder builder;
    const GeneratedScene scene = plant_scene_of(builder, COUNTS);
    link_draw_face_lists(scene.root);
    prepare_lighting_frame(scene.root);

    const std::vector<uint8_t> start = snapshot_lighting_memory();
    run_game_lighting(scene.root);
    const std::vector<uint8_t> game = snapshot_lighting_memory();
    restore_lighting_memory(start);
    size_t writes = 0;
    const bool lit = host_frame(scene.root, writes);
    std::vector<uint8_t> host = snapshot_lighting_memory();
    if (!host.empty()) spoil_for_test("BM_SceneLighting", host.data());
    if (!lit || host != game || game == start) {
        state.SkipWithError("light_scene does not leave the bytes the game's lighting leaves");
        return;
    }

    int64_t frames = 0;
    const double host_start = cpu_ns();
    for (auto _ : state) {
        host_frame(scene.root, writes);
        ++frames;
    }
    const double host_ns = (cpu_ns() - host_start) / static_cast<double>(frames);
    const double game_start = cpu_ns();
    for (int64_t i = 0; i < frames; ++i) run_game_lighting(scene.root);
    const double game_ns = (cpu_ns() - game_start) / static_cast<double>(frames);
    // The capture's share of the host's frame.
    const double capture_start = cpu_ns();
    for (int64_t i = 0; i < frames; ++i) {
        SceneCapture capture;
        std::string message;
        begin_commit_cache();
        capture_frame(scene.root, capture, message);
        end_commit_cache();
    }
    const double capture_ns = (cpu_ns() - capture_start) / static_cast<double>(frames);
    if (snapshot_lighting_memory() != game) {
        state.SkipWithError("repeated frames changed the lit scene");
        return;
    }
    state.counters["host_frame_ms"] = host_ns / 1e6;
    state.counters["game_frame_ms"] = game_ns / 1e6;
    state.counters["capture_ms"] = capture_ns / 1e6;
    state.counters["ratio"] = host_ns / game_ns;
    state.counters["writes"] = static_cast<double>(writes);
}
BENCHMARK(BM_SceneLighting)->Unit(benchmark::kMillisecond);

// The times it keeps, and how many timed runs of the frame there were: the
// repetitions a row reports, since under the aggregates-only flags only the
// aggregate rows reach the reporter.
class LightingReporter : public TimeKeepingReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        TimeKeepingReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_name.function_name == "BM_SceneLighting")
                runs_ = static_cast<int>(run.repetitions);
    }
    int runs() const { return runs_; }

  private:
    int runs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    LightingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        const auto ms = [&](const char* key) { return reporter.counter("BM_SceneLighting", key); };
        const double host = ms("host_frame_ms"), game = ms("game_frame_ms");
        if (reporter.runs() <= 0 || host <= 0 || game <= 0)
            std::printf("capture + light_scene: %s\n", reporter.missing("BM_SceneLighting").c_str());
        else
            std::printf("capture + light_scene %.3f ms (capture %.3f ms)   game lighting %.3f ms   time host/game %.2f   "
                        "(2 ms GPU-frame budget: %s)   %s of %d run%s\n",
                        host, ms("capture_ms"), game, ms("ratio"), host <= 2.0 ? "within" : "over",
                        reporter.runs() > 1 ? "medians" : "figures", reporter.runs(), reporter.runs() > 1 ? "s" : "");
    }
    benchmark::Shutdown();
    return status;
}
