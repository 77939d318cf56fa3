// The presenter's swap chain on a real X server (run by run_under_xvfb.sh);
// skipped in the ordinary runs over the offscreen driver.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gpu/front/renderer_front.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/ops/block_moves.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/present/frame_present.h"
#include "gpu/present/presenter.h"
#include "gpu/present/render_profile.h"
#include "gpu/present/shown_frame.h"
#include "tests/test_temp.h"

TEST(X11Direct, PresentsCapturesAndFollowsTheWindowSize) {
    if (!std::getenv("MORVANE_XVFB")) GTEST_SKIP() << "runs under Xvfb (run_under_xvfb.sh)";
    if (!test_gpu_device()) GTEST_SKIP() << "no Vulkan device";
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SDL_Window* window = SDL_CreateWindow("direct", 160, 120, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_SyncWindow(window);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(create_direct_renderer(window), 1);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[direct] shared renderer ready at 160x120\n"), std::string::npos) << out;
    RendererFront& front = renderer_front();
    EXPECT_TRUE(front.presenter->swap_chain);
    EXPECT_EQ(front.presenter->format, SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM);

    GpuLayer* layer = front.gpu_layer;
    GpuHandle target = gpu_create_target(layer, 160, 120, 160, 120);
    ScreenOp fill;
    fill.kind = 3;
    fill.target = target;
    fill.width = 80;
    fill.height = 120;
    fill.value = 0x7BEF;
    ASSERT_EQ(gpu_run_screen_op(layer, &fill), 1);
    std::string error;
    for (int frame = 0; frame < 30; ++frame) {
        ASSERT_EQ(presenter_begin_frame(&front.presenter, window, error), 0) << error;
        SDL_GPUColorTargetInfo colour{};
        colour.texture = front.presenter->output;
        colour.load_op = SDL_GPU_LOADOP_CLEAR;
        colour.store_op = SDL_GPU_STOREOP_STORE;
        SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(gpu_layer_commands(layer), &colour, 1, nullptr);
        ASSERT_EQ(gpu_output(layer, pass, target, 0.8f, front.presenter->width, front.presenter->height), 1);
        SDL_EndGPURenderPass(pass);
        if (frame == 0) {
            const std::filesystem::path png = test_temp_root() / "x11-frame.png";
            ASSERT_TRUE(presenter_capture_frame(front.presenter, &front.readbacks, layer, png.c_str(), error)) << error;
            std::vector<uint8_t> bgra;
            ASSERT_TRUE(gpu_download_texture(layer, front.presenter->output, 0, 0, 160, 120, bgra));
            SDL_Surface* loaded = SDL_LoadPNG(png.c_str());
            ASSERT_NE(loaded, nullptr);
            SDL_Surface* rgba = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_ABGR8888);
            ASSERT_EQ(rgba->w, 160);
            ASSERT_EQ(rgba->h, 120);
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x) {
                    const uint8_t* d = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
                    const uint8_t* s = &bgra[(y * 160 + x) * 4];
                    ASSERT_TRUE(d[0] == s[2] && d[1] == s[1] && d[2] == s[0] && d[3] == 255) << x << "," << y;
                }
            SDL_DestroySurface(rgba);
            SDL_DestroySurface(loaded);
            std::filesystem::remove(png);
        }
        ASSERT_TRUE(presenter_present(&front.presenter, layer, error)) << error;
    }

    SDL_SetWindowSize(window, 200, 150);
    SDL_SyncWindow(window);
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    ASSERT_EQ(w, 200);
    EXPECT_EQ(front.presenter->resizes, 0u);
    ASSERT_EQ(presenter_begin_frame(&front.presenter, window, error), 0) << error;
    EXPECT_EQ(front.presenter->resizes, 1u);
    EXPECT_EQ(front.presenter->width, 200);
    EXPECT_EQ(front.presenter->height, 150);
    ASSERT_EQ(presenter_begin_frame(&front.presenter, window, error), 0);
    EXPECT_EQ(front.presenter->resizes, 1u);
    ASSERT_TRUE(presenter_present(&front.presenter, layer, error)) << error;

    shutdown_direct_renderer();
    EXPECT_EQ(front.gpu_layer, nullptr);
    shutdown_direct_renderer();
    SDL_DestroyWindow(window);
}

