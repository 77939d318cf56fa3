/*
 * Turns the game's UI drawing calls into pixel uploads. run_ui_operation picks a blit by the
 * routine's address; the blit reads records, palettes and texels from guest memory through
 * UiSourceReader and fills a UiOperation with packed words, colour in the low 16 bits and level
 * above, where 0 means not drawn. Changes to the game's own variables are queued in the operation
 * and applied after the blit has succeeded. The helpers work on reader.operation, so a blit must
 * set it first, and check_ui_target_layout must run before check_ui_source_rect, which clips
 * against the size it read.
 */
#include "gpu/ops/ui_operation.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "gpu/front/renderer_front.h"
#include "gpu/ops/op_submit.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/scene.h"

namespace {
constexpr uint32_t SCREEN_WIDTH_VA = 0x49D9FC;
constexpr uint32_t SCREEN_HEIGHT_VA = 0x49DA00;
constexpr uint32_t LAYOUT_FLAG_VA = 0x49DA1C;
constexpr uint32_t CURRENT_DRAW_TARGET_VA = 0x5E549C;
}  // namespace

// Nothing reaches guest memory here. The queue keeps its order, so a later entry for the same
// address replaces an earlier one; the blits rely on that to correct clip values.
void queue_ui_metadata_write(UiSourceReader& reader, uint32_t address, uint32_t value, uint32_t bytes) {
    reader.operation->writes.push_back({address, value, bytes});
}

bool read_ui_source(UiSourceReader& reader, uint32_t address, void* destination, uint64_t size) {
    // The sum is taken in 64 bits so that a range crossing 4 GiB is caught instead of wrapping to
    // low addresses; a range ending exactly there still goes to the read callback.
    if (uint64_t(address) + size > (1ull << 32) || !reader.read || !reader.read(reader.caller, address, destination, size)) {
        char text[100];
        std::snprintf(text, sizeof text, "unmapped UI source %08x + %zu", address, size_t(size));
        *reader.message += text;
        return false;
    }
    return true;
}

// Reads a run of texels into buffer. The 64 MiB cap is tested before the resize, so an absurd size
// from a guest header is refused without allocating it. After a failed read the buffer keeps its
// new size, and its contents must not be used.
bool ui_source_range_check(UiSourceReader& reader, uint32_t base, uint64_t offset, uint64_t size,
                           std::vector<uint8_t>& buffer) {
    if (size > 0x4000000 || uint64_t(base) + offset + size > (1ull << 32)) {
        *reader.message += "UI source range overflow";
        return false;
    }
    buffer.resize(size_t(size));
    return read_ui_source(reader, uint32_t(base + offset), buffer.data(), size);
}

bool read_ui_palette(UiSourceReader& reader, uint32_t address, uint16_t colours[256]) {
    return read_ui_source(reader, address, colours, 512);
}

bool read_ui_u32(UiSourceReader& reader, uint32_t address, uint32_t& out) {
    return read_ui_source(reader, address, &out, 4);
}

// Fills the target size in g and the base and layout in the current operation. Both sides must be
// 1..0x4000, which keeps a full target at 2^28 pixels at most and within 32 bits.
bool check_ui_target_layout(UiSourceReader& reader, UiBlitGeometry& g) {
    uint32_t width = 0, height = 0, layout = 0;
    if (!read_ui_u32(reader, SCREEN_WIDTH_VA, width) || !read_ui_u32(reader, SCREEN_HEIGHT_VA, height) ||
        !read_ui_u32(reader, LAYOUT_FLAG_VA, layout) ||
        !read_ui_u32(reader, CURRENT_DRAW_TARGET_VA, reader.operation->target_base))
        return false;
    if (width == 0 || height == 0 || width > 0x4000 || height > 0x4000 || layout > 1) {
        *reader.message += "invalid UI target layout";
        return false;
    }
    g.target_width = int32_t(width);
    g.target_height = int32_t(height);
    reader.operation->layout = layout;
    return true;
}

