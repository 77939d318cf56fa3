// The presenter's swap chain on a real X server (run by run_under_xvfb.sh);
// skipped in the ordinary runs over the offscreen driver.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gpu/front/renderer_front.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/present/presenter.h"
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
        ASSERT_EQ(gpu_output(layer, pass, target, 0.8f), 1);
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
