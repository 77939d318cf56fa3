// The material images: expansion of a palette-indexed page under one row,
// the key hash, and the cache's lookups, uploads and per-frame sweep on a
// lavapipe layer.
#include <gtest/gtest.h>

#include <cstring>

#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/scene/material_cache.h"

namespace {

// The host's widening: shifts alone, alpha 0 for the key colour.
uint32_t widened(uint16_t c, uint16_t key) {
    // The 16-bit colour holds 5 bits of red, 6 of green and 5 of blue. The low bits freed by the
    // shifts stay 0, so full red is 0xF8 and full green 0xFC, not 0xFF.
    const uint32_t r = uint32_t(c >> 11) << 3, g = uint32_t((c >> 5) & 63) << 2, b = uint32_t(c & 31) << 3;
    // Red lands in the lowest byte and alpha in the highest: 0xF800 gives 0xFF0000F8. The key is
    // matched by colour, so any index that holds the key colour turns transparent.
    return r | g << 8 | b << 16 | (c == key ? 0u : 255u) << 24;
}

// The step 0x0841 is odd, so the 256 entries stay distinct even after wrapping at 16 bits. No
// other entry equals entry 0, and index 0 is the one transparent index of an unedited row.
std::array<uint16_t, 256> ramp_row(uint16_t seed) {
    std::array<uint16_t, 256> row{};
    for (uint32_t i = 0; i < 256; ++i) row[i] = uint16_t(seed + i * 0x0841u + 1);
    return row;
}

// Different seeds give different addresses and bytes. Because 7 * 256 wraps to 0 in a byte, all
// rows of a page are alike and a pixel depends on its column alone; 7 is odd, so a row holds every
// index once.
CapturedMaterial page_material(uint8_t seed) {
    CapturedMaterial m;
    m.page_address = 0x100000u + seed * 0x10000u;
    m.page.resize(MATERIAL_PAGE_BYTES);
    for (uint32_t i = 0; i < MATERIAL_PAGE_BYTES; ++i) m.page[i] = uint8_t(i * 7 + seed);
    return m;
}

// Odd rows and odd columns replaced: the same image at 128.
CapturedMaterial odd_pixels_changed(const CapturedMaterial& m) {
    // A pixel changes when x or y is odd, which is three in every block of four; (0, 0) stays and
    // (1, 0), (0, 1) and (1, 1) change. The new address makes it a different page to any
    // comparison by address or bytes.
    CapturedMaterial other = m;
    other.page_address += 0x20000;
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            if ((x | y) & 1) other.page[y * 256 + x] ^= 0x5A;
    return other;
}

}  // namespace

// The second and third keys hold the same bytes, once spread over three words and once packed into
// one. Their hashes differ because a whole word is taken in one step. The empty key gives the
// start value.
TEST(MaterialExpansion, KeyHashIsOneStepPerWord) {
    const struct {
        std::vector<uint32_t> words;
        uint64_t hash;
    } cases[] = {
        {{}, 0xCBF29CE484222325ull},
        {{0x61, 0x62, 0x63}, 0xE71FA2190541574Bull},
        {{0x00636261}, 0xCE81DC4CBAE1E68Cull},
    };
    for (const auto& c : cases) EXPECT_EQ(material_key_hash(c.words), c.hash) << c.words.size();
}

// At size 256 the output is one pixel per source pixel, so out[i] is palette entry i after
// widening. The key is the colour in entry 0, wherever else in the row it appears.
TEST(MaterialExpansion, WidensBySheddingAndKeysOnEntryZero) {
    // Index i of a 256 x 256 page at pixel (i, 0); the row names the colours.
    std::vector<uint8_t> page(256 * 256, 0);
    for (uint32_t i = 0; i < 256; ++i) page[i] = uint8_t(i);
    std::array<uint16_t, 256> row = ramp_row(3);
    const struct {
        uint8_t index;
        uint16_t colour;
        uint32_t word;
    } colours[] = {
        {1, 0xFFFF, 0xFFF8FCF8u}, {2, 0xF800, 0xFF0000F8u}, {3, 0x07E0, 0xFF00FC00u}, {4, 0x001F, 0xFFF80000u},
    };
    for (const auto& c : colours) row[c.index] = c.colour;
    // The key colour on other indices too, black among them.
    row[0] = 0x0000;
    // These indices are not 0, yet they must come out transparent because their colour equals
    // entry 0.
    row[77] = 0x0000;
    row[200] = 0x0000;
    std::vector<uint32_t> out(256 * 256);
    ASSERT_TRUE(expand_palette_image(page.data(), 256, row.data(), out.data(), 256));
    for (const auto& c : colours) EXPECT_EQ(out[c.index], c.word) << int(c.index);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(out[i], widened(row[i], 0)) << i;
    EXPECT_EQ(out[77], 0u);
    EXPECT_EQ(out[200], 0u);
    // A key that is not black keeps its colour bytes under alpha 0.
    row[0] = row[9] = 0x1234;
    ASSERT_TRUE(expand_palette_image(page.data(), 256, row.data(), out.data(), 256));
    // For 0x1234 the fields are 2, 17 and 20, widened to 0x10, 0x44 and 0xA0, so the word is
    // 0x00A04410.
    EXPECT_EQ(out[0], widened(0x1234, 0x1234));
    EXPECT_EQ(out[9], out[0]);
    EXPECT_EQ(out[9] >> 24, 0u);
    EXPECT_EQ(out[10] >> 24, 255u);
}

