// Shadow scenes and the 3D-card collector through the GPU path's frame
// replacement, beside the game's own collector on the software path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "game/engine3d/engine3d.h"
#include "game/render/render.h"
#include "gpu/front/tests/fatal_folder.h"
#include "gpu/layer/tests/shadow_coverage.h"
#include "gpu/scene/scene.h"
#include "gpu/scene/tests/scene_callbacks_fixture.h"
#include "runtime/memory/guest_memory.h"

namespace {

// Rotation terms scaled so that 32768 is one: C and S are the cosine and sine of 22.5 degrees
// (0.924 and 0.383), C2 and S2 those of 11.25 degrees. Each pair's squares sum to about 32768
// squared, so the matrices below turn without scaling.
constexpr int32_t C = 30274, S = 12540, C2 = 32138, S2 = 6393;

// Reads back the handle's current image as one word per pixel. On a little-endian host the first
// byte lands in the low bits, so 0xFF010101 is the bytes 01 01 01 FF.
std::vector<uint32_t> target_rgba(GpuHandle target) {
    GpuLayer* layer = renderer_front().gpu_layer;
    GpuResource* row = gpu_lookup_handle(layer, target);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(gpu_download_texture(layer, row->images[row->current].image, 0, 0, row->width, row->height, bytes));
    std::vector<uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// A shadow scene: mask faces of both windings on one node, seen from a
// turned camera into the 128 x 256 shadow view.
class ShadowScenes : public SceneCallbackTest {
  protected:
    void SetUp() override {
        SceneCallbackTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // scene would be built on an unfinished fixture.
        if (IsSkipped()) return;
        SceneBuilder& b = *builder;
        view(128, 256);
        b.camera_block(150.3f, 140.7f, 64, 128, 128, 256, 10, 200000);
        root = b.camera_root({40, -30, -1500}, {C, 0, S, 0, 32768, 0, -S, 0, C});
        camera_world(root);
        // The camera turns about y and the node about x, so the faces reach the view at a slant
        // and the test doesn't rest on axis-aligned edges.
        node = b.node(root, 0, {700, 50, 400}, {32768, 0, 0, 0, C2, -S2, 0, S2, C2});
        const std::vector<uint32_t> v = b.vertices(
            node, {{-200, -150, 0}, {180, -120, 20}, {0, 210, -10}, {-250, 90, 40}, {160, 190, -30}, {30, -260, 15}});
        const uint32_t block = b.block(node, 27, 56, 0x66, 8);
        // The first four entries are two triangles, each given in both windings, so one of each
        // pair faces the camera whichever way the node is turned. The last two appear in one
        // winding only.
        const int corners[][3] = {{0, 1, 2}, {2, 1, 0}, {3, 4, 5}, {5, 4, 3}, {0, 4, 3}, {1, 5, 2}};
        for (const auto& k : corners) b.face(block, {.vertex = {v[k[0]], v[k[1]], v[k[2]]}});
        scene_root.set(root);
    }
    // The mask the integer rule gives for the scene as it stands.
    std::set<std::pair<int, int>> expected_mask(GpuHandle target) {
        SceneCapture capture;
        std::string message;
        EXPECT_TRUE(capture_scene_inputs(make_scene_input_source(), root, capture, message)) << message;
        ShadowGeometry geometry;
        EXPECT_TRUE(build_shadow(capture, target, geometry, message)) << message;
        std::vector<ShadowTriangle> triangles;
        EXPECT_TRUE(pose_shadow_packet(&geometry.packet, triangles, message)) << message;
        // An empty list would give an empty mask, which a blank target would match.
        EXPECT_FALSE(triangles.empty());
        return covered_pixels(triangles);
    }
    uint32_t root = 0, node = 0;
};

TEST_F(ShadowScenes, AreSubmittedIntoTheShadowSurfaceWithGrowingGenerations) {
    // The hook makes the frame go through callback_prepare and leave one hook_visits entry per
    // scene.
    post_scene_hook.set(HOOK_VA);
    RendererFront& f = renderer_front();
    GpuHandle target = 0;
    // The first pass creates the shadow surface; the second draws into it again, which must raise
    // its generation to 2 while its target handle stays the same.
    for (uint64_t generation : {1u, 2u}) {
        SCOPED_TRACE(generation);
        capture_stderr_begin();
        frame(SHADOW_BUFFER);
        const std::string err = capture_stderr_end();
        char line[64];
        std::snprintf(line, sizeof line, "[direct] callback_prepare root=%08x writes=0", root);
        // Exactly one prepare line for this root, with no guest writes. The next check makes sure
        // that no main scene was logged.
        EXPECT_EQ(lines_starting(err, "[direct] callback_prepare"), std::vector<std::string>{line});
        EXPECT_TRUE(lines_starting(err, "[direct] scene=").empty());
        // Visits add up over both passes, so their number equals the generation.
        ASSERT_EQ(hook_visits.size(), generation);
        EXPECT_EQ(hook_visits.back().writes, 0u);
        EXPECT_EQ(hook_visits.back().main_view, 0u);
        // The surface lookup and the read-back below both need an open renderer operation, so it
        // lasts until the end of the pass.
        RendererOperation operation;
        GpuSurface* s = find_gpu_surface(SHADOW_BUFFER, 65536);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->shadow_mask);
        EXPECT_EQ(s->shadow_generation, generation);
        if (target == 0) target = s->target;
        EXPECT_EQ(s->target, target);  // the surface is kept
        EXPECT_EQ(f.shadows, generation);
        EXPECT_EQ(f.scenes, 0u);
        const std::set<std::pair<int, int>> want = expected_mask(target);
        // Guards against a scene that has drifted out of view, where nearly empty masks would
        // agree without proving much.
        EXPECT_GT(want.size(), 100u);
        const std::vector<uint32_t> got = target_rgba(target);
        ASSERT_EQ(got.size(), 128u * 256u);
        int wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 128; ++x) {
                const uint32_t expected = want.count({x, y}) ? 0xFF010101u : 0xFF000000u;
                // The counter rises on each mismatch, but only the first five are printed, so a
                // wholly wrong image doesn't flood the log with 32768 failures.
                if (got[y * 128 + x] != expected && wrong++ < 5)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << got[y * 128 + x];
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ShadowScenes, ALitNodeStopsInPrepareUnlessTheSceneIsUnhooked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    builder->light(2, {.kind = 1, .position = {0, 0, 0}, .falloff_start = 10, .falloff_end = 9000, .intensity = 9});
    // One light on the node is enough to make this a shaded shadow scene. The count of 4 takes in
    // light index 2.
    builder->bind_lights(node, {2});
    builder->light_count(4);
    // Captured in draw and submitted without the test.
    capture_stderr_begin();
    // With no hook set the same lit scene is accepted, which shows that the stop below comes from
    // the hooked prepare and not from the light alone.
    frame(SHADOW_BUFFER);
    capture_stderr_end();
    EXPECT_EQ(renderer_front().shadows, 1u);
    post_scene_hook.set(HOOK_VA);
    FatalFolder folder;
    EXPECT_DEATH(frame(SHADOW_BUFFER), "\\[direct\\] FATAL: shaded shadow callback metadata is not validated");
}

TEST_F(ShadowScenes, AShadowBufferInsideAScreenSurfaceStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    make_dib(DIB_A);
    // Puts the shadow buffer 0x2000 bytes past the DIB's base, and the frame below is given the
    // same address. The buffer then overlaps the screen surface without starting where it does, so
    // it can neither reuse that surface nor have its own.
    write_u32(0x62B9A8, DIB_A + 0x2000);
    FatalFolder folder;
    EXPECT_DEATH(frame(DIB_A + 0x2000), "\\[direct\\] FATAL: shadow aliases a different surface");
}

// The collector arrays and counts that a 3D-card frame leaves.
struct CollectorArrays {
    uint32_t vertex_count, index_count;
    std::vector<uint8_t> vertices, indices, vertex_flags, triangle_flags;
    bool operator==(const CollectorArrays&) const = default;
};
// Copies the arrays out of guest memory so that they survive the next frame. All four lengths
// follow the vertex count: 8 bytes per vertex, 2 per index and 1 per flag.
CollectorArrays collector_arrays() {
    CollectorArrays a{collector_vertex_count.get(), collector_index_count.get(), {}, {}, {}, {}};
    // Bounds the reads if a collector leaves a wild count.
    const uint32_t n = std::min<uint32_t>(a.vertex_count, 4096);
    for (uint32_t i = 0; i < 8 * n; ++i) a.vertices.push_back(read_u8(COLLECTOR_VERTICES + i));
    for (uint32_t i = 0; i < 2 * n; ++i) a.indices.push_back(read_u8(COLLECTOR_INDICES + i));
    for (uint32_t i = 0; i < n; ++i) a.vertex_flags.push_back(read_u8(COLLECTOR_VERTEX_FLAGS + i));
    for (uint32_t i = 0; i < n; ++i) a.triangle_flags.push_back(read_u8(COLLECTOR_TRIANGLE_FLAGS + i));
    return a;
}
// Fills the arrays with 0xCD up to 0x6808EC, exclusive. Without this, a collector that wrote
// nothing could pass on the data of the run before, and writes past the end would go unseen.
void poison_collector_arrays() {
    for (uint32_t a = COLLECTOR_VERTICES; a < 0x6808EC; ++a) write_u8(a, 0xCD);
}

class CollectorFrames : public SceneCallbackTest {
  protected:
    void SetUp() override {
        SceneCallbackTest::SetUp();
        if (IsSkipped()) return;
        collector_mode.set(1);
        make_dib(DIB_A);
    }
    // A grid of small type-1 faces in front of the camera, the first front
    // of them facing it; every third face tests its facing in view space,
    // the others by their normal record. The faces are linked as the
    // game's walks expect.
    void grid_scene(uint32_t faces, uint32_t front) {
        SceneBuilder& b = *builder;
        b.camera_block(400.3f, 380.7f, 320, 240, 640, 480, 10, 200000);
        const uint32_t root = b.camera_root({0, 0, -3000}, {32768, 0, 0, 0, 32768, 0, 0, 0, 32768});
        camera_world(root);
        const uint32_t node = b.node(root, 0, {0, 0, 0});
        std::vector<Vec3i> points;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) points.push_back({x * 40 - 600, y * 30 - 450, (x * 7 + y * 3) % 11});
        const std::vector<uint32_t> v = b.vertices(node, points);
        const std::vector<uint32_t> normals = b.face_normals(node, {{{0, 0, -32767, 0}}, {{0, 0, 32767, 0}}});
        const uint32_t block = b.block(node, 1, 56, 0x1234, faces);
        uint32_t previous = 0;
        for (uint32_t i = 0; i < faces; ++i) {
            // Even faces take the corners a, d, r of a cell and odd ones r, d, dr. Face 61 is in
            // cell 30, so cx = 1, cy = 1, a = 31, and its corners are points 32, 61 and 62.
            const uint32_t cell = i / 2, cx = cell % 29, cy = cell / 29;
            const uint32_t a = cy * 30 + cx, r = a + 1, d = a + 30, dr = a + 31;
            uint32_t k[3] = {a, d, r};
            if (i % 2) k[0] = r, k[1] = d, k[2] = dr;
            // Swapping two corners reverses the winding, and the same faces get the opposite
            // normal record below. Both must change together, since some faces are tested by
            // winding and the others by normal.
            if (i >= front) std::swap(k[1], k[2]);
            const uint32_t face = b.face(block, {.vertex = {v[k[0]], v[k[1]], v[k[2]]},
                                                 .normal = normals[i < front ? 0 : 1],
                                                 .flags = (i % 3 == 0) ? 0x08u : 0u});
            // Each face is linked from the one before it, once its own address is known.
            if (previous) write_u32(previous + FACE_NEXT, face);
            previous = face;
        }
        scene_root.set(root);
    }
    // The image's constants and the view's side slopes that the game's own
    // per-object pipeline reads (Q15 scales; the facing scale only signs).
    static void software_pipeline_globals() {
        for (const auto& g : {bound_centre_scale, vertex_matrix_scale, shared_vertex_scale, eye_position_scale,
                              light_local_scale})
            g.set(1.0 / 32768);
        facing_test_scale.set(1.0f);
        inverse_depth_scale.set(1.0f);
        shared_inverse_depth_scale.set(1.0f);
        // The slopes repeat the centre and scale that grid_scene gives its camera: 320 / 400.3 *
        // 32768 is cut to 26194 and 240 / 380.7 * 32768 to 20657, both negated. Change them
        // together or the two paths clip against different view edges.
        frustum_slope_x.set(-int32_t(320 / 400.3 * 32768));
        frustum_slope_y.set(-int32_t(240 / 380.7 * 32768));
    }
};

TEST_F(CollectorFrames, SevenHundredTrianglesFillTheArraysTo682) {
    // 720 faces with 700 turned to the camera: the 20 reversed ones must be dropped before the
    // count is logged.
    grid_scene(720, 700);
    poison_collector_arrays();
    capture_stderr_begin();
    frame(DIB_A);
    const std::string err = capture_stderr_end();
    EXPECT_EQ(lines_starting(err, "[direct] collector="),
              std::vector<std::string>{"[direct] collector=1 triangles=700 stored=682 no_draw=1"});
    // 682 stored triangles of three vertices make 2046; one more would need 2049. The other 18 are
    // counted in the log but not stored.
    EXPECT_EQ(collector_vertex_count.get(), 2046u);
    EXPECT_EQ(collector_index_count.get(), 2046u);
    // Vertices aren't shared between triangles, so the indices simply count up. The entry after
    // the last must still hold the poison.
    for (uint32_t v = 0; v < 2046; ++v) ASSERT_EQ(read_u16(COLLECTOR_INDICES + 2 * v), v);
    EXPECT_EQ(read_u16(COLLECTOR_INDICES + 2 * 2046), 0xCDCD);  // nothing beyond
    EXPECT_EQ(renderer_front().scenes, 0u);
    EXPECT_TRUE(renderer_front().prepared_scenes.empty());
}

TEST_F(CollectorFrames, TheGpuPathWritesWhatTheGamesCollectorWrites) {
    grid_scene(120, 100);
    poison_collector_arrays();
    capture_stderr_begin();
    frame(DIB_A);
    capture_stderr_end();
    // Taken before the arrays are poisoned again, as the game's collector writes to the same guest
    // addresses.
    const CollectorArrays gpu = collector_arrays();
    EXPECT_EQ(gpu.vertex_count, 300u);
    poison_collector_arrays();
    software_path();
    // Set only after the GPU frame, so that frame has shown it doesn't depend on these values.
    software_pipeline_globals();
    frame(DIB_A);
    const CollectorArrays game = collector_arrays();
    // Compared field by field so that a failure names the array that differs. Bytes that neither
    // collector writes hold the same poison in both copies and compare equal.
    EXPECT_EQ(game.vertex_count, gpu.vertex_count);
    EXPECT_EQ(game.index_count, gpu.index_count);
    EXPECT_EQ(game.vertices, gpu.vertices);
    EXPECT_EQ(game.indices, gpu.indices);
    EXPECT_EQ(game.vertex_flags, gpu.vertex_flags);
    EXPECT_EQ(game.triangle_flags, gpu.triangle_flags);
}

}  // namespace
