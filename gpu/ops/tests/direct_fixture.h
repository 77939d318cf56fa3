// The renderer front on a hidden window of the offscreen video driver over
// lavapipe, with a fresh guest arena; surfaces read back as guest pixels.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/front/renderer_front.h"
#include "tests/guest_fixture.h"

inline constexpr uint32_t DIB_A = 0x8000000;  // above what the guest allocator hands out in a test
inline constexpr uint32_t DIB_B = 0x8100000;
inline constexpr uint32_t PLAIN = 0x8200000;

// The renderer on a new hidden window (its ready line swallowed).
SDL_Window* start_direct_renderer(int width, int height);
// Shuts the renderer down and zeroes its counters.
void stop_direct_renderer(SDL_Window* window);
// A surface's picture as guest pixels: one target pixel per guest pixel
// through the letterbox, packed in the surface's format.
std::vector<uint16_t> read_surface_pixels(uint32_t base);

class DirectTest : public GuestTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the renderer on a window of that size.
    void start(int width = 640, int height = 480);
    // A 16-bit DIB section's memory and its GPU surface (window-sized).
    void make_dib(uint32_t base, int width = 640, int height = 480, int format = 0);
    std::vector<uint16_t> read_guest_pixels(uint32_t base) { return read_surface_pixels(base); }
    SDL_Window* window = nullptr;
};
