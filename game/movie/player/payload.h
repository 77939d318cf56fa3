// Reads of a movie chunk's payload bounded by the chunk's extent: movie files
// are outside input, so a body is read only within [begin, end) and every
// byte outside it reads as 0.
#pragma once

#include <cstdint>

struct PayloadExtent {
    uint32_t begin = 0, end = 0;
};

void payload_set_extent(uint32_t begin, uint32_t end);
PayloadExtent payload_extent();
bool payload_holds(uint32_t va, uint32_t n);  // all n bytes at va inside the extent
uint8_t payload_u8(uint32_t va);
uint16_t payload_u16(uint32_t va);
uint32_t payload_u32(uint32_t va);
