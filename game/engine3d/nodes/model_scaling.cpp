// Scaling stored geometry in place, one factor per axis: one node of a
// model, or every position key of an animation file. Each value becomes
// trunc(v x f): the product in doubles, chopped toward zero.
#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;

// The three factors, f32, on the guest stack during the body.
inline constexpr uint32_t FACTOR_X = 0x20, FACTOR_Y = 0x24, FACTOR_Z = 0x28;

// fild [va]; fmul factor; call float_to_int_chop; fistp [va]. True: return.
bool scale_at(LiftedFrame& f, ReturnVa site, uint32_t va, uint32_t factor) {
    GuestContext& g = guest();
    const double x = static_cast<double>(read_i32(va)) * static_cast<double>(read_f32(g.esp + factor));
    fpu_push(g.fpu_stack, &g.fpu_depth, x);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(va, fpu_to_int32(unit, fpu_pop(g.fpu_stack, &g.fpu_depth), g.fpu_control, site.va));
    return false;
}

struct Sites {
    ReturnVa x, y, z;
};
// x, y, z at va + 0, 4, 8 by their own factors.
bool scale_vec3(LiftedFrame& f, const Sites& s, uint32_t va) {
    return scale_at(f, s.x, va, FACTOR_X) || scale_at(f, s.y, va + 4, FACTOR_Y) || scale_at(f, s.z, va + 8, FACTOR_Z);
}

// Every track's position keys of the file in esi, keys of the stride.
bool scale_keys(LiftedFrame& f, const Sites& s, uint32_t stride) {
    GuestContext& g = guest();
    for (g.ebp = 0;; g.ebp = f.inc(g.ebp)) {
        f.cmp(g.ebp, read_u32(g.esi + FILE_BODY));
        if (!f.cond(COND_L)) return false;
        g.ebx = read_u32(g.esi + FILE_TABLE + 4 * g.ebp);  // the track
        g.edi = read_u32(g.ebx + TRACK_POSITION_KEYS);
        for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
            f.cmp(g.ecx, read_u32(g.ebx + TRACK_POSITION_COUNT));
            if (!f.cond(COND_L)) break;
            if (scale_vec3(f, s, g.edi + stride * g.ecx + KEY_X)) return true;
        }
    }
}

enum ScaleLabel : uint32_t {
    MODEL_STEPS = 0x4570B5,
    NOT_SCALED = 0x45720F,
    KEYS_16 = 0x45722E,
    KEYS_48 = 0x4572A8,
};

}  // namespace

// 0x457080 scale_model: eax = handle; [esp+4], [esp+8], [esp+12] = sx, sy,
// sz (f32). A model's one node (position, vertices, face plane distances by
// sx, radius by sx, centre) or an animation file's position keys. eax = 0,
// or -1 for a model handle that names no node and a slot with no file; all
// else kept; ret 12.
void sub_00457080() {
    LiftedFrame f = lifted_enter(0x457080);
    GuestContext& g = guest();
    uint32_t jump_target = 0;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 4;  // never used
    g.edx = g.eax;  // the handle
    g.esi = node_handle_slot(g.eax);
    f.cmp(g.esi, file_slot_capacity.get());
    if (!f.cond(COND_B)) goto failed;
    g.esi = slot_file(g.esi);
    if (g.esi == SLOT_FREE) goto failed;
    g.eax = read_u32(g.esi + FILE_TYPE) - 1;
    f.cmp(g.eax, 5);
    if (f.cond(COND_A)) goto not_scaled;
    jump_target = read_u32(SCALE_TYPE_TABLE + 4 * g.eax);
    switch (jump_target) {
    case MODEL_STEPS: goto model;
    case NOT_SCALED: goto not_scaled;
    case KEYS_16: goto keys_16;
    case KEYS_48: goto keys_48;
    default: tail_jump(f, jump_target); return;
    }
model:
    g.eax = g.edx;
    if (call_direct(f, 0x4570BC, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto failed;
    g.ebx = g.eax;  // the node
    if (scale_vec3(f, {0x4570D6, 0x4570E9, 0x457101}, g.ebx + NODE_POSITION)) return;
    for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
        f.cmp(g.ecx, read_u32(g.ebx + NODE_VERTEX_COUNT));
        if (!f.cond(COND_L)) break;
        g.edi = read_u32(g.ebx + NODE_VERTICES) + VERTEX_SIZE * g.ecx;
        if (scale_vec3(f, {0x45712B, 0x457144, 0x45715E}, g.edi + VERTEX_POSITION)) return;
    }
    for (g.esi = read_u32(g.ebx + NODE_FACE_BLOCKS); g.esi != 0; g.esi = read_u32(g.esi + BLOCK_NEXT))
        for (g.edi = read_u32(g.esi + BLOCK_FACES); g.edi != 0; g.edi = read_u32(g.edi + FACE_NEXT))
            if (scale_at(f, 0x457195, g.edi + FACE_PLANE_DISTANCE, FACTOR_X)) return;
    if (scale_at(f, 0x4571C0, g.ebx + NODE_BOUND_RADIUS, FACTOR_X)) return;
    if (scale_vec3(f, {0x4571D7, 0x4571F0, 0x457209}, g.ebx + NODE_BOUND_CENTRE)) return;
    goto not_scaled;
keys_16:
    if (scale_keys(f, {0x457264, 0x457275, 0x457287}, 16)) return;
    goto not_scaled;
keys_48:
    if (scale_keys(f, {0x4572E2, 0x4572F3, 0x457305}, 48)) return;
not_scaled:
    g.eax = 0;
    goto done;
failed:
    g.eax = FAILED;
done:
    g.esp += 4;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f, 12);
}
LIFTED_FUNCTION(0x457080, sub_00457080);
