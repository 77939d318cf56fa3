// The shadow and thumbnail destinations on the renderer front over
// lavapipe, and the game's 16-bit pixel formats.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "gpu/front/tests/fatal_folder.h"
#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/scene/destinations.h"
#include "gpu/surface_registry.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t SHADOW = 0x8400000;
constexpr uint32_t THUMBNAIL = 0x5D6B98;

// Red is the low byte of rgba. 0xFF563412 has r 0x12, g 0x34 and b 0x56: format 0 keeps 5, 6 and 5
// bits, 2 << 11 | 13 << 5 | 10 = 0x11AA, and format 1 keeps 5 of each, 2 << 10 | 6 << 5 | 10 =
// 0x08CA.
TEST(Pixel16, ConvertsBothFormats) {
    const struct {
        uint32_t rgba;
        int32_t format;
        uint16_t pixel;
    } cases[] = {
        {0xFFF8FCF8, 0, 0xFFFF}, {0x01F8FCF8, 0, 0xFFFF},  // alpha ignored
        {0xFFF8FCF8, 1, 0x7FFF}, {0x01F8FCF8, 1, 0xFFFF},  // alpha exactly 1 sets bit 15
        {0x00F8FCF8, 1, 0x7FFF}, {0x02F8FCF8, 1, 0x7FFF},
        {0xFF563412, 0, 0x11AA}, {0xFF563412, 1, 0x08CA},  // low bits dropped
        {0x000000FF, 0, 0xF800}, {0x0000FF00, 0, 0x07E0}, {0x00FF0000, 0, 0x001F},
        {0x000000FF, 1, 0x7C00}, {0x0000FF00, 1, 0x03E0}, {0x00FF0000, 7, 0x001F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rgba_to_pixel16(c.rgba, c.format), c.pixel) << std::hex << c.rgba << " format " << c.format;
    // Widening copies the top bits into the low ones: blue 10 becomes 10 << 3 | 10 >> 2 = 0x52, so
    // full scale reaches 0xFF. In format 1 a set bit 15 comes back as alpha 1 and a clear one as
    // 0xFF.
    EXPECT_EQ(pixel16_to_rgba(0x11AA, 0), 0xFF523410u);
    EXPECT_EQ(pixel16_to_rgba(0x88CA, 1), 0x01523110u);
    EXPECT_EQ(pixel16_to_rgba(0x08CA, 1), 0xFF523110u);
    EXPECT_EQ(pixel16_to_rgba(0xFFFF, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixel16_to_rgba(0x8000, 0), 0xFF000084u);  // bit 15 is red in RGB565
    // Each 16-bit value has to survive the trip there and back. The counter is 32 bits wide
    // because a 16-bit one would wrap before reaching 0x10000.
    for (int32_t format : {0, 1, 2})
        for (uint32_t p = 0; p < 0x10000; ++p)
            ASSERT_EQ(rgba_to_pixel16(pixel16_to_rgba(uint16_t(p), format), format), p) << "format " << format;
}

class Destinations : public DirectTest {
  protected:
    void SetUp() override {
        DirectTest::SetUp();
        if (IsSkipped()) return;
        start();
        commit(SHADOW, SHADOW_BUFFER_BYTES);
        // Covers the thumbnail, whose 8192 bytes from 0x5D6B98 end at 0x5D8B98.
        commit(0x5D0000, 0x10000);
    }
    void TearDown() override {
        if (test_gpu_device()) {
            RendererFront& f = renderer_front();
            // The front's counters would carry over to the next test, while the thumbnail test
            // expects its first export to be number 1.
            f.shadows = f.exports = f.export_bytes = 0;
        }
        DirectTest::TearDown();
    }
};

TEST_F(Destinations, TheShadowSurfaceIsMadeOnceAndKept) {
    RendererOperation operation;
    GpuSurface& s = register_shadow_surface(SHADOW);
    EXPECT_EQ(s.base, SHADOW);
    EXPECT_EQ(s.size, 65536u);
    EXPECT_EQ(s.width, 128);
    EXPECT_EQ(s.height, 256);
    EXPECT_EQ(s.pitch, 256);
    EXPECT_EQ(s.target_width, 128);
    EXPECT_EQ(s.target_height, 256);
    EXPECT_EQ(s.format, 0);
    EXPECT_TRUE(s.shadow_mask);
    EXPECT_FALSE(s.window_sized);
    EXPECT_EQ(s.shadow_generation, 0u);
    const GpuResource* target = gpu_lookup_handle(renderer_front().gpu_layer, s.target);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->width, 128);
    EXPECT_EQ(target->height, 256);
    SurfaceDesc desc;
    ASSERT_TRUE(surface_get_desc(s.registry_id, &desc));
    // The tag is not known beforehand, so it is compared with itself here; the next line checks
    // that it was the latest one handed out.
    EXPECT_EQ(desc, (SurfaceDesc{SHADOW, 65536, 256, 256, 256, 2, desc.owner_tag}));
    EXPECT_EQ(desc.owner_tag + 1, renderer_front().next_owner_tag);

    // A mark on the surface: had the second call built it anew, the generation would read 0 again.
    s.shadow_generation = 1;
    GpuSurface& again = register_shadow_surface(SHADOW);
    EXPECT_EQ(&again, &s);
    EXPECT_EQ(again.shadow_generation, 1u);
    EXPECT_EQ(renderer_front().surfaces.size(), 1u);
    // Watched: the game's own code may no longer touch the buffer.
    FatalFolder folder;
    EXPECT_DEATH(surface_check_cpu_access(0x401000, SHADOW + 100, 4, true), "unclassified CPU write at 00401000");
}

// Two obstacles with two messages: an address within a surface the front already holds, then a
// bare registry range of 32 bytes inside the buffer, which gets past the alias check and fails at
// registration. Death tests run in a child process, so this one carries on.
TEST_F(Destinations, AShadowInsideAnotherSurfaceOrARegisteredRangeStops) {
    make_dib(DIB_A);
    FatalFolder folder;
    EXPECT_DEATH(
        {
            RendererOperation operation;
            register_shadow_surface(DIB_A + 0x1000);
        },
        "\\[direct\\] FATAL: shadow aliases a different surface");
    ASSERT_NE(surface_register(SurfaceDesc{SHADOW + 0x100, 32, 16, 1, 32, 0, 999}), 0u);
    EXPECT_DEATH(
        {
            RendererOperation operation;
            register_shadow_surface(SHADOW);
        },
        "\\[direct\\] FATAL: shadow range registration failed");
}

// The surface's target filled with 16-bit pixels by a 2D operation.
void plant_pixels(const GpuSurface& s, const std::vector<uint16_t>& pixels) {
    GpuLayer* layer = renderer_front().gpu_layer;
    std::vector<uint32_t> packed(pixels.size());
    // pixels needs width * height entries, for the upload takes that many 4-byte words. The pixel
    // itself stays in the low 16 bits.
    for (size_t i = 0; i < pixels.size(); ++i) packed[i] = pixels[i] | 0x10000u;
    const GpuHandle source = gpu_upload_image_alt(layer, s.width, s.height, packed.data(), uint64_t(s.width) * 4);
    ScreenOp op;
    op.kind = 9;
    op.target = s.target;
    op.source = source;
    op.width = s.width;
    op.height = s.height;
    op.format = s.format;
    op.full_canvas = 1;
    ASSERT_EQ(gpu_run_2d_operation(layer, &op, nullptr), 1) << layer->error_text;
    // The uploaded image belongs to this helper and has served once the operation has run; the
    // target stays with the surface.
    gpu_release_handle(layer, source);
}

TEST_F(Destinations, TheThumbnailIsReadBackInTheGamesFormatAndReleased) {
    RendererFront& front = renderer_front();
    for (uint32_t format : {0u, 1u}) {
        SCOPED_TRACE(format);
        // Written before the registration, which takes the surface's format from this word.
        write_u32(0x49DA1C, format);
        RendererOperation operation;
        register_thumbnail_surface();
        register_thumbnail_surface();  // the draw's second registration does nothing
        GpuSurface* s = find_gpu_surface(THUMBNAIL, 8192);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->base, THUMBNAIL);
        EXPECT_EQ(s->width, 64);
        EXPECT_EQ(s->height, 64);
        EXPECT_EQ(s->pitch, 128);
        EXPECT_EQ(s->format, int32_t(format));
        EXPECT_FALSE(s->window_sized);
        // Rows differ from columns, so a transposed or flipped readback fails.
        std::vector<uint16_t> pixels(64 * 64);
        // Adding the format makes the second pass's pixels differ from the first's, so what the
        // first left in guest memory cannot satisfy the check. The mask keeps bit 15 clear.
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) pixels[y * 64 + x] = uint16_t((x * 977 + y * 131 + format) & 0x7FFF);
        plant_pixels(*s, pixels);
        capture_stderr_begin();
        read_back_thumbnail(*s, THUMBNAIL, 0x40FE13);
        const std::string err = capture_stderr_end();
        EXPECT_TRUE(std::regex_match(err, std::regex("\\[direct\\] explicit readback reason=thumbnail call=0040fe13 "
                                                     "surface=005d6b98 region=0,0,64,64 bytes=8192 exports=" +
                                                     std::to_string(format + 1) + " barrier_ms=[0-9]+\\.[0-9]{3}\n")))
            << err;
        for (uint32_t i = 0; i < 64 * 64; ++i) ASSERT_EQ(read_u16(THUMBNAIL + 2 * i), pixels[i]) << i;
        // The readback ends the registration, so s is not to be used past it, and the next pass
        // registers a surface in the other format.
        EXPECT_EQ(find_gpu_surface(THUMBNAIL, 1), nullptr);
        EXPECT_EQ(surface_find_range(THUMBNAIL, 8192), 0u);
        EXPECT_EQ(front.exports, format + 1);
        // A running total: 8192 bytes after the first pass and 16384 after the second.
        EXPECT_EQ(front.export_bytes, 8192u * (format + 1));
    }
}

}  // namespace
