// The presenter: the SDL_GPU device, the game window's vsync swap chain and
// an output texture of the window's pixel size that each frame is drawn
// into; present blits it onto the swap chain. Captures and region exports
// read pixels back. Failures fill the caller's error string.
// Thread-safety: main thread only.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

struct GpuLayer;

struct Presenter {
    SDL_GPUDevice* device = nullptr;
    SDL_Window* window = nullptr;
    // false under the offscreen video driver: frames are drawn, not shown.
    bool swap_chain = false;
    SDL_GPUTextureFormat format = SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
    SDL_GPUTexture* output = nullptr;
    int32_t width = 1;
    int32_t height = 1;
    // Output textures re-made for a new window size.
    uint64_t resizes = 0;
    // The frame's copy onto the swap chain is in the layer's command buffer.
    bool show_recorded = false;
};

// Makes the device before the window exists; false with the reason.
bool presenter_preflight(std::string& error);
uint64_t presenter_window_flags();
bool presenter_create(Presenter** slot, SDL_Window* window, std::string& error);
// 0 ready (draw into the presenter's output), 1 skip (no pixels), 2 error.
int presenter_begin_frame(Presenter** slot, SDL_Window* window, std::string& error);
// The frame's copy of the output onto a swap chain of that size: stretched
// over it; a swap chain past the image limit, which the output stops at, gets
// the output unscaled from its top-left corner and black beyond it.
struct ShowBlit {
    uint32_t source_width, source_height, width, height;
    bool clear;
    bool operator==(const ShowBlit&) const = default;
};
ShowBlit show_blit(int32_t output_width, int32_t output_height, uint32_t swap_width, uint32_t swap_height);
// Records the frame's copy of the output onto the swap chain into the layer's
// command buffer, once a frame (nothing without a swap chain): the next
// submission shows the frame.
bool presenter_record_show(Presenter** slot, GpuLayer* layer, std::string& error);
// Shows the output and submits the frame's work, in one submission.
bool presenter_present(Presenter** slot, GpuLayer* layer, std::string& error);
bool presenter_capture_frame(Presenter* presenter, uint64_t* readbacks, GpuLayer* layer, const char* path,
                             std::string& error);
// RGBA words (red in the low byte) of a rectangle of a layer image.
bool gpu_export_region(Presenter* presenter, uint64_t* readbacks, GpuLayer* layer, SDL_GPUTexture* image, int32_t x,
                       int32_t y, int32_t width, int32_t height, std::vector<uint32_t>& out, std::string& error);
void presenter_destroy(Presenter** slot);

// Tests: drop a device made by presenter_preflight and not yet taken.
void presenter_forget_preflight();
