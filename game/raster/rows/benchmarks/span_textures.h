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

// The perspective shaded run on host floats, as the guest's span steps it:
// runs of eight pixels between divisions, the remainder divided by its own
// length. pixels(u, v, du, dv, n) writes n pixels from the 16.16 texel
// position (u, v).
inline int32_t chop(double v) { return static_cast<int32_t>(v); }  // inside the s32 range here
inline uint32_t idx(uint32_t u, uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v) >> 16) * 256u + static_cast<uint32_t>(static_cast<int32_t>(u) >> 16);
}
struct PerspectiveRun {
    float iz, uoz, voz, iz_dx, uoz_dx, voz_dx, run_factor;
    int32_t width;
};
template <class Pixels>
void perspective_run(const PerspectiveRun& r, Pixels&& pixels) {
    float iz = r.iz, au = r.uoz, av = r.voz;
    const float zs = static_cast<float>(1.0 / iz);
    uint32_t us = chop(double{zs} * r.uoz), vs = chop(double{zs} * r.voz), ue = 0, ve = 0;
    const float sz = static_cast<float>(double{r.run_factor} * r.iz_dx), su = static_cast<float>(double{r.run_factor} * r.uoz_dx),
                sv = static_cast<float>(double{r.run_factor} * r.voz_dx);
    int32_t rem = r.width;
    iz = static_cast<float>(double{sz} + iz), au = static_cast<float>(double{su} + au), av = static_cast<float>(double{sv} + av);
    double z = 1.0 / iz;
    ue = chop(au * z), ve = chop(av * z);
    while (rem - 8 > 0) {
        rem -= 8;
        const int32_t du = static_cast<int32_t>(ue - us) / 8, dv = static_cast<int32_t>(ve - vs) / 8;
        iz = static_cast<float>(double{iz} + sz);
        const float zn = static_cast<float>(1.0 / iz);
        pixels(us, vs, static_cast<uint32_t>(du), static_cast<uint32_t>(dv), 8);
        au = static_cast<float>(double{au} + su), av = static_cast<float>(double{av} + sv);
        us = ue, vs = ve;
        ue = chop(double{zn} * au), ve = chop(double{zn} * av);
    }
    iz = static_cast<float>(double{iz} - sz), au = static_cast<float>(double{au} - su), av = static_cast<float>(double{av} - sv);
    iz = static_cast<float>(double(rem) * r.iz_dx + iz), au = static_cast<float>(double(rem) * r.uoz_dx + au),
    av = static_cast<float>(double(rem) * r.voz_dx + av);
    z = 1.0 / iz;
    ue = chop(au * z), ve = chop(z * av);
    pixels(us, vs, static_cast<uint32_t>(static_cast<int32_t>(ue - us) / rem),
           static_cast<uint32_t>(static_cast<int32_t>(ve - vs) / rem), rem);
}

}  // namespace span_textures
