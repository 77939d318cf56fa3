// Vertex animation: a node's position and the coordinates of all its
// vertices set to a blend of two stored poses, or moved toward one. A pose
// is an array of Vec3 without a header: the position, then one point per
// vertex of the node it is applied to. t = 0 is the first pose, 255 (not
// 256) the target exactly; every other t blends. Only flag bit 1 counts: it
// keeps the position. The orientation is never written.
//
// The code layout of these routines is not known: their call sites' return
// addresses are chosen inside each routine, in the order of the calls.
#include "game/engine3d/engine3d.h"

namespace {

inline constexpr uint32_t POSE_LOCALS = 16;
inline constexpr uint32_t LOCAL_FLAGS = 0;  // node_blend_toward's flag word
inline constexpr uint32_t LOCAL_REMAINING = 8, LOCAL_VERTEX = 12;
inline constexpr int32_t FULL_WEIGHT = 255;

struct CopySites {
    ReturnVa pose, position, vertex;
};

inline uint32_t vertex_point(uint32_t node, uint32_t i) { return read_u32(node + NODE_VERTICES) + VERTEX_SIZE * i + 4; }
inline uint32_t pose_point(uint32_t pose, uint32_t i) { return pose + VEC3_SIZE * (1 + i); }
inline bool vertex_left(LiftedFrame& f, uint32_t node, uint32_t i) {
    f.cmp(i, read_u32(node + NODE_VERTEX_COUNT));
    return f.cond(COND_L);
}

inline bool keeps_position(uint32_t flags_slot) { return read_u8(flags_slot) & POSE_KEEP_POSITION; }

// eax = the pose's handle, ecx = the node: the node takes the pose exactly.
// True when a callee discarded the frame.
bool copy_pose(LiftedFrame& f, const CopySites& s, uint32_t flags_slot) {
    GuestContext& g = guest();
    if (call_direct(f, s.pose, node_at_handle)) return true;
    g.edi = g.eax;
    if (!keeps_position(flags_slot)) {
        g.eax = g.ecx + NODE_POSITION;
        g.edx = g.edi;
        if (call_direct(f, s.position, vector_copy)) return true;
    }
    for (write_u32(g.esp + LOCAL_VERTEX, 0); vertex_left(f, g.ecx, read_u32(g.esp + LOCAL_VERTEX));
         write_u32(g.esp + LOCAL_VERTEX, read_u32(g.esp + LOCAL_VERTEX) + 1)) {
        const uint32_t i = read_u32(g.esp + LOCAL_VERTEX);
        g.eax = vertex_point(g.ecx, i);
        g.edx = pose_point(g.edi, i);
        if (call_direct(f, s.vertex, vector_copy)) return true;
    }
    return false;
}

// Each coordinate of to = blend(a's, b's, t), written before the next is read.
void blend_point(uint32_t to, uint32_t a, uint32_t b, uint32_t t) {
    const uint32_t remaining = read_u32(guest().esp + LOCAL_REMAINING);
    for (uint32_t k = 0; k < VEC3_SIZE; k += 4) {
        const uint32_t sum = read_u32(a + k) * remaining + read_u32(b + k) * t;
        write_u32(to + k, static_cast<uint32_t>(static_cast<int32_t>(sum) >> 8));
    }
}

// The frame's end: eax = 0, ebp, edi, esi restored.
void leave(LiftedFrame& f, uint32_t pop_bytes) {
    GuestContext& g = guest();
    g.eax = f.logic(0);
    g.esp += POSE_LOCALS;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, pop_bytes);
}

}  // namespace

