#include "platform/files/sha256.h"

#include <cstring>

namespace {

constexpr uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t INITIAL_STATE[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

inline uint32_t rotate_right(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

inline uint32_t load_be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void store_be32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

void sha256_block(uint32_t state[8], const uint8_t block[64])
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = load_be32(block + 4 * i);
    }
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t s1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
        uint32_t choice = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + choice + ROUND_CONSTANTS[i] + w[i];
        uint32_t s0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void sha256_init(Sha256Context* context)
{
    memcpy(context->state, INITIAL_STATE, sizeof INITIAL_STATE);
    context->count = 0;
    context->block_fill = 0;
}

void sha256_update(Sha256Context* context, const void* bytes, size_t length)
{
    if (length == 0) {
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    context->count += length;
    if (context->block_fill > 0) {
        size_t take = 64 - context->block_fill;
        if (take > length) {
            take = length;
        }
        memcpy(context->block + context->block_fill, in, take);
        context->block_fill += static_cast<uint32_t>(take);
        in += take;
        length -= take;
        if (context->block_fill < 64) {
            return;
        }
        sha256_block(context->state, context->block);
        context->block_fill = 0;
    }
    while (length >= 64) {
        sha256_block(context->state, in);
        in += 64;
        length -= 64;
    }
    if (length > 0) {
        memcpy(context->block, in, length);
        context->block_fill = static_cast<uint32_t>(length);
    }
}

void sha256_final(Sha256Context* context, uint8_t digest[32])
{
    uint64_t bits = context->count * 8;
    uint32_t fill = context->block_fill;
    context->block[fill++] = 0x80;
    if (fill > 56) {
        memset(context->block + fill, 0, 64 - fill);
        sha256_block(context->state, context->block);
        fill = 0;
    }
    memset(context->block + fill, 0, 56 - fill);
    for (int i = 0; i < 8; ++i) {
        context->block[56 + i] = uint8_t(bits >> (56 - 8 * i));
    }
    sha256_block(context->state, context->block);
    for (int i = 0; i < 8; ++i) {
        store_be32(digest + 4 * i, context->state[i]);
    }
    context->block_fill = 0;
}

void sha256_hex(const uint8_t digest[32], char text[65])
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    text[64] = '\0';
}

void sha256_buffer_hex(const void* bytes, size_t length, char text[65])
{
    Sha256Context context;
    uint8_t digest[32];
    sha256_init(&context);
    sha256_update(&context, bytes, length);
    sha256_final(&context, digest);
    sha256_hex(digest, text);
}