// Clips the source rectangle to the target and queues the eight clip values. True with a visible
// size of 0 means there is nothing to draw, so callers must test the visible size as well as the
// result. The divisors and target size have to be set beforehand.
bool check_ui_source_rect(UiSourceReader& reader, UiBlitGeometry& g) {
    // With these limits the sums and doublings below cannot overflow 32-bit integers.
    if (g.source_width < 0 || g.source_width > 0x4000 || g.source_height < 0 || g.source_height > 0x4000 ||
        g.x < -0x1000000 || g.x > 0x1000000 || g.y < -0x1000000 || g.y > 0x1000000) {
        *reader.message += "unsupported UI source dimensions/coordinates";
        return false;
    }
    // The ends are exclusive and the halving rounds down: a width of 41 at divisor 2 covers 20
    // target columns.
    g.x_end = g.x + g.source_width / g.x_divisor;
    g.y_end = g.y + g.source_height / g.y_divisor;
    // A rectangle wholly outside returns before the clip values are queued, so the game's old ones
    // stand. One that ends exactly at 0 passes this test, queues its values and comes out with a
    // visible size of 0.
    if (g.x >= g.target_width || g.y >= g.target_height || g.x_end < 0 || g.y_end < 0) {
        g.visible_width = g.visible_height = 0;
        return true;
    }
    g.skip_x = std::max(0, -g.x);
    g.skip_y = std::max(0, -g.y);
    g.visible_width = g.source_width / g.x_divisor;
    g.visible_height = g.source_height / g.y_divisor;
    // At half height every second source row is passed over, so the tail grows by one source
    // width.
    g.row_tail = g.y_divisor == 2 ? g.source_width : 0;
    if (g.x < 0) g.visible_width += g.x;
    // Counted at two per target pixel: x 10 and width 40 in a 640-wide target leave 2 * (640 - 50)
    // = 1180.
    int32_t dest_tail = 2 * (g.target_width - g.x_end);
    if (g.x_end >= g.target_width) {
        dest_tail = 0;
        g.row_tail = g.x_end - g.target_width;
        g.visible_width -= g.row_tail;
    }
    if (g.y < 0) g.visible_height += g.y;
    if (g.y_end >= g.target_height) g.visible_height -= g.y_end - g.target_height;
    // The order is fixed by the addresses, four bytes apart: skipped rows, top, skipped columns,
    // doubled left, row tail, target tail, visible width, visible height.
    const uint32_t values[8] = {uint32_t(g.skip_y),   uint32_t(std::max(0, g.y)),       uint32_t(g.skip_x),
                                uint32_t(2 * std::max(0, g.x)), uint32_t(g.row_tail), uint32_t(dest_tail),
                                uint32_t(g.visible_width),      uint32_t(g.visible_height)};
    for (uint32_t i = 0; i < 8; ++i) queue_ui_metadata_write(reader, 0x49D0E8 + 4 * i, values[i], 4);
    return true;
}

