// GDI as far as the game uses it: the window DC, 16 memory DCs, 16 DIB
// sections whose pixels live in guest memory, object selection, and
// StretchBlt from a DIB to the window, which presents the frame (the
// software presenter, or the GPU path) with pacing and snapshots around it.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

inline constexpr uint32_t WINDOW_DC = 0x7E800000;
inline constexpr uint32_t MEMORY_DC_BASE = 0x7E100000;
inline constexpr uint32_t DIB_HANDLE_BASE = 0x7E200000;
inline constexpr uint32_t STOCK_OBJECT_BASE = 0x7E400000;
inline constexpr uint32_t DEFAULT_BITMAP = 0x7E3FFFFF;
inline constexpr int GDI_SLOTS = 16;

struct DcSlot {
    uint32_t in_use;
    uint32_t selected;  // the handle last selected into the DC
};

struct DibSlot {
    uint32_t in_use;
    int32_t width;
    uint32_t height;
    uint32_t top_down;
    uint32_t bpp;
    uint32_t bits;  // guest address of the pixels
    uint32_t size;
    uint32_t pitch;
    uint32_t format;  // SDL pixel format, 0 when the depth has none
    uint64_t registry_id;
};

bool is_gdi_handle(uint32_t h);
DcSlot* gdi_dc_from_handle(uint32_t h);
DibSlot* gdi_dib_from_handle(uint32_t h);
// The SDL pixel format of a DIB's pixels, 0 when the depth has none.
uint32_t dib_pixel_format(uint32_t bpp, uint32_t compression, uint32_t green_mask);

// The software presenter: the DIB through a streaming texture, letterboxed.
void present_software(const DibSlot& dib, int32_t x, int32_t y, int32_t w, int32_t h);
void upload_dib_to_texture(const DibSlot& dib);
// TS_FILTER: linear, nearest, or pixel art by default (an SDL_ScaleMode).
int texture_filter_mode();

// Pacing (TS_FPS), snapshots (TS_SNAP, TS_SNAP_MS) and TS_CRASH_AT after
// every present.
void present_hooks(const DibSlot& dib);
void write_snapshot(const DibSlot& dib);
uint32_t present_count();

// Tests: slots, texture and present settings forgotten.
void gdi_reset_for_tests();
void presenter_reset_for_tests();
void present_hooks_reset_for_tests();
