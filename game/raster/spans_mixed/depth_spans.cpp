// The depth-tested spans: a flat colour, texels and keyed texels, each pixel
// drawn only where the span is nearer than the current depth image. Mended:
// a count below 1 and a missing image return at once (the image's fields
// would be read at guest address 0, and 0 ran 2^32 pixels); the textured
// members keep their n < 0 return with the compare's flags.
#include "game/raster/spans_mixed/affine_start.h"
#include "game/raster/spans_mixed/depth_core.h"

namespace {

UnitState unit;

// The textured members: the depth set-up, the start without pre-step, the
// sample pointer (ebx kept on the stack around it), then one pixel a pass:
// v add, texel read, u add, address step, then the test.
void depth_textured(LiftedFrame& f, uint32_t block, const DepthSites& sites, bool transparent) {
    GuestContext& g = guest();
    f.cmp(g.ecx, 0);
    if (static_cast<int32_t>(g.ecx) < 1 || current_depth_image.get() == 0) return;
    depth_setup(g, unit, block, sites);
    affine_span_start(g, AffineVariant::Depth);
    guest_push32(g.ebx);
    depth_sample_pointer(block);
    g.ebx = guest_pop32(&g.esp);
    for (;;) {
        const uint32_t before = g.ecx;
        g.ecx += raster_dv_fraction.get();
        g.edx = 0u - (g.ecx < before ? 1u : 0u);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
        const uint32_t cx = (g.ecx & 0xFFFFu) + raster_du_fraction.get();
        g.ecx = (g.ecx & 0xFFFF0000u) | (cx & 0xFFFFu);
        g.esi += read_u32(RASTER_TEXEL_STEPS + 4 * g.edx) + (cx >> 16);
        if (transparent && (g.ebx & 0xFFu) == 0) {
            depth_skip_sample(block);
        } else if (depth_test(block)) {
            write_u16(g.edi, read_u16(g.ebp + 4 * g.ebx + 2));
        }
        const uint32_t left = static_cast<uint32_t>(raster_span_count.get());
        const bool more = depth_next(g, block);
        f.dec(left);
        if (!more) return;
    }
}

}  // namespace

// 0x495720 raster_span_depth_flat: the flat colour where nearer.
void sub_00495720() {
    LiftedFrame f = lifted_enter(0x495720);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) >= 1 && current_depth_image.get() != 0) {
        depth_setup(g, unit, RASTER_DEPTH_FLAT_BLOCK, {0x495732, 0x495738});
        depth_sample_pointer(RASTER_DEPTH_FLAT_BLOCK);
        g.eax = (g.eax & 0xFFFF0000u) | read_u16(g.ebp + SURFACE_FLAT_COLOUR);
        for (;;) {
            if (depth_test(RASTER_DEPTH_FLAT_BLOCK)) write_u16(g.edi, static_cast<uint16_t>(g.eax));
            const uint32_t left = static_cast<uint32_t>(raster_span_count.get());
            const bool more = depth_next(g, RASTER_DEPTH_FLAT_BLOCK);
            f.dec(left);
            if (!more) break;
        }
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x495720, sub_00495720);

// 0x4957E0 raster_span_depth_textured: every texel where nearer.
void sub_004957E0() {
    LiftedFrame f = lifted_enter(0x4957E0);
    depth_textured(f, RASTER_DEPTH_TEXTURED_BLOCK, {0x4957F7, 0x4957FD}, false);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4957E0, sub_004957E0);

// 0x495A60 raster_span_depth_textured_transparent: texel 0 is see-through
// (no test, the sample pointer still moves on).
void sub_00495A60() {
    LiftedFrame f = lifted_enter(0x495A60);
    depth_textured(f, RASTER_DEPTH_TRANSPARENT_BLOCK, {0x495A77, 0x495A7D}, true);
    lifted_return(f);
}
LIFTED_FUNCTION(0x495A60, sub_00495A60);
