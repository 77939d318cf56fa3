// The 2D operations against the guest's arithmetic computed on the host.
#include <algorithm>
#include <set>
#include <utility>

#include "gpu/layer/tests/gpu_fixture.h"

namespace {

constexpr int W = 32, H = 16;
constexpr int RX = 5, RY = 3, RW = 16, RH = 8;

// Drops the low 8 bits of the state, which repeat after short periods in a generator of this type;
// callers then take the low bits of the result.
uint32_t lcg(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Reference for the plain blend. Level 0 keeps the old pixel, 63 and up takes the source, and
// between them h = a / 2 weighs five-bit channels. In format 0 green is read from its upper five
// bits, so its lowest bit comes out 0. The weights add up to 31 but the division is by 32, so even
// h = 0 darkens: an old value of 31 becomes 961 >> 5 = 30.
uint16_t host_blend(uint16_t d, uint16_t s, uint32_t a, int format) {
    if (a == 0) return d;
    if (a >= 63) return s;
    const uint32_t h = a >> 1, rs = format == 0 ? 11 : 10, gs = format == 0 ? 6 : 5;
    auto ch = [&](uint32_t shift) { return ((((d >> shift) & 31) * (31 - h) + ((s >> shift) & 31) * h) >> 5) << shift; };
    return uint16_t(ch(rs) | ch(gs) | ch(0));
}

// Reference for the table blend, used from level 128, where h is 64 to 127. There 31 - h wraps
// below zero, and the offset of 3072 brings the index back into the table: for h = 127 the old
// pixel reads entries 0 to 31 and the source reads up to 127 * 32 + 31 + 3072 = 7167, the last of
// 256 * 28. Index 3664, before the offset, gets the level itself as its low byte.
uint16_t host_lookup_blend(uint16_t d, uint16_t s, uint32_t a, int format, const std::vector<uint32_t>& table) {
    auto value = [&](uint32_t i) {
        uint32_t t = table[(i + 3072u) & 0xFFFFFFFFu];
        return i == 3664 ? (t & 0xFFFFFF00u) | a : t;
    };
    const uint32_t h = a >> 1, rs = format == 0 ? 11 : 10, gs = format == 0 ? 6 : 5;
    // The sum is not cut to five bits, so with 16-bit entries a channel can reach 4095. The
    // channels are then added, not joined with OR, so such an excess carries into the channel
    // above before the cut to 16 bits.
    auto ch = [&](uint32_t dc, uint32_t sc) { return (value((31u - h) * 32u + dc) + value(h * 32u + sc)) >> 5; };
    const uint32_t r = ch((d >> rs) & 31, (s >> rs) & 31), g = ch((d >> gs) & 31, (s >> gs) & 31),
                   b = ch(d & 31, s & 31);
    return uint16_t(((r << rs) + (g << gs) + b) & 0xFFFF);
}

// Reference for dimming, with f as the colour format. Level 0 clears the lowest bit of each
// channel, level 1 halves, level 2 drops two low bits and then halves, and level 3 quarters. A
// blue of 31 becomes 30, 15, 14 and 7.
uint16_t host_dim(uint16_t s, uint32_t level, int f) {
    if (f == 0) {
        if (level == 0) return s & 0xF7DE;
        if (level == 1) return ((s & 0x1E) >> 1) | (((s & 0x7C0) >> 6) << 5) | (((s & 0xF000) >> 12) << 11);
        if (level == 2) return ((s & 0x1C) >> 1) | (((s & 0x780) >> 6) << 5) | (((s & 0xE000) >> 12) << 11);
        return ((s & 0x1C) >> 2) | (((s & 0x780) >> 7) << 5) | (((s & 0xE000) >> 13) << 11);
    }
    if (level == 0) return s & 0x7BDE;
    if (level == 1) return ((s & 0x1E) >> 1) | (((s & 0x3C0) >> 6) << 5) | (((s & 0x7800) >> 11) << 10);
    if (level == 2) return ((s & 0x1C) >> 1) | (((s & 0x380) >> 6) << 5) | (((s & 0x7000) >> 11) << 10);
    return ((s & 0x1C) >> 2) | (((s & 0x380) >> 7) << 5) | (((s & 0x7000) >> 12) << 10);
}

// One pixel inside the rectangle: d the old value, t the packed texel.
uint16_t host_inside(int kind, uint16_t d, uint32_t t, uint32_t value, int format, bool last_row,
                     const std::vector<uint32_t>& table) {
    switch (kind) {
    case 0: return d;
    case 3: return uint16_t(value);
    case 7: {
        if (last_row) return 0;
        const uint16_t R = format == 0 ? 0xF800 : 0x7C00, G = format == 0 ? 0x07E0 : 0x03E0;
        return uint16_t(((d & 0x1F) >> 1) | (((d & R) >> 1) & R) | (((d & G) >> 1) & G));
    }
    // The mask is the same for both formats, which shows in format 1: red's lowest bit, 0x0400,
    // passes it and moves to 0x0200, the top of green.
    case 8: return uint16_t((d & 0xF7DE) >> 1);
    }
    uint16_t s = uint16_t(t & 0xFFFF);
    const uint32_t a = t >> 16;
    // The order of these tests is the rule: kind 6 copies even a texel of level 0, the rest keep
    // the old pixel there, and kind 9 copies at any other level. Both copies skip the halving and
    // the format change below.
    if (kind == 6) return s;
    if (a == 0) return d;
    if (kind == 9) return s;
    // The mask clears the lowest bits of red and green, which the shift would otherwise push into
    // the neighbouring channel. The sum is an int, so a carry out of bit 15 survives until the
    // shift.
    if (kind == 2) s = uint16_t(((s & 0xF7DF) + (d & 0xF7DF)) >> 1);
    if (value) s = uint16_t((s & 0xF7DE) >> 1);
    // Packed texels are 565 in both formats, so format 1 drops green's lowest bit and moves red
    // and green down by one. This follows the averaging and halving, whose masks are made for 565.
    if (format) s = uint16_t(((s & 0xFFC0) >> 1) | (s & 0x1F));
    if (kind == 2) return s;
    // In kind 10, levels 63 to 127 still go to host_blend and come out opaque.
    return kind == 10 && a >= 128 ? host_lookup_blend(d, s, a, format, table) : host_blend(d, s, a, format);
}

// Shares one random picture per colour format, a 16x8 packed source and a lookup table. Host
// copies of them stay here so that tests can compute the pixels they expect.
class ScreenOps : public GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (!layer) return;
        uint32_t seed = 12345;
        for (int f = 0; f < 2; ++f) {
            before[f].resize(W * H);
            for (uint16_t& p : before[f]) p = uint16_t(lcg(seed));
            if (f == 0)
                for (uint16_t& p : before[f]) p = pack_rgba(expand_rgba(p, 0), 0);
        }
        // The alpha codes that matter, then the rest of the range.
        const uint32_t codes[] = {0, 1, 31, 62, 63, 64, 127, 128, 200, 228, 229, 255};
        texels.resize(RW * RH);
        for (size_t i = 0; i < texels.size(); ++i) {
            const uint32_t code = i < 12 ? codes[i] : lcg(seed) & 255;
            texels[i] = (lcg(seed) & 0xFFFF) | code << 16;
        }
        // Source colour 16 of a code 228 texel reaches index 3664 (h = 114).
        texels[12] = 0xFFFFu | 228u << 16;
        // 229 >> 1 is 114 too, and a channel of 16 gives 114 * 32 + 16 = 3664 for red, green and
        // blue. Unless the operation halves the source, this texel reaches the patched entry three
        // times.
        texels[13] = (16u << 11 | 16u << 6 | 16u) | 229u << 16;
        packed = gpu_upload_image_alt(layer, RW, RH, texels.data(), RW * 4);
        table.resize(256 * 28);
        for (uint32_t& v : table) v = lcg(seed) & 0xFFFF;
        lookup = gpu_upload_image_alt(layer, 256, 28, table.data(), 256 * 4);
    }