namespace {

// Copied straight from guest memory, so field order and size must stay as they are; pixels sits at
// offset 24, which load_gauge_overlay also reads by number.
struct ImageHeader {
    uint32_t palette;
    int32_t width, height, hotspot_x, hotspot_y;
    uint32_t unused;
    uint32_t pixels;
};
static_assert(sizeof(ImageHeader) == 28);

// The first 16 bytes of a sprite record. blit_ui_image does not use this struct, as its record has
// the header address at offset 8.
struct Placement {
    int32_t x, y;
    uint32_t flags, header;
};

// Returns false so that a caller can report and leave in one statement.
bool fail(UiSourceReader& reader, const char* text) {
    *reader.message += text;
    return false;
}

// Draws a sprite clipped to a 500 by 450 window, with its rows W + 1000 target pixels apart. The
// result is cut to the target rows actually touched, each at full width. When nothing is visible
// or each texel is index 0, it succeeds with an empty operation.
bool blit_flag4_sprite(UiSourceReader& reader, UiBlitGeometry& g, const Placement& record, const ImageHeader& header) {
    UiOperation& op = *reader.operation;
    // The real size is saved first, because g is then given the window's size for clipping while
    // the positions still count in real target rows.
    const int64_t W = g.target_width, H = g.target_height;
    g.target_width = 500;
    g.target_height = 450;
    g.x = record.x - header.hotspot_x;
    g.y = record.y - header.hotspot_y;
    g.source_width = header.width;
    g.source_height = header.height;
    if (!check_ui_source_rect(reader, g)) return false;
    if (g.visible_width <= 0 || g.visible_height <= 0) return true;
    const int64_t stride = int64_t(g.skip_x) + g.visible_width + g.row_tail;
    std::vector<uint8_t> source;
    uint16_t palette[256];
    // The read begins after the skipped rows and ends at the last visible texel, so the tail of
    // the last row need not be mapped.
    if (!ui_source_range_check(reader, header.pixels, uint64_t(int64_t(g.skip_y) * g.source_width),
                               uint64_t((g.visible_height - 1) * stride + g.skip_x + g.visible_width), source) ||
        !read_ui_palette(reader, header.palette, palette))
        return false;
    std::vector<std::pair<int64_t, uint32_t>> drawn;
    for (int64_t i = 0; i < g.visible_height; ++i)
        for (int64_t j = 0; j < g.visible_width; ++j) {
            const uint8_t index = source[size_t(i * stride + g.skip_x + j)];
            if (index == 0) continue;
            // A position in the target counted as one run of pixels. For W = 640 and a sprite at
            // 0, 0, the second row starts at 1640, which is column 360 of row 2.
            const int64_t at = int64_t(std::max(0, g.y)) * W + std::max(0, g.x) + i * (W + 1000) + j;
            // Tested per drawn texel, so transparent ones may fall past the end, but a single
            // drawn one there refuses the whole sprite.
            if (at >= W * H) return fail(reader, "flag 4 sprite writes outside target allocation");
            drawn.push_back({at, palette[index] | 0x400000u});
        }
    if (drawn.empty()) return true;
    // Positions rise as they are collected, since a row of at most 500 texels is shorter than the
    // W + 1000 step; the first and last entries therefore bound the rows.
    const int64_t first_row = drawn.front().first / W, last_row = drawn.back().first / W;
    op.kind = 9;
    op.x = 0;
    op.y = int32_t(first_row);
    op.width = int32_t(W);
    op.height = int32_t(last_row - first_row + 1);
    op.pixels.assign(size_t(W * (last_row - first_row + 1)), 0);
    for (const auto& [at, word] : drawn) op.pixels[size_t(at - first_row * W)] = word;
    return true;
}

// Overlays for one blit_ui_image call, read when a texel first needs one and kept for the rest. It
// points at the caller's reader and geometry, which must outlive it.
struct GaugeContext {
    UiSourceReader* reader;
    uint32_t record;
    const UiBlitGeometry* geometry;
    int32_t x_step;
    bool loaded[3] = {};
    std::vector<uint8_t> overlay[3];
};

// Overlay g has its header address at record + 12 + 4 * g. Index g must be 0..2.
bool load_gauge_overlay(GaugeContext& c, int g) {
    if (c.loaded[g]) return true;
    uint32_t header = 0, pixels = 0;
    if (!read_ui_u32(*c.reader, c.record + 12 + 4 * uint32_t(g), header) ||
        !read_ui_u32(*c.reader, header + 24, pixels))
        return false;
    const UiBlitGeometry& geo = *c.geometry;
    // Overlay rows are 128 bytes apart, doubled at half height, and the final 2 are the last
    // texel's index and level. For 30 by 50 visible texels at full size this is 49 * 128 + 29 * 2
    // + 2 = 6332 bytes.
    const int64_t size = int64_t(geo.visible_height - 1) * geo.y_divisor * 128 +
                         int64_t(geo.visible_width - 1) * c.x_step + 2;
    if (!ui_source_range_check(*c.reader, pixels, 0, uint64_t(size), c.overlay[g])) return false;
    c.loaded[g] = true;
    return true;
}

}  // namespace

