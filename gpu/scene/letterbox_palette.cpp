/*
 * Fits pictures into windows, maps window positions back to guest pixels and shades 256-colour
 * palettes into RGB565 rows. Both palette builders turn a base triple and a step into per-channel
 * offsets and pass them to build_palette_row, which shades entry by entry through shade_channel.
 * build_lit_palette writes one or two rows and reports which, while build_shade_ramp fills all 32.
 * Nothing is kept between calls.
 */
#include "gpu/scene/letterbox_palette.h"

#include <algorithm>
#include <cmath>

namespace {

// Going through unsigned makes overflow wrap modulo 2^32, where signed overflow would be
// undefined: 2147483647 + 1 gives -2147483648.
int32_t wrap_add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

constexpr int32_t BASE_ROW_NUMBER = 16;  // row (32 - 16) & 31 = 16

// One row written from a triple and an offset; the row is (32 - n) & 31.
uint32_t write_row(const int32_t* triple, int32_t offset, int32_t n, bool quarter, const uint8_t* colours,
                   uint16_t* rows) {
    int32_t v[3];
    for (int c = 0; c < 3; ++c) {
        // The quarter is taken after the offset is added, so it scales the base too. The shift
        // rounds down: -5 >> 2 is -2.
        v[c] = wrap_add(triple[c], offset);
        if (quarter) v[c] >>= 2;
    }
    // The mask keeps the row within 0 to 31 for any n: 1 gives row 31, 32 gives row 0 and 33 gives
    // row 31 again.
    const uint32_t r = static_cast<uint32_t>(32 - n) & 31;
    build_palette_row(colours, v[0], v[1], v[2], rows + 256 * r);
    return 1u << r;
}

}  // namespace

// The smaller of the two scales makes both sides fit. An area of 1920 x 1080 with aspect 4:3 has
// scales 480 and 360, so the picture is 1440 x 1080 at x = 240. A very thin area still gets at
// least one pixel each way; a side of zero or less gives an empty rectangle.
LetterboxRect fit_letterbox_rect(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (a <= 0 || b <= 0 || c <= 0 || d <= 0) return {0, 0, 0, 0};
    const double sx = static_cast<double>(a) / c, sy = static_cast<double>(b) / d;
    const double s = sy < sx ? sy : sx;
    const int32_t width = std::max(1, static_cast<int32_t>(std::floor(c * s)));
    const int32_t height = std::max(1, static_cast<int32_t>(std::floor(d * s)));
    return {(a - width) / 2, (b - height) / 2, width, height};
}

// Invalid input returns false and leaves the outputs untouched, whereas a position outside the
// picture returns false with clamped outputs. For the picture at x = 240, width 1440, and a
// 640-wide guest, wx = 960 gives 720 * 640 / 1440 = 320. The right and bottom edges are outside:
// wx = 1680 gives 640, clamped to 639, and false.
bool window_to_guest_coords(const LetterboxRect& rect, int32_t gw, int32_t gh, float wx, float wy, float* gx,
                            float* gy) {
    if (!gx || !gy || rect.width <= 0 || rect.height <= 0 || gw <= 0 || gh <= 0 || !std::isfinite(wx) ||
        !std::isfinite(wy))
        return false;
    const float x = (wx - static_cast<float>(rect.x)) * static_cast<float>(gw) / static_cast<float>(rect.width);
    const float y = (wy - static_cast<float>(rect.y)) * static_cast<float>(gh) / static_cast<float>(rect.height);
    *gx = std::clamp(x, 0.0f, static_cast<float>(gw - 1));
    *gy = std::clamp(y, 0.0f, static_cast<float>(gh - 1));
    const float left = static_cast<float>(rect.x), top = static_cast<float>(rect.y);
    return left <= wx && wx < left + static_cast<float>(rect.width) && top <= wy &&
           wy < top + static_cast<float>(rect.height);
}

uint8_t shade_channel(uint8_t c, int32_t o) {
    // An offset counts double: 100 with offset 50 becomes 200. Clamping the offset first also
    // keeps the doubling from overflowing.
    const int32_t v = c + 2 * std::clamp(o, -127, 127);
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

void build_palette_row(const uint8_t* colours, int32_t ro, int32_t go, int32_t bo, uint16_t* row) {
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = colours + 4 * i;
        row[i] = static_cast<uint16_t>((shade_channel(e[2], ro) >> 3) << 11 | (shade_channel(e[1], go) >> 2) << 5 |
                                       (shade_channel(e[0], bo) >> 3));
    }
}

// Rows missing from the mask are left as they were, and null input returns 0.
uint32_t build_lit_palette(const LitPaletteParams* p, const uint8_t* colours, uint16_t* rows) {
    if (!p || !colours || !rows) return 0;
    uint32_t mask = 0;
    const int32_t level = wrap_add(p->level, 1);
    const int32_t* base = p->tinted ? p->tint : p->offset;
    const int32_t k = p->tinted ? p->actor_scale : p->scale;
    // With level 3 and k = 8, the step row is 4, its offset is 4 * 8 >> 2 = 8 and it lands in row
    // 28. An untinted palette with a scale of 0 skips this row. A step row of 16 is overwritten by
    // the base row below.
    if (p->tinted || k != 0) mask |= write_row(base, wrap_mul(level, k) >> 2, level, false, colours, rows);
    // The base row is row 16, where the game's own update writes it and
    // where the draw's translucent pass (block row 15, bank row 31 - 15)
    // takes it.
    if (!p->tinted && p->lit_project)
        mask |= write_row(base, wrap_mul(12, k), BASE_ROW_NUMBER, true, colours, rows);
    else
        mask |= write_row(base, 0, BASE_ROW_NUMBER, false, colours, rows);
    return mask;
}

// Row j gets the start triple plus j * step >> 2, so step 6 adds 4 at row 3. The start equals the
// offsets build_lit_palette uses for its base row.
void build_shade_ramp(const LitPaletteParams* p, const uint8_t* colours, int32_t step, uint16_t* rows) {
    if (!p || !colours || !rows) return;
    const int32_t* base = p->tinted ? p->tint : p->offset;
    int32_t start[3];
    for (int c = 0; c < 3; ++c)
        start[c] = !p->tinted && p->lit_project ? wrap_add(base[c], wrap_mul(12, p->scale)) >> 2 : base[c];
    for (int32_t j = 0; j < 32; ++j) {
        const int32_t o = wrap_mul(j, step) >> 2;
        int32_t v[3];
        // This sum is clamped rather than wrapped, so a large offset stays at its end of the range
        // instead of changing sign.
        for (int c = 0; c < 3; ++c)
            v[c] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{start[c]} + o, INT32_MIN, INT32_MAX));
        build_palette_row(colours, v[0], v[1], v[2], rows + 256 * j);
    }
}
