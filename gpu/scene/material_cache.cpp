/*
 * Finds or makes the GPU image for a material under one palette row, and drops images that go
 * unused for a frame. material_cache_row picks the row and calls expand_material, which hands page
 * images to page_image_material and otherwise expands the indexed page on the CPU and uploads it.
 * Lookups are linear searches, and each hit or new entry is stamped with cache.frame.
 * material_cache_advance_frame relies on those stamps to decide what to release, so it has to run
 * after the frame's last lookup.
 */
#include "gpu/scene/material_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

bool same_row(const std::array<uint16_t, 256>& kept, const uint16_t* row) {
    return std::memcmp(kept.data(), row, sizeof(uint16_t) * 256) == 0;
}

// Fills only what both kinds of entry share; the caller sets either the page-image fields or the
// key, pixels and page. row must point at 256 colours.
MaterialCacheEntry make_entry(const MaterialCache& cache, const uint16_t* row, GpuHandle image) {
    MaterialCacheEntry entry;
    entry.last_used = cache.frame;
    std::memcpy(entry.palette_row.data(), row, sizeof(uint16_t) * 256);
    entry.image = image;
    return entry;
}

GpuHandle page_image_material(MaterialCache& cache, GpuLayer* layer, const CapturedMaterial& material,
                              const uint16_t* row, std::string& errors) {
    const uint64_t page_image = reinterpret_cast<uintptr_t>(material.page_image);
    for (MaterialCacheEntry& entry : cache.entries)
        if (entry.page_image == page_image && entry.page_generation == material.page_generation &&
            same_row(entry.palette_row, row)) {
            entry.last_used = cache.frame;
            return entry.image;
        }
    const GpuHandle image = gpu_packed_shadow_target(layer, page_image, row);
    if (!image) {
        errors += gpu_layer_error_text(layer);
        return 0;
    }
    MaterialCacheEntry entry = make_entry(cache, row, image);
    entry.page_image = page_image;
    entry.page_generation = material.page_generation;
    cache.entries.push_back(std::move(entry));
    return image;
}

}  // namespace

bool expand_palette_image(const uint8_t* source, uint64_t source_stride, const uint16_t* row, uint32_t* out,
                          int32_t size) {
    if (!source || !row || !out || source_stride < 256 || (size != 128 && size != 256)) return false;
    // Size 128 gives a step of 2, so every second texel of every second line is read; 256 reads
    // them all.
    const uint32_t step = 256 / uint32_t(size);
    const uint16_t key = row[0];
    for (uint32_t y = 0; y < uint32_t(size); ++y)
        for (uint32_t x = 0; x < uint32_t(size); ++x) {
            const uint16_t c = row[source[uint64_t(y * step) * source_stride + x * step]];
            // Channels are shifted up without filling the low bits, so full red is 248, not 255.
            // The colour 0xF81F, when it is not the key, becomes the word 0xFFF800F8.
            const uint32_t r = ((c >> 11) & 0x1Fu) << 3;
            const uint32_t g = ((c >> 5) & 0x3Fu) << 2;
            const uint32_t b = (c & 0x1Fu) << 3;
            const uint32_t a = c == key ? 0u : 255u;
            out[y * uint32_t(size) + x] = r | g << 8 | b << 16 | a << 24;
        }
    return true;
}

uint64_t material_key_hash(const std::vector<uint32_t>& words) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t w : words) h = (h ^ uint64_t(w)) * 0x100000001B3ull;
    return h;
}

