// The hit resolution of an effect slot of the update kind.
#include "game/engine3d/engine3d.h"
#include "game/world/pending_effects.h"
#include "game/world/world.h"

namespace {
inline constexpr uint32_t EFFECT_LIFE_STEP = 0x4C59F4;  // f32
}

// 0x444B8F resolve_effect_hits: eax = slot. PLACEHOLDER: no hit is tested
// and no list gathered; a slot whose life is not above 0.0 (NaN included)
// is ended (its lights released, its 3D object hidden, flag word 0),
// otherwise its life takes one step, so spent slots are free again.
void sub_00444B8F() {
    LiftedFrame f = lifted_enter(0x444B8F);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX);
    g.ebx = g.eax;
    const float life = read_f32(g.ebx + EFFECT_LIFE);
    if (!(life > 0.0f)) {
        g.eax = g.ebx;
        if (call_direct(f, 0x444BB0, release_effect_lights)) return;
        if (!(read_u32(g.ebx + OBJ_FLAGS_AC) & EFFECT_NODE_HIDDEN)) {
            g.eax = read_u32(g.ebx + OBJ_MODEL_NODE);
            if (call_direct(f, 0x444BC8, node_hide)) return;
            write_u32(g.ebx + OBJ_FLAGS_AC, read_u32(g.ebx + OBJ_FLAGS_AC) | EFFECT_NODE_HIDDEN);
        }
        write_u32(g.ebx + OBJ_FLAGS_A8, 0);
    } else {
        const double sum = static_cast<double>(life) + static_cast<double>(read_f32(EFFECT_LIFE_STEP));
        write_f32(g.ebx + EFFECT_LIFE, static_cast<float>(sum));
    }
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x444B8F, sub_00444B8F);
