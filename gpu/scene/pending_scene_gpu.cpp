#include "gpu/scene/pending_scene_gpu.h"

// PLACEHOLDER: there is no material cache yet.
void material_cache_advance_frame(MaterialCache*, GpuLayer*) {}
void material_cache_reset(MaterialCache*, GpuLayer*) {}
