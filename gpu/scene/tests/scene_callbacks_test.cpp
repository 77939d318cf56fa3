// The scene callbacks through the GPU path's replacement of the game's
// render routine, with the game's own scene pass and per-object transforms
// over the builder's scene.
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <filesystem>
#include <fstream>

#include "game/engine3d/engine3d.h"
#include "game/render/render.h"
#include "gpu/front/tests/fatal_folder.h"
#include "gpu/scene/scene.h"
#include "gpu/scene/tests/scene_callbacks_fixture.h"
#include "runtime/guest_memory.h"
#include "tests/test_temp.h"

namespace {

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SceneCallbacks : public SceneCallbackTest {
  protected:
    void SetUp() override {
        SceneCallbackTest::SetUp();
        if (IsSkipped()) return;
        s = plant_posed_scene(*builder);
        scene_root.set(s.root);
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
    EXPECT_EQ(v.main_view, 1u);
    EXPECT_GT(v.writes, 0u);
    EXPECT_TRUE(v.writes_in_memory);
    char line[80];
    std::snprintf(line, sizeof line, "[direct] callback_prepare root=%08x writes=%zu", s.root, v.writes);
    EXPECT_EQ(lines_starting(err, "[direct] callback_prepare"), std::vector<std::string>{line});
    RendererFront& f = renderer_front();
    EXPECT_TRUE(f.prepared_scenes.empty());
    EXPECT_EQ(f.scenes, 1u);
    EXPECT_EQ(lines_starting(err, "[direct] scene=1 ").size(), 1u) << err;
    // A hooked scene hands no metadata sink to the draw.
    EXPECT_TRUE(lines_starting(err, "[direct] scene_metadata").empty());
    EXPECT_FALSE(lines_starting(err, "[direct] source_mode=2 ").empty());
    EXPECT_EQ(lines_starting(err, "[direct] source_lighting").size(), 1u);
    EXPECT_EQ(lines_starting(err, "[direct] source_environment").size(), 1u);
    EXPECT_EQ(guest().commit_cache_enabled, 0u);
    EXPECT_EQ(f.operation_depth, 0);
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
    EXPECT_EQ(hook_visits[0].stack_size, 1u);
    EXPECT_EQ(hook_visits[0].destination, DIB_A);
    EXPECT_EQ(hook_visits[1].stack_size, 2u);
    EXPECT_EQ(hook_visits[1].destination, DIB_B);
    EXPECT_EQ(hook_visits[1].call_site, 0x40AAAAu);
    EXPECT_TRUE(renderer_front().prepared_scenes.empty());
    EXPECT_EQ(renderer_front().scenes, 2u);
}

TEST_F(SceneCallbacks, ADrawMustMatchThePreparedRecord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FatalFolder folder;
    EXPECT_DEATH(draw_callback_scene(s.root, DIB_A, 1, 0x401234, HOOK_VA),
                 "\\[direct\\] FATAL: callback scene was not prepared");
    const struct {
        uint32_t root, destination, main_view, call_site;
    } differing[] = {{s.root + 4, DIB_A, 1, 0x401234},
                     {s.root, DIB_B, 1, 0x401234},
                     {s.root, DIB_A, 0, 0x401234},
                     {s.root, DIB_A, 1, 0x401235}};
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
    for (const std::string& line : lines_starting(err, "[direct] scene")) scenes.push_back(line.substr(0, 23));
    // scene_metadata with the 1st and the 26th scene, before each one's count grows.
    const std::vector<std::string> want = {"[direct] scene_metadata", "[direct] scene=1 captur",
                                           "[direct] scene=25 captu", "[direct] scene_metadata",
                                           "[direct] scene=50 captu"};
    EXPECT_EQ(scenes, want) << err;
    EXPECT_EQ(lines_starting(err, "[direct] source_mode=2 ").size(), 1u);
    EXPECT_EQ(renderer_front().scenes, 50u);

    // The writes are the lighting of the scene as the draw saw it.
    SceneCapture capture;
    std::string message;
    ASSERT_TRUE(capture_scene_inputs(make_scene_input_source(), s.root, capture, message)) << message;
    float vp[16];
    ASSERT_TRUE(build_view_projection(capture.camera, 640, 480, true, vp));
    LightingResult lighting;
    ASSERT_TRUE(light_scene(capture, vp, lighting, message, true)) << message;
    ASSERT_FALSE(lighting.metadata_writes.empty());
    for (const auto& [address, byte] : written_bytes(lighting.metadata_writes)) write_u8(address, byte ^ 0x5A);
    frame(DIB_A);
    EXPECT_TRUE(writes_in_memory(lighting.metadata_writes));
}

TEST_F(SceneCallbacks, TheSceneCaptureFileIsWrittenOnceForTheFirstMainView) {
    const std::string path = (test_temp_root() / "gpu-scene.tss").string();
    const std::string again = (test_temp_root() / "again.tss").string();
    std::filesystem::remove(path);
    SDL_setenv_unsafe("TS_SCENE_CAPTURE", path.c_str(), 1);
    post_scene_hook.set(HOOK_VA);
    view(319, 480);  // main_view 0
    capture_stderr_begin();
    frame(DIB_A);
    EXPECT_FALSE(std::filesystem::exists(path));
    view(640, 480);
    frame(DIB_A);
    const std::string err = capture_stderr_end();
    EXPECT_EQ(lines_starting(err, "[render-capture]"),
              std::vector<std::string>{"[render-capture] captured original scene inputs to " + path});
    ASSERT_TRUE(std::filesystem::exists(path));
    char message[256] = "x";
    ASSERT_TRUE(capture_and_write_scene(read_guest_memory, 0, s.root, again.c_str(), message, sizeof message));
    EXPECT_EQ(bytes_of(path), bytes_of(again));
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
    for (int i = 0; i < 64; ++i) fog.table[i] = uint8_t(i * 3 + 1);
    SceneCapture capture;
    capture.fog_colour = 0xFFFFFFFF;
    copy_fog_state(capture);
    EXPECT_EQ(capture.fog_enabled, 1u);
    EXPECT_EQ(capture.fog_colour, 0x563412u);
    EXPECT_EQ(std::memcmp(capture.fog_table, fog.table, 64), 0);
    fog.on = 0;
    copy_fog_state(capture);
    EXPECT_EQ(capture.fog_enabled, 0u);
}

}  // namespace
