// Until the walk and the span tables land: their declarations that these
// spans use and no merged header holds yet, copied with the same names.
// Drop this file when they merge.
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"

// The row walk's (span_walk.h): the address every span routine returns to.
inline constexpr uint32_t RASTER_SPAN_RETURN = 0x486A06;

// The span tables' (span_support.h).
inline constexpr uint32_t RASTER_SHADING_TABLES = 0x681204;
inline constexpr uint32_t SHADING_TABLE_SIZE = 0x8000;
