// Where a node's bounding sphere lies against the view volume: wholly
// outside (0x0008), across a side plane (0x0020), across the near or far
// distance (0x0040). The bounds of every test are deliberate.
#include "game/render/render.h"

namespace {

UnitState unit;

inline constexpr ReturnVa CHOP_SITES[3] = {0x4789C8, 0x4789FE, 0x478A34};
inline constexpr uint32_t SIDE_PLANES[4] = {FRUSTUM_LEFT, FRUSTUM_RIGHT, FRUSTUM_TOP, FRUSTUM_BOTTOM};

}  // namespace

// 0x478980 classify_node_against_frustum: eax = node. The flag word keeps
// 0x1891, then gains the result bits. eax kept; ebx, ecx, edx, esi kept.
void sub_00478980() {
    LiftedFrame f = lifted_enter(0x478980);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esp -= 12;  // the centre X, Y, Z in view space
    const uint32_t node = g.eax;
    write_u32(node + NODE_FLAGS, read_u32(node + NODE_FLAGS) & NF_PERSISTENT);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t row = node + NODE_WORLD_ORIENTATION + MAT3_ROW * i;
        const uint32_t c = node + NODE_BOUND_CENTRE;
        double s = static_cast<double>(read_i32(row + 4)) * static_cast<double>(read_i32(c + 4));
        s = s + static_cast<double>(read_i32(row + 0)) * static_cast<double>(read_i32(c + 0));
        s = s + static_cast<double>(read_i32(row + 8)) * static_cast<double>(read_i32(c + 8));
        s = s * bound_centre_scale.get();
        s = s + static_cast<double>(read_i32(node + NODE_WORLD_POSITION + 4 * i));
        fpu_load(s);
        if (call_direct(f, CHOP_SITES[i], float_to_int_chop)) return;
        write_i32(g.esp + 4 * i, fistp32(unit, CHOP_SITES[i].va));
    }
    g.eax = node;
    const uint32_t x = read_u32(g.esp + 0), y = read_u32(g.esp + 4), z = read_u32(g.esp + 8);
    const int32_t r = read_i32(node + NODE_BOUND_RADIUS);
    uint32_t bits = 0;
    for (const uint32_t plane : SIDE_PLANES) {
        const uint32_t sum = x * read_u32(plane) + y * read_u32(plane + 4) + z * read_u32(plane + 8);
        const int32_t d = static_cast<int32_t>(sum) >> 15;
        if (d > 0)
            bits |= d > r ? NF_OUTSIDE : NF_CROSSES_SIDE;
        else if (static_cast<int32_t>(0u - static_cast<uint32_t>(d)) < r)
            bits |= NF_CROSSES_SIDE;
    }
    const int32_t depth = static_cast<int32_t>(z);
    const uint32_t ur = static_cast<uint32_t>(r);
    const int32_t nearest = static_cast<int32_t>(z - ur), farthest = static_cast<int32_t>(z + ur);
    const int32_t n = view_near.get();
    if (depth > n) {
        if (nearest <= n) bits |= NF_CROSSES_DEPTH;
    } else {
        bits |= farthest <= n ? NF_OUTSIDE : NF_CROSSES_DEPTH;
    }
    const int32_t fr = view_far.get();
    if (depth < fr) {
        if (farthest > fr) bits |= NF_CROSSES_DEPTH;
    } else if (nearest < fr) {
        bits |= NF_CROSSES_DEPTH;
    } else if (!(read_u32(node + NODE_FLAGS) & NF_NO_FAR)) {
        bits |= NF_OUTSIDE;
    }
    write_u32(node + NODE_FLAGS, read_u32(node + NODE_FLAGS) | bits);
    g.esp += 12;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x478980, sub_00478980);
