// The front on a window of the offscreen video driver (no swap chain), and
// the stop without a Vulkan device.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "gpu/front/renderer_front.h"
#include "gpu/front/tests/fatal_folder.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/present/presenter.h"
#include "gpu/renderer_mode.h"
#include "tests/test_temp.h"

namespace {

// Gives each test a hidden window on the shared front. A skip or a failed assertion in SetUp
// leaves out the test body but still runs TearDown, which therefore has to cope with a null window
// and a front that was never created.
class DirectFront : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test_gpu_device()) GTEST_SKIP() << "no Vulkan device";
        // 160 x 120 differs from the front's default of 640 x 480, so the size in the start-up
        // line shows that the window really was asked.
        window = SDL_CreateWindow("front", 160, 120, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // The front is one static object that outlives each test, and shutdown leaves this counter
        // alone. The tests expect exactly 1, so it starts again from 0.
        renderer_front().readbacks = 0;
    }
    void TearDown() override {
        // The front goes first, while the window its presenter was made on still exists.
        shutdown_direct_renderer();
        if (window) SDL_DestroyWindow(window);
    }
    SDL_Window* window = nullptr;
};

// Draws a planted target through the output into the presenter's texture.
void draw_frame(RendererFront& front, GpuHandle target) {
    std::string error;
    ASSERT_EQ(presenter_begin_frame(&front.presenter, front.window, error), 0) << error;
    // The zeroed fields include the clear colour, so the output starts as transparent black.
    SDL_GPUColorTargetInfo colour{};
    colour.texture = front.presenter->output;
    colour.load_op = SDL_GPU_LOADOP_CLEAR;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    // The pass is recorded into the layer's own command buffer; the GPU does not run it until that
    // buffer is submitted.
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(gpu_layer_commands(front.gpu_layer), &colour, 1, nullptr);
    ASSERT_EQ(gpu_output(front.gpu_layer, pass, target, 0.8f, front.presenter->width, front.presenter->height), 1)
        << front.gpu_layer->error_text;
    SDL_EndGPURenderPass(pass);
}

}  // namespace

