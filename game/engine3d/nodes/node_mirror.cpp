// Mirroring in a node's plane: the plane through the node's local position,
// perpendicular to its z axis, both in the parent's frame. The mirror step
// forms q = ((c - p) . a) x K x a, chopped per component, and gives p + 2q.
#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;

// fld x; call float_to_int_chop; fistp [va]. True: return at once.
bool store_chopped(LiftedFrame& f, ReturnVa site, double x, uint32_t va) {
    GuestContext& g = guest();
    fpu_push(g.fpu_stack, &g.fpu_depth, x);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(va, fpu_to_int32(unit, fpu_pop(g.fpu_stack, &g.fpu_depth), g.fpu_control, site.va));
    return false;
}

// The frame's vectors, at guest addresses.
struct MirrorFrame {
    uint32_t q, d, e, a, c;
};
struct MirrorSites {
    ReturnVa difference, dot, chop_x, chop_y, chop_z, first_sub, second_sub, result;
};

bool vector_call(LiftedFrame& f, ReturnVa site, LiftedFn fn, uint32_t a, uint32_t b, uint32_t out) {
    GuestContext& g = guest();
    g.eax = a;
    g.edx = b;
    g.ebx = out;
    return call_direct(f, site, fn);
}

// out = M(p), K read from guest memory at k. True: return at once.
bool mirror_step(LiftedFrame& f, const MirrorFrame& m, const MirrorSites& s, uint32_t k, uint32_t p, uint32_t out) {
    GuestContext& g = guest();
    if (vector_call(f, s.difference, vector_sub, m.c, p, m.d)) return true;
    g.eax = m.d;
    g.edx = m.a;
    if (call_direct(f, s.dot, vector_dot)) return true;
    // t stays on the x87 stack below the value chopped.
    const double t = static_cast<double>(static_cast<int32_t>(g.eax)) * read_f64(k);
    const ReturnVa chops[3] = {s.chop_x, s.chop_y, s.chop_z};
    for (uint32_t i = 0; i < 3; ++i)
        if (store_chopped(f, chops[i], t * static_cast<double>(read_i32(m.a + 4 * i)), m.q + 4 * i)) return true;
    if (vector_call(f, s.first_sub, vector_sub, m.d, m.q, m.e)) return true;
    if (vector_call(f, s.second_sub, vector_sub, m.e, m.q, m.e)) return true;
    return vector_call(f, s.result, vector_sub, m.c, m.e, out);
}

// The plane point and normal of the node in eax into the frame.
void take_plane(const MirrorFrame& m, uint32_t node) {
    for (uint32_t i = 0; i < 3; ++i) {
        write_u32(m.a + 4 * i, read_u32(node + NODE_ORIENTATION + MAT3_ROW * i + 8));
        write_u32(m.c + 4 * i, read_u32(node + NODE_POSITION + 4 * i));
    }
}

}  // namespace

// 0x457D24 node_mirror_point: eax = handle, edx = Vec3 p, ebx = Vec3 out
// (may be p). eax = 0 or -1; edx = 0 for no node, else the z written; ebx =
// out + 12 after a mirror.
void sub_00457D24() {
    LiftedFrame f = lifted_enter(0x457D24);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esp -= 0x44;
    const uint32_t base = f.entry_esp - 0x4C;
    const MirrorFrame m{base + 0x04, base + 0x10, base + 0x1C, base + 0x28, base + 0x34};
    g.esi = g.edx;
    g.ecx = g.ebx;
    if (call_direct(f, 0x457D32, node_from_handle)) return;
    g.edx = g.eax;
    f.test(g.edx, g.edx);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        goto done;
    }
    take_plane(m, g.edx);
    if (mirror_step(f, m, {0x457D7C, 0x457D89, 0x457DB6, 0x457DC8, 0x457DE1, 0x457DEA, 0x457DF9, 0x457E08},
                    mirror_point_scale.va, g.esi, g.ecx))
        return;
    g.eax = 0;
done:
    g.esp = f.add(g.esp, 0x44);
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457D24, sub_00457D24);

// 0x457E10 node_mirror_orientation: eax = handle, edx = Mat3 in, ebx = Mat3
// out (may be in). Each column mirrored as a point; column 0 then reversed.
// eax = 0 or -1; edx = 0 for no node, else out's row 2, column 2; ebx =
// the frame's mirror result + 12 after a mirror.
void sub_00457E10() {
    LiftedFrame f = lifted_enter(0x457E10);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esp -= 0x5C;
    const uint32_t base = f.entry_esp - 0x64;
    const uint32_t r = base + 0x18, p = base + 0x48;
    // e shares d's place: the subtraction may write its first operand.
    const MirrorFrame m{base + 0x04, base + 0x24, base + 0x24, base + 0x30, base + 0x3C};
    static constexpr MirrorSites columns[3] = {
        {0x457E7F, 0x457E8C, 0x457EB9, 0x457ECC, 0x457EE7, 0x457EF0, 0x457F01, 0x457F12},
        {0x457F5F, 0x457F6C, 0x457F99, 0x457FAC, 0x457FC7, 0x457FD0, 0x457FE1, 0x457FF0},
        {0x458029, 0x458036, 0x458063, 0x458076, 0x458091, 0x45809A, 0x4580AB, 0x4580BA},
    };
    g.esi = g.edx;
    g.ecx = g.ebx;
    if (call_direct(f, 0x457E1E, node_from_handle)) return;
    g.edx = g.eax;
    f.test(g.edx, g.edx);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        goto done;
    }
    guest_push_registers(SAVE_EDI);
    take_plane(m, g.edx);
    for (uint32_t j = 0; j < 3; ++j) {
        for (uint32_t i = 0; i < 3; ++i) write_u32(p + 4 * i, read_u32(g.esi + MAT3_ROW * i + 4 * j));
        if (mirror_step(f, m, columns[j], mirror_orientation_scale.va, p, r)) return;
        for (uint32_t i = 0; i < 3; ++i) {
            g.edx = read_u32(r + 4 * i);
            if (j == 0) g.edx = 0u - g.edx;
            write_u32(g.ecx + MAT3_ROW * i + 4 * j, g.edx);
        }
        if (j == 0) guest_pop_registers(SAVE_EDI);
    }
    g.eax = 0;
done:
    g.esp = f.add(g.esp, 0x5C);
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457E10, sub_00457E10);
