/*
 * Brings up the fixture's layer, requires SDL's Vulkan driver, and reads back a 4 x 3 target
 * before anything draws to it.
 */
#include <SDL3/SDL.h>

#include "gpu/layer/tests/gpu_fixture.h"

TEST_F(GpuTest, MakesALayerOnLavapipe) {
    EXPECT_STREQ(SDL_GetGPUDeviceDriver(layer->device), "vulkan");
    GpuHandle target = gpu_create_target(layer, 4, 3, 4, 3);
    ASSERT_NE(target, 0u) << layer->error_text;
    // A new target reads opaque black.
    for (uint32_t w : read_rgba(target)) EXPECT_EQ(w, 0xFF000000u);
}
