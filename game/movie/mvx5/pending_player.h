// The extent of a movie chunk's payload from its own header, and reads of it
// that give 0 past its end. The MVX5 decoder reads through these still; it
// moves onto the player's payload reader (game/movie/player/payload.h).
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"

// The guest address just past the payload at `payload`, from the size word
// of its 8-byte chunk header (top 5 bits of byte 3 cleared, header included).
inline uint32_t movie_payload_end(uint32_t payload) {
    const uint32_t size = read_u32(payload - 8) & 0x07FFFFFFu;
    return payload + (size < 8 ? 0 : size - 8);
}

inline uint8_t movie_payload_u8(uint32_t end, uint32_t va) { return va < end ? read_u8(va) : 0; }

inline uint32_t movie_payload_u32(uint32_t end, uint32_t va) {
    uint32_t w = 0;
    for (uint32_t i = 0; i < 4; ++i) w |= static_cast<uint32_t>(movie_payload_u8(end, va + i)) << (8 * i);
    return w;
}
