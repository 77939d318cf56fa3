/*
 * Hashes a byte stream with SHA-256 in 64-byte blocks and turns the digest into hex text. The
 * context gathers bytes until a block is full; whole blocks in the caller's memory are compressed
 * without a copy, and the final step pads the rest and writes the words big-endian. Two
 * compressors, one plain and one with SHA instructions, keep the state in the same word order, so
 * either may take over at a block boundary. A context has to be initialised before its first bytes
 * and again after its digest is taken.
 */
#include "platform/files/sha256.h"

#include <cpuid.h>
#include <immintrin.h>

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
    // n has to stay between 1 and 31: for 0 the left shift would be by 32, which is undefined. The
    // calls here use 2 to 25.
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

namespace {

void compress_portable(uint32_t state[8], const uint8_t block[64])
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
        // The shift runs from h down to a, so that each variable takes its neighbour's old value;
        // e needs the old d and is set before d changes.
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

// The processor's SHA extensions: two rounds an instruction, the message
// schedule four words at a time. The chaining words travel as ABEF and CDGH.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_sha_extensions(
    uint32_t state[8], const uint8_t* data, size_t blocks)
{
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    // From lane 0 upwards abef now holds f, e, b, a, and the blend below gives h, g, d, c: the
    // lane order the round instruction works on.
    __m128i abef = _mm_alignr_epi8(cdab, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, cdab, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abef_before = abef, cdgh_before = cdgh;
        __m128i w[4];
#pragma GCC unroll 16
        // Sixteen passes of four rounds. w is a ring of four registers: at j = 4, w[0] still holds
        // words 0 to 3 and is replaced by words 16 to 19.
        for (int j = 0; j < 16; ++j) {
            if (j < 4) {
                w[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * j)), byte_swap);
            } else {
                // w[j & 3] still holds the quad of words four quads back.
                const __m128i sigma0 = _mm_sha256msg1_epu32(w[j & 3], w[(j + 1) & 3]);
                // At j = 4 this joins words 9 to 12 out of two registers, seven places before
                // words 16 to 19.
                const __m128i seven_back = _mm_alignr_epi8(w[(j + 3) & 3], w[(j + 2) & 3], 4);
                w[j & 3] = _mm_sha256msg2_epu32(_mm_add_epi32(sigma0, seven_back), w[(j + 3) & 3]);
            }
            __m128i message = _mm_add_epi32(
                w[j & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(ROUND_CONSTANTS + 4 * j)));
            // Two rounds turn the old ABEF into the new CDGH, so the result goes to cdgh and the
            // next call swaps the roles back. The instruction reads only the two low words of
            // message, hence the shuffle between the calls.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }
    // Undoes the lane order from the start: the two stores write a, b, c, d and e, f, g, h as the
    // portable code keeps them.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// All three features are required, since the target attribute lets the compiler use each of them.
// If either CPUID leaf is not available, the answer is false.
bool processor_has_sha_extensions()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) {
        return false;
    }
    const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        return false;
    }
    return ssse3 && sse41 && (b & bit_SHA) != 0;
}

// Chosen once, before main: every thread sees the same implementation.
const bool use_sha_extensions = processor_has_sha_extensions();

}  // namespace

void sha256_blocks_portable(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    for (; blocks > 0; --blocks, data += 64) {
        compress_portable(state, data);
    }
}

bool sha256_blocks_accelerated(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    if (!use_sha_extensions) {
        return false;
    }
    compress_sha_extensions(state, data, blocks);
    return true;
}

bool sha256_accelerated()
{
    return use_sha_extensions;
}

void sha256_blocks(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    // A call from another static initialiser may come before the flag is set; it then reads false
    // and takes the portable path, with the same result.
    if (use_sha_extensions) {
        compress_sha_extensions(state, data, blocks);
    } else {
        sha256_blocks_portable(state, data, blocks);
    }
}

void sha256_block(uint32_t state[8], const uint8_t block[64])
{
    sha256_blocks(state, block, 1);
}

void sha256_init(Sha256Context* context)
{
    memcpy(context->state, INITIAL_STATE, sizeof INITIAL_STATE);
    context->count = 0;
    context->block_fill = 0;
}

// With 10 bytes waiting, an update of 200 takes 54 to fill the block, compresses two whole blocks
// from the input and keeps the last 18.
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
    if (length >= 64) {
        sha256_blocks(context->state, in, length / 64);
        in += length / 64 * 64;
        length %= 64;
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
    // An update never leaves a full block behind, so fill is at most 63 and the marker byte fits.
    context->block[fill++] = 0x80;
    // The length needs the last 8 bytes. With 55 waiting bytes the marker makes 56 and one block
    // is enough; with 56 it makes 57, and a second block carries the length.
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