// Draws a sprite record found at esi. On failure out is left untouched and the reader's message
// says why; on success out may still be empty, with just the queued writes to apply. After the
// call reader.operation points at the scratch, not at out.
bool blit_sprite(UiSourceReader& reader, const UiRegisterSnapshot& r, bool variant, UiOperation& out) {
    // Built in a scratch operation that trades its vectors with out's on
    // success, so a frame of sprites allocates nothing once warm (main
    // thread only).
    static UiOperation scratch;
    UiOperation& op = scratch;
    // The last swap left an older operation's contents here, so each field is reset; clearing the
    // vectors keeps their capacity.
    op.target_base = 0;
    op.kind = 0;
    op.layout = 0;
    op.x = op.y = op.width = op.height = 0;
    op.parameter = 0;
    op.pixels.clear();
    op.lookup.clear();
    op.writes.clear();
    // Room for every metadata write of a sprite, so the queue is not grown
    // write by write.
    op.writes.reserve(32);
    reader.operation = &op;
    UiBlitGeometry g;
    Placement record;
    ImageHeader header;
    if (!check_ui_target_layout(reader, g) || !read_ui_source(reader, r.esi, &record, sizeof record) ||
        !read_ui_source(reader, record.header, &header, sizeof header))
        return false;
    // Flag 4 outranks the other flags and leaves before the entry writes below are queued, so such
    // a sprite queues no more than the clip values.
    if (!variant && (record.flags & 4)) {
        UiBlitGeometry fresh;
        fresh.target_width = g.target_width;
        fresh.target_height = g.target_height;
        if (!blit_flag4_sprite(reader, fresh, record, header)) return false;
        std::swap(out, op);
        return true;
    }
    // Exactly one of variant, levelled, averaged, index0 and plain holds, in that order of
    // precedence: flags 0x0A give levelled, flags 3 give averaged. A level is divided for flag 8
    // alone; flag 0x10 turns the division off.
    const bool levelled = !variant && (record.flags & 0x18) != 0;
    const bool averaged = !variant && !levelled && (record.flags & 2);
    const bool index0 = !variant && !levelled && !averaged && (record.flags & 1);
    const bool plain = !variant && !levelled && !averaged && !index0;
    const bool divided = levelled && (record.flags & 0x10) == 0;
    // The two low bytes of ebx are separate switches, one per axis, and a nonzero value in either
    // means half size.
    g.x_divisor = (r.ebx & 0xFF) ? 2 : 1;
    g.y_divisor = (r.ebx & 0xFF00) ? 2 : 1;
    g.x = record.x - header.hotspot_x;
    g.y = record.y - header.hotspot_y;
    g.source_width = header.width;
    g.source_height = header.height;
    const uint32_t divisor = r.eax & 0xFF;
    // Queued ahead of the clip, so a sprite that lies wholly off the target still leaves these
    // values behind.
    queue_ui_metadata_write(reader, 0x49D11A, 0xF7DF, 4);
    queue_ui_metadata_write(reader, 0x49D10E, divisor, 1);
    queue_ui_metadata_write(reader, 0x49D10F, r.ebx & 0xFF, 1);
    queue_ui_metadata_write(reader, 0x49D110, (r.ebx >> 8) & 0xFF, 1);
    queue_ui_metadata_write(reader, 0x49D116, variant ? uint32_t(g.x_divisor) : 2 * uint32_t(g.x_divisor), 4);
    if (!variant) {
        queue_ui_metadata_write(reader, 0x49D111, r.ecx & 0xFF, 1);
        queue_ui_metadata_write(reader, 0x49D112, uint32_t(g.x_divisor), 4);
        queue_ui_metadata_write(reader, 0x49D11E, (record.flags >> 1) & 1, 4);
        queue_ui_metadata_write(reader, 0x49D122, record.flags & 1, 4);
        queue_ui_metadata_write(reader, 0x49D126, (record.flags >> 4) & 1, 4);
        queue_ui_metadata_write(reader, 0x49D12A, (record.flags >> 3) & 1, 4);
    }
    if (!check_ui_source_rect(reader, g)) return false;
    if (g.visible_width <= 0 || g.visible_height <= 0) {
        std::swap(out, op);
        return true;
    }
    // A levelled texel is two bytes, index then level; the others are one byte.
    const int64_t step = levelled ? 2 : 1;
    const int64_t x_step = g.x_divisor * step;
    int64_t skip_x = g.skip_x, row_tail = g.row_tail;
    if (levelled || variant) {
        skip_x *= 2;
        row_tail *= 2;
        // Queued after the clip's own values for the same addresses, so the doubled ones remain: a
        // levelled sprite at x -10 queues 10 and then 20.
        queue_ui_metadata_write(reader, 0x49D0F0, uint32_t(skip_x), 4);
        queue_ui_metadata_write(reader, 0x49D0F8, uint32_t(row_tail), 4);
    }
    const int64_t stride = skip_x + g.visible_width * x_step + row_tail;
    const uint64_t offset =
        uint64_t(int64_t(g.skip_y) * g.source_width * (!variant && (record.flags & 0x10) ? 2 : 1));
    // The last row counts only up to its last visible texel. Four levelled texels in one row take
    // 3 * 2 + 2 = 8 bytes.
    const int64_t size = (g.visible_height - 1) * stride + skip_x + (g.visible_width - 1) * x_step + step;
    static std::vector<uint8_t> source;
    uint16_t palette[256];
    if (size < 0 || !ui_source_range_check(reader, header.pixels, offset, uint64_t(size), source) ||
        !read_ui_palette(reader, header.palette, palette))
        return false;
    // A plain sprite gets one more column, room for the neighbour of its last texel.
    const int32_t out_width = plain ? g.visible_width + 1 : g.visible_width;
    op.x = std::max(0, g.x);
    op.y = std::max(0, g.y);
    op.width = out_width;
    op.height = g.visible_height;
    op.pixels.assign(size_t(out_width) * size_t(g.visible_height), 0);
    op.kind = averaged ? 2 : 1;
    op.parameter = variant ? 0 : (r.ecx & 0xFF);
    // Both are level 64 words. The layout and the low byte of ecx must already be in op when this
    // is chosen.
    const uint32_t neighbour = op.parameter != 0 || op.layout == 1 ? 0x400000u : 0x4019E7u;
    uint32_t last = 0;
    if (!variant && !levelled) {
        // Every drawn texel at level 64: no level byte, no lookup.
        const uint8_t* from = source.data() + skip_x;
        uint32_t* to = op.pixels.data();
        const size_t columns = size_t(g.visible_width), width = size_t(out_width);
        for (int64_t i = 0; i < g.visible_height; ++i, from += stride, to += width)
            for (size_t j = 0; j < columns; ++j) {
                const uint8_t index = from[j * size_t(x_step)];
                if (index == 0 && !index0) continue;
                to[j] = palette[index] | 64u << 16;
                // Columns run left to right, so a drawn next texel replaces this word and a
                // transparent one leaves it. Indices 1, 2, 0 give two colours, then the neighbour,
                // then an empty word.
                if (plain) to[j + 1] = neighbour;
            }
    } else {
        for (int64_t i = 0; i < g.visible_height; ++i)
            for (int64_t j = 0; j < g.visible_width; ++j) {
                const size_t o = size_t(i * stride + skip_x + j * x_step);
                const uint8_t index = source[o];
                if (index == 0 && !index0) continue;
                uint32_t level = 64;
                if (variant || divided) {
                    // As the game's div: a divisor of 0 leaves the level undivided.
                    level = variant ? 64u : uint32_t(source[o + 1]);
                    // Guards the integer division too, since dividing by zero would be undefined
                    // here.
                    if (divisor != 0) level /= divisor;
                } else if (levelled) {
                    level = source[o + 1];
                }
                // The first level of 128 or more fetches the table, 7168 entries in 0x7000 bytes,
                // and switches the whole operation to kind 10. A sprite without such a level never
                // needs the table mapped.
                if (level >= 128 && op.lookup.empty()) {
                    op.lookup.resize(7168);
                    if (!read_ui_source(reader, 0x5E64BC, op.lookup.data(), 0x7000)) return false;
                    op.kind = 10;
                }
                // Levels 0 and 63..127 do not count, so results 40, 63, 40, 10 leave 10.
                if (level != 0 && (level < 63 || level >= 128)) last = level;
                const size_t at = size_t(i) * size_t(out_width) + size_t(j);
                op.pixels[at] = palette[index] | level << 16;
                if (plain) op.pixels[at + 1] = neighbour;
            }
    }
    if (last != 0) queue_ui_metadata_write(reader, 0x5ECDFC, last, 1);
    // Visible texels end at the target edge, so it is the neighbour column that can stick out, by
    // one pixel. In linear memory that pixel is column 0 of the next row, so the sprite is laid
    // out again in full target rows with one row more.
    if (op.x + out_width > g.target_width) {
        if (op.y + g.visible_height + 1 > g.target_height)
            return fail(reader, "sprite neighbour writes past the target allocation");
        std::vector<uint32_t> rows(size_t(g.target_width) * size_t(g.visible_height + 1), 0);
        for (int64_t k = 0; k < g.visible_height; ++k)
            for (int64_t l = 0; l < out_width; ++l) {
                const uint32_t word = op.pixels[size_t(k * out_width + l)];
                // Empty words are skipped because the neighbour carried over from the row above
                // may already sit in column 0; copying a 0 there would erase it.
                if (word) rows[size_t(k * g.target_width + op.x + l)] = word;
            }
        op.pixels = std::move(rows);
        op.x = 0;
        op.width = g.target_width;
        op.height = g.visible_height + 1;
    }
    std::swap(out, op);
    return true;
}

