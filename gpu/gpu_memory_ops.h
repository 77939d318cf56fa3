// The GPU path's share of guest block moves and fills: non-zero when it did
// the whole operation between guest memory and GPU surfaces.
#pragma once

#include <cstdint>

int gpu_copy(uint32_t site, uint32_t source, uint32_t destination, uint32_t count, uint32_t element_size,
             int32_t direction);
int gpu_fill(uint32_t site, uint32_t destination, uint32_t value, uint32_t count, uint32_t element_size,
             int32_t direction);
