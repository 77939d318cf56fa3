// The translucent textured spans: every pixel the 50% average of its texel's
// colour and the pixel already in the row, with the fixed 5-6-5 masks.
#pragma once

#include <cstdint>

#include "game/raster/spans_perspective/spans_perspective.h"
#include "game/raster/span_walk/span_walk.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/cpu/lifted.h"

// The perspective spans' working state (raster_prestep_distance, raster_w_step,
// the block and run doubles, the numerator and the two tables) is
// spans_perspective.h's.

// A short translucent span's first u and v rounded to single precision.
inline constexpr GuestGlobal<float> u_start_f32{0x4C2D90};
inline constexpr GuestGlobal<float> v_start_f32{0x4C2D94};

// The 50% masks, fixed whatever raster_blend_mask holds (the output is 5-6-5).
inline constexpr uint32_t TRANSLUCENT_MASK = 0xF7DEF7DFu;

// Span routines (the walk's entry protocol: ecx count, ebx start column,
// edi first pixel, ebp SurfaceRecord, ST0 the bias); reached only through
// the span table.
GUEST_FUNCTION(sub_0048DDA0, raster_span_textured_blend);
GUEST_FUNCTION(sub_0048E0E0, raster_span_perspective_blend);
