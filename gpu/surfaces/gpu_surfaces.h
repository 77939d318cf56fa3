// Guest pixel buffers mirrored by GPU render targets: the surface map of the
// renderer front, keyed by guest base, and the renderer operation scope that
// every look-up, creation and release runs in.
// Thread-safety: main thread only (the block moves of other threads never
// reach these; see gpu/ops/block_moves.cpp).
#pragma once

#include <cstdint>

#include "gpu/layer/gpu_layer.h"

struct GpuSurface {
    uint32_t base = 0;
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t target_width = 0;
    int32_t target_height = 0;
    int32_t format = 0;  // 0 RGB565, 1 RGB555
    GpuHandle target = 0;
    uint64_t registry_id = 0;
    bool window_sized = false;
    bool shadow_mask = false;
    uint64_t shadow_generation = 0;
};

void enter_renderer_operation();
void leave_renderer_operation();

struct RendererOperation {
    RendererOperation() { enter_renderer_operation(); }
    ~RendererOperation() { leave_renderer_operation(); }
    RendererOperation(const RendererOperation&) = delete;
    RendererOperation& operator=(const RendererOperation&) = delete;
};

// The surface whose range holds [address, address + length), else null.
GpuSurface* find_gpu_surface(uint32_t address, uint64_t length);
// The surface based exactly at base; stops the program otherwise.
GpuSurface& require_gpu_surface(uint32_t base);
void retire_decommitted_surfaces();
