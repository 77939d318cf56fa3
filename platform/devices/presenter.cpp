// The software presenter: the DIB's pixels through one streaming texture,
// letterboxed in the resizable window.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/devices/gdi.h"
#include "platform/devices/window.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/setting_notes.h"

namespace {

// A one-entry cache for the streaming texture: it stays valid while format, width and height all
// match the DIB, and a null texture means there is none. The logical size starts at zero, so the
// first frame sets the presentation.
struct SoftwarePresenter {
    SDL_Texture* texture;
    uint32_t format;
    int32_t width, height;
    int32_t logical_width, logical_height;  // last logical presentation
};
SoftwarePresenter presenter;

bool ensure_texture(SDL_Renderer* renderer, const DibSlot& dib) {
    if (presenter.texture && presenter.format == dib.format && presenter.width == dib.width &&
        presenter.height == static_cast<int32_t>(dib.height))
        return true;
    if (presenter.texture) SDL_DestroyTexture(presenter.texture);
    // The logical size survives because it describes the renderer, not the texture. Clearing the
    // rest before the creation leaves no dangling pointer if that fails, and the next frame tries
    // again.
    presenter = {nullptr, 0, 0, 0, presenter.logical_width, presenter.logical_height};
    SDL_Texture* t = SDL_CreateTexture(renderer, static_cast<SDL_PixelFormat>(dib.format),
                                       SDL_TEXTUREACCESS_STREAMING, dib.width, static_cast<int>(dib.height));
    if (!t) {
        std::fprintf(stderr, "[gdi] SDL texture: %s\n", SDL_GetError());
        return false;
    }
    // A scale mode the renderer refuses falls back to nearest, so an unsupported filter does not
    // cost the picture.
    if (!SDL_SetTextureScaleMode(t, static_cast<SDL_ScaleMode>(texture_filter_mode())))
        SDL_SetTextureScaleMode(t, SDL_SCALEMODE_NEAREST);
    presenter.texture = t;
    presenter.format = dib.format;
    presenter.width = dib.width;
    presenter.height = static_cast<int32_t>(dib.height);
    return true;
}

}  // namespace

int texture_filter_mode() {
    const char* filter = getenv_nonempty("TS_FILTER");
    if (filter && SDL_strcasecmp(filter, "linear") == 0) return SDL_SCALEMODE_LINEAR;
    if (filter && SDL_strcasecmp(filter, "nearest") == 0) return SDL_SCALEMODE_NEAREST;
    // Every new texture asks again: a value is said once.
    static char noted[64];
    // The comparison stops at 63 characters, the most that noted can hold, so a longer value still
    // matches its own cut copy and is not reported again.
    if (filter && SDL_strcasecmp(filter, "pixelart") != 0 && std::strncmp(noted, filter, sizeof noted - 1) != 0) {
        SDL_strlcpy(noted, filter, sizeof noted);
        note_unreadable_setting("TS_FILTER", filter, "linear, nearest or pixelart");
    }
    return SDL_SCALEMODE_PIXELART;
}

// Needs the texture that ensure_texture made for this same DIB: the sizes are not checked again
// here.
void upload_dib_to_texture(const DibSlot& dib) {
    const uint8_t* pixels = guest_ptr(dib.bits);
    if (dib.top_down) {
        SDL_UpdateTexture(presenter.texture, nullptr, pixels, static_cast<int>(dib.pitch));
        return;
    }
    // Bottom-up: DIB row height - 1 - i is texture row i.
    void* target;
    int target_pitch;
    if (!SDL_LockTexture(presenter.texture, nullptr, &target, &target_pitch)) return;
    // Only the visible pixels of a row are copied, since the two pitches may differ: 640 pixels at
    // 16 bits give 1280 bytes, whatever padding follows.
    const size_t row_bytes = static_cast<size_t>(dib.width) * dib.bpp / 8;
    for (uint32_t i = 0; i < dib.height; ++i)
        std::memcpy(static_cast<uint8_t*>(target) + size_t{i} * static_cast<size_t>(target_pitch),
                    pixels + size_t{dib.height - 1 - i} * dib.pitch, row_bytes);
    SDL_UnlockTexture(presenter.texture);
}

void present_software(const DibSlot& dib, int32_t x, int32_t y, int32_t w, int32_t h) {
    SDL_Renderer* renderer = sdl_renderer();
    if (!renderer || dib.format == 0) return;
    if (!ensure_texture(renderer, dib)) return;
    // An empty or negative size stands for the whole DIB, and x and y are then dropped as well.
    if (w <= 0 || h <= 0) x = 0, y = 0, w = dib.width, h = static_cast<int32_t>(dib.height);
    // The frame keeps its aspect ratio in the resizable window, with black bars.
    if (w != presenter.logical_width || h != presenter.logical_height) {
        SDL_SetRenderLogicalPresentation(renderer, w, h, SDL_LOGICAL_PRESENTATION_LETTERBOX);
        presenter.logical_width = w;
        presenter.logical_height = h;
    }
    upload_dib_to_texture(dib);
    // The clear paints the whole target black, which is where the bars beside the letterboxed
    // frame come from.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_FRect source{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    SDL_RenderTexture(renderer, presenter.texture, &source, nullptr);
    SDL_RenderPresent(renderer);
}

// Zeroing the logical size too makes the next present set the letterbox again, as a new renderer
// would need.
void presenter_reset_for_tests() {
    if (presenter.texture) SDL_DestroyTexture(presenter.texture);
    presenter = {};
}
