// The two 50% blends of the translucent spans, on operands already masked
// with TRANSLUCENT_MASK (the halving is `rcr` through the addition's
// carry), and the steps of their 16.16 texel walk with the guest's flags.
#pragma once

#include <cstdint>

#include "game/raster/span_walk/span_walk.h"
#include "runtime/cpu/lifted.h"
#include "runtime/cpu/x86_routines.h"

// add ax, dx; rcr ax, 1: answers eax with its low half the blend of the low
// halves; the 16-bit carry becomes bit 15 and bit 0 of the sum the carry.
inline uint32_t blend_single(LiftedFrame& f, uint32_t eax, uint32_t edx) {
    const uint32_t c = eax & 0xFFFFu, d = edx & 0xFFFFu;
    const uint32_t sum = c + d;  // 17 bits
    const uint32_t out = sum & 1u;
    f.word(flags_with_carry(FLAGS_ADD, c << 16, d << 16, out, f.direction), out);
    return (eax & 0xFFFF0000u) | ((sum >> 1) & 0xFFFFu);
}

// add eax, edx; rcr eax, 1: the 32-bit carry becomes bit 31.
inline uint32_t blend_pair(LiftedFrame& f, uint32_t eax, uint32_t edx) {
    const uint64_t sum = uint64_t{eax} + edx;  // 33 bits
    const uint32_t out = static_cast<uint32_t>(sum & 1u);
    f.word(flags_with_carry(FLAGS_ADD, eax, edx, out, f.direction), out);
    return static_cast<uint32_t>(sum >> 1);
}

// The colour entry of index (the low byte a texel) in the table at `table`.
inline uint32_t colour_entry(uint32_t table, uint32_t index) { return read_u32(table + 4 * index); }
// Its colour word, the entry's upper half.
inline uint16_t colour_word(uint32_t table, uint32_t index) { return read_u16(table + 4 * index + 2); }

// The walk between pixel k and k + 1: ecx holds the v fraction of pixel
// k + 1 above and the u fraction of pixel k below, edx minus the v carry
// of the step to k + 1, esi the texel address of pixel k.

// add cx, [du_frac]: answers the u carry.
inline uint32_t step_u_fraction(LiftedFrame& f, GuestContext& g) {
    const uint32_t du = raster_du_fraction.get();
    f.add(g.ecx << 16, du << 16);
    const uint32_t cu = f.carry();
    g.ecx = (g.ecx & 0xFFFF0000u) | ((g.ecx + du) & 0xFFFFu);
    return cu;
}

// adc esi, [0x4C2B24 + 4 * edx]: the step with or without a row more.
inline void step_texel_address(LiftedFrame& f, GuestContext& g, uint32_t cu) {
    const uint32_t step = read_u32(RASTER_TEXEL_STEPS + 4 * g.edx);
    const uint32_t eflags = adc_flags(g.esi, step, cu);
    g.esi += step + cu;
    f.word(eflags, eflags & 1u);
}

// add ecx, [dv_frac]; sbb edx, edx.
inline void step_v_fraction(LiftedFrame& f, GuestContext& g) {
    g.ecx = f.add(g.ecx, raster_dv_fraction.get());
    const uint32_t cv = f.carry();
    f.word(sbb_flags(g.edx, g.edx, cv), cv);
    g.edx = 0u - cv;
}
