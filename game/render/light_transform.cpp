// The lights bound to a node, carried into the node's own frame for the
// vertex lighting: position for kinds 1 and 2, direction for kind 2.
#include "game/render/render.h"

namespace {

UnitState unit;

inline constexpr ReturnVa DIRECTION_CHOPS[3] = {0x47B47A, 0x47B4AE, 0x47B4E2};
inline constexpr ReturnVa POSITION_CHOPS[3] = {0x47B53E, 0x47B572, 0x47B5A6};
inline constexpr uint32_t KIND_POSITION = 1, KIND_DIRECTION = 2;

// The transpose of the node's orientation applied to (a, b, c), negated and
// scaled per component, chopped into out. Locals: a, b, c at [esp]. True:
// unwound.
bool local_vector(LiftedFrame& f, GuestContext& g, uint32_t out, const ReturnVa (&at)[3]) {
    for (uint32_t j = 0; j < 3; ++j) {
        const uint32_t m = g.esi + NODE_WORLD_ORIENTATION + 4 * j;
        double t = static_cast<double>(read_i32(m + 0)) * static_cast<double>(read_i32(g.esp + 0));
        t = t + static_cast<double>(read_i32(m + 12)) * static_cast<double>(read_i32(g.esp + 4));
        t = t + static_cast<double>(read_i32(m + 24)) * static_cast<double>(read_i32(g.esp + 8));
        fpu_load(-t * light_local_scale.get());
        if (call_direct(f, at[j], float_to_int_chop)) return true;
        write_i32(out + 4 * j, fistp32(unit, at[j].va));
    }
    return false;
}

}  // namespace

// 0x47B3D0 transform_lights: eax = node. For each bound light (count at
// +0xc4, index bytes at +0xc8): kind 2 gets its direction, kinds 1 and 2
// their position, in the node's frame; other kinds are skipped. ebx..ebp
// kept.
void sub_0047B3D0() {
    LiftedFrame f = lifted_enter(0x47B3D0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 16;
    g.esi = g.eax;
    for (g.edi = 0; static_cast<int32_t>(g.edi) < read_i32(g.esi + NODE_LIGHT_COUNT); ++g.edi) {
        g.ebx = LIGHT_TABLE + LIGHT_RECORD_SIZE * read_u8(g.esi + NODE_LIGHT_INDICES + g.edi);
        const uint32_t kind = read_u32(g.ebx + LIGHT_KIND);
        if (kind != KIND_POSITION && kind != KIND_DIRECTION) continue;
        if (kind == KIND_DIRECTION) {
            for (uint32_t r = 0; r < 3; ++r)
                write_u32(g.esp + 4 * r, 0u - read_u32(g.ebx + LIGHT_CAMERA_ORIENTATION + MAT3_ROW * r + 8));
            if (local_vector(f, g, g.ebx + LIGHT_LOCAL_DIRECTION, DIRECTION_CHOPS)) return;
        }
        for (uint32_t i = 0; i < 3; ++i)
            write_u32(g.esp + 4 * i, read_u32(g.esi + NODE_WORLD_POSITION + 4 * i) -
                                         read_u32(g.ebx + LIGHT_CAMERA_POSITION + 4 * i));
        if (local_vector(f, g, g.ebx + LIGHT_LOCAL_POSITION, POSITION_CHOPS)) return;
    }
    g.esp += 16;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47B3D0, sub_0047B3D0);
