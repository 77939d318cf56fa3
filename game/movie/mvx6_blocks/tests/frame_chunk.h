// An inter frame's chunk as mvx6_decode_frame takes it: block bits, motion
// groups and the header of stream offsets; the call that decodes it; and
// the decoder's words at the start of an inter walk of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/movie/mvx6/mvx6.h"
#include "game/movie/player/player.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

namespace mvx6_test {

// The bits of `per_block` ('0' and '1') for each of `blocks` blocks in turn,
// from the top of the words at `at`, and a zero word after them.
inline void write_block_bits(uint32_t at, const char* per_block, uint32_t blocks) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(per_block));
    std::vector<uint32_t> words((blocks * n + 31) / 32 + 1, 0);
    uint32_t bit = 0;
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t i = 0; i < n; ++i, ++bit)
            if (per_block[i] == '1') words[bit / 32] |= 0x80000000u >> (bit % 32);
    for (size_t i = 0; i < words.size(); ++i) write_u32(at + 4 * static_cast<uint32_t>(i), words[i]);
}

// Motion groups of two 12-bit indices from `at`: index_of(k) for k < count.
template <class IndexOf>
void write_motion_groups(uint32_t at, uint32_t count, IndexOf index_of) {
    for (uint32_t k = 0; k < count; k += 2) {
        const uint32_t v = index_of(k) | index_of(k + 1) << 12;
        const uint32_t group = at + 3 * (k / 2);
        write_u8(group, v & 0xFF), write_u8(group + 1, (v >> 8) & 0xFF), write_u8(group + 2, v >> 16);
    }
}

// An inter chunk's header: mode 0 and its streams' offsets in the chunk.
inline void write_inter_header(uint32_t chunk, uint32_t bits, uint32_t codes, uint32_t motion, uint32_t nibbles,
                               uint32_t nibble_end) {
    write_u32(chunk + MX_MODE, 0);
    write_u32(chunk + MX_BIT_STREAM, bits);
    write_u32(chunk + MX_CODE_STREAM, codes);
    write_u32(chunk + MX_MOTION_STREAM, motion);
    write_u32(chunk + MX_NIBBLE_STREAM, nibbles);
    write_u32(chunk + MX_NIBBLE_END, nibble_end);
}

// One frame of the chunk from the reference into the destination, as the
// player calls it (no copy of the frame).
inline void decode_frame(uint32_t chunk, uint32_t ref, uint32_t dst) {
    for (uint32_t a : {0u, dst, ref, chunk}) guest_push32(a);
    guest_push32(DUMMY_RETURN_ADDRESS);
    mvx6_decode_frame();
    guest().esp += 16;
}

// The inter walk's readers at streams 1 and 3, both frames' block pointers
// at their first block, no motion group read.
inline void start_inter_walk(uint32_t bits, uint32_t motion, uint32_t ref, uint32_t dest) {
    mvx6_bit_stream.set(bits);
    mvx6_motion_stream.set(motion);
    mvx6_ref_frame.set(ref);
    mvx6_ref_block_ptr.set(ref);
    mvx6_destination_frame.set(dest);
    mvx6_destination_block.set(dest);
    mvx6_motion_count.set(0);
}

}  // namespace mvx6_test
