// The software path's capture observer around the game's render routine,
// with the frame's scene pass and overlay pass stood in and a planted scene.
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "game/engine3d/engine3d.h"
#include "game/render/render.h"
#include "gpu/gpu_path.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/capture_file.h"
#include "gpu/scene/capture_observer.h"
#include "gpu/scene/guest_access.h"
#include "gpu/scene/tests/scene_builder.h"
#include "runtime/startup/replacements.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"
#include "tests/test_temp.h"

namespace {

// The fatal path leaves its report in the working folder: the run's own.
template <typename F>
void in_temp(F f) {
    // EXPECT_DEATH runs its statement in a child process, so the change of working folder does not
    // reach the tests that follow.
    std::filesystem::current_path(test_temp_root());
    f();
}

constexpr uint32_t END_OF_FRAME_VA = 0xE0000120;
int frames = 0;
// Counts the frames, so that a test can see the game's routine still running beneath the observer.
void scene_pass_in() { ++frames, guest().eax = 0, stand_in_return(); }
void overlay_in() { guest().eax = 0, stand_in_return(); }
void end_of_frame_in() { stand_in_return(); }
void other_replacement() {}

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CaptureObserver : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        // The row is registered once per process: the static initialiser runs for the first test
        // only, and later tests check its stored result.
        static const bool rows = (lifted_register(END_OF_FRAME_VA, end_of_frame_in), lifted_table_finalize() == 1);
        ASSERT_TRUE(rows);
        commit(0x4AA000, 0x3000);
        builder.emplace();
        s = plant_posed_scene(*builder);
        scene_root.set(s.root);
        end_of_frame_routine.set(END_OF_FRAME_VA);
        post_scene_hook.set(0);
        replacements_clear();
        // The observer captures once and then stays quiet, so its state is cleared along with the
        // replacement table. The old file is deleted below because the tests judge by its
        // presence.
        capture_observer_reset_for_tests();
        path = (test_temp_root() / "observer.tss").string();
        std::filesystem::remove(path);
        frames = 0;
    }
    void TearDown() override {
        SDL_unsetenv_unsafe("TS_SCENE_CAPTURE");
        SDL_unsetenv_unsafe("TS_RENDERER");
        renderer_mode_reset_for_tests();
        replacements_clear();
        capture_observer_reset_for_tests();
        GuestTest::TearDown();
    }
    // The renderer mode is reset after the variables change, so that the next query takes the new
    // values. A null argument removes the variable, which is a separate case from the empty
    // string.
    static void environment(const char* renderer, const char* capture) {
        renderer ? SDL_setenv_unsafe("TS_RENDERER", renderer, 1) : SDL_unsetenv_unsafe("TS_RENDERER");
        capture ? SDL_setenv_unsafe("TS_SCENE_CAPTURE", capture, 1) : SDL_unsetenv_unsafe("TS_SCENE_CAPTURE");
        renderer_mode_reset_for_tests();
    }
    void frame(uint32_t width, uint32_t height) {
        view_surface_width.set(static_cast<int32_t>(width));
        view_surface_height.set(static_cast<int32_t>(height));
        const StandIn scene(render_objects_pass, scene_pass_in), overlay(overlay_pass, overlay_in);
        call_lifted(RENDER_FRAME_VA, {.eax = 0x5E0000});
    }
    std::optional<SceneBuilder> builder;
    PlantedScene s;
    std::string path;
};

TEST_F(CaptureObserver, InstallsOnlyOnTheSoftwarePathWithAPath) {
    // Both variables are needed: the renderer must be the software one and the path must not be
    // empty. An unset or empty renderer does not count as the software path.
    const struct {
        const char* renderer;
        const char* capture;
        bool installed;
    } cases[] = {{nullptr, "x.tss", false}, {"direct", "x.tss", false}, {"", "x.tss", false},
                 {"software", "", false},   {"software", nullptr, false}, {"software", "x.tss", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.renderer ? k.renderer : "(unset)") + " " + (k.capture ? k.capture : "(unset)"));
        replacements_clear();
        environment(k.renderer, k.capture);
        install_capture_observer();
        // A second replacement is refused exactly when the observer holds the address.
        EXPECT_EQ(replacement_install(RENDER_FRAME_VA, other_replacement) == 0, k.installed);
    }
}

TEST_F(CaptureObserver, CapturesTheFirstFrameOfAtLeast320x240Once) {
    environment("software", path.c_str());
    install_capture_observer();
    // Both sizes fail on the height, 239 by a single line, and 320 by 240 is the smallest size
    // that passes.
    frame(320, 200);
    frame(640, 239);
    EXPECT_FALSE(std::filesystem::exists(path));
    capture_stderr_begin();
    frame(320, 240);
    const std::string err = capture_stderr_end();
    EXPECT_EQ(err, "[render-capture] captured original scene inputs to " + path + "\n");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(guest().commit_cache_enabled, 0u);

    // The same memory through capture_and_write_scene gives the same file,
    // in place of a link planted at the name, which is not written through.
    const std::string again = (test_temp_root() / "direct.tss").string();
    const std::string outside = (test_temp_root() / "outside.tss").string();
    std::ofstream(outside) << "keep";
    std::filesystem::remove(again);
    std::filesystem::create_symlink(outside, again);
    // The buffer starts non-empty, so the check below shows that success clears it.
    char message[256] = "x";
    ASSERT_TRUE(capture_and_write_scene(read_guest_memory, 0, s.root, again.c_str(), message, sizeof message));
    EXPECT_STREQ(message, "");
    EXPECT_FALSE(std::filesystem::is_symlink(again));
    EXPECT_EQ(bytes_of(outside), "keep");
    std::filesystem::remove(outside);
    EXPECT_EQ(bytes_of(path), bytes_of(again));
    // Exact vertices and light view transforms without a palette hook give version B.
    EXPECT_EQ(bytes_of(path).substr(0, 4), "TSSB");

    // With the file gone, a second capture would betray itself by creating it anew.
    std::filesystem::remove(path);
    frame(640, 480);
    EXPECT_FALSE(std::filesystem::exists(path));  // only once
    EXPECT_EQ(frames, 4);                         // the game's frame ran every time
    SceneCapture read_back;
    std::string error;
    EXPECT_TRUE(read_scene_capture(again.c_str(), read_back, error)) << error;
}

TEST_F(CaptureObserver, AFailedCaptureStopsTheProgram) {
    SDL_setenv_unsafe("TS_QUIET", "1", 1);
    environment("software", (test_temp_root() / "no/such/folder.tss").string().c_str());
    install_capture_observer();
    EXPECT_DEATH(in_temp([&] { frame(640, 480); }),
                 "\\[direct\\] FATAL: \\[render-capture\\] cannot create scene capture");
    environment("software", path.c_str());
    // The first observer still holds the routine's address, since the fatal stop happened in a
    // child process. The table and the observer's state are therefore cleared before the install
    // with the good path.
    replacements_clear();
    capture_observer_reset_for_tests();
    install_capture_observer();
    scene_root.set(0);
    EXPECT_DEATH(in_temp([&] { frame(640, 480); }),
                 "\\[direct\\] FATAL: \\[render-capture\\] render root is null");
    // capture_and_write_scene cuts its message to the buffer.
    char small[8];
    EXPECT_FALSE(capture_and_write_scene(read_guest_memory, 0, 0, path.c_str(), small, sizeof small));
    // Eight bytes hold seven characters and the terminator, so "render root is null" is cut after
    // the space.
    EXPECT_STREQ(small, "render ");
}

}  // namespace
