// Span routines that later changes build: their declarations until their
// own headers arrive.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_0048A940, raster_span_perspective_stepped);
GUEST_FUNCTION(sub_0048B950, raster_span_perspective_256);
GUEST_FUNCTION(sub_0048CE80, raster_span_perspective);
GUEST_FUNCTION(sub_0048DDA0, raster_span_textured_blend);
GUEST_FUNCTION(sub_0048E0E0, raster_span_perspective_blend);
