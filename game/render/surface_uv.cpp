// Texture coordinates that the scene pass derives per frame: from the
// corner normals as the camera sees them (environment mapping), from the
// corners' screen positions, and from another node's screen quadrilateral.
// The two walks pick their blocks through kind tables in the image.
#include "game/render/render.h"

namespace {

UnitState unit;

inline constexpr uint32_t UV_CENTRE = 0x800000;
inline constexpr uint32_t ENV_FACE_WALK = 0x47E0BF, ENV_NEXT_BLOCK = 0x47E0D2;
inline constexpr uint32_t SCREEN_CASE = 0x47E3A6, SCREEN_NEXT_BLOCK = 0x47E3B9;
inline constexpr ReturnVa ENV_U_CHOP = 0x47E150, ENV_V_CHOP = 0x47E15C;
inline constexpr ReturnVa SCREEN_U_CHOP = 0x47E3D8, SCREEN_V_CHOP = 0x47E3F0;
inline constexpr ReturnVa QUAD_NODE_A = 0x47E82F, QUAD_NODE_B = 0x47E83F;
inline constexpr uint32_t QUAD_VERTICES = 4;
// The six corners of the two triangles over the quadrilateral.
inline constexpr uint32_t QUAD_CORNERS[6] = {0, 2, 3, 0, 3, 1};

// fld value; call float_to_int_chop; fistp [slot]. True: unwound.
bool chop_to(LiftedFrame& f, ReturnVa at, double value, uint32_t slot) {
    fpu_load(value);
    if (call_direct(f, at, float_to_int_chop)) return true;
    write_i32(slot, fistp32(unit, at.va));
    return false;
}

// The pairs of face ecx of node ebx. Locals at esp: iu, iv. True: unwound.
bool environment_pairs(LiftedFrame& f, GuestContext& g) {
    for (uint32_t m = 0; m < 3; ++m) {
        const uint32_t p = read_u32(g.ebx + NODE_PARENT) + NODE_WORLD_ORIENTATION;
        const uint32_t normal = read_u32(g.ecx + FACE_CORNER_NORMAL + FACE_CORNER_SIZE * m);
        double n[3];
        for (uint32_t k = 0; k < 3; ++k) {
            const int32_t raw = read_i32(normal + 4 * k);
            n[k] = m == 0 ? static_cast<double>(raw) : static_cast<double>(static_cast<float>(raw));
        }
        const auto row = [&](uint32_t r) {
            const uint32_t at = p + MAT3_ROW * r;
            double s = static_cast<double>(read_i32(at + 0)) * n[0];
            s = s + static_cast<double>(read_i32(at + 4)) * n[1];
            return s + static_cast<double>(read_i32(at + 8)) * n[2];
        };
        const double su = row(0), sv = row(1);
        if (chop_to(f, ENV_U_CHOP, su * environment_uv_scale.get(), g.esp + 0)) return true;
        if (chop_to(f, ENV_V_CHOP, sv * environment_uv_scale.get(), g.esp + 4)) return true;
        const uint32_t pair = read_u32(g.ecx + FACE_UV_PTRS + 4 * m);
        write_u32(pair + 0, (read_u32(g.esp + 0) << 8) + UV_CENTRE);
        write_u32(pair + 4, (read_u32(g.esp + 4) << 8) + UV_CENTRE);
    }
    return false;
}

// The pairs of face ecx from its corners' screen positions. True: unwound.
bool screen_pairs(LiftedFrame& f, GuestContext& g) {
    for (uint32_t m = 0; m < 3; ++m) {
        const uint32_t v = read_u32(g.ecx + FACE_CORNER_A + FACE_CORNER_SIZE * m);
        const uint32_t pair = read_u32(g.ecx + FACE_UV_PTRS + 4 * m);
        const double c1 = screen_uv_c1.get(), c2 = screen_uv_c2.get();
        const double u = ((static_cast<double>(read_i32(v + RV_SCREEN_X)) * c1) * c2) * static_cast<double>(screen_uv_c3.get());
        if (chop_to(f, SCREEN_U_CHOP, u, pair + 0)) return true;
        const double c1b = screen_uv_c1.get(), c2b = screen_uv_c2.get();
        const double w = ((static_cast<double>(read_i32(v + RV_SCREEN_Y)) * c1b) * c2b) * static_cast<double>(screen_uv_c4.get());
        if (chop_to(f, SCREEN_V_CHOP, w, pair + 4)) return true;
    }
    return false;
}

// The kind's table entry for block edx, or 0 when the kind is outside -15..30.
uint32_t kind_target(LiftedFrame& f, uint32_t table, uint32_t block) {
    const uint32_t k = read_u32(block + BLOCK_TYPE) + FACE_TYPE_BIAS;
    f.cmp(k, FACE_TYPE_LAST_INDEX);
    if (f.cond(COND_A)) return 0;
    return read_u32(table + 4 * k);
}

}  // namespace

