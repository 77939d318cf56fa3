/*
 * Gives the GPU tests one shared device, a fresh layer for each test, and ways to put 16-bit
 * pixels into a target and read them back. The device is made at the first request and outlives
 * the layers, which SetUp and TearDown make and shut down around each test. Pixels go in through
 * an upload and a 2D operation and come back through a texture download; expand_rgba and pack_rgba
 * do the colour conversion on the host.
 */
#include "gpu/layer/tests/gpu_fixture.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

// The Vulkan driver keeps allocations until the process ends, some from its
// JIT code where no suppression can name them: this program runs without
// the leak check (memory errors are still checked).
extern "C" int __lsan_is_turned_off() { return 1; }

// Has to run before SDL starts its video subsystem and before the device is made, because the
// variables are read then. If the driver file is absent, the loader's own search applies.
void use_lavapipe_environment() {
    // Under Xvfb the real-window tests keep the X11 driver.
    if (!SDL_getenv("MORVANE_XVFB")) SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "offscreen", 1);
    const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
    if (std::filesystem::exists(icd)) {
        SDL_setenv_unsafe("VK_ICD_FILENAMES", icd, 1);
        SDL_setenv_unsafe("VK_DRIVER_FILES", icd, 1);
    }
}

namespace {
SDL_GPUDevice* device = nullptr;

// The shared device ends with the test program, after every layer and on the
// main thread that made it: the driver's threads must be idle before the
// process's exit takes its shader compiler down.
class SharedDeviceEnd : public ::testing::Environment {
  public:
    void TearDown() override {
        if (device) SDL_DestroyGPUDevice(device);
        device = nullptr;
    }
};
// Registered during static initialization because GoogleTest needs its environments before the
// tests run. GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const shared_device_end =
    ::testing::AddGlobalTestEnvironment(new SharedDeviceEnd);
}  // namespace

SDL_GPUDevice* test_gpu_device(const char** reason) {
    static std::string why;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failure is not retried and later tests skip with the same
        // stored reason.
        tried = true;
        use_lavapipe_environment();
        if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
            why = std::string("no video: ") + SDL_GetError();
        } else {
            device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan");
            if (!device) why = std::string("no Vulkan device (install mesa-vulkan-drivers): ") + SDL_GetError();
        }
    }
    if (reason) *reason = why.c_str();
    return device;
}

void GpuTest::SetUp() {
    const char* reason = nullptr;
    SDL_GPUDevice* device = test_gpu_device(&reason);
    if (!device) GTEST_SKIP() << reason;
    layer = create_direct_pipelines(device, SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM);
    ASSERT_NE(layer, nullptr);
}

void GpuTest::TearDown() {
    // GoogleTest calls TearDown after a skipped or failed SetUp as well, when layer is still null.
    if (layer) gpu_layer_shutdown(layer);
    layer = nullptr;
}

std::vector<uint32_t> GpuTest::read_rgba(GpuHandle target) {
    GpuResource* row = gpu_lookup_handle(layer, target);
    EXPECT_NE(row, nullptr);
    // EXPECT_NE does not leave the function, and the ASSERT macros cannot be used where a value is
    // returned, hence the explicit return.
    if (!row) return {};
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(gpu_download_texture(layer, row->images[row->current].image, 0, 0, row->width, row->height, bytes));
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::vector<uint16_t> GpuTest::read_packed(GpuHandle target, int format) {
    std::vector<uint16_t> out;
    for (uint32_t w : read_rgba(target)) out.push_back(pack_rgba(w, format));
    return out;
}

GpuHandle GpuTest::planted_target(int32_t width, int32_t height, const std::vector<uint16_t>& pixels, int format) {
    GpuHandle target = gpu_create_target(layer, width, height, width, height);
    std::vector<uint32_t> packed(pixels.size());
    // Each value goes up as a 32-bit word with bit 16 set, so 0x1234 becomes 0x11234.
    for (size_t i = 0; i < pixels.size(); ++i) packed[i] = pixels[i] | 0x10000u;
    GpuHandle source = gpu_upload_image_alt(layer, width, height, packed.data(), uint64_t(width) * 4);
    ScreenOp op;
    op.kind = 9;
    op.target = target;
    op.source = source;
    op.width = width;
    op.height = height;
    op.format = format;
    op.full_canvas = 1;
    EXPECT_EQ(gpu_run_2d_operation(layer, &op, nullptr), 1) << layer->error_text;
    // Only the upload is released here; the target is the caller's to release.
    gpu_release_handle(layer, source);
    return target;
}

uint32_t expand_rgba(uint16_t c, int format) {
    uint32_t r, g, b, a = 255;
    if (format == 0) {
        uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
        // The top bits are repeated below, so the full range is reached: 31 gives 255, and 16
        // gives 128 | 4 = 132. pack_rgba gets 16 back from 132 >> 3.
        r = r5 << 3 | r5 >> 2;
        g = g6 << 2 | g6 >> 4;
        b = b5 << 3 | b5 >> 2;
    } else {
        uint32_t r5 = (c >> 10) & 31, g5 = (c >> 5) & 31, b5 = c & 31;
        r = r5 << 3 | r5 >> 2;
        g = g5 << 3 | g5 >> 2;
        b = b5 << 3 | b5 >> 2;
        if (c & 0x8000) a = 1;
    }
    return r | g << 8 | b << 16 | a << 24;
}

uint16_t pack_rgba(uint32_t rgba, int format) {
    uint32_t r = rgba & 255, g = (rgba >> 8) & 255, b = (rgba >> 16) & 255, a = rgba >> 24;
    if (format == 0) return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    // Only an alpha of exactly 1 sets the top bit, the counterpart of expand_rgba; format 0
    // ignores alpha.
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3 | (a == 1 ? 0x8000 : 0));
}
