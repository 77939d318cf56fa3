// The GPU layer's start and end in the program's order, many times in one
// process: the device, the layer's pipelines, draws left unread, the layer's
// shutdown and the device's end. Draws still running on the driver's threads
// when the process ends made its shader compiler abort at exit.
#include <SDL3/SDL.h>

#include <vector>

#include "gpu/layer/tests/gpu_fixture.h"

namespace {

constexpr int32_t SIZE = 16;

// A kind 9 fill of a new target from a packed upload, and the output pass
// into a second target: two pipelines, and nothing read back.
void draw_and_leave(GpuLayer* layer) {
    const GpuHandle target = gpu_create_target(layer, SIZE, SIZE, SIZE, SIZE);
    const GpuHandle copy = gpu_create_target(layer, SIZE, SIZE, SIZE, SIZE);
    std::vector<uint32_t> packed(SIZE * SIZE, 0x1F81Fu);
    const GpuHandle source = gpu_upload_image_alt(layer, SIZE, SIZE, packed.data(), SIZE * 4);
    ScreenOp op;
    op.kind = 9;
    op.target = target;
    op.source = source;
    op.width = SIZE;
    op.height = SIZE;
    op.full_canvas = 1;
    EXPECT_EQ(gpu_run_2d_operation(layer, &op, nullptr), 1) << layer->error_text;
    EXPECT_EQ(gpu_output_to_target(layer, target, copy, 1.25f), 1) << layer->error_text;
    gpu_release_handle(layer, source);
}

}  // namespace

TEST(GpuLifetime, FiftyDevicesInTheProgramsOrderCompileOnlyAtTheirStart) {
    const char* reason = nullptr;
    if (!test_gpu_device(&reason)) GTEST_SKIP() << reason;
    uint64_t per_layer = 0;
    for (int run = 0; run < 50; ++run) {
        SDL_GPUDevice* device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan");
        ASSERT_NE(device, nullptr) << SDL_GetError();
        const uint64_t before = gpu_layer_compiles();
        GpuLayer* layer = create_direct_pipelines(device, SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM);
        ASSERT_NE(layer, nullptr);
        const uint64_t made = gpu_layer_compiles();
        if (run == 0) per_layer = made - before;
        EXPECT_EQ(made - before, per_layer) << run;
        draw_and_leave(layer);
        EXPECT_EQ(gpu_layer_compiles(), made) << run;
        gpu_layer_shutdown(layer);
        EXPECT_EQ(gpu_layer_compiles(), made) << run;
        SDL_DestroyGPUDevice(device);
    }
    // Five shader pairs and nine pipelines, and the 2D operations' 26
    // programs twice (one draw each, many in one draw): a vertex stage, 26
    // fragment stages and 26 pipelines each time.
    EXPECT_EQ(per_layer, 10u + 9u + 2u * (1u + 26u + 26u));
}
