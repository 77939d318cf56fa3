// TEMPORARY: stands for the scene draw until its branch is merged; dropped then.
#include "gpu/scene/scene_draw.h"

bool draw_scene(MaterialCache&, GpuLayer*, const SceneCapture&, GpuHandle, int32_t, int32_t, bool, std::string& errors,
                std::vector<MetadataWrite>*, const LightingResult*, float) {
    errors = "scene draw not merged yet";
    return false;
}
