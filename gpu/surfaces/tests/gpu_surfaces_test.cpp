#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gpu/front/tests/fatal_folder.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/ops/block_moves.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/present/frame_present.h"
#include "gpu/present/presenter.h"
#include "gpu/surface_registry.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"

namespace {

using GpuSurfaces = DirectTest;

TEST_F(GpuSurfaces, WindowSizedTargetsHaveTheGuestSizeAsLogicalSize) {
    start(1920, 1080);
    make_dib(DIB_A);
    RendererOperation scope;
    const GpuSurface* s = find_gpu_surface(DIB_A, 640 * 480 * 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->target_width, 1920);
    EXPECT_EQ(s->target_height, 1080);
    const GpuResource* row = gpu_lookup_handle(renderer_front().gpu_layer, s->target);
    EXPECT_EQ(row->logical_width, 640);
    EXPECT_EQ(row->logical_height, 480);
    // The last byte is inside; a range past the end is not.
    EXPECT_EQ(find_gpu_surface(DIB_A + s->size - 1, 1), s);
    EXPECT_EQ(find_gpu_surface(DIB_A + s->size - 1, 2), nullptr);
    EXPECT_EQ(find_gpu_surface(DIB_A - 1, 1), nullptr);
    SurfaceDesc desc;
    ASSERT_TRUE(surface_get_desc(s->registry_id, &desc));
    // The same base again changes nothing.
    make_dib(DIB_A, 320, 200);
    EXPECT_EQ(renderer_front().surfaces.size(), 1u);
}

// From the logical size up to the device's 16384-pixel images a
// window-sized target is the window's own size; any other window gets the
// logical size times the least whole number that gives the picture's
// letterbox in the window a texel a pixel, as far as the limit reaches (met
// exactly, it is within).
TEST(WindowTargetSize, HoldsThePictureWholeInEveryWindow) {
    const struct {
        int32_t window_width, window_height, logical_width, logical_height, width, height;
    } cases[] = {
        {640, 480, 640, 480, 640, 480},      {641, 481, 640, 480, 641, 481},     {1920, 1080, 640, 480, 1920, 1080},
        {16384, 16384, 640, 480, 16384, 16384}, {639, 480, 640, 480, 640, 480},  {640, 479, 640, 480, 640, 480},
        {400, 300, 640, 480, 640, 480},      {64, 64, 640, 480, 640, 480},       {1920, 400, 640, 480, 640, 480},
        {400, 300, 320, 200, 400, 300},      {2560, 64, 640, 480, 640, 480},     {64, 2560, 640, 480, 640, 480},
        {16385, 64, 640, 480, 640, 480},     {64, 16385, 640, 480, 640, 480},    {16385, 1000, 640, 480, 1920, 1440},
        {1000, 16385, 640, 480, 1280, 960},  {16385, 16385, 640, 480, 16000, 12000}, {20000, 20000, 640, 480, 16000, 12000},
        {16385, 12288, 1024, 768, 16384, 12288}, {16385, 16385, 320, 200, 16320, 10200},
        // A letterbox one pixel past a whole multiple on one side alone.
        {641, 16385, 640, 480, 1280, 960},   {16385, 641, 480, 640, 960, 1280},
    };
    for (const auto& c : cases) {
        const TargetSize size = window_target_size(c.window_width, c.window_height, c.logical_width, c.logical_height);
        EXPECT_EQ(size.width, c.width) << c.window_width << "x" << c.window_height;
        EXPECT_EQ(size.height, c.height) << c.window_width << "x" << c.window_height;
    }
}

// Registered in a window smaller than the screen, each surface gets the
// target its own logical size needs.
TEST_F(GpuSurfaces, RegisteredBelowTheScreenSizeTheTargetHoldsTheWholeSurface) {
    start(400, 300);
    make_dib(DIB_A);
    make_dib(DIB_B, 320, 200);
    RendererOperation scope;
    const GpuSurface& a = require_gpu_surface(DIB_A);
    EXPECT_EQ(a.target_width, 640);
    EXPECT_EQ(a.target_height, 480);
    const GpuSurface& b = require_gpu_surface(DIB_B);
    EXPECT_EQ(b.target_width, 400);
    EXPECT_EQ(b.target_height, 300);
    const GpuResource* row = gpu_lookup_handle(renderer_front().gpu_layer, a.target);
    EXPECT_EQ(row->width, 640);
    EXPECT_EQ(row->logical_width, 640);
}

// On the resize path the texture made is the size the surface records: the
// device's limit met exactly either way, a window whose long side once
// capped the target, and a window one pixel past the limit either way, which
// keeps running on a target of the picture and shows it.
TEST_F(GpuSurfaces, ResizedTargetsAreMadeAtTheirSizeUpToTheImageLimit) {
    start();
    make_dib(DIB_A);
    commit(PLAIN, 640 * 480 * 2);
    for (uint32_t i = 0; i < 640 * 480; ++i) write_u16(PLAIN + 2 * i, 0xFFFF);
    const struct {
        int window_width, window_height, width, height;
    } cases[] = {
        {16384, 600, 16384, 600}, {640, 16384, 640, 16384}, {2048, 64, 640, 480},
        {16385, 64, 640, 480},    {64, 16385, 640, 480},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.window_width) + "x" + std::to_string(c.window_height);
        SDL_SetWindowSize(window, c.window_width, c.window_height);
        SDL_SyncWindow(window);
        int pw = 0, ph = 0;
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
        if (pw != c.window_width || ph != c.window_height) GTEST_SKIP() << "the video driver kept the window size";
        EXPECT_EQ(gpu_copy(0x401000, PLAIN, DIB_A, 640 * 480 / 2, 4, 1), 1) << name;
        const GpuSurface& s = renderer_front().surfaces.at(DIB_A);
        EXPECT_EQ(s.target_width, c.width) << name;
        EXPECT_EQ(s.target_height, c.height) << name;
        const GpuResource* row = gpu_lookup_handle(renderer_front().gpu_layer, s.target);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->width, c.width) << name;
        EXPECT_EQ(row->height, c.height) << name;
        EXPECT_EQ(row->logical_width, 640) << name;
        capture_stderr_begin();
        present_direct_frame(DIB_A);
        present_swapchain();
        capture_stderr_end();
        const Presenter* p = renderer_front().presenter;
        EXPECT_EQ(p->width, std::min(c.window_width, GPU_MAX_IMAGE_SIZE)) << name;
        EXPECT_EQ(p->height, std::min(c.window_height, GPU_MAX_IMAGE_SIZE)) << name;
        std::vector<uint8_t> middle;
        ASSERT_TRUE(gpu_download_texture(renderer_front().gpu_layer, p->output, uint32_t(p->width / 2),
                                         uint32_t(p->height / 2), 1, 1, middle));
        EXPECT_EQ(middle[1], 255) << name << ": the picture's middle is white";
    }
    // Made on such a window, the renderer's output stops at the limit too,
    // either way.
    for (const auto& [w, h] : {std::pair{16385, 64}, {64, 16385}}) {
        stop_direct_renderer(window);
        start(w, h);
        EXPECT_EQ(renderer_front().presenter->width, std::min(w, GPU_MAX_IMAGE_SIZE)) << w << "x" << h;
        EXPECT_EQ(renderer_front().presenter->height, std::min(h, GPU_MAX_IMAGE_SIZE)) << w << "x" << h;
    }
}