// Output pixel (x, y) is source pixel (2x, 2y) with no averaging, so pages that differ elsewhere
// expand to equal images. The cache tests below rely on this for sharing.
TEST(MaterialExpansion, PointSamplesEvenPixelsAtHalfSize) {
    const CapturedMaterial a = page_material(11);
    const CapturedMaterial b = odd_pixels_changed(a);
    const std::array<uint16_t, 256> row = ramp_row(40);
    // The two buffers start with different fill, so a pixel left unwritten in both would fail the
    // comparison.
    std::vector<uint32_t> from_a(128 * 128), from_b(128 * 128, 1);
    ASSERT_TRUE(expand_palette_image(a.page.data(), 256, row.data(), from_a.data(), 128));
    ASSERT_TRUE(expand_palette_image(b.page.data(), 256, row.data(), from_b.data(), 128));
    EXPECT_EQ(from_a, from_b);
    for (uint32_t y : {0u, 1u, 77u, 127u})
        for (uint32_t x : {0u, 1u, 64u, 127u})
            EXPECT_EQ(from_a[y * 128 + x], widened(row[a.page[2 * y * 256 + 2 * x]], row[0])) << x << "," << y;
    // A wider stride: rows further apart in the source.
    std::vector<uint8_t> wide(300 * 256, 0);
    // The 44 spare bytes after each row stay 0; stepping by 256 instead of the stride would pick
    // them up.
    for (uint32_t y = 0; y < 256; ++y) std::memcpy(&wide[y * 300], &a.page[y * 256], 256);
    std::vector<uint32_t> strided(128 * 128);
    ASSERT_TRUE(expand_palette_image(wide.data(), 300, row.data(), strided.data(), 128));
    EXPECT_EQ(strided, from_a);

    // Four words are far too few for a real image, so every refusal below has to happen before the
    // first write. The cases are a missing page, row or output, a stride shorter than the
    // 256-pixel row, and a size of 64.
    uint32_t out[4];
    EXPECT_FALSE(expand_palette_image(nullptr, 256, row.data(), out, 128));
    EXPECT_FALSE(expand_palette_image(a.page.data(), 256, nullptr, out, 128));
    EXPECT_FALSE(expand_palette_image(a.page.data(), 256, row.data(), nullptr, 128));
    EXPECT_FALSE(expand_palette_image(a.page.data(), 255, row.data(), out, 128));
    EXPECT_FALSE(expand_palette_image(a.page.data(), 256, row.data(), out, 64));
}

// gtest builds a new fixture for each test, so the cache starts empty each time and its handles
// belong to that test's layer.
class MaterialCacheTest : public GpuTest {
  protected:
    // This counts uploads for the whole layer, so tests compare it with a value taken beforehand.
    uint64_t uploads() const { return layer->counters.resource_uploads; }
    // A released handle no longer resolves, which is how the tests see that an image was freed.
    bool live(GpuHandle h) { return gpu_lookup_handle(layer, h) != nullptr; }
    MaterialCache cache;
    std::string errors;
};