using X11DirectFrames = DirectTest;

// A frame on the window is one submission, its show included: the 2D work,
// the output pass and the swap chain's copy go in one command buffer, which
// a capture's readback submits in its frame. The render profile counts the
// same.
TEST_F(X11DirectFrames, AFrameIsOneSubmit) {
    if (!std::getenv("MORVANE_XVFB")) GTEST_SKIP() << "runs under Xvfb (run_under_xvfb.sh)";
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    window = SDL_CreateWindow("direct", 320, 240, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_SyncWindow(window);
    SDL_setenv_unsafe("TS_RENDER_PROFILE", "1", 1);
    capture_stderr_begin();
    const int made = create_direct_renderer(window);
    capture_stderr_end();
    SDL_unsetenv_unsafe("TS_RENDER_PROFILE");
    ASSERT_EQ(made, 1);
    RendererFront& front = renderer_front();
    ASSERT_TRUE(front.presenter->swap_chain);
    ASSERT_TRUE(render_profile_enabled());
    make_dib(DIB_A, 320, 240);
    constexpr int FRAMES = 12;
    const std::filesystem::path png = test_temp_root() / "x11-snap.png";
    for (int frame = 0; frame < FRAMES; ++frame) {
        const GpuLayerCounters before = gpu_layer_counters(front.gpu_layer);
        // One row of the picture a frame.
        ASSERT_EQ(gpu_fill(0x401000, DIB_A + uint32_t(frame) * 640, uint32_t(0x21 + frame), 640, 1, 1), 1);
        capture_stderr_begin();
        present_direct_frame(DIB_A);
        if (frame == 5) capture_output(png.c_str());
        capture_stderr_end();
        present_swapchain();
        const GpuLayerCounters after = gpu_layer_counters(front.gpu_layer);
        EXPECT_EQ(after.submits - before.submits, 1u) << "frame " << frame;
    }
    EXPECT_TRUE(std::filesystem::remove(png));
    const RenderProfile& profile = render_profile();
    ASSERT_EQ(profile.submits_window.count, uint64_t(FRAMES));
    for (int frame = 0; frame < FRAMES; ++frame) EXPECT_EQ(profile.submits_window.values[frame], 1.0) << frame;
    capture_stderr_begin();
    shutdown_direct_renderer();
    capture_stderr_end();
}

namespace {
// The window as the shown-frame wait reads it: a stale picture (black) for
// the first reads, then the window's own pixels, or no pixels at all.
struct ShownScript {
    uint32_t stale;        // reads that give the stale picture
    bool pixels_after;     // then the window's pixels, or none
};
ShownScript shown_script;
uint32_t shown_reads, shown_pauses;

bool scripted_window_read(SDL_Window* window, int32_t width, int32_t height, std::vector<uint8_t>& bgra) {
    if (shown_reads++ < shown_script.stale) {
        bgra.assign(size_t(width) * size_t(height) * 4, 0);
        for (size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
        return true;
    }
    return shown_script.pixels_after && read_window_pixels(window, width, height, bgra);
}
void counted_pause() { ++shown_pauses; }

// A PNG's pixels as BGRA rows.
std::vector<uint8_t> png_bgra(const std::filesystem::path& path) {
    std::vector<uint8_t> out;
    SDL_Surface* loaded = SDL_LoadPNG(path.c_str());
    if (!loaded) return out;
    SDL_Surface* bgra = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_ARGB8888);  // B, G, R, A in memory
    SDL_DestroySurface(loaded);
    if (!bgra) return out;
    for (int y = 0; y < bgra->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(bgra->pixels) + y * bgra->pitch;
        out.insert(out.end(), row, row + 4 * bgra->w);
    }
    SDL_DestroySurface(bgra);
    return out;
}
}  // namespace

// A snapshot of TS_SNAP_SHOWN is what the window shows once it shows the
// drawn frame: a window that still shows the stale picture at the first
// reads is read again until it shows the drawn one; one that never does is
// read SHOWN_FRAME_READS times and leaves what it shows, with a line that
// says so; one whose pixels the X server does not give leaves the drawn
// frame's capture.
TEST_F(X11DirectFrames, AShownSnapshotWaitsForTheDrawnFrame) {
    if (!std::getenv("MORVANE_XVFB")) GTEST_SKIP() << "runs under Xvfb (run_under_xvfb.sh)";
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    window = SDL_CreateWindow("direct", 320, 240, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_SyncWindow(window);
    capture_stderr_begin();
    const int made = create_direct_renderer(window);
    capture_stderr_end();
    ASSERT_EQ(made, 1);
    RendererFront& front = renderer_front();
    ASSERT_TRUE(front.presenter->swap_chain);
    make_dib(DIB_A, 320, 240);
    ASSERT_EQ(gpu_fill(0x401000, DIB_A, 0x5A, 320 * 240 * 2, 1, 1), 1);
    struct ScriptedShownFrames {
        ScriptedShownFrames() {
            SDL_setenv_unsafe("TS_SNAP_SHOWN", "1", 1);
            set_shown_frame_reader_for_tests({scripted_window_read, counted_pause});
        }
        ~ScriptedShownFrames() {
            set_shown_frame_reader_for_tests({});
            SDL_unsetenv_unsafe("TS_SNAP_SHOWN");
        }
    } scripted;
    const std::filesystem::path png = test_temp_root() / "x11-shown.png";
    const std::string name = png.string();
    struct Case {
        ShownScript script;
        uint32_t reads;
        bool drawn;  // the file is the drawn frame, else the stale picture
        std::string line;
    };
    const Case cases[] = {
        {{0, true}, 1, true, "[direct] shown frame capture: " + name + "\n"},
        {{3, true}, 4, true, "[direct] shown frame capture: " + name + "\n"},
        {{SHOWN_FRAME_READS, true}, SHOWN_FRAME_READS, false,
         "[direct] shown frame capture: " + name + ": the window shows another picture than the drawn one after " +
             std::to_string(SHOWN_FRAME_READS) + " reads; the capture is what it shows\n"},
        {{0, false}, 1, true,
         "[direct] shown frame capture: " + name + ": the X server gives no pixels; the drawn frame stays\n"},
        {{2, false}, 3, true,
         "[direct] shown frame capture: " + name + ": the X server gives no pixels; the drawn frame stays\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.script.stale) + (c.script.pixels_after ? " stale reads" : " stale reads, none"));
        shown_script = c.script;
        shown_reads = shown_pauses = 0;
        capture_stderr_begin();
        present_direct_frame(DIB_A);
        capture_output(png.c_str());
        present_swapchain();
        const std::string out = capture_stderr_end();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(shown_reads, c.reads);
        EXPECT_EQ(shown_pauses, c.reads - 1);
        std::vector<uint8_t> drawn;
        ASSERT_TRUE(gpu_download_texture(front.gpu_layer, front.presenter->output, 0, 0, 320, 240, drawn));
        ASSERT_EQ(drawn.size(), 320u * 240u * 4u);
        ASSERT_NE(drawn[0] | drawn[1] | drawn[2], 0);  // the drawn frame is not the stale picture
        std::vector<uint8_t> stale(drawn.size(), 0);
        for (size_t i = 3; i < stale.size(); i += 4) stale[i] = 255;
        const std::vector<uint8_t> saved = png_bgra(png);
        EXPECT_TRUE(saved == (c.drawn ? drawn : stale));
        EXPECT_TRUE(std::filesystem::remove(png));
    }
    capture_stderr_begin();
    shutdown_direct_renderer();
    capture_stderr_end();
}
