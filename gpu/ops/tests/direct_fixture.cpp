/*
 * Brings the renderer up on a hidden SDL window for one test, over a guest arena with the screen
 * size planted, and takes it down again. SetUp prepares memory and environment but opens no
 * window; a test that needs the GPU calls start first, then make_dib to pair guest memory with a
 * registered surface. read_surface_pixels goes the other way, downloading the surface's current
 * image and packing it to 16 bits. The surface registry and the renderer front outlive a test, so
 * both are reset around it.
 */
#include "gpu/ops/tests/direct_fixture.h"

#include <cmath>
#include <cstring>

#include "gpu/layer/gpu_layer.h"
#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/scene/scene.h"
#include "gpu/surface_registry.h"
#include "runtime/memory/guest_memory.h"

void DirectTest::SetUp() {
    // The device has dozens of driver threads: a forked child would inherit
    // their locks and half-made state, so a fresh process runs the death
    // statement instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!test_gpu_device()) GTEST_SKIP() << "no Vulkan device";
    GuestTest::SetUp();
    clear_surface_registry();
    SDL_setenv_unsafe("TS_QUIET", "1", 1);
    SDL_setenv_unsafe("TS_RENDERER", "direct", 1);
    // The guest globals the operations read.
    commit(0x490000, 0x20000);
    commit(0x4F0000, 0x10000);
    commit(0x5E0000, 0x10000);
    commit(0x660000, 0x30000);
    // Screen width, then height; a test of another size overwrites both.
    write_u32(0x49D9FC, 640);
    write_u32(0x49DA00, 480);
}

SDL_Window* start_direct_renderer(int width, int height) {
    SDL_Window* window = SDL_CreateWindow("direct", width, height, SDL_WINDOW_HIDDEN);
    EXPECT_NE(window, nullptr) << SDL_GetError();
    if (!window) return nullptr;
    ::testing::internal::CaptureStderr();
    create_direct_renderer(window);
    ::testing::internal::GetCapturedStderr();
    return window;
}

void stop_direct_renderer(SDL_Window* window) {
    shutdown_direct_renderer();
    RendererFront& f = renderer_front();
    // The front outlives the renderer, so without this the next test would start from this one's
    // counts.
    f.frames = f.scenes = f.ui = f.uploads = f.copies = f.lines = f.movie_frames = f.captures = f.capture_bytes =
        f.readbacks = 0;
    f.caption_scopes.clear();
    f.window_pixel_width = 640;
    f.window_pixel_height = 480;
    if (window) SDL_DestroyWindow(window);
}

void DirectTest::start(int width, int height) { window = start_direct_renderer(width, height); }

void DirectTest::TearDown() {
    // GoogleTest runs TearDown even after SetUp skipped, when the base SetUp has not run.
    if (test_gpu_device()) {
        stop_direct_renderer(window);
        window = nullptr;
        clear_surface_registry();
        GuestTest::TearDown();
    }
}

void DirectTest::make_dib(uint32_t base, int width, int height, int format) {
    const uint32_t size = uint32_t(width * height * 2);
    // 800 x 600 takes 960,000 bytes and fits the 0x100000 between DIB_A and DIB_B; 1024 x 768 runs
    // past it.
    commit(base, size);
    register_gpu_surface(base, size, uint32_t(width), uint32_t(height), uint32_t(width * 2), format, 1);
}

std::vector<uint16_t> read_surface_pixels(uint32_t base) {
    RendererFront& front = renderer_front();
    enter_renderer_operation();
    GpuSurface s = require_gpu_surface(base);
    leave_renderer_operation();
    GpuResource* row = gpu_lookup_handle(front.gpu_layer, s.target);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(gpu_download_texture(front.gpu_layer, row->images[row->current].image, 0, 0, row->width, row->height,
                                     bytes));
    const LetterboxRect r = fit_letterbox_rect(row->width, row->height, s.width, s.height);
    std::vector<uint16_t> out(size_t(s.width) * size_t(s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // Samples at the guest pixel's centre: on a target twice as wide, x = 0 reads column
            // 1.
            const int tx = r.x + int(std::floor((x + 0.5) * r.width / s.width));
            const int ty = r.y + int(std::floor((y + 0.5) * r.height / s.height));
            uint32_t rgba;
            std::memcpy(&rgba, &bytes[(size_t(ty) * row->width + tx) * 4], 4);
            out[size_t(y) * s.width + x] = pack_rgba(rgba, s.format);
        }
    return out;
}
