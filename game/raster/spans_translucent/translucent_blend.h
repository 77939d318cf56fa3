// The two 50% blends of the translucent spans, on operands already masked
// with TRANSLUCENT_MASK; the halving is `rcr` through the addition's carry.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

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
