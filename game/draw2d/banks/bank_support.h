// Helpers the bank loaders share: the file-error report, the palette
// conversion and the size of a pixel block.
#pragma once

#include <initializer_list>

#include "game/draw2d/draw2d.h"
#include "game/system/system_globals.h"

namespace banks {

// report_file_error(1, text, values...): pushed right to left, removed after
// the call. It ends the game; true when the frame was discarded.
[[nodiscard]] inline bool report(LiftedFrame& f, ReturnVa return_va, uint32_t text,
                                 std::initializer_list<uint32_t> values) {
    GuestContext& g = guest();
    for (auto it = values.end(); it != values.begin();) guest_push32(*--it);
    guest_push32(text);
    guest_push32(1);
    if (call_direct(f, return_va, report_file_error)) return true;
    g.esp += 4 * static_cast<uint32_t>(values.size() + 2);
    return false;
}

// The banks' 5-5-5 colours as 5-6-5 when pixel_depth is 16: red and green up
// one bit, the low green bit 0, bit 15 dropped.
inline void convert_palette(uint32_t block) {
    if (pixel_depth.get() != 16) return;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = read_u16(block + 2 * i);
        write_u16(block + 2 * i, static_cast<uint16_t>(((c & 0x7FE0u) << 1) | (c & 0x1Fu)));
    }
}

// The bytes to read and to take for an image of width x height: n bytes
// (one-byte pixels) or 2n read into 2n + 1024. False when a dimension is
// negative or the block would not fit 32 bits: the loaders refuse those
// instead of taking a wrapped size.
inline bool pixel_block_size(uint32_t width, uint32_t height, bool two_byte, uint32_t& read, uint32_t& take) {
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    if (w < 0 || h < 0) return false;
    const uint64_t n = uint64_t(uint32_t(w)) * uint64_t(uint32_t(h));
    const uint64_t r = two_byte ? 2 * n : n;
    const uint64_t t = two_byte ? r + BANK_PIXEL_SLACK : r;
    if (t > 0xFFFFFFFFull) return false;
    read = static_cast<uint32_t>(r);
    take = static_cast<uint32_t>(t);
    return true;
}

// Where a bank's palette block is found at its release: the palette field
// of its first record with an image (record 0's may hold file bytes), else
// the address the load kept for a bank without images.
inline uint32_t bank_palette(uint32_t records, uint32_t kept) {
    for (uint32_t i = 0; i < BANK_SPRITES; ++i) {
        const uint32_t r = records + SPRITE_RECORD_SIZE * i;
        if (read_u32(r + SPRITE_PIXELS) != 0) return read_u32(r + SPRITE_PALETTE);
    }
    return kept;
}

}  // namespace banks
