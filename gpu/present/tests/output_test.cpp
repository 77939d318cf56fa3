/*
 * Checks the output pass that draws one 16-bit render target into another through a gamma curve.
 * Each test plants or creates targets, calls gpu_output_to_target or gpu_output, then compares the
 * pixels read back, the layer's error text or its draw counter with values worked out on the CPU.
 * The fixture's layer is shared state: error_text, flip_vertical and the counters carry over from
 * one call to the next, so the tests clear, reset or sample them around the call under test.
 */
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "gpu/layer/tests/gpu_fixture.h"

namespace {

// Byte k counted from the low end, so k = 0 is red and k = 3 is alpha: channel(0xFF00007B, 0) is
// 0x7B, or 123.
int channel(uint32_t w, int k) { return int((w >> (8 * k)) & 255); }

}  // namespace

TEST_F(GpuTest, OutputAppliesTheGammaCurve) {
    const std::vector<uint16_t> pixels = {0xFFFF, 0x0000, 0x7BEF, 0x39C7};
    GpuHandle source = planted_target(2, 2, pixels, 0);
    // The expected values start from the source as read back in 8 bits, so the test does not
    // depend on how 5 and 6 bit channels are widened.
    const std::vector<uint32_t> in = read_rgba(source);
    for (float gamma : {0.8f, 1.0f}) {
        GpuHandle dest = gpu_create_target(layer, 2, 2, 2, 2);
        ASSERT_EQ(gpu_output_to_target(layer, source, dest, gamma), 1) << layer->error_text;
        const std::vector<uint32_t> out = read_rgba(dest);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(channel(out[i], 3), 255);
            for (int k = 0; k < 3; ++k) {
                const double c = channel(in[i], k) / 255.0;
                // The exponent is 1 / gamma: 0.8 gives 1.25, which lowers the middle values and
                // leaves 0 and 255 where they are.
                const int want = int(std::lround(255.0 * std::pow(c, 1.0 / gamma)));
                // At gamma 1 the curve is the identity and must be exact; otherwise the drawn
                // power may round one step away from this double result.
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
    // NaN is in the list because it fails every ordered comparison, so a test for gamma <= 0 alone
    // would let it through.
    for (float gamma : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        // Cleared before each call, so a message left by the previous refusal cannot satisfy the
        // check.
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
    // A target cannot be both source and destination of one output.
    EXPECT_EQ(gpu_output_to_target(layer, a, a, 1.0f), 0);
    EXPECT_EQ(layer->error_text, "invalid output targets");
    layer->error_text.clear();
    EXPECT_EQ(gpu_output_to_target(layer, upload, b, 1.0f), 0);
    EXPECT_EQ(layer->error_text, "invalid output targets");
    EXPECT_EQ(gpu_output(layer, nullptr, upload, 1.0f, 2, 2), 0);
    EXPECT_EQ(layer->error_text, "output target is stale");
    // Without a layer there is nowhere to put a message, so only the return value is checked.
    EXPECT_EQ(gpu_output(nullptr, nullptr, a, 1.0f, 2, 2), 0);
}

TEST_F(GpuTest, OutputIntoATargetFlipsItsCurrentImage) {
    GpuHandle source = planted_target(2, 2, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0);
    GpuHandle dest = planted_target(2, 2, {0x1234, 0x1234, 0x1234, 0x1234}, 0);
    GpuResource* row = gpu_lookup_handle(layer, dest);
    const uint32_t before = row->current;
    // Taken before the output, because afterwards current names the other of the two images.
    SDL_GPUTexture* former = row->images[before].image;
    ASSERT_EQ(gpu_output_to_target(layer, source, dest, 1.0f), 1);
    EXPECT_EQ(gpu_lookup_handle(layer, dest)->current, 1 - before);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(gpu_download_texture(layer, former, 0, 0, 2, 2, bytes));
    // The former image must still hold its old pixels. The cast on alpha matters: 255 shifted left
    // by 24 does not fit in an int.
    EXPECT_EQ(pack_rgba(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24, 0), 0x1234);
    EXPECT_EQ(read_rgba(dest)[0], 0xFFFFFFFFu);
    // The output is one draw, counted (the profile's draws per frame).
    const uint64_t draws = gpu_layer_counters(layer).draws;
    ASSERT_EQ(gpu_output_to_target(layer, source, dest, 1.0f), 1);
    EXPECT_EQ(gpu_layer_counters(layer).draws - draws, 1u);
}

// Each pixel shows the mean of the source texels whose centres lie inside it,
// or where none does the texel under its centre: whole blocks, blocks of
// another size a side, uneven blocks and a larger destination; under the
// layer's vertical mirror each block's rows come from the bottom.
TEST_F(GpuTest, OutputShowsTheMeanOfTheTexelsWhoseCentresLieInEachPixel) {
    const struct {
        int from_width, from_height, to_width, to_height;
        bool mirrored;
    } cases[] = {{4, 4, 2, 2}, {6, 2, 2, 2}, {3, 3, 2, 2}, {2, 2, 3, 3}, {5, 1, 2, 1}, {4, 4, 2, 2, true},
                 {6, 4, 3, 2, true}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.from_width) + "x" + std::to_string(c.from_height) + " to " +
                                 std::to_string(c.to_width) + "x" + std::to_string(c.to_height) +
                                 (c.mirrored ? " mirrored" : "");
        std::vector<uint16_t> pixels(size_t(c.from_width) * c.from_height);
        // 0x0841 is one step of red, two of green and one of blue. Texel 1 gets 4 * 0x0841 +
        // 0x1000 = 0x3104, so red 6, green 8, blue 4; the extra red on odd texels keeps the
        // channels apart. Larger sums wrap to 16 bits.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(0x0841 * (3 * i + 1) + 0x1000 * (i & 1));
        const GpuHandle source = planted_target(c.from_width, c.from_height, pixels, 0);
        const std::vector<uint32_t> in = read_rgba(source);
        const GpuHandle dest = gpu_create_target(layer, c.to_width, c.to_height, c.to_width, c.to_height);
        layer->flip_vertical = c.mirrored;
        const int drawn = gpu_output_to_target(layer, source, dest, 1.0f);
        // Reset before the assertion and the readback, so neither a failed draw nor read_rgba runs
        // on with the mirror set.
        layer->flip_vertical = 0;
        ASSERT_EQ(drawn, 1) << layer->error_text;
        const std::vector<uint32_t> out = read_rgba(dest);
        // The texels of pixel p of n over s on one side.
        const auto texels = [](int p, int n, int s) {
            std::vector<int> inside;
            for (int t = 0; t < s; ++t) {
                // The texel's centre in destination pixels. For 3 texels over 2 pixels the centres
                // are 0.33, 1.0 and 1.67; the half-open range gives the one on the border to pixel
                // 1 alone, so pixel 0 has texel 0 and pixel 1 has texels 1 and 2.
                const double centre = (t + 0.5) * n / s;
                if (centre >= p && centre < p + 1) inside.push_back(t);
            }
            // Happens when enlarging: with 2 texels over 3 pixels the centres are 0.75 and 2.25,
            // so pixel 1 has none and takes floor(1.5 * 2 / 3) = texel 1. This also keeps count
            // above zero.
            if (inside.empty()) inside.push_back(int(std::floor((p + 0.5) * s / n)));
            return inside;
        };
        for (int y = 0; y < c.to_height; ++y)
            for (int x = 0; x < c.to_width; ++x)
                for (int k = 0; k < 3; ++k) {
                    double sum = 0;
                    int count = 0;
                    for (int ty : texels(y, c.to_height, c.from_height))
                        for (int tx : texels(x, c.to_width, c.from_width)) {
                            // With 4 source rows mirrored, output row 0 averages rows 3 and 2.
                            const int row = c.mirrored ? c.from_height - 1 - ty : ty;
                            sum += channel(in[size_t(row) * c.from_width + tx], k);
                            ++count;
                        }
                    // Half a step is just the rounding of the exact mean to a whole channel value.
                    EXPECT_NEAR(channel(out[size_t(y) * c.to_width + x], k), sum / count, 0.5)
                        << name << ": pixel " << x << "," << y << " channel " << k;
                }
        gpu_release_handle(layer, dest);
        gpu_release_handle(layer, source);
    }
}
