/*
 * Checks what presenting a frame leaves behind: statistics lines, captured images, submission
 * counts and mouse coordinates mapped into the guest picture. The frame tests start a renderer,
 * make the screen surface, then call present_direct_frame and present_swapchain in that order,
 * with capture_output between the two where a snapshot is wanted. Results are read from captured
 * stderr and from the counters of renderer_front(). The mouse tests present nothing; they need
 * only a started window and a surface.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "gpu/layer/gpu_layer.h"
#include "gpu/ops/block_moves.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/present/frame_present.h"
#include "gpu/present/render_profile.h"
#include "gpu/surface_registry.h"
#include "tests/test_temp.h"

namespace {

using FramePresent = DirectTest;

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(FramePresent, StatisticsAfterFrameOneAndEvery250th) {
    start();
    make_dib(DIB_A);
    for (int frame = 1; frame <= 501; ++frame) {
        // Stderr is captured separately for each frame, so a line printed one frame early or late
        // fails at that frame.
        capture_stderr_begin();
        present_direct_frame(DIB_A);
        present_swapchain();
        const std::string out = capture_stderr_end();
        const bool expected = frame == 1 || frame == 250 || frame == 500;
        // The text after the number matters: without it, a search for frames=25 would also match
        // frames=250.
        ASSERT_EQ(count_of(out, "[direct] frames=" + std::to_string(frame) + " scenes=0"), expected ? 1u : 0u)
            << frame << out;
    }
}

TEST_F(FramePresent, CapturesThePresentedFrame) {
    start();
    make_dib(DIB_A);
    present_direct_frame(DIB_A);
    const std::filesystem::path png = test_temp_root() / "snap.png";
    capture_stderr_begin();
    capture_output(png.c_str());
    const std::string out = capture_stderr_end();
    EXPECT_NE(out.find("[direct] explicit readback reason=capture call=004458bb surface=swapchain region=0,0,640,480 "
                       "bytes=1228800\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[direct] explicit output capture: " + png.string() + "\n"), std::string::npos);
    // 640 x 480 pixels at 4 bytes each.
    EXPECT_EQ(renderer_front().capture_bytes, 1228800u);
    present_swapchain();
    EXPECT_TRUE(std::filesystem::exists(png));
    std::filesystem::remove(png);
}

// Without a swap chain a frame is one submission too, with the render
// profile on or off; in a frame with a capture the readback is that one.
TEST_F(FramePresent, AFrameIsOneSubmitWithOrWithoutTheProfile) {
    for (const bool profiled : {false, true}) {
        SCOPED_TRACE(profiled ? "profiled" : "plain");
        // The variable is set only while start() runs, so the plain round and later tests do not
        // inherit it; the assertion below shows that the setting was taken up by then.
        if (profiled) SDL_setenv_unsafe("TS_RENDER_PROFILE", "1", 1);
        start();
        SDL_unsetenv_unsafe("TS_RENDER_PROFILE");
        ASSERT_EQ(render_profile_enabled(), profiled);
        make_dib(DIB_A);
        RendererFront& front = renderer_front();
        const std::filesystem::path png = test_temp_root() / "snap.png";
        capture_stderr_begin();
        for (int frame = 0; frame < 6; ++frame) {
            const uint64_t before = gpu_layer_counters(front.gpu_layer).submits;
            // Each frame fills a different 1280 bytes, the last starting 6400 bytes in, so there
            // is new drawing to submit along with the present.
            ASSERT_EQ(gpu_fill(0x401000, DIB_A + uint32_t(frame) * 1280, 0x21, 1280, 1, 1), 1);
            present_direct_frame(DIB_A);
            if (frame == 3) capture_output(png.c_str());
            present_swapchain();
            EXPECT_EQ(gpu_layer_counters(front.gpu_layer).submits - before, 1u) << frame;
        }
        std::filesystem::remove(png);
        // Stopped while stderr is still captured, so that anything printed at shutdown, such as
        // the profile's report, stays out of the test log.
        stop_direct_renderer(window);
        capture_stderr_end();
        window = nullptr;
    }
}

// Returns true, so the renderer sees a successful query of a 0x0 window and not a failed one.
bool zero_size(SDL_Window*, int* w, int* h) {
    *w = *h = 0;
    return true;
}

TEST_F(FramePresent, AWindowWithoutPixelsCountsFramesButDrawsNothing) {
    start();
    make_dib(DIB_A);
    set_window_pixel_size_query_for_tests(zero_size);
    capture_stderr_begin();
    present_direct_frame(DIB_A);
    capture_output("never.png");
    present_swapchain();
    const std::string out = capture_stderr_end();
    set_window_pixel_size_query_for_tests(nullptr);
    EXPECT_NE(out.find("[direct] capture skipped: no drawable\n"), std::string::npos) << out;
    // The frame still counts although nothing was drawn; the skipped capture does not.
    EXPECT_EQ(renderer_front().frames, 1u);
    EXPECT_EQ(renderer_front().captures, 0u);
    EXPECT_FALSE(std::filesystem::exists("never.png"));
}

// Motion and button events are separate members of the SDL_Event union, so the coordinates must go
// into the one that matches the type. Relative motion is dropped for buttons.
SDL_Event mouse(Uint32 type, float x, float y, float xrel = 0, float yrel = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_EVENT_MOUSE_MOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = xrel;
        e.motion.yrel = yrel;
    } else {
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

TEST_F(FramePresent, MouseMapsThroughTheLetterbox) {
    start(1920, 1080);
    SDL_Event before = mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 100, 50);
    map_mouse_event(&before);  // no surface yet: unchanged
    EXPECT_EQ(before.button.x, 100.0f);
    make_dib(DIB_A);
    // In 1920x1080 the picture is 1440x1080 with bars 240 wide. So x = 960 gives (960 - 240) * 640
    // / 1440 = 320, while 100 and 1800 lie in the bars and clamp to 0 and 639.
    const struct {
        float x, gx;
    } clicks[] = {{100, 0}, {1800, 639}, {960, 320}};
    for (const auto& c : clicks) {
        SDL_Event e = mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, c.x, 540);
        map_mouse_event(&e);
        EXPECT_FLOAT_EQ(e.button.x, c.gx) << c.x;
        EXPECT_FLOAT_EQ(e.button.y, 240.0f);
    }
    SDL_Event motion = mouse(SDL_EVENT_MOUSE_MOTION, 960, 540, 3);
    map_mouse_event(&motion);
    // 3 * 640 / 1440; the bars shift positions but not relative motion.
    EXPECT_NEAR(motion.motion.xrel, 1.3333f, 1e-4);
    SDL_Event key{};
    key.type = SDL_EVENT_KEY_DOWN;
    key.key.key = SDLK_A;
    // The whole event is compared, so a write to any byte of a key event would show.
    SDL_Event copy = key;
    map_mouse_event(&key);
    EXPECT_EQ(std::memcmp(&key, &copy, sizeof key), 0);
}

// The relative motion scales to guest pixels along each axis by that axis
// of the letterbox: where the window is not 4:3 the whole-pixel letterbox
// makes the two scales differ (1000x301: 401x301, so 640/401 across and
// 480/301 down).
TEST_F(FramePresent, MouseMotionScalesEachAxisByTheLetterbox) {
    const struct {
        int width, height;
        double x_scale, y_scale;
    } windows[] = {{1000, 301, 640.0 / 401, 480.0 / 301}, {301, 1000, 640.0 / 301, 480.0 / 225}};
    for (const auto& w : windows) {
        SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height));
        start(w.width, w.height);
        make_dib(DIB_A);
        SDL_Event motion = mouse(SDL_EVENT_MOUSE_MOTION, w.width / 2.0f, w.height / 2.0f, 3.0f, -7.0f);
        map_mouse_event(&motion);
        EXPECT_NEAR(motion.motion.xrel, 3.0 * w.x_scale, 1e-5);
        EXPECT_NEAR(motion.motion.yrel, -7.0 * w.y_scale, 1e-5);
        stop_direct_renderer(window);
        window = nullptr;
        // The next round makes DIB_A again for a new renderer, so the old registration has to go
        // first.
        clear_surface_registry();
    }
}

}  // namespace
