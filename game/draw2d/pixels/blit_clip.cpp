// The clip set-up that the sprite blit, its translucent variant, the
// sliding-weight blit and the UI image copy share.
#include "game/draw2d/pixels/pixel_support.h"

namespace {
// Coordinates travel as unsigned words but compare as signed, so 0xFFFFFFF6 counts as -10, left of
// column 0.
bool less(uint32_t a, uint32_t b) { return static_cast<int32_t>(a) < static_cast<int32_t>(b); }
}  // namespace

// Rejected returns before any blit global is written, so they keep their earlier values; Empty and
// Drawn both store the full set.
BlitClip blit_clip(LiftedFrame& f, uint32_t left, uint32_t top, uint32_t width, uint32_t height, bool half_width,
                   bool half_height, uint32_t tw, uint32_t th) {
    const uint32_t dw = half_width ? width >> 1 : width;
    const uint32_t dh = half_height ? height >> 1 : height;
    const uint32_t right = left + dw;
    const uint32_t bottom = top + dh;
    f.cmp(left, tw);
    if (!less(left, tw)) return BlitClip::Rejected;
    f.cmp(top, th);
    if (!less(top, th)) return BlitClip::Rejected;
    f.cmp(right, 0);
    // A right edge of exactly 0 passes this test, and draw_width later comes out as 0.
    if (less(right, 0)) return BlitClip::Rejected;
    f.cmp(bottom, 0);
    if (less(bottom, 0)) return BlitClip::Rejected;

    // dest_left and dest_gap are in bytes, two a pixel; the draw sizes count pixels and rows.
    uint32_t skip_rows = 0, dest_row = top, skip_left = 0, dest_left = 2 * left;
    uint32_t draw_width = dw, draw_height = dh;
    uint32_t skip_right = half_height ? width : 0;
    uint32_t dest_gap = 2 * (tw - right);
    if (less(left, 0)) {
        dest_left = 0;
        skip_left = 0u - left;
        draw_width = dw + left;
    }
    if (!less(right, tw)) {
        dest_gap = 0;
        skip_right = right - tw;
        // Cuts what the left clip left over, so an image past both edges loses both parts: left
        // -10, dw 700, tw 640 gives 690, then 640.
        draw_width -= right - tw;
    }
    if (less(top, 0)) {
        dest_row = 0;
        skip_rows = 0u - top;
        draw_height = dh + top;
    }
    if (!less(bottom, th)) draw_height -= bottom - th;
    blit_skip_rows.set(skip_rows);
    blit_dest_row.set(dest_row);
    blit_skip_left.set(skip_left);
    blit_dest_left.set(dest_left);
    blit_skip_right.set(skip_right);
    blit_dest_gap.set(dest_gap);
    blit_draw_width.set(draw_width);
    blit_draw_height.set(draw_height);
    f.cmp(draw_width, 0);
    if (!less(0, draw_width)) return BlitClip::Empty;
    f.cmp(draw_height, 0);
    if (!less(0, draw_height)) return BlitClip::Empty;
    return BlitClip::Drawn;
}
