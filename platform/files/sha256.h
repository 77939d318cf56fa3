// SHA-256 (FIPS 180-4), used for the digests of files on a disc.
//
// sha256_init, any number of sha256_update calls, then sha256_final; or
// sha256_buffer_hex for one buffer in one step. Hex text is 64 lowercase
// digits and a terminating zero (65 bytes).
// Thread-safety: a context belongs to one thread at a time; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha256Context {
    uint32_t state[8];    // chaining words
    uint64_t count;       // bytes absorbed
    uint8_t block[64];    // bytes waiting to be compressed
    uint32_t block_fill;  // bytes waiting in `block`
};

void sha256_init(Sha256Context* context);
void sha256_update(Sha256Context* context, const void* bytes, size_t length);
void sha256_final(Sha256Context* context, uint8_t digest[32]);
void sha256_hex(const uint8_t digest[32], char text[65]);
void sha256_buffer_hex(const void* bytes, size_t length, char text[65]);

// Compresses 64-byte blocks into the chaining words, with the processor's SHA
// extensions when it has them (chosen once at start), else in portable code.
// Both give the same words.
void sha256_block(uint32_t state[8], const uint8_t block[64]);
void sha256_blocks(uint32_t state[8], const uint8_t* data, size_t blocks);
bool sha256_accelerated();

// The two implementations on their own, for comparing them: the accelerated
// one answers false (and does nothing) on a processor without the extensions.
void sha256_blocks_portable(uint32_t state[8], const uint8_t* data, size_t blocks);
bool sha256_blocks_accelerated(uint32_t state[8], const uint8_t* data, size_t blocks);
