/*
 * Checks the layer's contract from the outside and through its own rows and counters: how handles
 * go stale, when released resources are destroyed, which arguments are refused and whether pixels
 * arrive unchanged. Each GpuTest case starts with a fresh layer, so exact first handles and
 * counter values can be expected. The last case repeats a whole frame of mixed work and compares
 * the counters between frames to show that GPU objects are reused.
 */
#include <cstring>

#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/scene/projection.h"

namespace {

// Reads the first image of the row, while read_rgba follows the current one. A stale handle yields
// no bytes, which the callers' size checks catch.
std::vector<uint8_t> read_upload(GpuLayer* layer, GpuHandle handle) {
    GpuResource* row = gpu_lookup_handle(layer, handle);
    std::vector<uint8_t> bytes;
    if (row) gpu_download_texture(layer, row->images[0].image, 0, 0, row->width, row->height, bytes);
    return bytes;
}

}  // namespace

TEST_F(GpuTest, HandlesThatNameNothing) {
    GpuHandle target = gpu_create_target(layer, 2, 2, 2, 2);
    // The low 32 bits are the row number, counted from 1, and the high 32 bits the generation.
    ASSERT_EQ(target, (uint64_t(1) << 32) | 1);
    // In turn: row 0 with generation 0, row 0 with generation 1, a row that was never made, and
    // the live row with a generation one too high.
    for (GpuHandle h : {GpuHandle(0), GpuHandle(uint64_t(1) << 32), (uint64_t(1) << 32) | 2, target + (uint64_t(1) << 32)}) {
        EXPECT_EQ(gpu_lookup_handle(layer, h), nullptr) << std::hex << h;
        // Cleared so that each round has to produce the message itself.
        layer->error_text.clear();
        EXPECT_EQ(gpu_release_handle(layer, h), 0);
        EXPECT_EQ(layer->error_text, "stale resource handle");
    }
    EXPECT_EQ(gpu_release_handle(layer, target), 1);
    EXPECT_EQ(gpu_release_handle(layer, target), 0);
    EXPECT_STREQ(gpu_layer_error_text(layer), "stale resource handle");
}

TEST_F(GpuTest, AFreedRowIsReusedWithTheNextGeneration) {
    GpuHandle a = gpu_create_target(layer, 2, 2, 2, 2);
    GpuHandle b = gpu_create_target(layer, 2, 2, 2, 2);
    EXPECT_EQ(gpu_layer_counters(layer).resources, 2);
    ASSERT_EQ(gpu_release_handle(layer, a), 1);
    EXPECT_EQ(gpu_layer_counters(layer).resources, 1);
    const uint32_t pixel = 0x11223344;
    GpuHandle c = gpu_upload_image_default(layer, 1, 1, &pixel, 4);
    // The free row is taken again although it held a target before and holds an uploaded image
    // now. Only the generation tells the old handle from the new one.
    EXPECT_EQ(c & 0xFFFFFFFFu, a & 0xFFFFFFFFu);
    EXPECT_EQ(c >> 32, (a >> 32) + 1);
    EXPECT_EQ(gpu_lookup_handle(layer, a), nullptr);
    EXPECT_NE(gpu_lookup_handle(layer, b), nullptr);
    // The last generation wraps to 1, never 0.
    gpu_lookup_handle(layer, c)->generation = 0xFFFFFFFFu;
    // The row's generation was just overwritten, so c no longer names it and the handle has to be
    // rebuilt.
    GpuHandle last = (uint64_t(0xFFFFFFFFu) << 32) | (c & 0xFFFFFFFFu);
    ASSERT_EQ(gpu_release_handle(layer, last), 1);
    // Row numbers start at 1 but the vector at 0, hence the subtraction.
    EXPECT_EQ(layer->rows[(c & 0xFFFFFFFFu) - 1].generation, 1u);
}

TEST_F(GpuTest, ReleasesAreDestroyedInBatches) {
    const uint32_t pixel = 0;
    std::vector<GpuHandle> handles;
    for (int i = 0; i < 64; ++i) handles.push_back(gpu_upload_image_default(layer, 1, 1, &pixel, 4));
    for (int i = 0; i < 63; ++i) ASSERT_EQ(gpu_release_handle(layer, handles[i]), 1);
    EXPECT_EQ(layer->deferred.size(), 63u);
    // The 64th release fills the batch and empties the list at once. The peak must still have
    // counted it, so it is at least 64.
    EXPECT_EQ(gpu_release_handle(layer, handles[63]), 1);
    EXPECT_TRUE(layer->deferred.empty());
    EXPECT_GE(gpu_layer_counters(layer).deferred_peak, 64u);
    // Below the bound they wait for the frame's end.
    GpuHandle one = gpu_upload_image_default(layer, 1, 1, &pixel, 4);
    gpu_release_handle(layer, one);
    EXPECT_EQ(layer->deferred.size(), 1u);
    gpu_layer_end_frame(layer);
    EXPECT_TRUE(layer->deferred.empty());
}

