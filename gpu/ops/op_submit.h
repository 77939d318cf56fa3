// The one way 2D operations reach the GPU layer, uploads of packed pixel
// words, and the commit-cache scope around host reads of guest memory.
// Thread-safety: the thread of the caller (main thread for the submits).
#pragma once

#include <cstdint>

#include "gpu/layer/gpu_layer.h"
#include "gpu/ops/block_moves.h"

struct GpuSurface;

// Packed words (colour | level << 16) of a rectangle, with an optional
// 256 x 28 blend table, drawn into the surface as one operation.
void upload_op_pixels(GpuSurface& surface, const TransferRect& rect, const uint32_t* pixels, int32_t kind,
                      uint32_t parameter, const uint32_t* lookup);

void commit_cache_scope_enter();
void commit_cache_scope_leave();
struct CommitCacheScope {
    CommitCacheScope() { commit_cache_scope_enter(); }
    ~CommitCacheScope() { commit_cache_scope_leave(); }
    CommitCacheScope(const CommitCacheScope&) = delete;
    CommitCacheScope& operator=(const CommitCacheScope&) = delete;
};
