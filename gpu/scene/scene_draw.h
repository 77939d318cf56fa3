// One captured scene drawn into a GPU target the way the game's 3D-card path
// draws it: faces grouped by their face block, blocks whose first face is
// translucent deferred behind the others, textured faces under the palette
// row their light level selects (material images from the MaterialCache),
// Gouraud corner brightness and stepping colours for diagnostic faces.
// Thread-safety: the renderer's thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/layer/gpu_layer.h"
#include "gpu/scene/capture_record.h"
#include "gpu/scene/lighting.h"
#include "gpu/scene/material_cache.h"

// Without lighting the draw lights the scene itself; a metadata sink then
// receives the lighting's writes once the layer has drawn. errors is cleared
// and holds one message on false.
bool draw_scene(MaterialCache& cache, GpuLayer* layer, const SceneCapture& capture, GpuHandle target,
                int32_t width, int32_t height, bool aspect_fix, std::string& errors,
                std::vector<MetadataWrite>* metadata_sink, const LightingResult* lighting,
                float source_edge_quantum);
// The face types the game's 3D-card path leaves undrawn.
bool is_glide_no_draw_type(int32_t type);
