// The perspective alpha span: two-byte texels (colour index, level) mixed
// with the row through the six shading tables at each texel's own level.
#include "game/raster/spans_alpha/perspective_texel_span.h"

namespace {
constexpr texel_span::Kind ALPHA{x_fixed_scale, short_u_start, short_v_start, true};
}  // namespace

// 0x492410 raster_span_perspective_alpha. Mended: a count below 1 draws
// nothing (the short path would store a count of 0 or less and its run
// would count down through 2^32 pixels).
void sub_00492410() {
    LiftedFrame f = lifted_enter(0x492410);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) >= 1) texel_span::perspective_texel_span(f, g, ALPHA);
    lifted_return(f);
}
LIFTED_FUNCTION(0x492410, sub_00492410);
