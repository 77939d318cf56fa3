// What the front uses of the scene draw's material cache, not built yet.
#pragma once

struct MaterialCache;
struct GpuLayer;

void material_cache_reset(MaterialCache* cache, GpuLayer* layer);
