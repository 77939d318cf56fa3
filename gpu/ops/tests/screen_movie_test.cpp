// Screen operations' bookkeeping and refusals, and the movie frame path
// with a stand-in for the game's own MVX5 present.
#include <gtest/gtest.h>

#include <string>

#include "gpu/front/tests/fatal_folder.h"
#include "gpu/ops/movie_frames.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/ops/screen_ops.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/replacements.h"

namespace {

// The game's MVX5 present: paints the whole screen-sized draw target.
uint32_t movie_target_seen = 0;
// Paints whatever target the global names at the time of the call, so a test can see whether the
// replacement redirected it. Each pixel encodes its index with the top bit set, so a 0 read back
// means the pixel was not painted.
void movie_body() {
    const uint32_t target = read_u32(0x5E549C);
    movie_target_seen = target;
    const uint32_t w = read_u32(0x49D9FC), h = read_u32(0x49DA00);
    for (uint32_t i = 0; i < w * h; ++i) write_u16(target + 2 * i, uint16_t(0x8000 | (i % 0x7FFF)));
    guest().esp += 4;
}
[[maybe_unused]] const int movie_body_row = replaceable_register(0x42665A, movie_body);

using ScreenOperations = DirectTest;

TEST_F(ScreenOperations, DimLeavesTheBackgroundGlobalsAsTheGameDoes) {
    start();
    make_dib(DIB_A);
    make_dib(DIB_B);
    write_u32(0x5E549C, DIB_A);
    write_u32(0x5E1090, DIB_B);
    write_u32(0x5E1094, 0x1300000);
    dim_background(3);
    // One screen past the background's base: 614,400 bytes on. The base global itself then takes
    // the value planted at 0x5E1094.
    EXPECT_EQ(read_u32(0x5E1098), DIB_B + 640u * 480u * 2u);
    EXPECT_EQ(read_u32(0x5E1090), 0x1300000u);
    FatalFolder folder;
    // The call above replaced this global, so it is planted again for the refusals.
    write_u32(0x5E1090, DIB_B);
    // 3 was accepted above, so 4 is the first level refused; 0xFFFFFFFF is -1 read as unsigned.
    for (uint32_t level : {4u, 0xFFFFFFFFu}) EXPECT_DEATH(dim_background(level), "invalid background dim level");
    write_u32(0x4A2F1D, 0);
    commit(0x4A0000, 0x10000);
    EXPECT_DEATH(darken_caption_band(), "invalid caption scale");
    // Surfaces are found by their exact base: an address one pixel in is refused, though it lies
    // within DIB_A's memory.
    write_u32(0x5E549C, DIB_A + 2);
    EXPECT_DEATH(halve_band(3), "unregistered GPU surface " + std::to_string(DIB_A + 2));
}

TEST_F(ScreenOperations, CaptionScopesNestAndDropTheirMirrors) {
    start();
    make_dib(DIB_A);
    capture_stderr_begin();
    begin_caption_scope();
    begin_caption_scope();
    make_dib(DIB_B);
    // Lists DIB_B with the inner scope, whose end must unregister it. DIB_A is in no list and so
    // survives both ends.
    renderer_front().caption_scopes.back().push_back(DIB_B);
    end_caption_scope();
    end_caption_scope();
    EXPECT_EQ(capture_stderr_end(),
              "[direct] caption_scope=begin depth=1\n[direct] caption_scope=begin depth=2\n"
              "[direct] caption_scope=end depth=1\n[direct] caption_scope=end depth=0\n");
    EXPECT_EQ(renderer_front().surfaces.count(DIB_B), 0u);
    EXPECT_EQ(renderer_front().surfaces.count(DIB_A), 1u);
    FatalFolder folder;
    // The depth is back at 0, so a third end has no scope to close.
    EXPECT_DEATH(end_caption_scope(), "caption scope underflow");
}

TEST_F(ScreenOperations, LocationEntryEmptiesThePalettesAndDropsShadowMasks) {
    renderer_front().dos_palette_pages[0x9000] = {};
    renderer_front().dos_palettes[0x9000] = {};
    reset_scene_gpu_state();  // no layer: the maps still empty
    EXPECT_TRUE(renderer_front().dos_palette_pages.empty());
    EXPECT_TRUE(renderer_front().dos_palettes.empty());
    start();
    make_dib(DIB_A);
    make_dib(DIB_B);
    // The flag is the only difference that matters between the two surfaces, so it alone decides
    // which one is dropped.
    renderer_front().surfaces.at(DIB_B).shadow_mask = true;
    reset_scene_gpu_state();
    EXPECT_EQ(renderer_front().surfaces.count(DIB_A), 1u);
    EXPECT_EQ(renderer_front().surfaces.count(DIB_B), 0u);
}

using MovieFrames = DirectTest;

TEST_F(MovieFrames, UploadsTheVisibleRectangleOfTheCodecBuffer) {
    start();
    make_dib(DIB_A, 800, 600);
    write_u32(0x5E549C, DIB_A);
    write_u32(0x49D9FC, 800);
    write_u32(0x49DA00, 600);
    guest().esp = 0x200000;
    capture_stderr_begin();
    write_u32(guest().esp, 0xC0DE);
    replace_movie_frame();
    const std::string first = capture_stderr_end();
    // The 640 x 480 picture is centred: (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60, with a
    // pitch of 800 * 2 = 1600 bytes.
    EXPECT_NE(first.find("[direct] mvx5_frames=1 rect=80,60,640,480 pitch=1600\n"), std::string::npos) << first;
    const uint32_t buffer = movie_codec_buffer();
    ASSERT_NE(buffer, 0u);
    // The game's body painted the codec buffer, because the target global was switched for the
    // call; the next check shows it was put back.
    EXPECT_EQ(movie_target_seen, buffer);
    EXPECT_EQ(read_u32(0x5E549C), DIB_A);
    EXPECT_EQ(guest().esp, 0x200004u);
    const std::vector<uint16_t> picture = read_guest_pixels(DIB_A);
    // Index 48,080 wraps to 48,080 - 32,767 = 15,313 under the top bit.
    EXPECT_EQ(picture[60 * 800 + 80], 0x8000 | ((60 * 800 + 80) % 0x7FFF));  // +96,160 bytes into the buffer
    EXPECT_EQ(picture[60 * 800 + 79], 0);                          // the borders keep theirs
    EXPECT_EQ(picture[59 * 800 + 80], 0);
    // The last visible pixel: 80 + 640 - 1 = 719 across and 60 + 480 - 1 = 539 down.
    EXPECT_EQ(picture[539 * 800 + 719], 0x8000 | ((539 * 800 + 719) % 0x7FFF));
    EXPECT_EQ(picture[540 * 800 + 80], 0);
    for (int frame = 2; frame <= 500; ++frame) {
        capture_stderr_begin();
        // Each call pops the return address, so the stack pointer is set back for the next frame.
        guest().esp = 0x200000;
        replace_movie_frame();
        const std::string out = capture_stderr_end();
        // The first frame was logged above; after that the line comes once every 250 frames.
        EXPECT_EQ(out.find("mvx5_frames=") != std::string::npos, frame == 250 || frame == 500) << frame;
    }
    // The same buffer serves all 500 frames; it lasts until it is freed, after which its address
    // reads 0.
    EXPECT_EQ(movie_codec_buffer(), buffer);
    free_movie_codec_buffer();
    EXPECT_EQ(movie_codec_buffer(), 0u);
}

TEST_F(MovieFrames, OtherScreenSizesRunTheGamesBodyOnly) {
    start();
    make_dib(DIB_A, 1024, 768);
    write_u32(0x5E549C, DIB_A);
    write_u32(0x49D9FC, 1024);
    write_u32(0x49DA00, 768);
    guest().esp = 0x200000;
    write_u32(guest().esp, 0xC0DE);
    replace_movie_frame();
    EXPECT_EQ(movie_target_seen, DIB_A);  // the game's body, into the real target
    EXPECT_EQ(movie_codec_buffer(), 0u);
    EXPECT_EQ(renderer_front().uploads, 0u);
    // 640 x 400: the whole screen, pitch 1280.
    unregister_gpu_surface(DIB_A);
    make_dib(DIB_B, 640, 400);
    write_u32(0x5E549C, DIB_B);
    write_u32(0x49D9FC, 640);
    write_u32(0x49DA00, 400);
    guest().esp = 0x200000;
    capture_stderr_begin();
    replace_movie_frame();
    EXPECT_NE(capture_stderr_end().find("rect=0,0,640,400 pitch=1280"), std::string::npos);
    free_movie_codec_buffer();
}

TEST_F(MovieFrames, RefusalsStop) {
    start();
    make_dib(DIB_A, 640, 480);
    // Only 0x1000 bytes are mapped here, which the unmapped row case below relies on.
    commit(PLAIN, 0x1000);
    FatalFolder folder;
    // 1 + 640 = 641 runs one pixel past the surface's right edge.
    EXPECT_DEATH(upload_movie_frame(PLAIN, DIB_A, 1, 0, 640, 480, 1280), "invalid decoded movie rectangle");
    // 640 pixels of two bytes need a pitch of at least 1280.
    EXPECT_DEATH(upload_movie_frame(PLAIN, DIB_A, 0, 0, 640, 480, 1278), "invalid decoded movie rectangle");
    // The first row ends at 0xD00 and fits; the second would end at 0x1200, past the mapped
    // 0x1000, so rows beyond the first are checked too.
    EXPECT_DEATH(upload_movie_frame(PLAIN + 0x800, DIB_A, 0, 0, 640, 2, 1280), "unmapped decoded movie row");
    // Only 1,024 bytes remain below the top of the 32-bit address space, less than one 1,280-byte
    // row, so the source would wrap round to 0.
    EXPECT_DEATH(upload_movie_frame(0xFFFFFC00, DIB_A, 0, 0, 640, 2, 1280), "decoded movie source overflow");
    // Set after the other upload cases so that their refusals cannot come from this flag. The 1 x
    // 1 rectangle below is otherwise in range, which leaves the flag as the reason.
    renderer_front().surfaces.at(DIB_A).shadow_mask = true;
    EXPECT_DEATH(upload_movie_frame(PLAIN, DIB_A, 0, 0, 1, 1, 2), "invalid decoded movie rectangle");
    commit(0x660000, 0x10000);
    EXPECT_DEATH(draw_guest_line(DIB_A, 0, 0, 1, 1, 0), "packed line into a shadow mask");
}

}  // namespace
