/*
 * Holds one shared extent, replaced for each chunk body, and builds wider reads from single bytes
 * checked against it.
 */
#include "game/movie/player/payload.h"

#include "runtime/cpu/lifted.h"

namespace {
// One movie decodes at a time, on the guest main thread.
PayloadExtent current;
}  // namespace

// An end below begin, as when the sum wraps, gives an empty extent.
void payload_set_extent(uint32_t begin, uint32_t end) { current = {begin, end < begin ? begin : end}; }
PayloadExtent payload_extent() { return current; }

// Subtracting from end avoids the overflow va + n could have.
bool payload_holds(uint32_t va, uint32_t n) {
    return va >= current.begin && va <= current.end && current.end - va >= n;
}

uint8_t payload_u8(uint32_t va) { return payload_holds(va, 1) ? read_u8(va) : 0; }
// A read straddling the end keeps its inside bytes: a last byte 0x34 gives 0x0034.
uint16_t payload_u16(uint32_t va) {
    return static_cast<uint16_t>(payload_u8(va) | payload_u8(va + 1) << 8);
}
uint32_t payload_u32(uint32_t va) {
    return static_cast<uint32_t>(payload_u16(va)) | static_cast<uint32_t>(payload_u16(va + 2)) << 16;
}