// The second request with the same page and row returns the first handle without an upload. The
// entry keeps copies of the page, the row and the expanded pixels.
TEST_F(MaterialCacheTest, OneUploadPerPageAndRowInAFrame) {
    const CapturedMaterial m = page_material(5);
    const std::array<uint16_t, 256> row = ramp_row(9), other = ramp_row(700);
    const uint64_t before = uploads();
    const GpuHandle first = expand_material(cache, layer, m, row.data(), errors);
    ASSERT_NE(first, 0u) << errors;
    EXPECT_EQ(expand_material(cache, layer, m, row.data(), errors), first);
    EXPECT_EQ(uploads(), before + 1);
    ASSERT_EQ(cache.entries.size(), 1u);
    const MaterialCacheEntry& e = cache.entries[0];
    // The key is taken over the expanded pixels, not over the page or the palette, which is what
    // lets different pages share an image.
    EXPECT_EQ(e.key, material_key_hash(e.pixels));
    EXPECT_EQ(e.page, m.page);
    EXPECT_EQ(e.palette_row, row);
    EXPECT_EQ(e.page_image, 0u);
    // The image is the host's expansion.
    std::vector<uint32_t> want(128 * 128);
    ASSERT_TRUE(expand_palette_image(m.page.data(), 256, row.data(), want.data(), 128));
    EXPECT_EQ(read_rgba(first), want);
    // Another row is another image.
    const GpuHandle second = expand_material(cache, layer, m, other.data(), errors);
    // The page is unchanged, so the row alone is enough to make a separate image.
    EXPECT_NE(second, first);
    EXPECT_EQ(uploads(), before + 2);
    EXPECT_TRUE(errors.empty()) << errors;
}

// The pages differ in address and in three quarters of their bytes, but match in the pixels that
// the half-size image samples. The second page therefore finds the first one's image and uploads
// nothing.
TEST_F(MaterialCacheTest, PagesThatExpandAlikeShareOneImage) {
    const CapturedMaterial a = page_material(21);
    const CapturedMaterial b = odd_pixels_changed(a);
    const std::array<uint16_t, 256> row = ramp_row(1);
    const uint64_t before = uploads();
    const GpuHandle image = expand_material(cache, layer, a, row.data(), errors);
    ASSERT_NE(image, 0u) << errors;
    EXPECT_EQ(expand_material(cache, layer, b, row.data(), errors), image);
    EXPECT_EQ(expand_material(cache, layer, b, row.data(), errors), image);
    EXPECT_EQ(uploads(), before + 1);
    // The shared entry keeps the first page: b has no entry of its own.
    ASSERT_EQ(cache.entries.size(), 1u);
    EXPECT_EQ(cache.entries[0].page, a.page);
}

// A page one byte short and an empty one are refused alike, and a failed upload leaves no entry
// behind either.
TEST_F(MaterialCacheTest, RefusalsAddNothing) {
    CapturedMaterial m = page_material(2);
    const std::array<uint16_t, 256> row = ramp_row(3);
    m.page.resize(65535);
    EXPECT_EQ(expand_material(cache, layer, m, row.data(), errors), 0u);
    EXPECT_EQ(errors, "material has no complete source page");
    m.page.clear();
    // Cleared so that the same text below must come from the second call.
    errors.clear();
    EXPECT_EQ(expand_material(cache, layer, m, row.data(), errors), 0u);
    EXPECT_EQ(errors, "material has no complete source page");
    // The layer's own text when the upload is refused.
    errors.clear();
    // The page is complete here, so the call gets past the page check and fails for want of a
    // layer.
    EXPECT_EQ(expand_material(cache, nullptr, page_material(2), row.data(), errors), 0u);
    EXPECT_EQ(errors, "renderer unavailable");
    EXPECT_TRUE(cache.entries.empty());
}

