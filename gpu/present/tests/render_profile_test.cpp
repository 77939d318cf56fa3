/*
 * Checks the render profiler through its switch, its counters and the JSON line it prints on
 * stderr. The profiler keeps its state in one global object reached through render_profile(), so
 * the fixture resets that object around each test. start() turns profiling on through
 * TS_RENDER_PROFILE, the way a real run does. The tests then feed in regions, ticks, work totals
 * or fences, and read back either the fields or the captured line.
 */
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/present/render_profile.h"
#include "runtime/kernel/kernel_exit.h"

namespace {

class RenderProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shutdown_render_profile();
        render_profile() = RenderProfile{};
    }
    void TearDown() override {
        render_profile().enabled = false;
        render_profile() = RenderProfile{};
        SDL_unsetenv_unsafe("TS_RENDER_PROFILE");
    }
    void start(SDL_GPUDevice* device = nullptr) {
        SDL_setenv_unsafe("TS_RENDER_PROFILE", "1", 1);
        init_render_profile(device);
        ASSERT_TRUE(render_profile_enabled());
    }
};

}  // namespace

TEST_F(RenderProfileTest, OnlyExactlyOneSwitchesItOn) {
    // Near misses of the one accepted value, among them an empty string and a 1 with a trailing
    // space. While the profiler is off, begin_profile_region answers 0, the handle that stands for
    // no region.
    for (const char* value : {"true", "yes", "", "1 "}) {
        SDL_setenv_unsafe("TS_RENDER_PROFILE", value, 1);
        init_render_profile(nullptr);
        EXPECT_FALSE(render_profile_enabled()) << value;
        EXPECT_EQ(begin_profile_region(0), 0u);
    }
    SDL_unsetenv_unsafe("TS_RENDER_PROFILE");
    init_render_profile(nullptr);
    EXPECT_FALSE(render_profile_enabled());
}

TEST_F(RenderProfileTest, Percentiles) {
    ProfileWindow w;
    double p[3];
    profile_window_percentiles(w, p);
    // An empty window gives zeros, so a report made before the first sample still has numbers to
    // print.
    EXPECT_EQ(p[0] + p[1] + p[2], 0.0);
    profile_window_store(w, 0.7);
    profile_window_percentiles(w, p);
    EXPECT_EQ(p[0], 0.7);
    EXPECT_EQ(p[2], 0.7);
    ProfileWindow three;
    for (double v : {3.0, 1.0, 2.0}) profile_window_store(three, v);
    profile_window_percentiles(three, p);
    // Percentiles go by rank in the sorted samples, rounded up: of 1, 2, 3 the p50 is sample
    // ceil(1.5) = 2 and the p95 is sample ceil(2.85) = 3.
    EXPECT_EQ(p[0], 2.0);
    EXPECT_EQ(p[1], 3.0);
    EXPECT_EQ(p[2], 3.0);
    ProfileWindow many;
    for (int i = 1; i <= 1500; ++i) profile_window_store(many, i);
    // total goes on counting after the window is full, while count stops at its capacity of 1024.
    EXPECT_EQ(many.total, 1500u);
    EXPECT_EQ(many.count, 1024u);
    profile_window_percentiles(many, p);
    // The ranks in 1024 samples are 512, 973 and 1014, so the values are 476 plus the rank: 988,
    // 1449 and 1490.
    EXPECT_EQ(p[0], 988.0);   // the last 1024 are 477..1500
    EXPECT_EQ(p[1], 1449.0);
    EXPECT_EQ(p[2], 1490.0);
}

TEST_F(RenderProfileTest, RegionsDoNotNest) {
    start();
    {
        ProfileScope upload(1);
        EXPECT_NE(upload.handle, 0u);
        // upload is still open here, so ui gets handle 0 and its region counts a skip instead of a
        // time sample.
        ProfileScope ui(3);
        EXPECT_EQ(ui.handle, 0u);
    }
    RenderProfile& p = render_profile();
    EXPECT_EQ(p.regions[3].skipped, 1u);
    EXPECT_EQ(p.regions[3].cpu.total, 0u);
    EXPECT_EQ(p.regions[1].cpu.total, 1u);
    const uint64_t h = begin_profile_region(0);
    end_profile_region(h);
    // The handle went stale with the first end, so this one is counted as invalid. Ending handle 0
    // is not counted, which lets a skipped region be closed like any other.
    end_profile_region(h);
    end_profile_region(0);
    EXPECT_EQ(p.invalid_ends, 1u);
    // Regions run from 0 to 5. An index outside that range gets handle 0 and leaves invalid_ends
    // alone.
    EXPECT_EQ(begin_profile_region(6), 0u);
    EXPECT_EQ(begin_profile_region(-1), 0u);
    EXPECT_EQ(p.invalid_ends, 1u);
    ProfileScope scope(5);
    profile_scope_end(&scope);
    // Ending a scope by hand must be repeatable, since the scope ends once more when it is
    // destroyed: one sample, no invalid end.
    profile_scope_end(&scope);
    EXPECT_EQ(p.regions[5].cpu.total, 1u);
    EXPECT_EQ(p.invalid_ends, 1u);
}

