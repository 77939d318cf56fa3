// The first list's set-up of affine textured blocks: each face that faces
// the view gets its gradients of inv_depth, u and v, a texture level for
// the levelled kind and a shade, and its three edges set up, marked and,
// on its left, filled with u and v in 16.16.
#include "game/raster/setups/textured_edges.h"

namespace {

using namespace setup_edges;

UnitState unit;

inline constexpr uint32_t SAVED = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

// The blocks' fistp addresses lie from 0x46CE60 on, 0x100 per block in case
// order, after the six of the rescale.
constexpr AffineTwin A4{
    .va = 0x46C8EC,
    .frame = affine_frame(&GuestContext::edx, &GuestContext::ecx, setup_a4_slope_scale, setup_a4_start_row_offset),
    .thresholds = SETUP_A4_LEVEL_THRESHOLDS,
    .rescale = {0x46CD98, 0x46CDC1, 0x46CDEA, 0x46CE13, 0x46CE35, 0x46CE50},
    .node_colour = false,
    .cases = af_cases(0x46CE60, Code::oc2_oc1),
};

}  // namespace

// 0x46C8EC polygon_setup_a4: eax = the block, edx = the node. Faces walk in
// edx, the level stays in ebx until the last fill. Leaves eax changed and
// edx 0, everything else (the x87 stack too) as found.
void sub_0046C8EC() {
    LiftedFrame f = lifted_enter(0x46C8EC);
    GuestContext& g = guest();
    guest_push_registers(SAVED);
    g.esp -= AF_FRAME_BYTES;
    af_put(g, AF_POLYGON, g.eax);
    af_put(g, AF_CONTEXT, g.edx);
    af_put(g, AF_TEXTURE, read_u32(read_u32(g.eax + BLOCK_MATERIAL)));
    for (g.edx = read_u32(g.eax + BLOCK_FRAME_FACES); g.edx != 0; g.edx = read_u32(g.edx + FACE_NEXT))
        if (walk_affine_face<A4>(f, g, unit)) return;
    g.esp = f.add(g.esp, AF_FRAME_BYTES);
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46C8EC, sub_0046C8EC);