TEST_F(DirectFront, DrawsCapturesAndShutsDownInOrder) {
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(create_direct_renderer(window), 1);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[direct] offscreen video: no swap chain, frames are drawn but not shown\n"), std::string::npos);
    EXPECT_NE(out.find("[direct] shared renderer ready at 160x120\n"), std::string::npos) << out;
    RendererFront& front = renderer_front();
    EXPECT_STREQ(direct_renderer_driver(), "vulkan");
    ASSERT_NE(front.gpu_layer, nullptr);
    EXPECT_FALSE(front.presenter->swap_chain);

    GpuLayer* layer = front.gpu_layer;
    GpuHandle target = gpu_create_target(layer, 160, 120, 160, 120);
    ScreenOp fill;
    fill.kind = 3;
    fill.target = target;
    // The fill covers x 10 to 59 and y 20 to 59, which leaves the corner pixel untouched for the
    // black check below.
    fill.x = 10;
    fill.y = 20;
    fill.width = 50;
    fill.height = 40;
    fill.value = 0x7BEF;
    ASSERT_EQ(gpu_run_screen_op(layer, &fill), 1);
    draw_frame(front, target);
    const std::filesystem::path png = test_temp_root() / "frame.png";
    std::string error;
    ASSERT_TRUE(presenter_capture_frame(front.presenter, &front.readbacks, layer, png.c_str(), error)) << error;
    EXPECT_EQ(front.readbacks, 1u);
    std::vector<uint8_t> bgra;
    // Reads the same output texture without going through the PNG, as the reference the file is
    // compared with.
    ASSERT_TRUE(gpu_download_texture(layer, front.presenter->output, 0, 0, 160, 120, bgra));
    ASSERT_TRUE(presenter_present(&front.presenter, layer, error)) << error;
    SDL_Surface* loaded = SDL_LoadPNG(png.c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    // The format is named from the high bits down, so on a little-endian machine the bytes lie as
    // red, green, blue, alpha.
    SDL_Surface* rgba = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_EQ(rgba->w, 160);
    ASSERT_EQ(rgba->h, 120);
    int wrong = 0;
    for (int y = 0; y < 120; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        for (int x = 0; x < 160; ++x) {
            // The downloaded rows are packed at 160 x 4 bytes, while the surface has its own
            // pitch. Red and blue change places between the two, and the PNG must be opaque
            // whatever alpha the output holds.
            const uint8_t* s = &bgra[(y * 160 + x) * 4];
            const uint8_t* d = row + x * 4;
            // The count goes up only on a mismatch, and only the first three are reported one by
            // one.
            if ((d[0] != s[2] || d[1] != s[1] || d[2] != s[0] || d[3] != 255) && wrong++ < 3)
                ADD_FAILURE() << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
    // 0x7BEF: red 123 through 0.8 gamma; black stays black.
    const uint8_t* inside = static_cast<const uint8_t*>(rgba->pixels) + 30 * rgba->pitch + 20 * 4;
    // Pixel 20,30 lies inside the fill. Its five red bits are 15 of 31, or 123 of 255; the
    // exponent 1.25 is 1 / 0.8, and the result is about 102.5, so rounding may go either way by 1.
    EXPECT_NEAR(inside[0], std::lround(255.0 * std::pow(123.0 / 255.0, 1.25)), 1);
    EXPECT_EQ(static_cast<const uint8_t*>(rgba->pixels)[0], 0);
    SDL_DestroySurface(rgba);
    SDL_DestroySurface(loaded);
    std::filesystem::remove(png);

    shutdown_direct_renderer();
    EXPECT_EQ(front.gpu_layer, nullptr);
    EXPECT_EQ(front.presenter, nullptr);
    EXPECT_EQ(front.window, nullptr);
    // The layer is null by now, so this call has to take the early return; TearDown then makes one
    // more.
    shutdown_direct_renderer();
}

TEST_F(DirectFront, ExportsRegions) {
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(create_direct_renderer(window), 1);
    ::testing::internal::GetCapturedStderr();
    RendererFront& front = renderer_front();
    std::vector<uint32_t> texels(64 * 64, 0x01020304u);
    // Four different bytes in the first texel, unlike its neighbours, make a swapped channel or a
    // shifted origin show up in the comparison.
    texels[0] = 10 | 20 << 8 | 30 << 16 | 40u << 24;
    GpuHandle image = gpu_upload_image_default(front.gpu_layer, 64, 64, texels.data(), 256);
    SDL_GPUTexture* texture = gpu_target_current_image(front.gpu_layer, image);
    std::vector<uint32_t> out;
    std::string error;
    ASSERT_TRUE(gpu_export_region(front.presenter, &front.readbacks, front.gpu_layer, texture, 0, 0, 64, 64, out, error))
        << error;
    ASSERT_EQ(out.size(), 64u * 64u);
    EXPECT_EQ(out, texels);
    EXPECT_EQ(front.readbacks, 1u);
    // The first region ends at 65 in a texture 64 wide. The next two start at 0x7FFFFFF0 and add
    // 0x20, which passes the largest signed 32-bit value, so a wrapped sum would look in bounds. A
    // negative origin or an empty size gets the other message.
    const struct {
        int32_t x, y, w, h;
        const char* message;
    } refused[] = {
        {1, 0, 64, 64, "GPU export requires an in-bounds single-sample RGBA8/BGRA8 region"},
        {0x7FFFFFF0, 0, 0x20, 1, "GPU export requires an in-bounds single-sample RGBA8/BGRA8 region"},
        {0, 0x7FFFFFF0, 1, 0x20, "GPU export requires an in-bounds single-sample RGBA8/BGRA8 region"},
        {-1, 0, 1, 1, "invalid GPU export request"},
        {0, 0, 0, 1, "invalid GPU export request"},
    };
    for (const auto& r : refused) {
        error.clear();
        EXPECT_FALSE(gpu_export_region(front.presenter, &front.readbacks, front.gpu_layer, texture, r.x, r.y, r.w, r.h,
                                       out, error));
        EXPECT_EQ(error, r.message);
    }
    EXPECT_FALSE(gpu_export_region(front.presenter, &front.readbacks, front.gpu_layer, nullptr, 0, 0, 1, 1, out, error));
    EXPECT_EQ(error, "invalid GPU export request");
    // Still 1 from the export that worked: a refused request must not count as a readback.
    EXPECT_EQ(front.readbacks, 1u);
}

TEST(DirectFrontWithoutVulkan, StopsWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FatalFolder folder;
    SDL_setenv_unsafe("TS_QUIET", "1", 1);
    // The statement runs in a child process, so its changes to the environment do not reach the
    // other tests. Both variables point the Vulkan loader at a driver file that does not exist,
    // which makes the preflight fail even on a machine with a GPU.
    EXPECT_DEATH(
        {
            SDL_setenv_unsafe("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
            SDL_setenv_unsafe("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
            SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "offscreen", 1);
            SDL_InitSubSystem(SDL_INIT_VIDEO);
            SDL_unsetenv_unsafe("TS_RENDERER");
            renderer_mode_reset_for_tests();
            direct_window_flags();
        },
        "\\[direct\\] FATAL: the GPU renderer needs a Vulkan device \\(.*\\); set TS_RENDERER=software to play on "
        "the software path\n");
}
