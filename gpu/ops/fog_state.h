// The GPU fog state and the DOS palette maps that the fog and palette
// updates keep for the scene draw.
#pragma once

#include <cstdint>
#include <vector>

#include "gpu/scene/scene.h"

struct FogState {
    uint8_t on = 0;
    uint32_t colour = 0;  // 0xRRGGBB
    float density = 0.0f;
    uint8_t table[64] = {};
};

// 32 rows of 256 colours.
struct DosPalettePage {
    std::vector<uint16_t> colours;
};

struct DosPalette {
    LitPaletteParams params{};
    uint8_t data[1024] = {};
    int32_t scale = 0;
};
