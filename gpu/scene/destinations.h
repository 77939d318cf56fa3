// The two 3D destinations that are not screen surfaces: the game's shadow
// buffer, kept on the GPU as a shadow surface that shadows are drawn into
// and faces are textured from, and the save-slot thumbnail, drawn into a
// temporary surface and read back into guest memory in the game's 16-bit
// format for the game's own file writing.
// Thread-safety: main thread only, inside a renderer operation.
#pragma once

#include <cstdint>

#include "gpu/scene/capture_record.h"
#include "gpu/surfaces/gpu_surfaces.h"

inline constexpr uint32_t SHADOW_BUFFER_BYTES = 65536;
inline constexpr int32_t SHADOW_VIEW_WIDTH = 128, SHADOW_VIEW_HEIGHT = 256;
inline constexpr int32_t THUMBNAIL_VIEW_SIZE = 64;

// The shadow surface based at address, made on first use; stops with
// "shadow aliases a different surface" when another surface holds the range.
GpuSurface& register_shadow_surface(uint32_t address);
// The thumbnail's temporary surface in the game's pixel format; nothing when
// it is already there.
void register_thumbnail_surface();
// Draws the shadow scene into the surface's target.
void submit_shadow_scene(const SceneCapture& capture, GpuSurface& surface);
// Reads the drawn 64 x 64 picture back into the destination and releases
// the thumbnail surface (surface is gone afterwards).
void read_back_thumbnail(GpuSurface& surface, uint32_t destination, uint32_t call_site);

// RGBA8 (red in the low byte) to the game's 16-bit pixel: format 1 RGB555
// with bit 15 for an alpha of exactly 1, anything else RGB565.
uint16_t rgba_to_pixel16(uint32_t pixel, int32_t format);
// Its inverse: 5-bit fields widen as v << 3 | v >> 2, 6-bit as v << 2 | v >> 4.
uint32_t pixel16_to_rgba(uint16_t pixel, int32_t format);