    std::vector<uint16_t> before[2];
    std::vector<uint32_t> texels, table;
    GpuHandle packed = 0, lookup = 0;
};

struct KindCase {
    int kind;
    int format;
    uint32_t value;
};

}  // namespace

TEST_F(ScreenOps, EachKindRewritesThePictureAsTheGuestWould) {
    const KindCase cases[] = {
        {0, 0, 0},      {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {2, 0, 0}, {2, 1, 1}, {3, 0, 0xBEEF}, {3, 1, 0x8123},
        {6, 0, 0},      {6, 1, 0}, {7, 0, 0}, {7, 1, 0}, {8, 0, 0}, {8, 1, 0}, {9, 0, 0},      {9, 1, 1},
        {10, 0, 0},     {10, 1, 0}, {10, 0, 1},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " format " + std::to_string(c.format) + " value " +
                     std::to_string(c.value));
        GpuHandle target = planted_target(W, H, before[c.format], c.format);
        ScreenOp op;
        op.kind = c.kind;
        op.target = target;
        op.source = (c.kind == 0 || c.kind == 3 || c.kind == 7 || c.kind == 8) ? 0 : packed;
        op.lookup = c.kind == 10 ? lookup : 0;
        op.x = RX;
        op.y = RY;
        op.width = RW;
        op.height = RH;
        op.format = c.format;
        op.value = c.value;
        // A target has two images, and current tells which one holds the picture. 1 - current
        // below means that the operation wrote the other image and swapped.
        const uint32_t current = gpu_lookup_handle(layer, target)->current;
        ASSERT_EQ(gpu_run_2d_operation(layer, &op, nullptr), 1) << layer->error_text;
        // One that reads the pixels it writes goes into a pass of its own
        // over the other image; the others (fills, opaque and keyed copies)
        // join the planting's pass on the same image.
        const bool keyed = c.kind == 3 || c.kind == 6 || c.kind == 9;
        EXPECT_EQ(gpu_lookup_handle(layer, target)->current, keyed ? current : 1 - current);
        std::vector<uint16_t> after = read_packed(target, c.format);
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint16_t d = before[c.format][y * W + x];
                const bool inside = x >= RX && x < RX + RW && y >= RY && y < RY + RH;
                // Kind 6 blackens what lies outside its rectangle; the other kinds must leave it
                // alone.
                uint16_t want = c.kind == 6 ? 0 : d;
                if (inside)
                    want = host_inside(c.kind, d, texels[(y - RY) * RW + (x - RX)], c.value, c.format,
                                       y == RY + RH - 1, table);
                if (after[y * W + x] != want && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << after[y * W + x] << " want "
                                  << want << " (old " << d << ")";
            }
        EXPECT_EQ(wrong, 0);
        gpu_release_handle(layer, target);
    }
}

