// The depth-tested half blend: the shared depth blend with every texel drawn.
#include "game/raster/spans_alpha/depth_blend_core.h"

namespace {
UnitState unit;
constexpr DepthBlendBlock BLOCK{half_span_depth, half_span_depth_step, half_span_x, half_depth_step_int,
                                half_depth_start_int, half_depth_sample_ptr, half_source, 0x495BE3, 0x495BE9, false};
}  // namespace

// 0x495BC0 raster_span_depth_half_blend. Mended: a count of 0 returns like a
// negative one (the guest ran 2^32 pixels), and so does a missing depth image
// (its header would be read at guest address 0).
void sub_00495BC0() {
    LiftedFrame f = lifted_enter(0x495BC0);
    depth_blend_span(f, unit, BLOCK);
    lifted_return(f);
}
LIFTED_FUNCTION(0x495BC0, sub_00495BC0);
