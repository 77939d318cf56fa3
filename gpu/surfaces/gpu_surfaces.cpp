/*
 * Pairs guest pixel ranges with GPU targets in a map keyed by base address. Each surface also
 * holds the id of a watched registry entry; once that entry has vanished, the next outermost
 * renderer operation releases the target. Look-ups must run inside an operation.
 */
#include "gpu/surfaces/gpu_surfaces.h"

#include <cstdio>
#include <string>

#include "gpu/front/renderer_front.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/renderer_mode.h"
#include "gpu/surface_registry.h"

void enter_renderer_operation() {
    RendererFront& front = renderer_front();
    // Freed guest memory drops its surfaces before any look-up can see them.
    if (front.operation_depth++ == 0) retire_decommitted_surfaces();
}

void leave_renderer_operation() { renderer_front().operation_depth -= 1; }

void register_gpu_surface(uint32_t base, uint32_t size, uint32_t width, uint32_t height, uint32_t pitch,
                          int32_t format, int32_t window_sized) {
    RendererFront& front = renderer_front();
    if (!front.gpu_layer) return;
    RendererOperation scope;
    // A range inside an existing surface is accepted if it starts at the same base; starting
    // further in is fatal.
    if (GpuSurface* existing = find_gpu_surface(base, size)) {
        if (existing->base != base) fatal("ambiguous surface alias");
        return;
    }
    const int32_t w = int32_t(width), h = int32_t(height);
    // Rows must be packed at two bytes a pixel; the 64-bit product cannot overflow.
    if (w <= 0 || h <= 0 || int64_t(pitch) != 2 * int64_t(w) || (format != 0 && format != 1))
        fatal("unsupported GPU surface layout");
    const TargetSize sized = window_sized ? window_target_size(front.window_pixel_width, front.window_pixel_height, w, h)
                                          : TargetSize{w, h};
    const int32_t tw = sized.width, th = sized.height;
    const GpuHandle target = gpu_create_target(front.gpu_layer, tw, th, w, h);
    if (!target) fatal(gpu_layer_error_text(front.gpu_layer));
    // The range may already be registered by another client; its entry is then shared instead of
    // being refused as an overlap.
    uint64_t id = surface_find_range(base, size);
    if (!id) {
        const SurfaceDesc desc{base, size, width, height, pitch, format == 0 ? 0 : 1, front.next_owner_tag++};
        id = surface_register(desc);
    }
    if (!id) fatal("cannot register GPU surface");
    surface_set_watch(id, 1);
    GpuSurface s;
    s.base = base;
    s.size = size;
    s.width = w;
    s.height = h;
    s.pitch = int32_t(pitch);
    s.target_width = tw;
    s.target_height = th;
    s.format = format;
    s.target = target;
    s.registry_id = id;
    s.window_sized = window_sized != 0;
    front.surfaces[base] = s;
}

GpuSurface* find_gpu_surface(uint32_t address, uint64_t length) {
    RendererFront& front = renderer_front();
    if (front.operation_depth == 0) fatal("GPU surface lookup outside renderer operation");
    // upper_bound gives the first base above the address, so the candidate is one step back: with
    // bases 0x1000 and 0x3000, address 0x2000 tests the surface at 0x1000.
    auto it = front.surfaces.upper_bound(address);
    if (it == front.surfaces.begin()) return nullptr;
    --it;
    GpuSurface& s = it->second;
    if (uint64_t(address) + length <= uint64_t(s.base) + s.size) return &s;
    return nullptr;
}

GpuSurface& require_gpu_surface(uint32_t base) {
    GpuSurface* s = find_gpu_surface(base, 1);
    if (!s || s->base != base) fatal_with_string("unregistered GPU surface " + std::to_string(base));
    return *s;
}

void unregister_gpu_surface(uint32_t base) {
    RendererFront& front = renderer_front();
    RendererOperation scope;
    // Searched after the scope opens, because the sweep on entry may already have erased this
    // surface.
    auto it = front.surfaces.find(base);
    if (it == front.surfaces.end()) return;
    if (front.gpu_layer) gpu_release_handle(front.gpu_layer, it->second.target);
    surface_unregister(it->second.registry_id);
    front.surfaces.erase(it);
}

void retire_decommitted_surfaces() {
    RendererFront& front = renderer_front();
    for (auto it = front.surfaces.begin(); it != front.surfaces.end();) {
        SurfaceDesc desc;
        // Ids are never reused, so a failed look-up cannot be masked by a newer surface at the
        // same address.
        if (surface_get_desc(it->second.registry_id, &desc)) {
            ++it;
            continue;
        }
        if (front.gpu_layer) gpu_release_handle(front.gpu_layer, it->second.target);
        std::fprintf(stderr, "[direct] retired decommitted surface=%08x generation=%llu\n", it->second.base,
                     static_cast<unsigned long long>(it->second.registry_id));
        // erase returns the next element, so the loop advances only in the branch that keeps the
        // surface.
        it = front.surfaces.erase(it);
    }
}