// Draws an image of index and level pairs in which levels 253..255 mark gauge areas. The
// thresholds come in eax, ebx and ecx, the switches in the bytes of edi. On failure out keeps its
// old contents.
bool blit_ui_image(UiSourceReader& reader, const UiRegisterSnapshot& r, UiOperation& out) {
    UiOperation op;
    reader.operation = &op;
    UiBlitGeometry g;
    uint32_t record[6];
    ImageHeader header;
    // The record is six words: x, y, the image header's address, then three overlay header
    // addresses.
    if (!check_ui_target_layout(reader, g) || !read_ui_source(reader, r.esi, record, sizeof record) ||
        !read_ui_source(reader, record[2], &header, sizeof header))
        return false;
    g.x = int32_t(record[0]);
    g.y = int32_t(record[1]);
    g.source_width = header.width;
    g.source_height = header.height;
    g.x_divisor = (r.edi & 0xFF) ? 2 : 1;
    g.y_divisor = (r.edi & 0xFF00) ? 2 : 1;
    const uint32_t hide = (r.edi >> 16) & 0xFF;
    const bool halved = g.y_divisor == 2;
    // Thresholds and bands are in visible rows, so they shrink with the image at half height.
    const uint32_t threshold[3] = {halved ? r.eax >> 1 : r.eax, halved ? r.ebx >> 1 : r.ebx,
                                   halved ? r.ecx >> 1 : r.ecx};
    const int32_t band_far = halved ? 10 : 20, band_near = halved ? 2 : 5;
    queue_ui_metadata_write(reader, 0x49D10F, r.edi & 0xFF, 1);
    queue_ui_metadata_write(reader, 0x49D110, (r.edi >> 8) & 0xFF, 1);
    queue_ui_metadata_write(reader, 0x49D162, hide, 1);
    queue_ui_metadata_write(reader, 0x49D15A, uint32_t(band_far), 4);
    queue_ui_metadata_write(reader, 0x49D15E, uint32_t(band_near), 4);
    for (uint32_t k = 0; k < 3; ++k) queue_ui_metadata_write(reader, 0x49D13A + 4 * k, threshold[k], 4);
    queue_ui_metadata_write(reader, 0x49D14A, r.esi, 4);
    queue_ui_metadata_write(reader, 0x49D14E, r.edx, 4);
    queue_ui_metadata_write(reader, 0x49D116, 2 * uint32_t(g.x_divisor), 4);
    if (!check_ui_source_rect(reader, g)) return false;
    if (g.visible_width <= 0 || g.visible_height <= 0) {
        out = std::move(op);
        return true;
    }
    uint32_t wide_rows = 0;
    // blit_sprite queues its flag 0x10 bit to this same address, so an earlier sprite can decide
    // whether a skipped row counts one or two bytes per texel here.
    if (!read_ui_u32(reader, 0x49D126, wide_rows)) return false;
    const int64_t x_step = 2 * g.x_divisor;
    const int64_t skip_x = 2 * int64_t(g.skip_x), row_tail = 2 * int64_t(g.row_tail);
    queue_ui_metadata_write(reader, 0x49D0F0, uint32_t(skip_x), 4);
    queue_ui_metadata_write(reader, 0x49D0F8, uint32_t(row_tail), 4);
    const int64_t stride = skip_x + g.visible_width * x_step + row_tail;
    const int64_t size = (g.visible_width - 1) * x_step + (g.visible_height - 1) * stride + skip_x + 2;
    std::vector<uint8_t> source;
    uint16_t palette[256];
    if (size < 0 ||
        !ui_source_range_check(reader, header.pixels,
                               uint64_t(int64_t(g.skip_y) * g.source_width * (wide_rows == 1 ? 2 : 1)),
                               uint64_t(size), source) ||
        !read_ui_palette(reader, header.palette, palette))
        return false;
    op.kind = 1;
    op.x = std::max(0, g.x);
    op.y = std::max(0, g.y);
    op.width = g.visible_width;
    op.height = g.visible_height;
    op.pixels.assign(size_t(g.visible_width) * size_t(g.visible_height), 0);
    GaugeContext gauges{&reader, r.esi, &g, int32_t(x_step)};
    uint32_t last = 0;
    for (int64_t i = 0; i < g.visible_height; ++i)
        for (int64_t j = 0; j < g.visible_width; ++j) {
            const size_t o = size_t(i * stride + skip_x + j * x_step);
            const uint8_t index = source[o];
            if (index == 0) continue;
            uint32_t level = source[o + 1];
            uint16_t colour = palette[index];
            if (level >= 253) {
                // Level 255 is gauge 0, 254 is gauge 1 and 253 is gauge 2.
                const int gauge = int(255 - level);
                // Rows count from the bottom, so a gauge fills upwards. With band 20, threshold 10
                // and 50 visible rows, the top row gives 50 - 20 = 30 and is not drawn; from 30
                // rows left downwards the overlay shows.
                const int32_t rows_left = g.visible_height - int32_t(i);
                const int32_t diff = rows_left - (gauge == 2 ? band_near : band_far);
                // With edx set, gauge 2 uses no overlay: it takes one of two fixed colours by the
                // threshold, or stays undrawn when hide is 1. With edx 0 it follows the overlay
                // path, but with the near band.
                if (gauge == 2 && r.edx != 0) {
                    if (hide == 1) continue;
                    colour = int32_t(threshold[2]) < diff ? 0xE862 : 0x0BFD;
                    level = 64;
                } else {
                    if (int32_t(threshold[gauge]) < diff) continue;
                    if (!load_gauge_overlay(gauges, gauge)) return false;
                    // Overlay texels are index and level pairs, coloured through the main image's
                    // palette; index 0 leaves the pixel undrawn.
                    const size_t o2 = size_t(i * g.y_divisor * 128 + j * x_step);
                    const uint8_t overlay_index = gauges.overlay[gauge][o2];
                    if (overlay_index == 0) continue;
                    colour = palette[overlay_index];
                    level = gauges.overlay[gauge][o2 + 1];
                }
            }
            // Runs after the gauge step, so an overlay's level is the one remembered. Levels from
            // 63 up are all stored as 64.
            if (level >= 1 && level <= 62) last = level;
            if (level >= 63) level = 64;
            op.pixels[size_t(i * g.visible_width + j)] = colour | level << 16;
        }
    queue_ui_metadata_write(reader, 0x49D152, uint32_t(g.visible_height), 4);
    queue_ui_metadata_write(reader, 0x49D156, uint32_t(g.visible_width * x_step), 4);
    if (last != 0) queue_ui_metadata_write(reader, 0x5ECDFC, last, 1);
    out = std::move(op);
    return true;
}

