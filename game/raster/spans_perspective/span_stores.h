// The perspective spans' pixel stores: a lone pixel is its colour entry's
// upper half, a pair word the left entry >> 16 ORed with the whole right
// entry (a right entry's lower half reaches the left pixel).
#pragma once

#include <cstdint>

#include "game/raster/span_walk/span_walk.h"
#include "runtime/memory/guest_memory.h"

namespace perspective {

inline void store_single(uint32_t& edi, uint32_t entry) {
    write_u16(edi, static_cast<uint16_t>(entry >> 16));
    edi += 2;
}

inline void store_pair(uint32_t& edi, uint32_t left, uint32_t right) {
    write_u32(edi, (left >> 16) | right);
    edi += 4;
}

// Sixteen pixels at edi (edi not moved): eight pairs, or a lone pixel at
// each end and seven pairs between.
inline void store_run16(uint32_t edi, const uint32_t* e, bool offset) {
    if (!offset) {
        for (int j = 0; j < 8; ++j) store_pair(edi, e[2 * j], e[2 * j + 1]);
        return;
    }
    store_single(edi, e[0]);
    for (int j = 0; j < 7; ++j) store_pair(edi, e[2 * j + 1], e[2 * j + 2]);
    store_single(edi, e[15]);
}

// The stepped texture's texel at 16.16 u, v: rows 256 bytes apart, no wrap.
inline uint32_t texel_address(uint32_t texture, uint32_t u, uint32_t v) {
    return texture + static_cast<uint32_t>(static_cast<int32_t>(v & 0xFFFF0000u) >> 8) +
           static_cast<uint32_t>(static_cast<int32_t>(u) >> 16);
}

// The 8-bit walker: fraction bytes of u and v and the texel pointer.
struct Walker {
    uint32_t fu, fv, q;
};

// The steps of du and dv (16.16) into the step bytes and the two pointer
// steps.
inline void walker_steps(uint32_t du, uint32_t dv) {
    raster_du_fraction.as<uint8_t>().set(static_cast<uint8_t>(du >> 8));
    raster_dv_fraction.as<uint8_t>().set(static_cast<uint8_t>(dv >> 8));
    const uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(dv & 0xFFFF0000u) >> 8) +
                          static_cast<uint32_t>(static_cast<int32_t>(du) >> 16);
    write_u32(RASTER_TEXEL_STEPS, step);
    write_u32(RASTER_TEXEL_STEPS - 4, step + 256);
}

// The steps stored, the start from ecx, edx (16.16).
inline Walker walker_start(uint32_t texture, uint32_t ecx, uint32_t edx, uint32_t du, uint32_t dv) {
    walker_steps(du, dv);
    return {(ecx >> 8) & 0xFFu, (edx >> 8) & 0xFFu, texel_address(texture, ecx, edx)};
}

// The stored steps, read once by a loop that writes none of them.
struct WalkerSteps {
    uint32_t du, dv, step, step_carry;
};
inline WalkerSteps walker_steps_stored() {
    return {raster_du_fraction.as<uint8_t>().get(), raster_dv_fraction.as<uint8_t>().get(),
            read_u32(RASTER_TEXEL_STEPS), read_u32(RASTER_TEXEL_STEPS - 4)};
}
inline void walker_advance(Walker& w, const WalkerSteps& s) {
    const uint32_t v = w.fv + s.dv;
    const uint32_t u = w.fu + s.du;
    w.fv = v & 0xFFu;
    w.fu = u & 0xFFu;
    w.q += ((v >> 8) != 0 ? s.step_carry : s.step) + (u >> 8);
}

inline void walker_advance(Walker& w) {
    const uint32_t v = w.fv + raster_dv_fraction.as<uint8_t>().get();
    const uint32_t u = w.fu + raster_du_fraction.as<uint8_t>().get();
    w.fv = v & 0xFFu;
    w.fu = u & 0xFFu;
    w.q += read_u32(RASTER_TEXEL_STEPS - 4 * (v >> 8)) + (u >> 8);
}

}  // namespace perspective
