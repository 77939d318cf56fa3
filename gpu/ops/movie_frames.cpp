/*
 * Lets the game's own code draw a movie frame into a private guest buffer, then uploads the
 * visible part to the GPU surface that was the real target. replace_movie_frame swaps the draw
 * target around the original body and hands the result to upload_movie_frame, which checks the
 * rectangle, packs its pixels and submits them. The buffer is allocated on the first frame that
 * takes this path and lives until free_movie_codec_buffer.
 */
#include "gpu/ops/movie_frames.h"

#include <cstdio>
#include <vector>

#include "gpu/front/renderer_front.h"
#include "gpu/ops/op_submit.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/scene.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/replacements.h"

namespace {

constexpr uint32_t MOVIE_PRESENT_VA = 0x42665A;
constexpr uint32_t CURRENT_DRAW_TARGET_VA = 0x5E549C;
constexpr uint32_t SCREEN_WIDTH_VA = 0x49D9FC;
constexpr uint32_t SCREEN_HEIGHT_VA = 0x49DA00;
// Room for the largest listed screen at two bytes a pixel: 800 * 600 * 2.
constexpr uint32_t CODEC_BUFFER_SIZE = 960000;
constexpr uint32_t PAGE_READWRITE = 4;

// Guest address of the buffer; 0 means that none is allocated.
uint32_t codec_buffer = 0;

struct MovieScreen {
    uint32_t width, height;
    int32_t left, top, shown_width, shown_height;
};
// The first two numbers are matched against the screen size, the others give the rectangle to
// upload. At 800 x 600 the 640 x 480 picture is centred, with 80 pixels left on each side and 60
// above and below.
constexpr MovieScreen MOVIE_SCREENS[] = {
    {800, 600, 80, 60, 640, 480}, {640, 480, 0, 0, 640, 480}, {640, 400, 0, 0, 640, 400},
    {320, 400, 0, 0, 320, 400},   {320, 200, 0, 0, 320, 200},
};

}  // namespace

uint32_t movie_codec_buffer() { return codec_buffer; }

void replace_movie_frame() {
    const LiftedFn body = original_body_for(MOVIE_PRESENT_VA);
    if (!body) fatal("missing reference function 0042665a");
    const uint32_t target = read_u32(CURRENT_DRAW_TARGET_VA);
    const uint32_t width = read_u32(SCREEN_WIDTH_VA), height = read_u32(SCREEN_HEIGHT_VA);
    const MovieScreen* screen = nullptr;
    for (const MovieScreen& s : MOVIE_SCREENS)
        if (s.width == width && s.height == height) screen = &s;
    // An unlisted screen size or a target in plain memory runs the original body untouched.
    if (!screen || !is_gpu_surface(target)) {
        body();
        return;
    }
    if (!codec_buffer) {
        codec_buffer = vm_alloc_logged(0, CODEC_BUFFER_SIZE, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!codec_buffer) fatal("cannot allocate MVX5 codec buffer");
    }
    // The body finds its target through this variable, so it draws into the buffer. The real
    // target must be put back before anything else in the game reads it.
    write_u32(CURRENT_DRAW_TARGET_VA, codec_buffer);
    body();
    write_u32(CURRENT_DRAW_TARGET_VA, target);
    // The source starts at the rectangle's first pixel: at 800 x 600 that is (800 * 60 + 80) * 2 =
    // 96160 bytes in, with a pitch of 1600.
    upload_movie_frame(codec_buffer + (width * uint32_t(screen->top) + uint32_t(screen->left)) * 2, target,
                       screen->left, screen->top, screen->shown_width, screen->shown_height, int32_t(width * 2));
}

void upload_movie_frame(uint32_t source, uint32_t target, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t pitch) {
    RendererOperation scope;
    CommitCacheScope cache;
    RendererFront& front = renderer_front();
    GpuSurface& S = require_gpu_surface(target);
    // Width and height are tested against the surface first, so the subtractions that follow
    // cannot go negative, and x + width, which could overflow, is never formed.
    if (S.shadow_mask || x < 0 || y < 0 || width <= 0 || height <= 0 || width > S.width || height > S.height ||
        x > S.width - width || y > S.height - height || int64_t(pitch) < 2 * int64_t(width))
        fatal("invalid decoded movie rectangle");
    // The end of the last row must stay within the 32-bit guest space, or the row addresses below
    // would wrap.
    if (uint64_t(source) + uint64_t(height - 1) * uint64_t(pitch) + 2 * uint64_t(width) > (1ull << 32))
        fatal("decoded movie source overflow");
    std::vector<uint32_t> words(size_t(width) * size_t(height));
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int32_t i = 0; i < height; ++i) {
        if (!read_guest_memory(MOVIE_PRESENT_VA, uint32_t(source + uint64_t(i) * uint64_t(pitch)), row.data(),
                               2 * uint64_t(width)))
            fatal("unmapped decoded movie row");
        // Level 0x40 marks each pixel as drawn, black ones included, so upload_op_pixels does not
        // trim them away.
        for (int32_t j = 0; j < width; ++j) words[size_t(i) * size_t(width) + size_t(j)] = row[size_t(j)] + 0x400000u;
    }
    // May replace the surface's target handle, so it has to come before the upload that draws into
    // it.
    resize_output_target(S);
    upload_op_pixels(S, {x, y, width, height}, words.data(), 9, 0, nullptr);
    front.ui += 1;
    front.movie_frames += 1;
    if (front.movie_frames == 1 || front.movie_frames % 250 == 0)
        std::fprintf(stderr, "[direct] mvx5_frames=%llu rect=%d,%d,%d,%d pitch=%d\n",
                     (unsigned long long)front.movie_frames, x, y, width, height, pitch);
}

void free_movie_codec_buffer() {
    if (!codec_buffer) return;
    if (!vm_free_logged(codec_buffer, 0, MEM_RELEASE)) fatal("cannot release MVX5 codec buffer");
    // With the address cleared, a second call does nothing and a later frame allocates afresh.
    codec_buffer = 0;
}
