#include "gpu/scene/pending_material_cache.h"

// PLACEHOLDER: the material cache arrives with the scene draw; there is no
// cache yet, so nothing to reset.
void material_cache_reset(MaterialCache*, GpuLayer*) {}