GpuHandle expand_material(MaterialCache& cache, GpuLayer* layer, const CapturedMaterial& material,
                          const uint16_t* row, std::string& errors) {
    if (material.page_image) return page_image_material(cache, layer, material, row, errors);
    if (material.page.size() != MATERIAL_PAGE_BYTES) {
        errors += "material has no complete source page";
        return 0;
    }
    // First by source: the same page bytes under the same row.
    for (MaterialCacheEntry& entry : cache.entries)
        if (entry.page_image == 0 && same_row(entry.palette_row, row) && entry.page == material.page) {
            entry.last_used = cache.frame;
            return entry.image;
        }
    std::vector<uint32_t> pixels(MATERIAL_IMAGE_WORDS, 0);
    if (!expand_palette_image(material.page.data(), 256, row, pixels.data(), MATERIAL_IMAGE_SIZE)) {
        errors += "material palette expansion failed";
        return 0;
    }
    // Then by result: sources that expand alike share one image. The entry
    // keeps its own source, so this one is expanded again next time.
    const uint64_t key = material_key_hash(pixels);
    for (MaterialCacheEntry& entry : cache.entries)
        if (entry.key == key && entry.pixels == pixels) {
            entry.last_used = cache.frame;
            // No second entry is added for a shared image, because eviction and reset release one
            // handle per entry.
            return entry.image;
        }
    const GpuHandle image = gpu_upload_image_default(layer, MATERIAL_IMAGE_SIZE, MATERIAL_IMAGE_SIZE,
                                                     pixels.data(), MATERIAL_IMAGE_SIZE * 4);
    if (!image) {
        errors += gpu_layer_error_text(layer);
        return 0;
    }
    MaterialCacheEntry entry = make_entry(cache, row, image);
    entry.key = key;
    entry.pixels = std::move(pixels);
    entry.page = material.page;
    cache.entries.push_back(std::move(entry));
    return image;
}

// A memo hit skips the cache and does not renew the entry's stamp, so a memo must not outlive the
// frame it was filled in.
GpuHandle material_cache_row(GpuHandle memo[32], const CapturedMaterial& material, MaterialCache& cache,
                             GpuLayer* layer, std::string& errors, uint32_t row) {
    const uint32_t r = std::min(row, 31u);
    if (material.lit_palette.size() < MATERIAL_PALETTE_ENTRIES) {
        errors += "material has no lit palette";
        return 0;
    }
    if (memo[r] == 0) {
        // Stored order: a lit palette's row r is never row 31 - r.
        uint16_t local[256];
        // Row 40 is clamped to 31 and copied from offset 7936, the last 256 of the 8192 colours.
        std::memcpy(local, material.lit_palette.data() + r * 256, sizeof(local));
        // A failure stores 0, which reads as not yet asked, so the next call tries again and
        // appends its message again.
        memo[r] = expand_material(cache, layer, material, local, errors);
    }
    return memo[r];
}

// Compacts the survivors in place and in order. An entry last used in frame 5 survives the call
// made while frame is 5, and is released by the next call if frame 6 did not use it.
void material_cache_advance_frame(MaterialCache* cache, GpuLayer* layer) {
    if (!cache) return;
    auto kept = cache->entries.begin();
    for (auto it = cache->entries.begin(); it != cache->entries.end(); ++it) {
        if (it->last_used == cache->frame) {
            // Avoids moving an entry onto itself, which could lose its vectors.
            if (kept != it) *kept = std::move(*it);
            ++kept;
            continue;
        }
        // A stale handle is the layer's to report; the entry goes anyway.
        gpu_release_handle(layer, it->image);
        material_cache_entry_destroy(*it);
    }
    cache->entries.erase(kept, cache->entries.end());
    cache->frame += 1;
}

void material_cache_reset(MaterialCache* cache, GpuLayer* layer) {
    if (!cache) return;
    for (MaterialCacheEntry& entry : cache->entries) {
        gpu_release_handle(layer, entry.image);
        material_cache_entry_destroy(entry);
    }
    cache->entries.clear();
    // The page address and its row are cleared together, so a later scene cannot match an old
    // address to a blank row.
    cache->last_page_address = 0;
    cache->palette_row.fill(0);
}

// Swapping with an empty vector gives the memory back at once, where clear() would keep the
// capacity.
void material_cache_entry_destroy(MaterialCacheEntry& entry) {
    std::vector<uint32_t>().swap(entry.pixels);
    std::vector<uint8_t>().swap(entry.page);
}