TEST_F(RenderProfileTest, ReportsEvery250FramesAndAtShutdown) {
    start();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 250; ++i) profile_frame_tick();
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("{\"reason\":\"periodic\",\"frames\":250,"), std::string::npos) << out;
    // A frame time is the gap between two ticks, so 250 ticks give 249 samples.
    EXPECT_NE(out.find("\"frame_ms\":{\"samples\":249,"), std::string::npos) << out;
    ::testing::internal::CaptureStderr();
    shutdown_render_profile();
    out = ::testing::internal::GetCapturedStderr();
    // The periodic report does not restart the frame count, so the shutdown line still says 250.
    EXPECT_NE(out.find("{\"reason\":\"shutdown\",\"frames\":250,"), std::string::npos) << out;
    EXPECT_FALSE(render_profile_enabled());
}

TEST_F(RenderProfileTest, TheLineWhole) {
    RenderProfile& p = render_profile();
    // Switched on directly, without init, so that the state holds just the values set here and the
    // line can be compared in full.
    p.enabled = true;
    p.frames = 7;
    p.invalid_ends = 2;
    profile_window_store(p.frame_window, 1.5);
    profile_window_store(p.frame_window, 2.5);
    profile_window_store(p.gpu_frame_window, 0.3);
    p.fences_skipped = 4;
    profile_window_store(p.regions[1].cpu, 0.25);
    p.regions[3].skipped = 3;
    // Totals after three frames: 12, 52 and 64 draws, one submit each.
    profile_frame_work(12, 1);
    profile_frame_work(52, 2);
    // The totals turn into differences, 52 - 12 = 40 and 64 - 52 = 12, which gives a p50 of 12 and
    // a p95 of 40.
    profile_frame_work(64, 3);
    ::testing::internal::CaptureStderr();
    report_render_profile("periodic");
    const std::string out = ::testing::internal::GetCapturedStderr();
    std::string want =
        "[render-profile] {\"reason\":\"periodic\",\"frames\":7,\"window_capacity\":1024,\"fence_capacity\":64,"
        "\"invalid_ends\":2,\"frame_ms\":{\"samples\":2,\"p50\":1.500000,\"p95\":2.500000,\"p99\":2.500000},"
        "\"gpu_frame_ms\":{\"samples\":1,\"pending\":0,\"skipped\":4,\"p50\":0.300000,\"p95\":0.300000,"
        "\"p99\":0.300000},\"draws_per_frame\":{\"p50\":12,\"p95\":40,\"p99\":40},"
        "\"submits_per_frame\":{\"p50\":1,\"p95\":1,\"p99\":1},\"regions\":{";
    const char* names[] = {"scene", "upload", "copy", "ui", "output", "prepare"};
    for (int k = 0; k < 6; ++k) {
        const std::string v = k == 1 ? "0.250000" : "0.000000";
        want += std::string(k ? "," : "") + "\"" + names[k] + "\":{\"cpu_samples\":" + (k == 1 ? "1" : "0") +
                ",\"cpu_ms\":{\"p50\":" + v + ",\"p95\":" + v + ",\"p99\":" + v +
                "},\"skipped\":" + (k == 3 ? "3" : "0") + "}";
    }
    want += "}}\n";
    EXPECT_EQ(out, want);
}

TEST_F(RenderProfileTest, FrameFences) {
    SDL_GPUDevice* device = test_gpu_device();
    if (!device) GTEST_SKIP() << "no Vulkan device";
    start(device);
    auto submitted = [&] {
        SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
        return SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
    };
    SDL_GPUFence* first = submitted();
    ASSERT_NE(first, nullptr);
    // The fence has to be signalled before the tick, because the tick is where finished fences
    // become GPU samples.
    SDL_WaitForGPUFences(device, true, &first, 1);
    profile_frame_fence(first);
    profile_frame_tick();
    RenderProfile& p = render_profile();
    EXPECT_EQ(p.gpu_frame_window.total, 1u);
    EXPECT_TRUE(p.fences.empty());
    // No tick runs in this loop, so nothing drains the queue: 64 fences fill it and the last one
    // is counted as skipped.
    for (int i = 0; i < 65; ++i) profile_frame_fence(submitted());
    EXPECT_EQ(p.fences.size(), 64u);
    EXPECT_EQ(p.fences_skipped, 1u);
    // With the device idle, shutdown finds all 64 queued fences done: 64 plus the earlier one make
    // 65 samples, and none is pending.
    SDL_WaitForGPUIdle(device);
    ::testing::internal::CaptureStderr();
    shutdown_render_profile();
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("\"gpu_frame_ms\":{\"samples\":65,\"pending\":0,\"skipped\":1,"), std::string::npos) << out;
}

// The game ends through ExitProcess, past the renderer's shutdown: the final
// line comes all the same, once.
TEST_F(RenderProfileTest, AnExitProcessPrintsTheFinalLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is anchored at both ends and allows a single newline, so a second report line
    // would fail the test.
    EXPECT_EXIT(
        {
            start();
            profile_frame_tick();
            exit_process_now(3);
        },
        ::testing::ExitedWithCode(3), "^\\[render-profile\\] \\{\"reason\":\"shutdown\",\"frames\":1,[^\n]*\\}\\}\n$");
}
