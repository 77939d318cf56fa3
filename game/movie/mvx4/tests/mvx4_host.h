// The MVX4 'IZ' frame's work as plain host loops, the baselines the movie
// benchmarks set the lifted decode against: the LZ unpacking and the
// write-out of a 256 x 256 frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The stream (past the four bytes the decoder skips) unpacked into `out`;
// answers the bytes made.
inline size_t mvx4_host_unpack(const uint8_t* in, uint8_t* out) {
    uint32_t ebp = 0;
    size_t o = 0;
    auto bit = [&]() -> uint32_t {
        const uint32_t b = ebp >> 31;
        ebp <<= 1;
        if (ebp != 0) return b;
        uint32_t x;
        std::memcpy(&x, in, 4);
        in += 4;
        ebp = (x << 1) | 1;
        return x >> 31;
    };
    for (;;) {
        if (bit()) {
            out[o++] = *in++;
            continue;
        }
        uint32_t length, distance;
        if (!bit()) {
            const uint32_t h = bit(), l = bit();
            length = 2 + 2 * h + l;
            distance = 256 - *in++;
        } else {
            const uint32_t w = in[0] | in[1] << 8;
            in += 2;
            distance = 8192 - (w >> 3);
            if (w & 7) {
                length = 2 + (w & 7);
            } else {
                const uint32_t n = *in++;
                if (n == 0) return o;
                length = 2 + n;
            }
        }
        for (uint32_t k = 0; k < length; ++k, ++o) out[o] = out[o - distance];
    }
}

// The write-out of a 256 x 256 frame: output row 2y + i, column x, from
// byte 2x + i of row pair y, a dword of the pair at a time as the lifted
// loop takes it.
inline void mvx4_host_write_out(const uint8_t* frame, uint8_t* out) {
    for (uint32_t y = 0; y < 128; ++y, frame += 512, out += 512)
        for (uint32_t j = 0; j < 128; ++j) {
            uint32_t v;
            std::memcpy(&v, frame + 4 * j, 4);
            const uint16_t even = static_cast<uint16_t>((v & 0xFF) | (v >> 8 & 0xFF00));
            const uint16_t odd = static_cast<uint16_t>((v >> 8 & 0xFF) | (v >> 16 & 0xFF00));
            std::memcpy(out + 2 * j, &even, 2);
            std::memcpy(out + 256 + 2 * j, &odd, 2);
        }
}
