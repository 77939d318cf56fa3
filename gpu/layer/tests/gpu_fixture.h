// One SDL_GPU device on lavapipe without a window for the whole test run, a
// layer made by create_direct_pipelines on it, and readbacks of targets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/layer/gpu_layer.h"

// The device, made on first use; null (with the reason) when no Vulkan
// device exists.
SDL_GPUDevice* test_gpu_device(const char** reason = nullptr);
// Points the Vulkan loader at lavapipe and SDL at the offscreen driver.
void use_lavapipe_environment();

class GpuTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The target's current image as RGBA8 words (red in the low byte).
    std::vector<uint32_t> read_rgba(GpuHandle target);
    // The same packed on the host into 16-bit values of a format.
    std::vector<uint16_t> read_packed(GpuHandle target, int format);
    // A target filled with 16-bit values by a kind 9 operation.
    GpuHandle planted_target(int32_t width, int32_t height, const std::vector<uint16_t>& pixels, int format);

    GpuLayer* layer = nullptr;
};

// The host's half of the colour rules.
uint32_t expand_rgba(uint16_t colour, int format);
uint16_t pack_rgba(uint32_t rgba, int format);
