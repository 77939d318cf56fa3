// The renderer's one cache of 128 x 128 RGBA8 material images: a palette-
// indexed page (or the shadow buffer's GPU target) under one 256-colour row,
// expanded and uploaded once and kept while every presented frame asks for
// it. The scene draw's palette-row state and diagnostics live here too,
// since they share the cache's lifetime.
// Thread-safety: the renderer's thread only; no locks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/layer/gpu_layer.h"
#include "gpu/scene/capture_record.h"

inline constexpr int32_t MATERIAL_IMAGE_SIZE = 128;
inline constexpr uint32_t MATERIAL_IMAGE_WORDS = 128 * 128;

struct MaterialCacheEntry {
    uint64_t key = 0;  // material_key_hash of pixels; 0 for a page-image entry
    uint64_t last_used = 0;
    std::vector<uint32_t> pixels;  // empty for a page-image entry
    std::vector<uint8_t> page;     // empty for a page-image entry
    std::array<uint16_t, 256> palette_row{};
    GpuHandle image = 0;  // owned
    uint64_t page_image = 0;
    uint64_t page_generation = 0;
};

struct MaterialCache {
    std::vector<MaterialCacheEntry> entries;  // insertion order
    uint64_t frame = 0;
    // The scene draw's row for faces not drawn through a lit palette, and
    // the page it was copied for (0: none).
    uint32_t last_page_address = 0;
    std::array<uint16_t, 256> palette_row{};
    // The scene draw's diagnostics; never cleared.
    uint64_t deferred_blocks = 0;
    uint8_t deferred_warned = 0;
    uint64_t no_draw_types = 0;  // bit (type + 15) & 63
    uint64_t submits = 0;
};

// size x size words from a 256-wide page of indices, point-sampled; a colour
// equal to row[0] is transparent whatever its index. False for null
// pointers, a stride below 256 or a size other than 128 or 256.
bool expand_palette_image(const uint8_t* source, uint64_t source_stride, const uint16_t* row, uint32_t* out,
                          int32_t size);
// FNV-1a (64-bit) over 32-bit words, one step per word.
uint64_t material_key_hash(const std::vector<uint32_t>& words);
// The material's image under a row of 256 RGB565 colours; 0 with one message
// appended to errors.
GpuHandle expand_material(MaterialCache& cache, GpuLayer* layer, const CapturedMaterial& material,
                          const uint16_t* row, std::string& errors);
// The image under row min(row, 31) of the material's lit palette (8192
// colours), memoised per face block in memo (32 handles, 0 at block start).
GpuHandle material_cache_row(GpuHandle memo[32], const CapturedMaterial& material, MaterialCache& cache,
                             GpuLayer* layer, std::string& errors, uint32_t row);
// After each presented frame: releases every image the frame did not use.
void material_cache_advance_frame(MaterialCache* cache, GpuLayer* layer);
// At shutdown (before the layer goes) and each per-scene reset: releases
// every image; frame and the diagnostics stay.
void material_cache_reset(MaterialCache* cache, GpuLayer* layer);
// Frees an entry's vectors; its image is released by the two above only.
void material_cache_entry_destroy(MaterialCacheEntry& entry);
