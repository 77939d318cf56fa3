// The perspective direct span: 16-bit texels copied into the row.
#include "game/raster/spans_alpha/perspective_texel_span.h"

namespace {
constexpr texel_span::Kind DIRECT{x_fixed_scale_direct, short_u_start_direct, short_v_start_direct, false};
}  // namespace

// 0x496FA0 raster_span_perspective_direct. Mended: a count below 1 draws
// nothing (the short path would store a count of 0 or less and its run
// would count down through 2^32 pixels).
void sub_00496FA0() {
    LiftedFrame f = lifted_enter(0x496FA0);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) >= 1) texel_span::perspective_texel_span(f, g, DIRECT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x496FA0, sub_00496FA0);
