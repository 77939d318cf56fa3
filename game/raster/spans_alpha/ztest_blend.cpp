// The depth-tested blend with texel 0 transparent: the shared depth blend,
// keyed after the depth test.
#include "game/raster/spans_alpha/depth_blend_core.h"

namespace {
UnitState unit;
constexpr DepthBlendBlock BLOCK{ztest_depth, ztest_depth_step, ztest_x, ztest_w_dx_int,
                                ztest_w_origin_int, ztest_depth_ptr, ztest_half_texel, 0x497643, 0x497649, true};
}  // namespace

// 0x497620 raster_span_ztest_blend. Mended as the half blend: a count of 0
// and a missing depth image draw nothing.
void sub_00497620() {
    LiftedFrame f = lifted_enter(0x497620);
    depth_blend_span(f, unit, BLOCK);
    lifted_return(f);
}
LIFTED_FUNCTION(0x497620, sub_00497620);