// The memo has one slot for each of the 32 lit rows, with 0 for a row that has no image yet. Row
// numbers above 31 are clamped first, so 40, 31 and 0xFFFFFFFF share slot 31.
TEST_F(MaterialCacheTest, LitRowsAreClampedAndMemoisedPerBlock) {
    CapturedMaterial m = page_material(8);
    m.lit_palette.resize(MATERIAL_PALETTE_ENTRIES);
    // The step 13 is odd, so all 8192 values are distinct and a row taken from the wrong place
    // would not compare equal.
    for (uint32_t i = 0; i < MATERIAL_PALETTE_ENTRIES; ++i) m.lit_palette[i] = uint16_t(i * 13 + 5);
    GpuHandle memo[32] = {};
    const uint64_t before = uploads();
    const GpuHandle top = material_cache_row(memo, m, cache, layer, errors, 40);
    ASSERT_NE(top, 0u) << errors;
    EXPECT_EQ(memo[31], top);
    ASSERT_EQ(cache.entries.size(), 1u);
    EXPECT_TRUE(std::equal(cache.entries[0].palette_row.begin(), cache.entries[0].palette_row.end(),
                           m.lit_palette.begin() + 31 * 256));
    // Rows of 31 and more come from the memo.
    cache.entries.clear();
    EXPECT_EQ(material_cache_row(memo, m, cache, layer, errors, 31), top);
    EXPECT_EQ(material_cache_row(memo, m, cache, layer, errors, 0xFFFFFFFFu), top);
    // With the entries gone, a lookup through the cache would have had to add one; none appears,
    // so the memo answered.
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_EQ(uploads(), before + 1);
    // Row 3 is the lit palette's row 3 as stored, never row 28.
    const GpuHandle three = material_cache_row(memo, m, cache, layer, errors, 3);
    EXPECT_EQ(memo[3], three);
    ASSERT_EQ(cache.entries.size(), 1u);
    EXPECT_TRUE(std::equal(cache.entries[0].palette_row.begin(), cache.entries[0].palette_row.end(),
                           m.lit_palette.begin() + 3 * 256));
    // A material without a full lit palette is refused, not overread.
    CapturedMaterial short_lit = m;
    // One entry short of 32 * 256 = 8192. Row 2 itself would still fit, but the whole palette is
    // required whichever row is asked for.
    short_lit.lit_palette.resize(8191);
    GpuHandle fresh[32] = {};
    EXPECT_EQ(material_cache_row(fresh, short_lit, cache, layer, errors, 2), 0u);
    EXPECT_EQ(errors, "material has no lit palette");
    errors.clear();
    // A refusal leaves the slot empty.
    m.page.clear();
    // Row 4 has not been asked for before, so the memo cannot answer and the missing page is
    // noticed.
    EXPECT_EQ(material_cache_row(memo, m, cache, layer, errors, 4), 0u);
    EXPECT_EQ(memo[4], 0u);
    EXPECT_EQ(errors, "material has no complete source page");
}

// Advancing ends the current frame: entries not asked for during it are dropped and their images
// released, then the frame number goes up. An image thus survives as long as every frame asks for
// it again.
TEST_F(MaterialCacheTest, AFrameKeepsOnlyWhatItAskedFor) {
    const CapturedMaterial a = page_material(1), b = page_material(2);
    const std::array<uint16_t, 256> row = ramp_row(7);
    const GpuHandle ia = expand_material(cache, layer, a, row.data(), errors);
    const GpuHandle ib = expand_material(cache, layer, b, row.data(), errors);
    material_cache_advance_frame(&cache, layer);
    EXPECT_EQ(cache.frame, 1u);
    // Both were asked for in frame 0, so the end of that frame keeps them.
    ASSERT_EQ(cache.entries.size(), 2u);
    // Frame 1 asks for b only: a goes at its end, b stays.
    EXPECT_EQ(expand_material(cache, layer, b, row.data(), errors), ib);
    EXPECT_EQ(cache.entries[1].last_used, 1u);
    material_cache_advance_frame(&cache, layer);
    ASSERT_EQ(cache.entries.size(), 1u);
    EXPECT_EQ(cache.entries[0].image, ib);
    EXPECT_FALSE(live(ia));
    EXPECT_TRUE(live(ib));
    // A frame without a scene releases everything and still counts.
    material_cache_advance_frame(&cache, layer);
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_FALSE(live(ib));
    EXPECT_EQ(cache.frame, 3u);
    // A stale handle does not keep an entry.
    const GpuHandle ic = expand_material(cache, layer, a, row.data(), errors);
    // Released behind the cache's back. The first advance ends the frame that asked for it and the
    // second a frame that did not, so by then the entry must be gone.
    gpu_release_handle(layer, ic);
    material_cache_advance_frame(&cache, layer);
    material_cache_advance_frame(&cache, layer);
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_TRUE(errors.empty()) << errors;
}