TEST_F(ScreenOps, BlendEdgesAndDimLevels) {
    // Code 62: white over black gives 30 per 5-bit channel.
    EXPECT_EQ(host_blend(0, 0xFFFF, 62, 0), (30 << 11) | (30 << 6) | 30);
    const uint32_t white62 = 0xFFFFu | 62u << 16;
    GpuHandle src = gpu_upload_image_alt(layer, 1, 1, &white62, 4);
    GpuHandle target = planted_target(2, 1, {0, 0}, 0);
    ScreenOp op;
    op.kind = 1;
    op.target = target;
    op.source = src;
    op.width = 1;
    op.height = 1;
    ASSERT_EQ(gpu_run_2d_operation(layer, &op, nullptr), 1);
    EXPECT_EQ(read_packed(target, 0), (std::vector<uint16_t>{(30 << 11) | (30 << 6) | 30, 0}));

    // Dim: the whole source target, darkened, rectangle ignored.
    for (int format : {0, 1})
        for (uint32_t level = 0; level < 4; ++level) {
            GpuHandle source = planted_target(W, H, before[format], format);
            GpuHandle dest = gpu_create_target(layer, W, H, W, H);
            ScreenOp dim;
            dim.kind = 5;
            dim.target = dest;
            dim.source = source;
            dim.value = level;
            dim.format = format;
            ASSERT_EQ(gpu_run_2d_operation(layer, &dim, nullptr), 1);
            std::vector<uint16_t> got = read_packed(dest, format);
            for (int i = 0; i < W * H; ++i)
                ASSERT_EQ(got[i], host_dim(before[format][i], level, format))
                    << "format " << format << " level " << level << " pixel " << i;
        }
    // Ties the reference to a fixed number: white at level 3 gives 7, 15 and 7, and 7 << 11 | 15
    // << 5 | 7 is 0x39E7.
    EXPECT_EQ(host_dim(0xFFFF, 3, 0), 0x39E7);
    EXPECT_EQ(layer->counters.operation_copies, 8u);
}

