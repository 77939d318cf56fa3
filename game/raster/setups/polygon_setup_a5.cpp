// The first list's set-up of affine textured blocks in the node's colour:
// as A4's twin, with the node's colour bits and its five-bit shade level on
// the left edges.
#include "game/raster/setups/textured_edges.h"

namespace {

using namespace setup_edges;

UnitState unit;

inline constexpr uint32_t SAVED = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

// The rescale's fistp addresses lie at A4's spacing from 0x46E800, the
// blocks' from 0x46E900 on, 0x100 per block in case order.
constexpr AffineTwin A5{
    .va = 0x46E334,
    .frame = affine_frame(&GuestContext::ecx, &GuestContext::edx, setup_a5_x_step_scale, setup_a5_edge_prestep),
    .thresholds = SETUP_A5_LEVEL_THRESHOLDS,
    .rescale = {0x46E800, 0x46E829, 0x46E852, 0x46E87B, 0x46E89D, 0x46E8B8},
    .node_colour = true,
    .cases = af_cases(0x46E900, Code::oc1_oc2),
};

}  // namespace

// 0x46E334 polygon_setup_a5: eax = the block, edx = the node. Faces walk in
// ecx (each next one through edx), the level stays in ebx until the last
// fill. Leaves eax changed and edx 0, everything else as found.
void sub_0046E334() {
    LiftedFrame f = lifted_enter(0x46E334);
    GuestContext& g = guest();
    guest_push_registers(SAVED);
    g.esp -= AF_FRAME_BYTES;
    af_put(g, AF_POLYGON, g.eax);
    af_put(g, AF_CONTEXT, g.edx);
    af_put(g, AF_TEXTURE, read_u32(read_u32(g.eax + BLOCK_MATERIAL)));
    g.edx = read_u32(g.eax + BLOCK_FRAME_FACES);
    for (g.ecx = g.edx; g.edx != 0; g.ecx = g.edx) {
        if (walk_affine_face<A5>(f, g, unit)) return;
        g.edx = read_u32(g.ecx + FACE_NEXT);
    }
    g.esp = f.add(g.esp, AF_FRAME_BYTES);
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46E334, sub_0046E334);
