// The row walk's globals that the translucent spans' tests and benchmark
// use, until the walk lands: the same names and addresses as its header,
// which replaces this file whole at the merge (the rest of the walk's names
// come with game/raster/spans_perspective/pending_walk.h).
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"

// Pixel 0 of the row being drawn.
inline constexpr GuestGlobal<uint32_t> raster_row_base{0x4C2970};
// The span routine of kind k at RASTER_SPAN_TABLE + 4k (32-bit wrap; guest image data).
inline constexpr uint32_t RASTER_SPAN_TABLE = 0x4C29B0;
// The address every span routine returns to in the walk.
inline constexpr uint32_t RASTER_SPAN_RETURN = 0x486A06;