TEST_F(GpuTest, RefusesBadSizesAndLayouts) {
    struct Case {
        // Each case has a single bad argument: a zero, an oversized 16385 or a negative number.
        int32_t w, h, lw, lh;
    } targets[] = {{0, 4, 4, 4}, {4, 4, 4, 0}, {16385, 4, 4, 4}, {4, -1, 4, 4}};
    for (const Case& c : targets) {
        layer->error_text.clear();
        EXPECT_EQ(gpu_create_target(layer, c.w, c.h, c.lw, c.lh), 0u);
        EXPECT_EQ(layer->error_text, "invalid target dimensions");
    }
    // A refused target must not leave a counted resource behind.
    EXPECT_EQ(layer->counters.resources, 0);
    const uint32_t pixels[8] = {};
    // Two pixels of 4 bytes need 8 bytes a row, so a pitch of 7 is one byte short.
    EXPECT_EQ(gpu_upload_image_default(layer, 2, 2, pixels, 7), 0u);
    EXPECT_EQ(layer->error_text, "invalid upload layout");
    layer->error_text.clear();
    EXPECT_EQ(gpu_upload_image_default(layer, 2, 2, nullptr, 8), 0u);
    EXPECT_EQ(layer->error_text, "invalid upload layout");
    layer->error_text.clear();
    // The pitch is 2^63 - 1. The third row would start at 2^64 - 2, and adding its 8 bytes wraps a
    // 64-bit sum round to 6, so a plain end-offset calculation would look tiny.
    EXPECT_EQ(gpu_upload_image_alt(layer, 2, 3, pixels, ~uint64_t(0) / 2), 0u);
    EXPECT_EQ(layer->error_text, "invalid upload layout");
}

TEST_F(GpuTest, AWiderPitchCopiesOnlyEachRowsPixels) {
    // Rows of 2 pixels, 3 words apart; the third word of a row is skipped.
    const uint32_t pixels[6] = {0x01020304, 0x05060708, 0xDEADBEEF, 0x11121314, 0x15161718, 0xDEADBEEF};
    GpuHandle h = gpu_upload_image_default(layer, 2, 2, pixels, 12);
    ASSERT_NE(h, 0u);
    std::vector<uint8_t> bytes = read_upload(layer, h);
    ASSERT_EQ(bytes.size(), 16u);
    const uint32_t expected[4] = {0x01020304, 0x05060708, 0x11121314, 0x15161718};
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 16), 0);
    EXPECT_EQ(layer->counters.resource_uploads, 1u);
    // Counts the 2 * 2 * 4 bytes of pixels, not the 24 bytes the padded rows span in memory.
    EXPECT_EQ(layer->counters.upload_bytes, 16u);
    // Packed texels keep all 32 bits.
    const uint32_t packed[1] = {0xFEDCBA98};
    bytes = read_upload(layer, gpu_upload_image_alt(layer, 1, 1, packed, 4));
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(std::memcmp(bytes.data(), packed, 4), 0);
}

// A plain TEST without the fixture, so it also runs where no Vulkan device exists.
TEST(GpuLayerAbsent, AnswersWithoutALayer) {
    GpuLayerCounters c = gpu_layer_counters(nullptr);
    // The combined value is zero only if each counter in it is zero.
    const uint64_t all = c.resource_uploads | c.upload_bytes | c.triangles | c.operations | c.operation_copies |
                         c.total_batches | c.resolves | uint64_t(uint32_t(c.resources)) | c.welds |
                         c.weld_nanoseconds | c.deferred_peak;
    EXPECT_EQ(all, 0u);
    EXPECT_STREQ(gpu_layer_error_text(nullptr), "renderer unavailable");
    EXPECT_EQ(gpu_create_target(nullptr, 4, 4, 4, 4), 0u);
    EXPECT_EQ(gpu_release_handle(nullptr, 1), 0);
    EXPECT_EQ(gpu_run_2d_operation(nullptr, nullptr, nullptr), 0);
}

TEST_F(GpuTest, EverySixteenBitValueSurvivesTheRoundTrip) {
    std::vector<uint16_t> all(65536);
    for (uint32_t i = 0; i < 65536; ++i) all[i] = uint16_t(i);
    for (int format : {0, 1}) {
        // 256 * 256 pixels hold the 65536 values in order, so the pixel at index i must come back
        // as i.
        GpuHandle target = planted_target(256, 256, all, format);
        std::vector<uint32_t> rgba = read_rgba(target);
        ASSERT_EQ(rgba.size(), 65536u);
        int mismatches = 0;
        for (uint32_t i = 0; i < 65536; ++i) {
            // The counter advances only on a mismatch, because && stops earlier otherwise. The
            // first five are printed and the rest just counted.
            if (pack_rgba(rgba[i], format) != i && mismatches++ < 5)
                ADD_FAILURE() << "format " << format << " value " << std::hex << i << " came back "
                              << pack_rgba(rgba[i], format);
        }
        EXPECT_EQ(mismatches, 0);
        if (format == 1) {
            EXPECT_EQ(rgba[0x8000], 0x01000000u);  // black, alpha 1/255
            EXPECT_EQ(rgba[0x7FFF], 0xFFFFFFFFu);  // white, alpha 1.0
        } else {
            EXPECT_EQ(rgba[0xFFFF], 0xFFFFFFFFu);
        }
        gpu_release_handle(layer, target);
    }
}

