#include <cmath>
#include <limits>
#include <utility>

#include "gpu/layer/tests/gpu_fixture.h"

namespace {

int channel(uint32_t w, int k) { return int((w >> (8 * k)) & 255); }

}  // namespace

TEST_F(GpuTest, OutputAppliesTheGammaCurve) {
    const std::vector<uint16_t> pixels = {0xFFFF, 0x0000, 0x7BEF, 0x39C7};
    GpuHandle source = planted_target(2, 2, pixels, 0);
    const std::vector<uint32_t> in = read_rgba(source);
    for (float gamma : {0.8f, 1.0f}) {
        GpuHandle dest = gpu_create_target(layer, 2, 2, 2, 2);
        ASSERT_EQ(gpu_output_to_target(layer, source, dest, gamma), 1) << layer->error_text;
        const std::vector<uint32_t> out = read_rgba(dest);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(channel(out[i], 3), 255);
            for (int k = 0; k < 3; ++k) {
                const double c = channel(in[i], k) / 255.0;
                const int want = int(std::lround(255.0 * std::pow(c, 1.0 / gamma)));
                if (gamma == 1.0f)
                    EXPECT_EQ(channel(out[i], k), want) << i << "," << k;
                else
                    EXPECT_NEAR(channel(out[i], k), want, 1) << i << "," << k;
            }
        }
    }
    // 0.8 darkens the middle: 0x7BEF has 123 in red, which becomes 95 or so.
    EXPECT_LT(channel(read_rgba(source)[2], 0), 255);
}

TEST_F(GpuTest, OutputRefusesBadGammaAndTargets) {
    GpuHandle a = gpu_create_target(layer, 2, 2, 2, 2);
    GpuHandle b = gpu_create_target(layer, 2, 2, 2, 2);
    const uint32_t pixel = 0;
    GpuHandle upload = gpu_upload_image_default(layer, 1, 1, &pixel, 4);
    for (float gamma : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        layer->error_text.clear();
        EXPECT_EQ(gpu_output_to_target(layer, a, b, gamma), 0);
        EXPECT_EQ(layer->error_text, "invalid output gamma");
        layer->error_text.clear();
        EXPECT_EQ(gpu_output(layer, nullptr, a, gamma, 2, 2), 0);
        EXPECT_EQ(layer->error_text, "invalid output gamma");
    }
    // An attachment the device cannot have.
    const int32_t past = GPU_MAX_IMAGE_SIZE + 1;
    for (const auto& [w, h] : {std::pair{0, 2}, {2, 0}, {-1, 2}, {past, 2}, {2, past}}) {
        layer->error_text.clear();
        EXPECT_EQ(gpu_output(layer, nullptr, a, 1.0f, w, h), 0) << w << "x" << h;
        EXPECT_EQ(layer->error_text, "invalid output size") << w << "x" << h;
    }
    EXPECT_EQ(gpu_output_to_target(layer, a, a, 1.0f), 0);
    EXPECT_EQ(layer->error_text, "invalid output targets");
    layer->error_text.clear();
    EXPECT_EQ(gpu_output_to_target(layer, upload, b, 1.0f), 0);
    EXPECT_EQ(layer->error_text, "invalid output targets");
    EXPECT_EQ(gpu_output(layer, nullptr, upload, 1.0f, 2, 2), 0);
    EXPECT_EQ(layer->error_text, "output target is stale");
    EXPECT_EQ(gpu_output(nullptr, nullptr, a, 1.0f, 2, 2), 0);
}

TEST_F(GpuTest, OutputIntoATargetFlipsItsCurrentImage) {
    GpuHandle source = planted_target(2, 2, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0);
    GpuHandle dest = planted_target(2, 2, {0x1234, 0x1234, 0x1234, 0x1234}, 0);
    GpuResource* row = gpu_lookup_handle(layer, dest);
    const uint32_t before = row->current;
    SDL_GPUTexture* former = row->images[before].image;
    ASSERT_EQ(gpu_output_to_target(layer, source, dest, 1.0f), 1);
    EXPECT_EQ(gpu_lookup_handle(layer, dest)->current, 1 - before);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(gpu_download_texture(layer, former, 0, 0, 2, 2, bytes));
    EXPECT_EQ(pack_rgba(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24, 0), 0x1234);
    EXPECT_EQ(read_rgba(dest)[0], 0xFFFFFFFFu);
}
