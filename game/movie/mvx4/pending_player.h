// Until the player lands: the extent of the chunk body that the player hands
// on, [body, body + size - 8) with the size the player stored in
// `movie_chunk`. The player's own helper replaces this file.
#pragma once

#include "runtime/guest_memory.h"

inline constexpr GuestGlobal<uint32_t> movie_chunk{0x52C4FC};  // MovieChunk: u32 size, u16 tag, ...

struct MoviePayload {
    uint32_t begin = 0;
    uint32_t end = 0;  // one past the last byte
};

inline MoviePayload& movie_payload() {
    static thread_local MoviePayload payload;
    return payload;
}

// The body at `body`, sized by the whole u32 of `movie_chunk` (MVX4).
inline void movie_payload_set(uint32_t body, uint32_t chunk_size) {
    const uint32_t size = chunk_size < 8 ? 0 : chunk_size - 8;
    const uint32_t end = body + size < body ? 0xFFFFFFFFu : body + size;
    movie_payload() = {body, end};
}

// Whether the n bytes from va lie inside the current body.
inline bool movie_payload_holds(uint32_t va, uint32_t n) {
    const MoviePayload& p = movie_payload();
    return va >= p.begin && va <= p.end && n <= p.end - va;
}
