// Arithmetic the GPU path shares: the centred letterbox of the guest
// screen's aspect in a window or target, window positions mapped to guest
// pixels, and RGB565 palette rows shaded the way the game shades them.
// Thread-safety: pure functions.
#pragma once

#include <cstdint>

struct LetterboxRect {
    int32_t x, y, width, height;
};

// The palette update's parameters (the palette update of the GPU path fills them).
struct LitPaletteParams {
    int32_t offset[3];  // red, green, blue
    int32_t tint[3];
    int32_t actor_scale;  // the step when tinted
    int32_t scale;        // the step otherwise
    int32_t level;
    uint8_t tinted;
    uint8_t effect_light;
    uint8_t animating;  // not read here
    uint8_t lit_project;
};

LetterboxRect fit_letterbox_rect(int32_t area_width, int32_t area_height, int32_t aspect_width, int32_t aspect_height);
// True when the position lies inside the picture; the outputs are clamped
// to the screen either way.
bool window_to_guest_coords(const LetterboxRect& rect, int32_t guest_width, int32_t guest_height, float window_x,
                            float window_y, float* guest_x, float* guest_y);
// colours: 256 entries of blue, green, red, unused; rows: 32 x 256 RGB565.
// The mask has bit r set for every row r written.
uint32_t build_lit_palette(const LitPaletteParams* params, const uint8_t* colours, uint16_t* rows);
void build_shade_ramp(const LitPaletteParams* params, const uint8_t* colours, int32_t step, uint16_t* rows);
void build_palette_row(const uint8_t* colours, int32_t red, int32_t green, int32_t blue, uint16_t* row);
uint8_t shade_channel(uint8_t component, int32_t offset);
