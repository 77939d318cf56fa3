// The scene callbacks through the GPU path's replacement of the game's
// render routine, with the game's own scene pass and per-object transforms
// over the builder's scene.
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "game/engine3d/engine3d.h"
#include "game/render/render.h"
#include "gpu/front/tests/fatal_folder.h"
#include "gpu/scene/scene.h"
#include "gpu/scene/tests/scene_callbacks_fixture.h"
#include "gpu/surface_registry.h"
#include "runtime/memory/guest_memory.h"
#include "tests/test_temp.h"

namespace {

// The whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Adds the posed scene and two destination surfaces to the fixture. Hooks stay off until a test
// sets post_scene_hook, so each test chooses between the hooked path, which lights before the hook
// and draws after it, and the unhooked one.
class SceneCallbacks : public SceneCallbackTest {
  protected:
    void SetUp() override {
        SceneCallbackTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it is checked again here
        // before the builder is used.
        if (IsSkipped()) return;
        s = plant_posed_scene(*builder);
        scene_root.set(s.root);
        // Needs the root's orientation and position, so it follows the planting of the scene.
        camera_world(s.root);
        make_dib(DIB_A);
        make_dib(DIB_B);
    }
    PlantedScene s;
};

TEST_F(SceneCallbacks, AHookedSceneIsLitBeforeTheHookThenDrawn) {
    post_scene_hook.set(HOOK_VA);
    capture_stderr_begin();
    frame(DIB_A, 0x401234);
    const std::string err = capture_stderr_end();
    ASSERT_EQ(hook_visits.size(), 1u);
    const HookVisit& v = hook_visits[0];
    EXPECT_EQ(v.stack_size, 1u);
    EXPECT_EQ(v.root, s.root);
    EXPECT_EQ(v.destination, DIB_A);
    EXPECT_EQ(v.call_site, 0x401234u);
    // The 640 x 480 view set by the fixture counts as a main view; the capture test below uses a
    // width of 319 to get 0.
    EXPECT_EQ(v.main_view, 1u);
    // Without this the next check would pass on an empty list.
    EXPECT_GT(v.writes, 0u);
    EXPECT_TRUE(v.writes_in_memory);
    char line[80];
    std::snprintf(line, sizeof line, "[direct] callback_prepare root=%08x writes=%zu", s.root, v.writes);
    EXPECT_EQ(lines_starting(err, "[direct] callback_prepare"), std::vector<std::string>{line});
    RendererFront& f = renderer_front();
    EXPECT_TRUE(f.prepared_scenes.empty());
    EXPECT_EQ(f.scenes, 1u);
    EXPECT_EQ(lines_starting(err, "[direct] scene=1 ").size(), 1u) << err;
    // Cleared to opaque black, the scene drawn over it.
    size_t drawn = 0;
    // A cleared pixel is 0 in the 16-bit surface, so every other value was drawn by the scene.
    for (uint16_t p : read_guest_pixels(DIB_A)) drawn += p != 0;
    EXPECT_GT(drawn, 200u);
    // The upper bound of 153,600 pixels catches a clear to some other colour, which would make
    // nearly the whole surface count as drawn.
    EXPECT_LT(drawn, 640u * 480u / 2);
    // A hooked scene hands no metadata sink to the draw.
    EXPECT_TRUE(lines_starting(err, "[direct] scene_metadata").empty());
    EXPECT_FALSE(lines_starting(err, "[direct] source_mode=2 ").empty());
    EXPECT_EQ(lines_starting(err, "[direct] source_lighting").size(), 1u);
    EXPECT_EQ(lines_starting(err, "[direct] source_environment").size(), 1u);
    // The frame must leave the commit cache off and close every operation it opened.
    EXPECT_EQ(guest().commit_cache_enabled, 0u);
    EXPECT_EQ(f.operation_depth, 0);

    // The game's pass only transforms on the GPU path: prepare alone puts
    // the lighting values back before the hook runs.
    SceneCapture capture;
    std::string message;
    {
        // The braces end the operation with the capture, before the next frame runs.
        RendererOperation operation;
        ASSERT_TRUE(capture_scene_inputs(make_scene_input_source(), s.root, capture, message)) << message;
    }
    float vp[16];
    ASSERT_TRUE(build_view_projection(capture.camera, 640, 480, true, vp));
    LightingResult lighting;
    // Lights the same scene again with the frame's own view size, which gives the addresses and
    // values that the hooked frame is expected to write.
    ASSERT_TRUE(light_scene(capture, vp, lighting, message, true)) << message;
    EXPECT_EQ(lighting.metadata_writes.size(), v.writes);
    // The exclusive-or changes four bits of each byte, so no byte keeps its lit value: 0x00
    // becomes 0x5A and 0x5A becomes 0x00. The map holds each address once, so overlapping writes
    // cannot flip a byte back.
    for (const auto& [address, byte] : written_bytes(lighting.metadata_writes)) write_u8(address, byte ^ 0x5A);
    capture_stderr_begin();
    frame(DIB_A, 0x401234);
    capture_stderr_end();
    ASSERT_EQ(hook_visits.size(), 2u);
    // The hook took this reading in the middle of the frame, so the values were back before it
    // ran; the line after it reads them again when the frame is over.
    EXPECT_TRUE(hook_visits[1].writes_in_memory);
    EXPECT_TRUE(writes_in_memory(lighting.metadata_writes));
}

TEST_F(SceneCallbacks, ASceneRenderedFromTheHookNestsAboveTheOuterRecord) {
    post_scene_hook.set(HOOK_VA);
    hook_nested_destination = DIB_B;
    capture_stderr_begin();
    frame(DIB_A, 0x401234);
    capture_stderr_end();
    // The outer hook runs first and renders the inner scene, whose hook
    // finds both records.
    ASSERT_EQ(hook_visits.size(), 2u);
    // Visits are stored on entry, so the outer scene is at index 0 although its hook returns last.
    EXPECT_EQ(hook_visits[0].stack_size, 1u);
    EXPECT_EQ(hook_visits[0].destination, DIB_A);
    EXPECT_EQ(hook_visits[1].stack_size, 2u);
    EXPECT_EQ(hook_visits[1].destination, DIB_B);
    EXPECT_EQ(hook_visits[1].call_site, 0x40AAAAu);
    // Each draw takes its own record off the stack, the inner one first, so nothing is left for a
    // later frame to match by mistake.
    EXPECT_TRUE(renderer_front().prepared_scenes.empty());
    EXPECT_EQ(renderer_front().scenes, 2u);
}

TEST_F(SceneCallbacks, ADrawMustMatchThePreparedRecord) {
    // The threadsafe style starts the test program anew for each death test instead of going on in
    // a forked copy, which matters once the renderer has threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FatalFolder folder;
    // Nothing has been prepared, so the stack is empty and the draw stops before it compares any
    // field.
    EXPECT_DEATH(draw_callback_scene(s.root, DIB_A, 1, 0x401234, HOOK_VA),
                 "\\[direct\\] FATAL: callback scene was not prepared");
    // Each row differs in one field from the record prepared below (s.root, DIB_A, 1, 0x401234),
    // so a comparison that left out a field would let its row through.
    const struct {
        uint32_t root, destination, main_view, call_site;
    } differing[] = {{s.root + 4, DIB_A, 1, 0x401234},
                     {s.root, DIB_B, 1, 0x401234},
                     {s.root, DIB_A, 0, 0x401234},
                     {s.root, DIB_A, 1, 0x401235}};
    // Prepare runs in the child process, so the parent's stack stays empty for the next row. The
    // capture ends before the draw because the fatal message has to reach the real stderr to be
    // matched.
    for (const auto& d : differing)
        EXPECT_DEATH(
            {
                capture_stderr_begin();
                prepare_callback_scene(s.root, DIB_A, 1, 0x401234);
                capture_stderr_end();
                draw_callback_scene(d.root, d.destination, d.main_view, d.call_site, HOOK_VA);
            },
            "\\[direct\\] FATAL: callback scene nesting mismatch");
}

TEST_F(SceneCallbacks, UnhookedScenesWriteTheirMetadataAfterTheDraw) {
    capture_stderr_begin();
    for (int i = 0; i < 50; ++i) frame(DIB_A);
    const std::string err = capture_stderr_end();
    EXPECT_TRUE(lines_starting(err, "[direct] callback_prepare").empty());
    std::vector<std::string> scenes;
    // The prefix matches both the scene_metadata and the scene=N lines. The first 23 characters
    // keep the label and the number and drop the figures behind them, which the test does not fix.
    for (const std::string& line : lines_starting(err, "[direct] scene")) scenes.push_back(line.substr(0, 23));
    // scene_metadata with the 1st and the 26th scene, before each one's count grows.
    const std::vector<std::string> want = {"[direct] scene_metadata", "[direct] scene=1 captur",
                                           "[direct] scene=25 captu", "[direct] scene_metadata",
                                           "[direct] scene=50 captu"};
    EXPECT_EQ(scenes, want) << err;
    // The mode is logged for the first of the 50 frames and not again.
    EXPECT_EQ(lines_starting(err, "[direct] source_mode=2 ").size(), 1u);
    EXPECT_EQ(renderer_front().scenes, 50u);

    // The writes are the lighting of the scene as the draw saw it.
    SceneCapture capture;
    std::string message;
    {
        RendererOperation operation;
        ASSERT_TRUE(capture_scene_inputs(make_scene_input_source(), s.root, capture, message)) << message;
    }
    float vp[16];
    ASSERT_TRUE(build_view_projection(capture.camera, 640, 480, true, vp));
    LightingResult lighting;
    ASSERT_TRUE(light_scene(capture, vp, lighting, message, true)) << message;
    ASSERT_FALSE(lighting.metadata_writes.empty());
    // Spoils the bytes left by the 50 frames, so the check at the end can pass only if the next
    // frame writes them again.
    for (const auto& [address, byte] : written_bytes(lighting.metadata_writes)) write_u8(address, byte ^ 0x5A);
    frame(DIB_A);
    EXPECT_TRUE(writes_in_memory(lighting.metadata_writes));
}

TEST_F(SceneCallbacks, TheSceneCaptureFileIsWrittenOnceForTheFirstMainView) {
    const std::string path = (test_temp_root() / "gpu-scene.tss").string();
    const std::string again = (test_temp_root() / "again.tss").string();
    std::filesystem::remove(path);
    // The path is set before the first frame. TearDown removes the variable so that later tests
    // write no file.
    SDL_setenv_unsafe("TS_SCENE_CAPTURE", path.c_str(), 1);
    post_scene_hook.set(HOOK_VA);
    view(319, 480);  // main_view 0
    capture_stderr_begin();
    frame(DIB_A);
    // A frame that is not a main view neither writes the file nor uses up the single capture, as
    // the next frame shows.
    EXPECT_FALSE(std::filesystem::exists(path));
    view(640, 480);
    frame(DIB_A);
    const std::string err = capture_stderr_end();
    EXPECT_EQ(lines_starting(err, "[render-capture]"),
              std::vector<std::string>{"[render-capture] captured original scene inputs to " + path});
    ASSERT_TRUE(std::filesystem::exists(path));
    char message[256] = "x";
    // Writes the scene straight from guest memory, without a frame, as the file to compare with.
    ASSERT_TRUE(capture_and_write_scene(read_guest_memory, 0, s.root, again.c_str(), message, sizeof message));
    // The GPU path's capture has the palette hook, so its file is of the
    // version that records palette_hooked, with each bank's rows in the
    // opposite order; everything else is the same.
    EXPECT_EQ(bytes_of(path).substr(0, 4), "TSSC");
    SceneCapture written;
    std::string error;
    ASSERT_TRUE(read_scene_capture(path.c_str(), written, error)) << error;
    EXPECT_EQ(written.palette_hooked, 1u);
    // The written capture is turned into its unhooked form and serialized again, so the two files
    // can be compared byte for byte.
    written.palette_hooked = 0;
    // Swaps row r with row 31 - r, 256 entries at a time: 0 with 31, and so on to 15 with 16. The
    // loop stops at 16 because going through all 32 rows would swap every pair back.
    for (CapturedMaterial& m : written.materials)
        for (uint32_t r = 0; r < 16; ++r)
            std::swap_ranges(m.palette.begin() + 256 * r, m.palette.begin() + 256 * (r + 1),
                             m.palette.begin() + 256 * (31 - r));
    std::vector<uint8_t> unhooked;
    ASSERT_TRUE(write_scene_capture_bytes(written, unhooked, error)) << error;
    EXPECT_EQ(std::string(unhooked.begin(), unhooked.end()), bytes_of(again));
    // With the file gone, another main view frame and the variable still set, a second capture
    // would show as a new file.
    std::filesystem::remove(path);
    std::filesystem::remove(again);
    capture_stderr_begin();
    frame(DIB_A);
    capture_stderr_end();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SceneCallbacks, TheFogStateIsCopiedIntoTheCapture) {
    FogState& fog = renderer_front().fog;
    fog.on = 1;
    fog.colour = 0x123456;
    // The values run from 1 to 190 without repeating, so a shifted or partly copied table cannot
    // compare equal.
    for (int i = 0; i < 64; ++i) fog.table[i] = uint8_t(i * 3 + 1);
    SceneCapture capture;
    // All bits are set first, so the copy has to overwrite the top byte as well.
    capture.fog_colour = 0xFFFFFFFF;
    copy_fog_state(capture);
    EXPECT_EQ(capture.fog_enabled, 1u);
    // The three colour bytes change places: 0x12, 0x34, 0x56 become 0x56, 0x34, 0x12.
    EXPECT_EQ(capture.fog_colour, 0x563412u);
    EXPECT_EQ(std::memcmp(capture.fog_table, fog.table, 64), 0);
    fog.on = 0;
    copy_fog_state(capture);
    EXPECT_EQ(capture.fog_enabled, 0u);
}

}  // namespace