// 0x459460 node_blend_poses: eax NodeHandle, edx pose A, ebx pose B (pose
// handles), ecx t, [esp+4] pose flags. Pose A at t = 0 (pose B's handle is
// not resolved), pose B at 255 (pose A's is not), else the blend. A handle
// that names no node poses nothing. eax = 0, ecx = the node; ebx, edx
// changed; ret 4.
void sub_00459460() {
    LiftedFrame f = lifted_enter(0x459460);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= POSE_LOCALS;
    g.ebp = g.ecx;
    g.esi = g.edx;
    g.edi = g.ebx;
    if (call_direct(f, 0x459478, node_from_handle)) return;
    g.ecx = g.eax;
    f.test(g.ecx, g.ecx);
    if (f.cond(COND_E)) return leave(f, 4);
    const uint32_t flags_slot = f.entry_esp + 4;

    f.test(g.ebp, g.ebp);
    if (f.cond(COND_E)) {
        g.eax = g.esi;
        if (copy_pose(f, {0x4594A0, 0x4594B8, 0x4594E8}, flags_slot)) return;
        return leave(f, 4);
    }
    f.cmp(g.ebp, FULL_WEIGHT);
    if (f.cond(COND_E)) {
        g.eax = g.edi;
        if (copy_pose(f, {0x459508, 0x459520, 0x459550}, flags_slot)) return;
        return leave(f, 4);
    }
    g.eax = g.esi;
    if (call_direct(f, 0x459570, node_at_handle)) return;
    g.edx = g.eax;  // node_at_handle keeps edx
    g.eax = g.edi;
    if (call_direct(f, 0x45957C, node_at_handle)) return;
    g.esi = g.edx;
    g.edi = g.eax;
    write_u32(g.esp + LOCAL_REMAINING, 256u - g.ebp);
    if (!keeps_position(flags_slot)) blend_point(g.ecx + NODE_POSITION, g.esi, g.edi, g.ebp);
    for (write_u32(g.esp + LOCAL_VERTEX, 0); vertex_left(f, g.ecx, read_u32(g.esp + LOCAL_VERTEX));
         write_u32(g.esp + LOCAL_VERTEX, read_u32(g.esp + LOCAL_VERTEX) + 1)) {
        const uint32_t i = read_u32(g.esp + LOCAL_VERTEX);
        blend_point(vertex_point(g.ecx, i), pose_point(g.esi, i), pose_point(g.edi, i), g.ebp);
    }
    g.ebx = g.edi;
    g.edx = g.esi;
    leave(f, 4);
}
LIFTED_FUNCTION(0x459460, sub_00459460);

// 0x459670 node_blend_toward: eax NodeHandle, edx pose handle, ebx t, ecx
// pose flags. Nothing at t = 0, the pose exactly at 255, else each
// coordinate moves from its value toward the pose's. A handle that names
// no node poses nothing. eax = 0, ecx = the node; ebx, edx changed.
void sub_00459670() {
    LiftedFrame f = lifted_enter(0x459670);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= POSE_LOCALS;
    write_u32(g.esp + LOCAL_FLAGS, g.ecx);
    g.ebp = g.ebx;
    g.esi = g.edx;
    if (call_direct(f, 0x459685, node_from_handle)) return;
    g.ecx = g.eax;
    f.test(g.ecx, g.ecx);
    if (f.cond(COND_E)) return leave(f, 0);
    f.test(g.ebp, g.ebp);
    if (f.cond(COND_E)) return leave(f, 0);
    g.eax = g.esi;
    f.cmp(g.ebp, FULL_WEIGHT);
    if (f.cond(COND_E)) {
        if (copy_pose(f, {0x4596B0, 0x4596C8, 0x4596F0}, g.esp + LOCAL_FLAGS)) return;
        return leave(f, 0);
    }
    if (call_direct(f, 0x459710, node_at_handle)) return;
    g.edi = g.eax;
    write_u32(g.esp + LOCAL_REMAINING, 256u - g.ebp);
    const uint32_t position = g.ecx + NODE_POSITION;
    if (!keeps_position(g.esp + LOCAL_FLAGS)) blend_point(position, position, g.edi, g.ebp);
    for (write_u32(g.esp + LOCAL_VERTEX, 0); vertex_left(f, g.ecx, read_u32(g.esp + LOCAL_VERTEX));
         write_u32(g.esp + LOCAL_VERTEX, read_u32(g.esp + LOCAL_VERTEX) + 1)) {
        const uint32_t i = read_u32(g.esp + LOCAL_VERTEX);
        const uint32_t point = vertex_point(g.ecx, i);
        blend_point(point, point, pose_point(g.edi, i), g.ebp);
    }
    g.ebx = g.ebp;
    g.edx = g.edi;
    leave(f, 0);
}
LIFTED_FUNCTION(0x459670, sub_00459670);

// 0x459800 anim_first_value: eax = a handle; eax = the first dword of the
// record its pointer-table entry names (a clip's frame count). All others
// kept.
void sub_00459800() {
    LiftedFrame f = lifted_enter(0x459800);
    GuestContext& g = guest();
    if (call_direct(f, 0x459805, node_at_handle_b)) return;
    g.eax = read_u32(g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x459800, sub_00459800);
