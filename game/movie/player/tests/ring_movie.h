// A movie played from guest memory for the fuzz targets and benchmarks: the
// world the player and its decoders touch (the image's data pages, the
// application pool, a play queue, a draw target, the MVX4 output image and
// a stand-in DirectSound buffer), and an open movie whose bytes lie in a
// MovieStream ring that ends at a page left uncommitted, its file closed.
// No test framework: plain host code over the lifted game.
#pragma once

#include <cstddef>
#include <cstdint>

// Guest areas (the image's data pages are IMAGE_DATA..IMAGE_DATA_END).
inline constexpr uint32_t RM_IMAGE_DATA = 0x49D000, RM_IMAGE_DATA_END = 0x640000;
inline constexpr uint32_t RM_POOL = 0x1000000, RM_POOL_MEMORY = 0x1001000, RM_POOL_SIZE = 0x172000;
inline constexpr uint32_t RM_TARGET = 0x1200000, RM_TARGET_SIZE = 960000;
inline constexpr uint32_t RM_OUTPUT = 0x1300000, RM_OUTPUT_SIZE = 0x10000;
inline constexpr uint32_t RM_AUDIO = 0x1400000, RM_AUDIO_SIZE = 30 * 5880;
inline constexpr uint32_t RM_RECORD = 0x1700000, RM_QUEUE = 0x1700100, RM_SOUND_OBJECT = 0x1700800;
inline constexpr uint32_t RM_MISC_SIZE = 0x1000;
inline constexpr uint32_t RM_RING_END = 0x1800000;  // the page from here on stays uncommitted

// Plants the world on a fresh arena: screen size, sound device on or off.
void ring_movie_world(uint32_t screen_w, uint32_t screen_h, bool sound);

// Opens a movie of `magic` as movie_open leaves it: header (frame count,
// MVX4 width and height), the first block header from bytes 0..3, the rest
// of `bytes` in the ring; then the family's set-up and the type word.
// Answers movie_type (0 when the set-up refused).
uint32_t ring_movie_open(const char (&magic)[5], uint32_t frames, uint16_t width, uint16_t height,
                         const uint8_t* bytes, size_t n);

// The ring as just opened again (the bytes must not have changed).
void ring_movie_rewind();

// One movie_step; false when it did not come back balanced with every
// register but eax kept.
bool ring_movie_step();

// The ring's first byte and the bytes still unread.
uint32_t ring_movie_ring();
uint32_t ring_movie_unread();