TEST_F(ScreenOps, CopyScalesTheWholeSource) {
    std::vector<uint16_t> small(16 * 8);
    for (size_t i = 0; i < small.size(); ++i) small[i] = uint16_t(i * 517 + 3);
    for (uint16_t& p : small) p = pack_rgba(expand_rgba(p, 0), 0);
    GpuHandle source = planted_target(16, 8, small, 0);
    GpuHandle dest = planted_target(W, H, before[0], 0);
    ScreenOp op;
    op.kind = 4;
    op.target = dest;
    op.source = source;
    // This offset and the 1x1 size must have no effect. The copy fills the target, and with 16x8
    // going into 32x16 a source pixel covers 2x2, so (5, 3) reads (2, 1).
    op.x = 3;
    op.width = 1;
    op.height = 1;
    ASSERT_EQ(gpu_run_2d_operation(layer, &op, nullptr), 1);
    std::vector<uint16_t> got = read_packed(dest, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(got[y * W + x], small[(y / 2) * 16 + x / 2]) << x << "," << y;
}

TEST_F(ScreenOps, ValidationInOrder) {
    GpuHandle target = gpu_create_target(layer, W, H, W, H);
    const uint32_t rgba = 0;
    GpuHandle colour = gpu_upload_image_default(layer, 1, 1, &rgba, 4);
    // One row short of 28, to show that the height is checked. The table after it has the right
    // size but comes from the default upload, so it is not a packed one.
    std::vector<uint32_t> short_table(256 * 27);
    GpuHandle table27 = gpu_upload_image_alt(layer, 256, 27, short_table.data(), 1024);
    std::vector<uint32_t> rgba_table(256 * 28);
    GpuHandle table_rgba = gpu_upload_image_default(layer, 256, 28, rgba_table.data(), 1024);
    struct Case {
        ScreenOp op;
        const char* message;
    };
    auto make = [&](int kind, GpuHandle t, GpuHandle source, int32_t w, int32_t h, int format, uint32_t value,
                    GpuHandle lk) {
        ScreenOp op;
        op.kind = kind;
        op.target = t;
        op.source = source;
        op.width = w;
        op.height = h;
        op.format = format;
        op.value = value;
        op.lookup = lk;
        return op;
    };
    // Each entry has one flaw. Kinds end at 10, so 11 and -1 lie just outside the range, and the
    // packed source is 16x8, so a width of 17 or a height of 9 asks for one texel too many.
    const Case cases[] = {
        {make(3, 0, 0, 1, 1, 0, 0, 0), "2D target is stale or not a target"},
        {make(3, packed, 0, 1, 1, 0, 0, 0), "2D target is stale or not a target"},
        {make(11, target, 0, 1, 1, 0, 0, 0), "unknown 2D operation/format"},
        {make(-1, target, 0, 1, 1, 0, 0, 0), "unknown 2D operation/format"},
        {make(3, target, 0, 1, 1, 2, 0, 0), "unknown 2D operation/format"},
        {make(3, target, 0, -1, 1, 0, 0, 0), "negative 2D extent"},
        {make(10, target, packed, 1, 1, 0, 0, table27), "lookup blend requires a 256x28 packed table snapshot"},
        {make(10, target, packed, 1, 1, 0, 0, table_rgba), "lookup blend requires a 256x28 packed table snapshot"},
        {make(4, target, packed, 1, 1, 0, 0, 0), "copy requires a GPU source target"},
        {make(1, target, colour, 1, 1, 0, 0, 0), "packed source is stale or too small"},
        {make(1, target, packed, RW + 1, 1, 0, 0, 0), "packed source is stale or too small"},
        {make(9, target, packed, 1, RH + 1, 0, 0, 0), "packed source is stale or too small"},
        {make(5, target, target, 1, 1, 0, 4, 0), "invalid dim level"},
    };
    for (const Case& c : cases) {
        layer->error_text.clear();
        EXPECT_EQ(gpu_run_2d_operation(layer, &c.op, nullptr), 0) << c.message;
        EXPECT_EQ(layer->error_text, c.message);
    }
    EXPECT_EQ(gpu_lookup_handle(layer, target)->current, 0u);
    EXPECT_EQ(layer->counters.operations, 0u);
    // Level 3 is the highest one accepted. Source and target are the same handle here, which must
    // be allowed.
    ScreenOp dim3 = make(5, target, target, 1, 1, 0, 3, 0);
    EXPECT_EQ(gpu_run_2d_operation(layer, &dim3, nullptr), 1);
}

TEST_F(ScreenOps, ZeroExtentStillRunsThePass) {
    for (int kind : {3, 6}) {
        GpuHandle target = planted_target(W, H, before[0], 0);
        ScreenOp op;
        op.kind = kind;
        op.target = target;
        op.source = kind == 6 ? packed : 0;
        op.value = 0x1234;
        // With no extent a fill moves to the other image, although a fill with a real rectangle
        // stays on the current one, as the test of each kind shows.
        const uint32_t current = gpu_lookup_handle(layer, target)->current;
        ASSERT_EQ(gpu_run_2d_operation(layer, &op, nullptr), 1);
        // Kind 6 writes the whole target and joins the planting's pass.
        EXPECT_EQ(gpu_lookup_handle(layer, target)->current, kind == 6 ? current : 1 - current);
        EXPECT_EQ(read_packed(target, 0), kind == 6 ? std::vector<uint16_t>(W * H, 0) : before[0]);
    }
}

TEST_F(ScreenOps, AWindowSizedTargetKeepsItsBars) {
    // The 640x480 picture is scaled by 1080 / 480 = 2.25 to 1440x1080 and centred, leaving (1920 -
    // 1440) / 2 = 240 pixels of bar on each side. The pixels read below lie on both sides of the
    // edges at 240 and 1680.
    GpuHandle target = gpu_create_target(layer, 1920, 1080, 640, 480);
    ScreenOp fill;
    fill.kind = 3;
    fill.target = target;
    fill.width = 640;
    fill.height = 480;
    fill.value = 0xFFFF;
    ASSERT_EQ(gpu_run_2d_operation(layer, &fill, nullptr), 1);
    std::vector<uint32_t> rgba = read_rgba(target);
    EXPECT_EQ(rgba[540 * 1920 + 100], 0xFF000000u);   // left bar (canvas 240, 0, 1440, 1080)
    EXPECT_EQ(rgba[540 * 1920 + 239], 0xFF000000u);
    EXPECT_EQ(rgba[540 * 1920 + 240], 0xFFFFFFFFu);
    EXPECT_EQ(rgba[540 * 1920 + 1679], 0xFFFFFFFFu);
    EXPECT_EQ(rgba[540 * 1920 + 1680], 0xFF000000u);
    // Kind 6 blackens everything outside its rectangle, bars included.
    fill.value = 0x1234;
    fill.x = fill.y = 0;
    fill.width = 1;
    fill.height = 1;
    fill.kind = 6;
    fill.source = packed;
    // First make the bars white with a full-canvas fill.
    ScreenOp white;
    white.kind = 3;
    white.target = target;
    white.width = 1920;
    white.height = 1080;
    white.value = 0xFFFF;
    // The rectangle is now taken in render pixels, not logical ones, which is what lets it reach
    // the bars.
    white.full_canvas = 1;
    ASSERT_EQ(gpu_run_2d_operation(layer, &white, nullptr), 1);
    EXPECT_EQ(read_rgba(target)[540 * 1920 + 100], 0xFFFFFFFFu);
    ASSERT_EQ(gpu_run_2d_operation(layer, &fill, nullptr), 1);
    // x = 1000 lies inside the picture but outside the 1x1 rectangle, so it goes black like the
    // bar. texels[0] has level 0 and is copied all the same.
    rgba = read_rgba(target);
    EXPECT_EQ(rgba[540 * 1920 + 100], 0xFF000000u);
    EXPECT_EQ(rgba[540 * 1920 + 1000], 0xFF000000u);
    // Guest pixel (0, 0) covers render pixels 240..242 x 0..2.
    EXPECT_EQ(pack_rgba(rgba[240], 0), uint16_t(texels[0] & 0xFFFF));
}

TEST_F(ScreenOps, LinesLightTheirPixelsOnly) {
    struct Case {
        int32_t x0, y0, x1, y1;
        // The expected pixels settle the ties. From (0, 0) to (4, 2), y is 0.5 at x = 1 and goes
        // to 1, and the reversed line lights the same pixels. From (3, 0) to (1, 4), x is 2.5 at y
        // = 1 and goes to 2. The line from x = -3 is clipped to x 0 to 2.
        std::set<std::pair<int, int>> lit;
    } cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {5, 5, 5, 5, {{5, 5}}},
        {3, 0, 1, 4, {{3, 0}, {2, 1}, {2, 2}, {1, 3}, {1, 4}}},
        {-3, 1, 2, 1, {{0, 1}, {1, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        GpuHandle target = planted_target(W, H, before[0], 0);
        const uint32_t current = gpu_lookup_handle(layer, target)->current;
        ASSERT_EQ(gpu_draw_line(layer, target, c.x0, c.y0, c.x1, c.y1, 0xFFFF, 0), 1) << layer->error_text;
        EXPECT_EQ(gpu_lookup_handle(layer, target)->current, current);
        std::vector<uint16_t> got = read_packed(target, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint16_t want = c.lit.count({x, y}) ? 0xFFFF : before[0][y * W + x];
                ASSERT_EQ(got[y * W + x], want) << "line " << c.x0 << "," << c.y0 << " pixel " << x << "," << y;
            }
    }
    GpuHandle target = gpu_create_target(layer, W, H, W, H);
    // The refused coordinates are one step beyond 32767 in magnitude. -32767 is accepted even
    // though it lies far outside the target.
    EXPECT_EQ(gpu_draw_line(layer, target, -32768, 0, 0, 0, 1, 0), 0);
    EXPECT_EQ(layer->error_text, "line coordinate outside supported integer range");
    EXPECT_EQ(gpu_draw_line(layer, target, 0, 0, 0, 32768, 1, 0), 0);
    EXPECT_EQ(gpu_draw_line(layer, target, -32767, 0, 0, 0, 1, 0), 1);
}

// A partial operation's pass covers its own pixels and those where the
// scratch image is behind, and operations on pixels no other one of the
// pass touched share a pass; the pictures must be those of whole passes,
// read after every operation or once after all.
TEST_F(ScreenOps, PartialPassesGiveTheWholePassesPicture) {
    // A 640x480 picture gets scales of 2.25, 5 / 3, 1.6 and 1.25 in the larger sizes, so a logical
    // pixel covers varying numbers of render pixels, while 640x480 and 32x16 have scale 1. With
    // each_step the targets are read after each operation; without it operations can gather in
    // pending passes.
    const struct {
        int width, height;
        bool each_step;
    } sizes[] = {{1920, 1080, true}, {1280, 800, true}, {800, 600, true}, {32, 16, true},
                 {1920, 1080, false}, {1366, 768, false}, {640, 480, false}, {32, 16, false}};
    for (const auto& size : sizes) {
        const int LW = size.width == 32 ? 32 : 640, LH = size.width == 32 ? 16 : 480;
        // Both get the same operations: target 0 with partial passes, target 1 with whole_passes
        // set, which makes it the reference.
        GpuHandle targets[2] = {gpu_create_target(layer, size.width, size.height, LW, LH),
                                gpu_create_target(layer, size.width, size.height, LW, LH)};
        GpuHandle other = gpu_create_target(layer, size.width, size.height, LW, LH);
        uint32_t seed = 777;
        std::vector<uint32_t> start(size_t(LW) * LH);
        for (uint32_t& t : start) t = (lcg(seed) & 0xFFFF) | 64u << 16;
        const GpuHandle picture = gpu_upload_image_alt(layer, LW, LH, start.data(), uint64_t(LW) * 4);
        const int kinds[] = {1, 2, 3, 7, 8, 9, 10, 11, 0, 5, 6, 4};
        std::vector<ScreenOp> ops;
        for (int step = 0; step < 40; ++step) {
            ScreenOp op;
            op.kind = step == 0 ? 9 : kinds[lcg(seed) % 12];
            op.source = step == 0 ? picture : packed;
            op.x = step == 0 ? 0 : int32_t(lcg(seed) % uint32_t(LW + 8)) - 4;
            op.y = step == 0 ? 0 : int32_t(lcg(seed) % uint32_t(LH + 8)) - 4;
            // Runs from 0 to the full width of the packed source. A zero extent is accepted, and a
            // larger one would be refused.
            op.width = step == 0 ? LW : int32_t(lcg(seed) % (RW + 1));
            op.height = step == 0 ? LH : int32_t(lcg(seed) % (RH + 1));
            op.value = op.kind == 5 ? lcg(seed) % 4 : op.kind == 3 ? lcg(seed) & 0xFFFF : lcg(seed) % 2;
            op.lookup = lookup;
            op.format = int32_t(lcg(seed) % 2);
            op.full_canvas = lcg(seed) % 5 == 0;
            // Most of them away from the big operations, so passes grow.
            if ((op.kind == 4 || op.kind == 5 || op.kind == 6) && lcg(seed) % 3) op.kind = 1;
            // Copy and dim need a target as their source. This has to follow the thinning above,
            // because an operation turned into kind 1 still needs the packed image.
            if (op.kind == 4 || op.kind == 5) op.source = other;
            ops.push_back(op);
        }
        // Works on a copy, so the list can be replayed on the other target, and puts whole_passes
        // back to 0 for the calls that follow. Kind 11 stands for a line, with width and height as
        // the distance from its first end to its second.
        const auto run = [&](int t, const ScreenOp& o) {
            ScreenOp op = o;
            layer->whole_passes = uint8_t(t);
            op.target = targets[t];
            const int ok = op.kind == 11 ? gpu_draw_line(layer, op.target, op.x, op.y, op.x + op.width,
                                                         op.y + op.height, uint16_t(op.value), op.format)
                                         : gpu_run_2d_operation(layer, &op, nullptr);
            layer->whole_passes = 0;
            return ok;
        };
        for (size_t step = 0; step < ops.size(); ++step) {
            if (!size.each_step) break;
            for (int t = 0; t < 2; ++t) ASSERT_EQ(run(t, ops[step]), 1) << layer->error_text;
            ASSERT_EQ(read_rgba(targets[0]), read_rgba(targets[1]))
                << size.width << "x" << size.height << " step " << step << " kind " << ops[step].kind;
        }
        if (!size.each_step) {
            for (int t = 0; t < 2; ++t) {
                size_t longest = 0;
                for (const ScreenOp& op : ops) {
                    ASSERT_EQ(run(t, op), 1) << layer->error_text;
                    // Looked at after each operation because a pending pass may be recorded before
                    // the list ends.
                    for (const PendingLevel& level : layer->pending.levels)
                        longest = std::max(longest, level.draws.size());
                }
                // Passes of several operations were drawn.
                if (t == 0) EXPECT_GE(longest, 2u) << size.width;
            }
            EXPECT_EQ(read_rgba(targets[0]), read_rgba(targets[1])) << size.width << "x" << size.height;
        }
        for (GpuHandle h : {targets[0], targets[1], other, picture}) gpu_release_handle(layer, h);
        gpu_layer_end_frame(layer);
    }
}

// A frame's small packed uploads share the atlas, a row of them that overlap
// by a column goes into levels of one pending pass, and more than the atlas
// holds records what is pending and fills it again from the start: the
// picture must be that of whole passes.
TEST_F(ScreenOps, AtlasUploadsInLevelsGiveTheWholePassesPicture) {
    const int LW = 640, LH = 480;
    GpuHandle targets[2] = {gpu_create_target(layer, LW, LH, LW, LH), gpu_create_target(layer, LW, LH, LW, LH)};
    const int kinds[] = {1, 2, 9};
    // Both rounds start from the same seed, so they upload the same images and issue the same
    // operations.
    for (int t = 0; t < 2; ++t) {
        layer->whole_passes = uint8_t(t);
        uint32_t seed = 4242;
        bool in_atlas = true;
        for (int step = 0; step < 60; ++step) {
            // 33 to 200 texels a side, some of level 0 (the edges of several).
            const int32_t w = 33 + int32_t(lcg(seed) % 168), h = 33 + int32_t(lcg(seed) % 168);
            std::vector<uint32_t> texels(size_t(w) * size_t(h));
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    // The left column, the bottom row and about a fifth of the rest are clear, so
                    // a neighbour that overlaps by one column meets texels of level 0. The others
                    // get levels 1 to 64, which takes in the opaque ones.
                    const bool clear = x == 0 || y == h - 1 || lcg(seed) % 5 == 0;
                    texels[size_t(y) * w + x] = (lcg(seed) & 0xFFFF) | (clear ? 0u : 1 + lcg(seed) % 64) << 16;
                }
            const GpuHandle image = gpu_upload_op_image(layer, w, h, texels.data(), uint64_t(w) * 4);
            ASSERT_NE(image, 0u) << layer->error_text;
            in_atlas = in_atlas && gpu_lookup_handle(layer, image)->in_atlas;
            ScreenOp op;
            op.kind = kinds[step % 3];
            op.target = targets[t];
            op.source = image;
            // Steps of 32 against widths of at least 33 make neighbours in a row overlap by a
            // column or more. The row starts at -16, so its first image is clipped. Rows are 150
            // apart, so images taller than that overlap the next row too.
            op.x = step % 20 * 32 - 16;
            op.y = step / 20 * 150 - 8;
            op.width = w;
            op.height = h;
            op.value = uint32_t(step % 2);
            op.format = step / 30;
            ASSERT_EQ(gpu_run_2d_operation(layer, &op, nullptr), 1) << layer->error_text;
            // Released while its draw may still be pending, so its texels in the atlas have to
            // stay as they are until that pass is recorded.
            gpu_release_handle(layer, image);
        }
        EXPECT_TRUE(in_atlas);
        layer->whole_passes = 0;
    }
    EXPECT_EQ(read_rgba(targets[0]), read_rgba(targets[1]));
    for (GpuHandle h : targets) gpu_release_handle(layer, h);
    gpu_layer_end_frame(layer);
}

// Operations that write each pixel of theirs or leave it (fills, opaque and
// keyed copies, blends whose levels are only 0 and 63 and above) go into one
// level even where they overlap, in their order; a real blend on their
// pixels still begins a level of its own. The picture must be that of whole
// passes, on a target of its logical size and on a letterboxed one.
TEST_F(ScreenOps, OverlappingKeyedOperationsShareALevel) {
    const struct {
        int width, height;
    } sizes[] = {{640, 480}, {1366, 768}};
    for (const auto& size : sizes) {
        const bool native = size.width == 640;
        GpuHandle targets[2] = {gpu_create_target(layer, size.width, size.height, 640, 480),
                                gpu_create_target(layer, size.width, size.height, 640, 480)};
        size_t most_levels[2] = {0, 0};
        for (int t = 0; t < 2; ++t) {
            layer->whole_passes = uint8_t(t);
            uint32_t seed = 99;
            for (int step = 0; step < 48; ++step) {
                // Every eighth a real blend (levels 1..62, or 128 and above
                // in kind 10); the others keyed: level 0, 63..127 or 64.
                const bool blend = step % 8 == 7;
                // Steps 7, 15, 23, 31, 39 and 47 blend, in kind 1 and kind 10 by turns. The rest
                // go round the fill, the keyed copy, kind 1 and kind 10.
                const int kind = blend ? (step % 16 == 7 ? 1 : 10) : (step % 4 == 0 ? 3 : step % 4 == 1 ? 9 : step % 4 == 2 ? 1 : 10);
                const int32_t w = 20 + int32_t(lcg(seed) % 30), h = 20 + int32_t(lcg(seed) % 30);
                std::vector<uint32_t> texels(size_t(w) * size_t(h));
                for (uint32_t& texel : texels) {
                    // About a quarter of the texels get level 0. A keyed image otherwise stays
                    // within 63 to 127, where kinds 1 and 10 both copy opaquely; a level from 1 to
                    // 62 would make it a real blend. In kind 10 a blend also gets 128 to 255,
                    // which reads the table.
                    const uint32_t r = lcg(seed) % 4;
                    const uint32_t level = r == 0   ? 0u
                                           : blend ? (kind == 10 && r == 1 ? 128 + lcg(seed) % 128 : 1 + lcg(seed) % 62)
                                                   : 63 + lcg(seed) % 65;
                    texel = (lcg(seed) & 0xFFFF) | level << 16;
                }
                const GpuHandle image = gpu_upload_op_image(layer, w, h, texels.data(), uint64_t(w) * 4);
                ASSERT_NE(image, 0u) << layer->error_text;
                ScreenOp op;
                op.kind = kind;
                op.target = targets[t];
                op.source = kind == 3 ? 0 : image;
                op.lookup = lookup;
                // A row of them, each over the one before by a few columns.
                op.x = step % 24 * 24 - 6;
                op.y = step / 24 * 30 + int32_t(lcg(seed) % 9);
                op.width = w;
                op.height = h;
                op.value = kind == 3 ? lcg(seed) & 0xFFFF : lcg(seed) % 2;
                op.format = step % 3 == 0;
                ASSERT_EQ(gpu_run_2d_operation(layer, &op, nullptr), 1) << layer->error_text;
                most_levels[t] = std::max(most_levels[t], layer->pending.levels.size());
                gpu_release_handle(layer, image);
            }
            layer->whole_passes = 0;
        }
        // Six blends over a keyed row: a level each after the first, and one
        // after each of them for the keyed ones that follow.
        if (native) EXPECT_LE(most_levels[0], 12u);
        // The bound of 12 above is six keyed groups and six blends in turn, as step 47, the last,
        // is a blend. It is checked at scale 1 alone, but the pictures must agree at both sizes.
        EXPECT_EQ(read_rgba(targets[0]), read_rgba(targets[1])) << size.width;
        for (GpuHandle h : targets) gpu_release_handle(layer, h);
        gpu_layer_end_frame(layer);
    }
}