// Draws a 64 by 64 image of 16-bit colours from eax through a one-bit mask, at x in edx and y in
// ebx. On failure out keeps its old contents.
bool blit_masked_image(UiSourceReader& reader, const UiRegisterSnapshot& r, UiOperation& out) {
    UiOperation op;
    reader.operation = &op;
    UiBlitGeometry g;
    std::vector<uint16_t> image(4096);
    uint8_t mask[512];
    if (!check_ui_target_layout(reader, g) || !read_ui_source(reader, r.eax, image.data(), 8192) ||
        !read_ui_source(reader, 0x49FD1A, mask, sizeof mask))
        return false;
    const int64_t tw = g.target_width, th = g.target_height;
    // A small target takes every second texel per axis. The limits differ: a width of 400 is
    // halved, a height of 400 is not.
    const int64_t x_step = tw <= 400 ? 2 : 1, y_step = th < 400 ? 2 : 1;
    const int64_t cols = 64 / x_step, rows = 64 / y_step;
    const int64_t x = int32_t(r.edx), y = int32_t(r.ebx);
    // The bounds are tested on linear positions, with an exclusive end, so an x outside its row is
    // accepted as long as the run from start to end stays inside the target.
    const int64_t start = y * tw + x;
    const int64_t end = start + (rows - 1) * tw + cols;
    if (start < 0 || end > tw * th) return fail(reader, "masked image writes outside target allocation");
    // A row that crosses the side edge continues in the next target row. At x 600, y 10 in a
    // 640-wide target, columns 40..63 land in row 11 from column 0, and the operation covers 65
    // full rows.
    const bool wraps = x < 0 || x + cols > tw;
    op.kind = 9;
    if (wraps) {
        op.x = 0;
        op.y = int32_t(start / tw);
        op.width = int32_t(tw);
        op.height = int32_t((end + tw - 1) / tw - start / tw);
    } else {
        op.x = int32_t(x);
        op.y = int32_t(y);
        op.width = int32_t(cols);
        op.height = int32_t(rows);
    }
    op.pixels.assign(size_t(op.width) * size_t(op.height), 0);
    for (int64_t row = 0; row < rows; ++row)
        for (int64_t c = 0; c < cols; ++c) {
            const int64_t m = row * y_step * 64 + c * x_step;
            // m indexes the full-size image even when halved, and mask bits run from the lowest
            // bit of each byte.
            if (!(mask[m / 8] >> (m % 8) & 1)) continue;
            // When wrapping, the position is relative to the first full row: for x 600, column 40
            // gives 640, the start of the second row.
            const int64_t at = wraps ? start + row * tw + c - int64_t(op.y) * tw : row * cols + c;
            op.pixels[size_t(at)] = image[size_t(m)] | 0x400000u;
        }
    out = std::move(op);
    return true;
}

