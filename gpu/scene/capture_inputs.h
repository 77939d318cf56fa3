// The scene capture: the game's posed 3D scene read out of guest memory
// through a read callback into a validated SceneCapture, or refused with one
// message. It never writes guest memory.
// Thread-safety: one pass at a time per caller; all state is in the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gpu/scene/capture_record.h"

using SceneReadFn = bool (*)(uint64_t user, uint32_t address, uint8_t* destination, uint64_t size);

struct SceneInputSource {
    uint64_t user = 0;
    SceneReadFn read = nullptr;  // required
    // Non-null when the caller holds the page's pixels; writes a generation.
    void* (*page_hook)(uint64_t user, uint32_t page_address, uint64_t* generation) = nullptr;
    // May rewrite the material's 8192-entry palette in place.
    void (*palette_hook)(uint64_t user, uint32_t page_address, uint16_t* palette) = nullptr;
    // Fills 8192 entries of a lit palette; false when there is none.
    bool (*lit_palette_hook)(uint64_t user, uint32_t page_address, uint16_t* lit_palette) = nullptr;
    // May drop light indices by compacting them; the new count.
    uint32_t (*node_lights_hook)(uint64_t user, uint32_t node_address, uint8_t* lights, uint32_t count) = nullptr;
};

struct SceneReadContext {
    SceneInputSource source;
    std::string* message;
};

// Replaces out only on success; message is emptied first and holds one
// reason on failure.
bool capture_scene_inputs(const SceneInputSource& source, uint32_t root, SceneCapture& out, std::string& message);

bool read_scene_input(SceneReadContext& context, uint32_t address, void* destination, size_t size);
bool read_normal_ref(SceneReadContext& context, uint32_t address, CapturedNormal& normal);
bool append_error(std::string& message, const char* text);

uint32_t load_u32_le(const uint8_t* p);
int32_t load_i32_le(const uint8_t* p);
float load_f32_le(const uint8_t* p);

bool is_colour_face_type(int32_t type);
bool is_textured_face_type(int32_t type);
