// Span routines that later changes build: their declarations until their
// own headers arrive.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_0048DDA0, raster_span_textured_blend);
GUEST_FUNCTION(sub_0048E0E0, raster_span_perspective_blend);