// Frames of the same work reuse what the first made: no texture, buffer or
// transfer buffer is made after it, and each frame is one submission.
TEST_F(GpuTest, AWarmFrameMakesNoGpuObject) {
    const GpuHandle target = gpu_create_target(layer, 1920, 1080, 640, 480);
    // Sized for the largest upload, the 640 by 40 band; the sprites read only the beginning.
    std::vector<uint32_t> words(640 * 40, 0x400000u | 0x1234u);
    std::vector<uint32_t> table(256 * 28, 7);
    const float vertices[] = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f};
    const PosedNode node{-1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    SceneFace face{};
    for (uint32_t c = 0; c < 3; ++c) face.corners[c] = {0, c, 0.3f, 0.7f};
    face.colour = 0xFF336699u;
    GpuLayerCounters previous{};
    for (int frame = 0; frame < 4; ++frame) {
        SceneDrawInput scene{};
        scene.target = target;
        scene.nodes = &node;
        scene.node_count = 1;
        scene.vertices = vertices;
        scene.vertex_count = 3;
        scene.faces = &face;
        scene.face_count = 1;
        // Indices 0, 5, 10 and 15 are the diagonal, which makes the matrix an identity.
        for (int i = 0; i < 4; ++i) scene.view_projection[i * 5] = 1.0f;
        ASSERT_EQ(gpu_draw_scene(layer, &scene), 1) << layer->error_text;
        // More sprites than one batch of releases, of a few sizes.
        for (int i = 0; i < 150; ++i) {
            // Widths 8, 21 and 34 and heights 5, 14, 23 and 32 combine to twelve sizes, repeating
            // every twelve sprites.
            const int w = 8 + i % 3 * 13, h = 5 + i % 4 * 9;
            const GpuHandle image = gpu_upload_image_alt(layer, w, h, words.data(), uint64_t(w) * 4);
            // Every tenth sprite also uploads a table, so the loop releases 150 + 15 = 165 handles
            // and passes the batch bound of 64 twice within a frame.
            const GpuHandle lookup = i % 10 ? 0 : gpu_upload_image_alt(layer, 256, 28, table.data(), 1024);
            ScreenOp op;
            op.kind = lookup ? 10 : 1;
            op.target = target;
            op.source = image;
            op.lookup = lookup;
            op.x = i * 4 % 600;
            op.y = i * 3 % 440;
            op.width = w;
            op.height = h;
            ASSERT_EQ(gpu_run_2d_operation(layer, &op, nullptr), 1) << layer->error_text;
            // Released right after the draw is recorded and before the frame is submitted, so the
            // layer must not reuse these images too early.
            if (lookup) gpu_release_handle(layer, lookup);
            gpu_release_handle(layer, image);
        }
        const GpuHandle band = gpu_upload_image_alt(layer, 640, 40, words.data(), 640 * 4);
        gpu_release_handle(layer, band);
        ASSERT_EQ(gpu_draw_line(layer, target, 3, 4, 300, 200, 0xFFFF, 0), 1);
        const GpuHandle shadow = gpu_create_target(layer, 128, 256, 128, 256);
        gpu_release_handle(layer, shadow);
        gpu_layer_submit(layer);
        gpu_layer_end_frame(layer);
        const GpuLayerCounters now = gpu_layer_counters(layer);
        // Frame 0 fills the pools and is exempt; the other three must add one submission and no
        // objects.
        if (frame > 0) {
            EXPECT_EQ(now.textures_made, previous.textures_made) << "frame " << frame;
            EXPECT_EQ(now.buffers_made, previous.buffers_made) << "frame " << frame;
            EXPECT_EQ(now.transfer_buffers_made, previous.transfer_buffers_made) << "frame " << frame;
            EXPECT_EQ(now.submits, previous.submits + 1) << "frame " << frame;
        }
        previous = now;
    }
    // Guards the comparisons above, which counters stuck at zero would pass as well.
    EXPECT_GT(previous.textures_made, 0u);
    // The pooled uploads still hold what each frame put there.
    const std::vector<uint16_t> picture = read_packed(target, 0);
    // The scale is 1080 / 480 = 2.25, so the picture is 1440 wide with a margin of 240 on each
    // side. Only sprite 0 reaches this pixel, since the others start at x 4 or further right, so
    // it shows the result of a draw with a lookup table.
    EXPECT_EQ(picture[1 * 1920 + 241], 0x1234);  // guest (0, 0) in the canvas at x 240
    gpu_release_handle(layer, target);
}
