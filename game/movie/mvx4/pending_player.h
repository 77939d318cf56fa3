// Until the player lands: a minimal copy of the player's payload helper
// (game/movie/player/payload.h). A body is read only within [begin, end);
// the player sets the extent before it hands a body on. The player's own
// helper replaces this file.
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"

struct PayloadExtent {
    uint32_t begin = 0, end = 0;
};

inline PayloadExtent& pending_payload_extent() {
    static PayloadExtent current;
    return current;
}
inline void payload_set_extent(uint32_t begin, uint32_t end) {
    pending_payload_extent() = {begin, end < begin ? begin : end};
}
inline PayloadExtent payload_extent() { return pending_payload_extent(); }
inline bool payload_holds(uint32_t va, uint32_t n) {
    const PayloadExtent& p = pending_payload_extent();
    return va >= p.begin && va <= p.end && n <= p.end - va;
}
inline uint8_t payload_u8(uint32_t va) { return payload_holds(va, 1) ? read_u8(va) : 0; }
inline uint16_t payload_u16(uint32_t va) { return static_cast<uint16_t>(payload_u8(va) | payload_u8(va + 1) << 8); }
inline uint32_t payload_u32(uint32_t va) { return payload_u16(va) | uint32_t{payload_u16(va + 2)} << 16; }
