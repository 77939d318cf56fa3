#include "gpu/scene/scene_input_hooks.h"

#include <algorithm>
#include <cstring>

#include "gpu/front/renderer_front.h"
#include "gpu/ops/fog_palette.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/guest_access.h"
#include "gpu/scene/letterbox_palette.h"
#include "gpu/surfaces/gpu_surfaces.h"

namespace {

// EffectLight record fields.
constexpr uint32_t LIGHT_INDEX = 0;
constexpr uint32_t LIGHT_FLAGS = 4;
constexpr uint32_t LIGHT_OWNER = 20;
constexpr uint32_t LIGHT_ACTIVE = 0x1;

constexpr uint32_t PALETTE_ROWS = 32;
constexpr uint32_t ROW_ENTRIES = MATERIAL_PALETTE_ENTRIES / PALETTE_ROWS;

EffectLightMask g_mask;

bool is_effect_slot(uint32_t owner) { return owner >= EFFECT_SLOTS_BEGIN && owner < EFFECT_SLOTS_END; }

// The capture keeps the page hook's value opaque; here it is the target handle.
void* shadow_page_hook(uint64_t user, uint32_t page_address, uint64_t* generation) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(find_shadow_texture(user, page_address, generation)));
}

// The game's spans take light level s from bank row 31 - s, and the palette
// update (the game's, and the GPU path's copy of the page) writes phase p's
// row at 31 - p; the draw takes a hooked capture's row s for level s. So the
// rows are turned, whether or not the update has seen the page.
void page_palette_hook(uint64_t user, uint32_t page_address, uint16_t* palette) {
    copy_page_palette(user, page_address, palette);
    for (uint32_t r = 0; r < PALETTE_ROWS / 2; ++r)
        std::swap_ranges(palette + r * ROW_ENTRIES, palette + (r + 1) * ROW_ENTRIES,
                         palette + (PALETTE_ROWS - 1 - r) * ROW_ENTRIES);
}

}  // namespace

EffectLightMask& effect_light_mask() { return g_mask; }

SceneInputSource make_scene_input_source() {
    g_mask = EffectLightMask{};
    read_effect_lights(g_mask);
    SceneInputSource source;
    source.user = 0;
    source.read = read_guest_memory;
    source.page_hook = shadow_page_hook;
    source.palette_hook = page_palette_hook;
    source.lit_palette_hook = lookup_page_lit_palette;
    source.node_lights_hook = filter_effect_light_indices;
    return source;
}

void read_effect_lights(EffectLightMask& mask) {
    for (uint32_t i = 0; i < EFFECT_LIGHT_RECORD_COUNT; ++i) {
        uint8_t record[EFFECT_LIGHT_RECORD_SIZE];
        if (!try_read_guest(EFFECT_LIGHT_RECORDS + EFFECT_LIGHT_RECORD_SIZE * i, record, sizeof record))
            fatal("unmapped effect lights");
        const uint32_t index = load_u32_le(record + LIGHT_INDEX);
        const uint32_t flags = load_u32_le(record + LIGHT_FLAGS);
        const uint32_t owner = load_u32_le(record + LIGHT_OWNER);
        if ((flags & LIGHT_ACTIVE) && index < EFFECT_LIGHT_MASK_SIZE && !is_effect_slot(owner)) mask.flags[index] = 1;
    }
}

uint32_t filter_effect_light_indices(uint64_t, uint32_t, uint8_t* lights, uint32_t count) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t index = lights[i];
        // An index past the mask stays for the capture to reject.
        if (index >= EFFECT_LIGHT_MASK_SIZE || !g_mask.flags[index]) lights[kept++] = index;
    }
    return kept;
}

uint64_t find_shadow_texture(uint64_t, uint32_t page_address, uint64_t* generation) {
    const GpuSurface* surface = find_gpu_surface(page_address, MATERIAL_PAGE_BYTES);
    if (!surface || !surface->shadow_mask || surface->base != page_address) return 0;
    *generation = surface->shadow_generation;
    return surface->target;
}

bool copy_page_palette(uint64_t, uint32_t page_address, uint16_t* palette) {
    const auto& pages = renderer_front().dos_palette_pages;
    const auto page = pages.find(page_address);
    if (page == pages.end() || page->second.colours.size() < MATERIAL_PALETTE_ENTRIES) return false;
    std::memcpy(palette, page->second.colours.data(), MATERIAL_PALETTE_ENTRIES * sizeof(uint16_t));
    return true;
}

bool lookup_page_lit_palette(uint64_t, uint32_t page_address, uint16_t* table) {
    const auto& entries = renderer_front().dos_palettes;
    const auto entry = entries.find(page_address);
    if (entry == entries.end()) return false;
    build_shade_ramp(&entry->second.params, entry->second.data, entry->second.scale, table);
    return true;
}
