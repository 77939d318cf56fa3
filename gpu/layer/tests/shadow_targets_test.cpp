/*
 * Checks the shadow path from number conversion to the coloured result. A 128 x 256 mask is drawn
 * from triangles or posed from a packet, then resolved with two RGB565 colours into a 128 x 128
 * target. The drawn mask is compared pixel by pixel with the host's own coverage, while the clear
 * and the resolve start from planted pixels. Words read back hold red in the low byte and alpha in
 * the high one.
 */
#include <cmath>
#include <set>

#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/layer/tests/shadow_coverage.h"
#include "gpu/scene/scene.h"

TEST(ShadowMaths, SaturateToInt32) {
    // Fractions drop toward zero, but a value too large for int32_t becomes INT32_MIN, not
    // INT32_MAX, and so does NaN.
    const struct {
        double in;
        int32_t out;
    } cases[] = {{2147483648.0, INT32_MIN}, {2147483647.9, INT32_MAX}, {-2147483648.0, INT32_MIN},
                 {-2147483649.0, INT32_MIN}, {-2.7, -2},                 {2.7, 2},
                 {1e300, INT32_MIN},        {std::nan(""), INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(saturate_to_int32(c.in), c.out) << c.in;
    float rgb[3];
    rgb565_to_float3(0xFFFF, rgb);
    // The 5 and 6 bit channels are shifted up with zero low bits, so full red is 31 << 3 = 248 and
    // full green 63 << 2 = 252, not 255.
    EXPECT_FLOAT_EQ(rgb[0], 248.0f / 255.0f);
    EXPECT_FLOAT_EQ(rgb[1], 252.0f / 255.0f);
}

TEST_F(GpuTest, ShadowMaskCoversTheEdgeRulesPixels) {
    GpuHandle target = gpu_create_target(layer, 128, 256, 128, 256);
    const std::vector<ShadowTriangle> triangles = {
        {{{3, 2}, {90, 40}, {20, 130}}},
        {{{100, 250}, {130, 180}, {60, 200}}},  // reaches past the right edge
        {{{200, 10}, {220, 10}, {210, 30}}},    // outside: no vertices, still counted
    };
    const uint64_t batches = layer->counters.total_batches;
    ASSERT_EQ(gpu_draw_shadow_mask(layer, gpu_lookup_handle(layer, target), triangles), 1) << layer->error_text;
    EXPECT_EQ(layer->counters.triangles, 3u);
    EXPECT_EQ(layer->counters.total_batches, batches + 1);
    EXPECT_EQ(layer->counters.resource_uploads, 1u);
    EXPECT_EQ(layer->counters.upload_bytes, 12u * 56u);
    const std::set<std::pair<int, int>> want = covered_pixels(triangles);
    // Keeps the comparison from passing on an almost empty expected set.
    EXPECT_GT(want.size(), 1000u);
    const std::vector<uint32_t> got = read_rgba(target);
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint32_t expected = want.count({x, y}) ? 0xFF010101u : 0xFF000000u;
            // The && counts mismatches alone; the first five are printed and the rest only add to
            // the total.
            if (got[y * 128 + x] != expected && wrong++ < 5)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << got[y * 128 + x];
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GpuTest, AnEmptyPacketClearsTheMask) {
    // The target starts white, so black pixels afterwards prove that the call cleared it.
    GpuHandle target = planted_target(128, 256, std::vector<uint16_t>(128 * 256, 0xFFFF), 0);
    // A valid packet of a root alone poses to no triangles.
    const ShadowNode root{-1, {}, {}};
    ShadowPacket packet{};
    packet.target = target;
    packet.nodes = &root;
    packet.node_count = 1;
    packet.near = 1, packet.far = 2;
    packet.focal_x = packet.focal_y = 1;
    ASSERT_EQ(gpu_paired_p8_shadow(layer, &packet), 1) << layer->error_text;
    // The clear must happen without any draw batch.
    EXPECT_TRUE(layer->frame_buffers.empty());
    EXPECT_EQ(layer->counters.total_batches, 0u);
    for (uint32_t w : read_rgba(target)) ASSERT_EQ(w, 0xFF000000u);
    packet.target = gpu_create_target(layer, 128, 128, 128, 128);
    EXPECT_EQ(gpu_paired_p8_shadow(layer, &packet), 0);
    EXPECT_EQ(layer->error_text, "invalid paired-P8 shadow target");
    EXPECT_EQ(gpu_paired_p8_shadow(layer, nullptr), 0);
}

TEST_F(GpuTest, TheResolveReadsEvenRows) {
    // Red in 8 bits is 8 (> 1/510) on the marked rows, 0 elsewhere.
    for (int marked : {0, 1}) {
        std::vector<uint16_t> mask(128 * 256, 0);
        // Marks every other row, starting at row 0 or row 1, so the two passes tell which half of
        // the 256 rows reaches the 128 output rows.
        for (int y = marked; y < 256; y += 2)
            for (int x = 0; x < 128; ++x) mask[y * 128 + x] = 0x0800;
        GpuHandle source = planted_target(128, 256, mask, 0);
        const uint16_t colours[2] = {0x001F, 0xF800};
        GpuHandle out = gpu_packed_shadow_target(layer, source, colours);
        ASSERT_NE(out, 0u) << layer->error_text;
        const std::vector<uint32_t> got = read_rgba(out);
        ASSERT_EQ(got.size(), 128u * 128u);
        // Colour 1 (red, alpha 1) from even rows; colour 0 (blue, alpha 0) otherwise.
        const uint32_t want = marked == 0 ? 0xFF0000F8u : 0x00F80000u;
        for (uint32_t w : got) ASSERT_EQ(w, want) << std::hex << w;
    }
    // Counted here because the calls below resolve again.
    EXPECT_EQ(layer->counters.resolves, 2u);
    GpuHandle source = planted_target(128, 256, std::vector<uint16_t>(128 * 256, 0x0800), 0);
    // With two equal colours the result has alpha 0 even though the whole mask is set; green 63 <<
    // 2 gives the 0xFC.
    const uint16_t same[2] = {0x07E0, 0x07E0};
    for (uint32_t w : read_rgba(gpu_packed_shadow_target(layer, source, same))) ASSERT_EQ(w, 0x0000FC00u);
    GpuHandle square = gpu_create_target(layer, 128, 128, 128, 128);
    EXPECT_EQ(gpu_packed_shadow_target(layer, square, same), 0u);
    EXPECT_EQ(layer->error_text, "invalid packed shadow target");
    EXPECT_EQ(gpu_packed_shadow_target(layer, source, nullptr), 0u);
}