// Runs one UI routine from its registers. The order matters: the renderer must exist, the blit's
// result is checked before the surface is looked up, and the guest writes come after that, so a
// refused blit's queue is not applied.
void run_ui_operation(const UiRegisterSnapshot& registers, uint32_t va) {
    RendererOperation scope;
    CommitCacheScope cache;
    RendererFront& front = renderer_front();
    if (!front.gpu_layer) fatal("UI before renderer initialization");
    // Kept, so its vectors go back and forth with the blit's scratch.
    static UiOperation op;
    std::string message;
    // The operation pointer is just a starting value; each blit points it at its own working
    // operation.
    UiSourceReader reader{va, read_guest_memory, &op, &message};
    bool ok;
    if (va == 0x427B8C)
        ok = blit_masked_image(reader, registers, op);
    else if (va == 0x40368B)
        ok = blit_ui_image(reader, registers, op);
    else
        ok = blit_sprite(reader, registers, va == 0x403BCD, op);
    renderer_require_string(ok, message);
    GpuSurface& surface = require_gpu_surface(op.target_base);
    resize_output_target(surface);
    // Applied in queue order and also for an operation without pixels, so an off-target sprite
    // still updates the game's variables.
    for (const UiMetadataWrite& w : op.writes) write_ui_metadata(w.address, &w.value, w.bytes);
    // The table pointer is null unless a texel reached level 128, the case in which blit_sprite
    // chose kind 10.
    upload_op_pixels(surface, {op.x, op.y, op.width, op.height}, op.pixels.data(), op.kind, op.parameter,
                     op.lookup.empty() ? nullptr : op.lookup.data());
    front.ui += 1;
}
