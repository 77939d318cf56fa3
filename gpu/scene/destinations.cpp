/*
 * Sets up the shadow and thumbnail surfaces, hands captured scenes to the shadow one and turns the
 * finished thumbnail back into 16-bit guest pixels. Both share the state in renderer_front(): the
 * surface map, the GPU layer and the running counters. A shadow surface is looked up by address
 * and stays registered for reuse, while the thumbnail surface lives from
 * register_thumbnail_surface to the end of read_back_thumbnail. The two pixel converters at the
 * end are pure and mirror each other.
 */
#include "gpu/scene/destinations.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/loading/loading.h"
#include "game/platform/platform.h"
#include "gpu/front/renderer_front.h"
#include "gpu/gpu_path.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/present/presenter.h"
#include "gpu/present/render_profile.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/guest_access.h"
#include "gpu/scene/shadow_geometry.h"
#include "gpu/surface_registry.h"

// A hit must be a shadow surface that starts exactly at address; a surface that merely overlaps
// the range stops the program here. The returned reference points into front.surfaces, so it ends
// when that entry is erased.
GpuSurface& register_shadow_surface(uint32_t address) {
    RendererFront& front = renderer_front();
    if (GpuSurface* existing = find_gpu_surface(address, SHADOW_BUFFER_BYTES)) {
        renderer_require(existing->shadow_mask && existing->base == address, "shadow aliases a different surface");
        return *existing;
    }
    // The target is 128 x 256, half the byte page's width, because the registry counts bytes while
    // the picture has two bytes to a pixel: 128 * 2 = 256, which is also the pitch.
    const GpuHandle target = gpu_create_target(front.gpu_layer, SHADOW_VIEW_WIDTH, SHADOW_VIEW_HEIGHT,
                                               SHADOW_VIEW_WIDTH, SHADOW_VIEW_HEIGHT);
    if (!target) fatal(gpu_layer_error_text(front.gpu_layer));
    // The registry sees the buffer as the 256 x 256 byte page it also is.
    const SurfaceDesc desc{address, SHADOW_BUFFER_BYTES, 256, 256, 256, 2, front.next_owner_tag++};
    // An id of 0 means the registry refused the range. The watch needs a valid id, so the check
    // stands between the two calls.
    const uint64_t id = surface_register(desc);
    renderer_require(id != 0, "shadow range registration failed");
    surface_set_watch(id, 1);
    GpuSurface s;
    s.base = address;
    s.size = SHADOW_BUFFER_BYTES;
    s.width = SHADOW_VIEW_WIDTH;
    s.height = SHADOW_VIEW_HEIGHT;
    s.pitch = 256;
    s.target_width = SHADOW_VIEW_WIDTH;
    s.target_height = SHADOW_VIEW_HEIGHT;
    s.target = target;
    s.registry_id = id;
    s.shadow_mask = true;
    return front.surfaces[address] = s;
}

void register_thumbnail_surface() {
    // The pixel format is read from guest memory at registration and kept in the surface, so
    // read_back_thumbnail converts with the format that held when the surface was made.
    const uint32_t format = read_renderer_control(pixel_format_flag.va);
    register_gpu_surface(THUMBNAIL_RENDER_BUFFER, THUMBNAIL_BYTES, THUMBNAIL_SIZE, THUMBNAIL_SIZE, 2 * THUMBNAIL_SIZE,
                         int32_t(format), 0);
}

void submit_shadow_scene(const SceneCapture& capture, GpuSurface& surface) {
    RendererFront& front = renderer_front();
    ProfileScope region(0);
    std::string message;
    // A failed submission stops here with its message, so the generation and the shadow count grow
    // only for scenes that were accepted.
    renderer_require_string(submit_shadow(front.gpu_layer, capture, surface.target, message), message);
    surface.shadow_generation += 1;
    front.shadows += 1;
}

// The order matters: pending work is submitted, the picture is exported and converted, the watch
// is dropped, the bytes go to the guest, and only then are the surface and the frame closed.
void read_back_thumbnail(GpuSurface& surface, uint32_t destination, uint32_t call_site) {
    RendererFront& front = renderer_front();
    const uint64_t start = SDL_GetTicksNS();
    gpu_layer_submit(front.gpu_layer);
    std::vector<uint32_t> rgba;
    std::string message;
    SDL_GPUTexture* image = gpu_target_current_image(front.gpu_layer, surface.target);
    renderer_require_string(gpu_export_region(front.presenter, &front.readbacks, front.gpu_layer, image, 0, 0,
                                              THUMBNAIL_VIEW_SIZE, THUMBNAIL_VIEW_SIZE, rgba, message),
                            message);
    std::vector<uint8_t> bytes(THUMBNAIL_BYTES);
    // Each pixel becomes two bytes with the low one first, so pixel i lands at bytes 2 * i and 2 *
    // i + 1.
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint16_t p = rgba_to_pixel16(rgba[i], surface.format);
        bytes[2 * i] = uint8_t(p);
        bytes[2 * i + 1] = uint8_t(p >> 8);
    }
    // The game's own code reads the buffer next; the GPU no longer owns it.
    surface_set_watch(surface.registry_id, 0);
    // This write is itself reported to the surface registry as a CPU access, which is why the
    // watch is cleared before it.
    write_ui_metadata(destination, bytes.data(), bytes.size());
    front.exports += 1;
    front.export_bytes += THUMBNAIL_BYTES;
    std::fprintf(stderr,
                 "[direct] explicit readback reason=thumbnail call=%08x surface=%08x region=0,0,64,64 bytes=%zu "
                 "exports=%llu barrier_ms=%.3f\n",
                 call_site, destination, bytes.size(), static_cast<unsigned long long>(front.exports),
                 double(SDL_GetTicksNS() - start) / 1000000.0);
    // The reference the caller passed must not be used from here on, so the format, target and
    // registry id are all read earlier.
    unregister_gpu_surface(surface.base);
    gpu_layer_end_frame(front.gpu_layer);
}

// Low bits are cut off, not rounded. In format 1, red 255, green 128, blue 8 and alpha 1 give
// 0x8000 | 31 << 10 | 16 << 5 | 1 = 0xFE01.
uint16_t rgba_to_pixel16(uint32_t pixel, int32_t format) {
    const uint32_t r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF, a = pixel >> 24;
    if (format == 1) return uint16_t((a == 1 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// Copying the top bits into the low ones maps 31 to 255 and 0 to 0; 16 becomes 128 | 4 = 132, and
// 132 >> 3 is 16 again. A 16-bit pixel therefore survives the trip through both converters in the
// same format.
uint32_t pixel16_to_rgba(uint16_t pixel, int32_t format) {
    const auto widen5 = [](uint32_t v) { return v << 3 | v >> 2; };
    const auto widen6 = [](uint32_t v) { return v << 2 | v >> 4; };
    uint32_t r, g, b, a = 255;
    if (format == 1) {
        r = widen5((pixel >> 10) & 31);
        g = widen5((pixel >> 5) & 31);
        b = widen5(pixel & 31);
        // Alpha 1 is the value rgba_to_pixel16 turns back into bit 15; 255 leaves the bit clear.
        if (pixel & 0x8000) a = 1;
    } else {
        r = widen5(pixel >> 11);
        g = widen6((pixel >> 5) & 63);
        b = widen5(pixel & 31);
    }
    return r | g << 8 | b << 16 | a << 24;
}