// 0x47E094 compute_environment_uv: eax = node. For the blocks whose kind
// leads to the face walk, each drawn face's three pairs from its corner
// normals rotated by the parent's orientation. ebx..edi kept.
void sub_0047E094() {
    LiftedFrame f = lifted_enter(0x47E094);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esp -= 40;
    g.ebx = g.eax;
    for (g.edx = read_u32(g.ebx + NODE_FACE_BLOCKS); g.edx != 0; g.edx = read_u32(g.edx + BLOCK_NEXT)) {
        const uint32_t jump_target = kind_target(f, ENVIRONMENT_KIND_TABLE, g.edx);
        if (jump_target == 0) continue;
        switch (jump_target) {
            case ENV_FACE_WALK:
                for (g.ecx = read_u32(g.edx + BLOCK_FRAME_FACES); g.ecx != 0; g.ecx = read_u32(g.ecx + FACE_NEXT)) {
                    if (read_u8(g.ecx + FACE_FLAGS) & FACE_HIDDEN) continue;
                    if (environment_pairs(f, g)) return;
                }
                break;
            case ENV_NEXT_BLOCK:
                break;
            default:
                tail_jump(f, jump_target);
                return;
        }
    }
    g.esp += 40;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47E094, sub_0047E094);

// 0x47E384 compute_screen_uv: eax = node. For the blocks whose kind leads to
// the case block, each drawn face's pairs from its corners' screen
// positions and the image's four scales. ebx, ecx, edx kept.
void sub_0047E384() {
    LiftedFrame f = lifted_enter(0x47E384);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    g.esp -= 4;
    g.ebx = g.eax;
    for (g.edx = read_u32(g.ebx + NODE_FACE_BLOCKS); g.edx != 0; g.edx = read_u32(g.edx + BLOCK_NEXT)) {
        const uint32_t jump_target = kind_target(f, SCREEN_UV_KIND_TABLE, g.edx);
        if (jump_target == 0) continue;
        switch (jump_target) {
            case SCREEN_CASE:
                for (g.ecx = read_u32(g.edx + BLOCK_FRAME_FACES); g.ecx != 0; g.ecx = read_u32(g.ecx + FACE_NEXT)) {
                    if (read_u8(g.ecx + FACE_FLAGS) & FACE_HIDDEN) continue;
                    if (screen_pairs(f, g)) return;
                }
                break;
            case SCREEN_NEXT_BLOCK:
                break;
            default:
                tail_jump(f, jump_target);
                return;
        }
    }
    g.esp += 4;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47E384, sub_0047E384);

// 0x47E824 set_uv_from_screen_quad: eax = handle A, edx = handle B. A's
// first six pairs = B's vertices 0, 2, 3 and 0, 3, 1 at screen x, y << 16.
// eax = 0, or -1 with nothing written when a handle does not resolve, B has
// fewer than four vertices or A has no pair array. ecx, ebx kept.
void sub_0047E824() {
    LiftedFrame f = lifted_enter(0x47E824);
    GuestContext& g = guest();
    guest_push32(g.ecx);
    g.ecx = g.edx;
    if (call_direct(f, QUAD_NODE_A, node_from_handle)) return;
    g.edx = g.eax;
    if (g.eax == 0) {
        g.eax = FAILED;
        g.ecx = guest_pop32(&g.esp);
        return lifted_return(f);
    }
    g.eax = g.ecx;
    g.ecx = g.edx;
    if (call_direct(f, QUAD_NODE_B, node_from_handle)) return;
    g.edx = g.ecx;
    const bool usable = g.eax != 0 && read_i32(g.eax + NODE_VERTEX_COUNT) >= static_cast<int32_t>(QUAD_VERTICES) &&
                        read_u32(g.edx + NODE_UVS) != 0;
    if (!usable) {
        g.eax = FAILED;
        g.ecx = guest_pop32(&g.esp);
        return lifted_return(f);
    }
    guest_push32(g.ebx);
    g.ebx = g.eax;
    for (uint32_t word = 0; word < 12; ++word) {
        const uint32_t v = read_u32(g.ebx + NODE_VERTICES) + VERTEX_SIZE * QUAD_CORNERS[word / 2];
        const uint32_t value = read_u32(v + ((word & 1) ? RV_SCREEN_Y : RV_SCREEN_X)) << 16;
        write_u32(read_u32(g.ecx + NODE_UVS) + 4 * word, value);
    }
    g.edx = read_u32(g.ecx + NODE_UVS);
    g.eax = 0;
    g.ebx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47E824, sub_0047E824);
