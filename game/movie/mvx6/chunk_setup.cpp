// What every image chunk sets up before its blocks: the quantiser steps of
// its quality in coding order, and the coefficient nibbles spread one to a
// byte.
#include "game/movie/mvx6/mvx6.h"
#include "game/movie/player/payload.h"

namespace {
// The step of a base entry at a scale: rounded to the nearest hundredth,
// clamped to 8..255. Products and sums wrap as the guest's do.
uint32_t scaled_step(uint32_t base, uint32_t scale) {
    const uint32_t u = base * scale + 50;
    int32_t v = static_cast<int32_t>(divide_i64_by_i32(0u - (u >> 31), u, 100).quotient);
    if (v < 8) v = 8;
    if (v > 255) v = 255;
    return static_cast<uint32_t>(v);
}

uint32_t weighted(uint32_t step, uint32_t weight) {
    const int64_t product = int64_t{static_cast<int32_t>(step)} * static_cast<int32_t>(weight);
    return static_cast<uint32_t>(static_cast<uint64_t>(product >> 13));
}
}  // namespace

// 0x47ED94 mvx6_set_quality: eax = quality. Rebuilds both quantiser tables
// and the dequantiser tables by slot. Keeps ebx..ebp; eax ends as the last
// value stored.
void sub_0047ED94() {
    LiftedFrame f = lifted_enter(0x47ED94);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    int32_t q = static_cast<int32_t>(g.eax);
    if (q > 100) q = 100;
    uint32_t scale;
    if (q < 50)
        scale = q <= 0 ? 0 : divide_u64_by_u32(0, 5000, static_cast<uint32_t>(q)).quotient;
    else
        scale = static_cast<uint32_t>(200 - 2 * q);
    for (uint32_t i = 0; i < 64; ++i)
        write_u32(MVX6_LUMA_QUANT_TABLE + 4 * i, scaled_step(read_u32(MVX6_LUMA_QUANT_BASE + 4 * i), scale));
    for (uint32_t i = 0; i < 64; ++i)
        write_u32(MVX6_CHROMA_QUANT_TABLE + 4 * i, scaled_step(read_u32(MVX6_CHROMA_QUANT_BASE + 4 * i), scale));
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t w = read_u32(MVX6_QUANT_WEIGHT_TABLE + 4 * i);
        write_u32(MVX6_LUMA_QUANT_TABLE + 4 * i, weighted(read_u32(MVX6_LUMA_QUANT_TABLE + 4 * i), w));
        write_u32(MVX6_CHROMA_QUANT_TABLE + 4 * i, weighted(read_u32(MVX6_CHROMA_QUANT_TABLE + 4 * i), w));
    }
    for (uint32_t k = 0; k < 64; ++k) {
        const uint32_t p = read_u32(MVX6_SCAN_ORDER + 4 * k);
        const uint32_t luma = read_u32(MVX6_LUMA_QUANT_TABLE + 4 * p);
        const uint32_t chroma = read_u32(MVX6_CHROMA_QUANT_TABLE + 4 * p);
        write_u32(MVX6_DEQUANT_TABLE + 4 * k, luma);
        write_u32(MVX6_DEQUANT_NEG_TABLE + 4 * k, 0u - luma);
        write_u32(MVX6_DEQUANT_TABLE + 4 * (64 + k), chroma);
        write_u32(MVX6_DEQUANT_TABLE + 4 * (128 + k), chroma);
        write_u32(MVX6_DEQUANT_NEG_TABLE + 4 * (64 + k), 0u - chroma);
        write_u32(MVX6_DEQUANT_NEG_TABLE + 4 * (128 + k), 0u - chroma);
        g.eax = 0u - chroma;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47ED94, sub_0047ED94);

// Spreads n groups of 8 packed bytes from `source` to 16 buffer bytes each
// at `to`, low nibble first. Stream bytes outside the chunk's payload read
// as 0. Answers the source after the last group.
uint32_t mvx6_spread_groups(uint32_t source, uint32_t to, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k, source += 8, to += 16)
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t b = payload_u8(source + j);
            write_u8(to + 2 * j, static_cast<uint8_t>(b & 0x0F));
            write_u8(to + 2 * j + 1, static_cast<uint8_t>(b >> 4));
        }
    return source;
}

// 0x47EECC mvx6_unpack_nibbles: restarts the nibble buffer with the first
// 1024 groups of stream 4. Saves nothing; esi ends as the source, edi behind
// the last group, ebp 0.
void sub_0047EECC() {
    LiftedFrame f = lifted_enter(0x47EECC);
    GuestContext& g = guest();
    const uint32_t start = mvx6_nibble_stream.get();
    const uint32_t buffer = (0x4B05C8u + 15) & ~15u;
    uint32_t n = (mvx6_nibble_stream_end.get() - start + 7) >> 3;
    mvx6_nibble_read.set(buffer);
    mvx6_nibble_base.set(buffer);
    mvx6_nibble_refill_limit.set(buffer + 0x3E00);
    f.logic(n);
    if (static_cast<int32_t>(n) > 1024) n = 1024;
    g.esi = mvx6_spread_groups(start, buffer, n);
    g.edi = buffer + 16 * n;
    g.ecx = 0;
    g.ebp = 0;
    mvx6_nibble_source.set(g.esi);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47EECC, sub_0047EECC);