namespace {

// Draws the scene once into an ordinary registered surface and once into the thumbnail buffer, and
// expects the same pixels from both. The first picture is read from the GPU image and converted
// here; the second arrives in guest memory through the frame's own readback.
class ThumbnailScenes : public SceneCallbacks {
  protected:
    void SetUp() override {
        SceneCallbacks::SetUp();
        if (IsSkipped()) return;
        // Also the 64 x 64 view; the centre puts the scene in the picture.
        builder->camera_block(400.3f, 380.7f, 195, 20, 64, 64, 10, 200000);
        commit(PLAIN, 0x10000);
    }
    // The picture of the same scene drawn into a 64 x 64 surface of the
    // format, in the game's pixels.
    std::vector<uint16_t> reference_picture(int32_t format) {
        // A row is 64 pixels of 2 bytes, 128 in all, and 64 rows make the 8192 bytes.
        register_gpu_surface(PLAIN, 8192, 64, 64, 128, format, 0);
        capture_stderr_begin();
        frame(PLAIN, 0x401111);
        capture_stderr_end();
        RendererFront& f = renderer_front();
        GpuHandle target;
        {
            RendererOperation operation;
            // The surface is looked up inside an operation, and only its handle is kept after the
            // operation ends.
            target = require_gpu_surface(PLAIN).target;
        }
        GpuResource* row = gpu_lookup_handle(f.gpu_layer, target);
        std::vector<uint8_t> bytes;
        // The handle's row can hold several images; the current one has the finished picture.
        EXPECT_TRUE(gpu_download_texture(f.gpu_layer, row->images[row->current].image, 0, 0, 64, 64, bytes));
        std::vector<uint16_t> out(64 * 64);
        for (size_t i = 0; i < out.size(); ++i) {
            uint32_t rgba;
            std::memcpy(&rgba, &bytes[4 * i], 4);
            // The image has 4 bytes a pixel. Converting to the surface's 16-bit format allows an
            // exact comparison, with no tolerance.
            out[i] = rgba_to_pixel16(rgba, format);
        }
        // PLAIN is registered again with another format in the next round, so this registration
        // must not remain.
        unregister_gpu_surface(PLAIN);
        return out;
    }
};

TEST_F(ThumbnailScenes, AreReadBackIntoTheGuestBufferAndReleased) {
    RendererFront& f = renderer_front();
    // Two rounds cover both formats and both paths: format 0 without the hook, then format 1 with
    // it. The renderer's export counters run on from one round to the next.
    for (const bool hooked : {false, true}) {
        const int32_t format = hooked ? 1 : 0;
        SCOPED_TRACE(format);
        write_u32(0x49DA1C, uint32_t(format));
        post_scene_hook.set(hooked ? HOOK_VA : 0);
        const std::vector<uint16_t> want = reference_picture(format);
        size_t lit = 0;
        // The top bit is masked off, so a pixel with nothing but that bit set counts as unlit.
        for (uint16_t p : want) lit += (p & 0x7FFF) != 0;
        EXPECT_GT(lit, 50u);  // the scene is in the picture
        EXPECT_LT(lit, want.size());
        // Fills the 64 x 64 pixels with a marker, so a pixel that the readback misses shows up as
        // a mismatch.
        for (uint32_t i = 0; i < 4096; ++i) write_u16(THUMBNAIL_BUFFER + 2 * i, 0xBEEF);
        // Taken after the reference picture, which counts as a scene of its own.
        const uint64_t scenes = f.scenes;
        capture_stderr_begin();
        frame(THUMBNAIL_BUFFER, THUMBNAIL_CALL);
        const std::string err = capture_stderr_end();
        const std::vector<std::string> lines = lines_starting(err, "[direct] explicit readback");
        ASSERT_EQ(lines.size(), 1u) << err;
        // Matches from the start of the line up to barrier_ms= and leaves out the time, which
        // differs from run to run.
        EXPECT_EQ(lines[0].rfind("[direct] explicit readback reason=thumbnail call=0040fe13 surface=005d6b98 "
                                 "region=0,0,64,64 bytes=8192 exports=" +
                                     std::to_string(hooked ? 2 : 1) + " barrier_ms=",
                                 0),
                  0u)
            << lines[0];
        int wrong = 0;
        // Every mismatch is counted, but only the first five are printed.
        for (uint32_t i = 0; i < 4096; ++i)
            if (read_u16(THUMBNAIL_BUFFER + 2 * i) != want[i] && wrong++ < 5)
                ADD_FAILURE() << i << ": " << std::hex << read_u16(THUMBNAIL_BUFFER + 2 * i) << " " << want[i];
        EXPECT_EQ(wrong, 0);
        {
            // Both the surface lookup and the range search must come back empty: the thumbnail's
            // surface lasts no longer than its frame.
            RendererOperation operation;
            EXPECT_EQ(find_gpu_surface(THUMBNAIL_BUFFER, 1), nullptr);
        }
        EXPECT_EQ(surface_find_range(THUMBNAIL_BUFFER, 8192), 0u);
        EXPECT_EQ(f.exports, hooked ? 2u : 1u);
        // One export is 8192 bytes, so the running total is 16,384 after the second round.
        EXPECT_EQ(f.export_bytes, hooked ? 16384u : 8192u);
        EXPECT_EQ(f.scenes, scenes + 1);
    }
}

TEST_F(ThumbnailScenes, FromAnotherCallSiteIsAnUnregisteredDestination) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FatalFolder folder;
    // The call site is one past THUMBNAIL_CALL, so the buffer gets no surface. The number in the
    // message is the buffer address 0x5D6B98 in decimal.
    EXPECT_DEATH(frame(THUMBNAIL_BUFFER, 0x40FE14), "\\[direct\\] FATAL: unregistered 3D destination 6122392\n");
    // With a hook the missing surface is found on another path, hence the different message.
    post_scene_hook.set(HOOK_VA);
    EXPECT_DEATH(frame(THUMBNAIL_BUFFER, 0x40FE14), "\\[direct\\] FATAL: unregistered GPU surface 6122392\n");
}

}  // namespace