TEST_F(GpuSurfaces, FreedMemoryRetiresAtTheNextOutermostOperationOnly) {
    start();
    make_dib(DIB_A);
    const uint64_t id = renderer_front().surfaces.at(DIB_A).registry_id;
    enter_renderer_operation();
    surfaces_drop_range(DIB_A, 4096);  // what a guest VirtualFree does
    capture_stderr_begin();
    enter_renderer_operation();  // nested: no retiring
    leave_renderer_operation();
    EXPECT_EQ(capture_stderr_end(), "");
    leave_renderer_operation();
    capture_stderr_begin();
    {
        RendererOperation scope;
        EXPECT_EQ(find_gpu_surface(DIB_A, 2), nullptr);
    }
    char line[96];
    std::snprintf(line, sizeof line, "[direct] retired decommitted surface=%08x generation=%llu\n", DIB_A,
                  (unsigned long long)id);
    EXPECT_EQ(capture_stderr_end(), line);
}

TEST_F(GpuSurfaces, UnregisterDropsTheRegistryEntry) {
    start();
    make_dib(DIB_A);
    const uint64_t id = renderer_front().surfaces.at(DIB_A).registry_id;
    unregister_gpu_surface(DIB_A);
    SurfaceDesc desc;
    EXPECT_FALSE(surface_get_desc(id, &desc));
    EXPECT_TRUE(renderer_front().surfaces.empty());
    unregister_gpu_surface(DIB_A);  // nothing there: nothing happens
}

TEST_F(GpuSurfaces, WithoutALayerNothingIsRegistered) {
    commit(DIB_A, 4096);
    register_gpu_surface(DIB_A, 4096, 32, 64, 64, 0, 1);
    EXPECT_TRUE(renderer_front().surfaces.empty());
}

TEST_F(GpuSurfaces, RefusalsStop) {
    start();
    make_dib(DIB_A, 64, 32);
    FatalFolder folder;
    const struct {
        uint32_t base, size, width, height, pitch;
        int32_t format;
        const char* message;
    } cases[] = {
        {DIB_B, 2564 * 2, 640, 4, 1282, 0, "unsupported GPU surface layout"},
        {DIB_B, 1280 * 4, 640, 4, 1280, 2, "unsupported GPU surface layout"},
        {DIB_A + 128, 128, 64, 1, 128, 0, "ambiguous surface alias"},
        {DIB_A - 128, 256, 64, 2, 128, 0, "cannot register GPU surface"},
    };
    for (const auto& c : cases) {
        commit(c.base & ~0xFFFu, c.size + 4096);
        EXPECT_DEATH(register_gpu_surface(c.base, c.size, c.width, c.height, c.pitch, c.format, 1), c.message);
    }
    EXPECT_DEATH(find_gpu_surface(DIB_A, 2), "GPU surface lookup outside renderer operation");
    EXPECT_DEATH(
        {
            RendererOperation scope;
            require_gpu_surface(DIB_A + 2);
        },
        "unregistered GPU surface " + std::to_string(DIB_A + 2));
}

}  // namespace
