// The GPU path's scene-input source: guarded guest reads plus the hooks
// that texture the shadow buffer from its GPU target, take palette rows
// and lit palettes from the palette update's maps, and drop the effect
// lights of objects other than the effect slots from node light lists.
// Thread-safety: main thread only (the mask and the maps are unguarded).
#pragma once

#include <cstdint>

#include "gpu/scene/capture_inputs.h"

inline constexpr uint32_t EFFECT_LIGHT_RECORDS = 0x6155f4;  // 4 records of 24 bytes
inline constexpr uint32_t EFFECT_LIGHT_RECORD_COUNT = 4;
inline constexpr uint32_t EFFECT_LIGHT_RECORD_SIZE = 24;
inline constexpr uint32_t EFFECT_SLOTS_BEGIN = 0x630db8;  // 16 objects of 720 bytes
inline constexpr uint32_t EFFECT_SLOTS_END = 0x633ab8;
inline constexpr uint32_t EFFECT_LIGHT_MASK_SIZE = 100;

// Flag i: light-list index i is an active effect light of an object that
// is not an effect slot.
struct EffectLightMask {
    uint8_t flags[EFFECT_LIGHT_MASK_SIZE] = {};
};

// The process-wide mask, rebuilt by every make_scene_input_source.
EffectLightMask& effect_light_mask();

// Rebuilds the mask and returns the source with user 0 (the default reader).
SceneInputSource make_scene_input_source();
// An unreadable record stops the program with "unmapped effect lights".
void read_effect_lights(EffectLightMask& mask);
// The shadow surface's GPU target when a shadow surface starts exactly at
// the page, with its generation; 0 and the generation untouched otherwise.
uint64_t find_shadow_texture(uint64_t user, uint32_t page_address, uint64_t* generation);
// True when the palette update holds rows for the page (all 8192 copied).
bool copy_page_palette(uint64_t user, uint32_t page_address, uint16_t* palette);
// True when the palette update holds the page's shade entry (table built).
bool lookup_page_lit_palette(uint64_t user, uint32_t page_address, uint16_t* table);
// Compacts the indices, dropping masked ones; the number kept.
uint32_t filter_effect_light_indices(uint64_t user, uint32_t node_address, uint8_t* lights, uint32_t count);
