// What the GPU path uses of the scene on the GPU, not built yet: the
// material cache.
#pragma once

#include <cstdint>

struct MaterialCache;
struct GpuLayer;

void material_cache_advance_frame(MaterialCache* cache, GpuLayer* layer);
void material_cache_reset(MaterialCache* cache, GpuLayer* layer);
