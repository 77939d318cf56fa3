// Span routines that later changes build, in the places their callers
// reach them: each takes the walk's entry protocol and returns at once.
#include "game/raster/span_walk/pending_spans.h"

namespace {

// PLACEHOLDER for each routine below: draws nothing and returns (ret), the
// guest stack and the x87 stack as the walk handed them.
void span_returns_at_once(uint32_t va) {
    LiftedFrame f = lifted_enter(va);
    lifted_return(f);
}

}  // namespace

// 0x48DDA0 raster_span_textured_blend. PLACEHOLDER: draws nothing.
void sub_0048DDA0() { span_returns_at_once(0x48DDA0); }
LIFTED_FUNCTION(0x48DDA0, sub_0048DDA0);
// 0x48E0E0 raster_span_perspective_blend. PLACEHOLDER: draws nothing.
void sub_0048E0E0() { span_returns_at_once(0x48E0E0); }
LIFTED_FUNCTION(0x48E0E0, sub_0048E0E0);
