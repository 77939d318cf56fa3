// The six 5-6-5 shading tables (8192 words each) as the builder fills them,
// planted at RASTER_SHADING_TABLES; the host copy is what the span
// benchmarks' host loops mix with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/raster/raster.h"
#include "runtime/memory/guest_memory.h"

inline std::vector<uint32_t> plant_shading_tables_565() {
    std::vector<uint32_t> shade(6 * 8192);
    for (uint32_t l = 0; l < 32; ++l)
        for (uint32_t n = 0; n < 256; ++n)
            for (uint32_t side = 0; side < 2; ++side) {
                const uint32_t w = side ? 32 - l : l, i = l * 256 + n;
                shade[(side ? 5 : 1) * 8192 + i] = std::min(31u, ((n & 31) * w) >> 5);
                shade[(side ? 2 : 0) * 8192 + i] = std::min(63u, ((n & 63) * w) >> 6) << 6;
                shade[(side ? 4 : 3) * 8192 + i] = std::min(31u, (((n >> 3) & 31) * w) >> 5) << 11;
            }
    for (uint32_t i = 0; i < shade.size(); ++i) write_u32(RASTER_SHADING_TABLES + 4 * i, shade[i]);
    return shade;
}