// Reset drops the entries, the last page address and the palette row. The frame number, the
// deferred and submit counts, the warned flag and the no-draw mask carry on.
TEST_F(MaterialCacheTest, ResetEmptiesTheCacheButKeepsTheCounters) {
    cache.frame = 7;
    cache.deferred_blocks = 3;
    cache.deferred_warned = 1;
    cache.no_draw_types = 0x50;
    cache.submits = 9;
    cache.last_page_address = 0x123000;
    cache.palette_row[3] = 0x4321;
    material_cache_reset(&cache, layer);
    EXPECT_EQ(cache.frame, 7u);
    EXPECT_EQ(cache.deferred_blocks, 3u);
    EXPECT_EQ(cache.deferred_warned, 1u);
    EXPECT_EQ(cache.no_draw_types, 0x50u);
    EXPECT_EQ(cache.submits, 9u);
    EXPECT_EQ(cache.last_page_address, 0u);
    EXPECT_EQ(cache.palette_row, (std::array<uint16_t, 256>{}));
    EXPECT_TRUE(cache.entries.empty());

    const std::array<uint16_t, 256> row = ramp_row(7);
    const GpuHandle image = expand_material(cache, layer, page_material(4), row.data(), errors);
    material_cache_reset(&cache, layer);
    EXPECT_TRUE(cache.entries.empty());
    // Reset frees the image along with its entry, although it was asked for in the current frame.
    EXPECT_FALSE(live(image));
    EXPECT_EQ(cache.frame, 7u);
}

// A page that lives in a layer target has no bytes to hash or compare, so its entry is found by
// target handle, generation and palette row. The generation marks new contents under an unchanged
// handle.
TEST_F(MaterialCacheTest, PageImagesAreKeyedByTargetAndGeneration) {
    const GpuHandle shadow = planted_target(128, 256, std::vector<uint16_t>(128 * 256, 0x0800), 0);
    CapturedMaterial m;
    m.page_address = 0x62B9A8;
    // The layer handle travels in a pointer-typed field; it is a number and not an address to
    // follow.
    m.page_image = reinterpret_cast<void*>(uintptr_t(shadow));
    m.page_generation = 1;
    std::array<uint16_t, 256> row{};
    row[0] = 0x001F;
    row[1] = 0xF800;
    const GpuHandle first = expand_material(cache, layer, m, row.data(), errors);
    ASSERT_NE(first, 0u) << errors;
    EXPECT_EQ(expand_material(cache, layer, m, row.data(), errors), first);
    ASSERT_EQ(cache.entries.size(), 1u);
    // Key 0 and the empty page and pixels mark an entry made from a target instead of from page
    // bytes.
    EXPECT_EQ(cache.entries[0].key, 0u);
    EXPECT_EQ(cache.entries[0].page_image, shadow);
    EXPECT_EQ(cache.entries[0].page_generation, 1u);
    EXPECT_TRUE(cache.entries[0].pixels.empty());
    EXPECT_TRUE(cache.entries[0].page.empty());
    // Every even page pixel is set: entry 1's colour, opaque.
    for (uint32_t w : read_rgba(first)) ASSERT_EQ(w, 0xFF0000F8u);
    // Another row is another image.
    row[1] = 0x07E0;
    const GpuHandle green = expand_material(cache, layer, m, row.data(), errors);
    // The row array was edited in place, so the cache has to compare its contents and not its
    // address.
    EXPECT_NE(green, first);
    row[1] = 0xF800;
    material_cache_advance_frame(&cache, layer);
    // A new shadow: a new image; the old one lives to the end of its last frame.
    EXPECT_EQ(expand_material(cache, layer, m, row.data(), errors), first);
    m.page_generation = 2;
    const GpuHandle second = expand_material(cache, layer, m, row.data(), errors);
    EXPECT_NE(second, first);
    material_cache_advance_frame(&cache, layer);
    // The first image was asked for in the frame just ended and stays; the green one was last
    // asked for a frame earlier and goes.
    EXPECT_TRUE(live(first));
    EXPECT_FALSE(live(green));
    EXPECT_EQ(expand_material(cache, layer, m, row.data(), errors), second);
    material_cache_advance_frame(&cache, layer);
    EXPECT_FALSE(live(first));
    EXPECT_TRUE(live(second));
    ASSERT_EQ(cache.entries.size(), 1u);
    // A page image that is not a shadow target: the layer's text.
    m.page_image = reinterpret_cast<void*>(uintptr_t(first));
    m.page_generation = 3;
    EXPECT_EQ(expand_material(cache, layer, m, row.data(), errors), 0u);
    EXPECT_EQ(errors, "invalid packed shadow target");
    // The refusal adds nothing and leaves the second image's entry in place.
    EXPECT_EQ(cache.entries.size(), 1u);
}
