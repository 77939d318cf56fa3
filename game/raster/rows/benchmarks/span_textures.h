// The span benchmarks' texture and shade tables: 256 x 256 seeded texels and
// 32 shade levels of 256 colours (colour(k, t) = 2048k + 7t), planted in the
// guest and kept on the host for the host loops.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/memory/arena.h"

namespace span_textures {

constexpr uint32_t TEXEL_COUNT = 65536, LEVELS = 32;

// texels gets TEXEL_COUNT bytes, shades colour(k, t) at 256k + t; the guest's
// shade table keeps each colour in the high half of a 4-byte entry.
inline void plant(uint32_t texel_va, uint32_t shade_va, std::vector<uint8_t>& texels, std::vector<uint16_t>& shades) {
    texels.resize(TEXEL_COUNT);
    shades.resize(LEVELS * 256);
    uint32_t seed = 11;
    for (uint32_t i = 0; i < TEXEL_COUNT; ++i) {
        seed = seed * 1103515245u + 12345u;
        texels[i] = static_cast<uint8_t>(seed >> 16);
        write_u8(texel_va + i, texels[i]);
    }
    for (uint32_t k = 0; k < LEVELS; ++k)
        for (uint32_t t = 0; t < 256; ++t) {
            shades[256 * k + t] = static_cast<uint16_t>(k * 2048 + t * 7);
            write_u16(shade_va + 1024 * k + 4 * t + 2, shades[256 * k + t]);
        }
}

}  // namespace span_textures
