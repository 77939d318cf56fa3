// A node's transform in the camera frame that the last scene pass left in
// its world fields, and back into the scene frame through the root camera
// node or any reference node.
#include "game/engine3d/engine3d.h"

namespace {
bool is_camera(uint32_t node) { return (read_u8(node + NODE_FLAGS_HIGH) & HIGH_FLAG_CAMERA) != 0; }

// A world field copied out with the copy routine given. edx = the copy's
// edx; ebx kept.
void copy_world(LiftedFrame& f, ReturnVa lookup, ReturnVa copy_at, LiftedFn copy, uint32_t field) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX);
    g.ebx = g.edx;
    if (call_direct(f, lookup, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        goto done;
    }
    g.edx = g.eax + field;
    g.eax = g.ebx;
    if (call_direct(f, copy_at, copy)) return;
    g.eax = 0;
done:
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
}  // namespace

// 0x457AFC node_get_world_orientation: eax = handle, edx = Mat3 out.
void sub_00457AFC() {
    LiftedFrame f = lifted_enter(0x457AFC);
    copy_world(f, 0x457B04, 0x457B19, matrix_copy, NODE_WORLD_ORIENTATION);
}
LIFTED_FUNCTION(0x457AFC, sub_00457AFC);

// 0x457B20 node_get_world_position: eax = handle, edx = Vec3 out.
void sub_00457B20() {
    LiftedFrame f = lifted_enter(0x457B20);
    copy_world(f, 0x457B28, 0x457B3D, vector_copy, NODE_WORLD_POSITION);
}
LIFTED_FUNCTION(0x457B20, sub_00457B20);

// 0x457B44 node_set_world_orientation: eax = handle, edx = a camera-frame
// Mat3 m. orientation = T(parent's world orientation) x m; a camera node is
// left alone (eax = 0). A node without a parent has no frame to take m
// back through: -1, nothing written.
void sub_00457B44() {
    LiftedFrame f = lifted_enter(0x457B44);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esp -= MAT3_SIZE;  // T(parent's world orientation)
    g.esi = g.edx;
    if (call_direct(f, 0x457B50, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto failed;
    if (is_camera(g.eax)) goto success;
    if (read_u32(g.eax + NODE_PARENT) == 0) goto failed;
    guest_push_registers(SAVE_EBX);
    g.ebx = g.eax + NODE_ORIENTATION;
    g.eax = read_u32(g.eax + NODE_PARENT) + NODE_WORLD_ORIENTATION;
    g.edx = g.esp + 4;
    if (call_direct(f, 0x457B7E, matrix_transpose)) return;
    g.eax = g.esp + 4;
    g.edx = g.esi;
    if (call_direct(f, 0x457B89, matrix_product)) return;
    guest_pop_registers(SAVE_EBX);
success:
    g.eax = 0;
    goto done;
failed:
    g.eax = FAILED;
done:
    g.esp = f.add(g.esp, MAT3_SIZE);
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457B44, sub_00457B44);

// 0x457B94 node_set_world_position: eax = handle, edx = a camera-frame Vec3
// p. position = T(parent's world orientation) x (p - parent's world
// position); a camera node is left alone. Without a parent: -1, nothing
// written. edx = node + 0x28 after a store.
void sub_00457B94() {
    LiftedFrame f = lifted_enter(0x457B94);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esp -= 0x30;  // the matrix at the bottom, the vector 0x24 above it
    g.esi = g.edx;
    if (call_direct(f, 0x457BA0, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto failed;
    if (is_camera(g.eax)) goto success;
    if (read_u32(g.eax + NODE_PARENT) == 0) goto failed;
    guest_push_registers(SAVE_EBX);
    g.ecx = g.eax;
    g.eax = read_u32(g.ecx + NODE_PARENT) + NODE_WORLD_ORIENTATION;
    g.edx = g.esp + 4;
    if (call_direct(f, 0x457BCF, matrix_transpose)) return;
    g.eax = g.esi;
    g.edx = read_u32(g.ecx + NODE_PARENT) + NODE_WORLD_POSITION;
    g.ebx = g.esp + 4 + MAT3_SIZE;
    if (call_direct(f, 0x457BDC, vector_sub)) return;
    g.eax = g.esp + 4;
    g.edx = g.esp + 4 + MAT3_SIZE;
    g.ebx = g.ecx + NODE_POSITION;
    if (call_direct(f, 0x457BEC, matrix_transform_vector)) return;
    guest_pop_registers(SAVE_EBX);
success:
    g.eax = 0;
    goto done;
failed:
    g.eax = FAILED;
done:
    g.esp = f.add(g.esp, 0x30);
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457B94, sub_00457B94);

namespace {
// The via calls: the node in edx, the reference in ecx, out in esi. The
// reference itself gives its own local field; another node its world
// field taken through the reference's local transform. A reference handle
// that names no node has no transform to read: -1, nothing written.
struct ViaCall {
    ReturnVa node_lookup, reference_lookup, same, product, sum;
    bool position;
};
bool via(LiftedFrame& f, const ViaCall& c) {
    GuestContext& g = guest();
    if (call_direct(f, c.node_lookup, node_from_handle)) return true;
    g.edx = g.eax;
    f.test(g.edx, g.edx);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        return false;
    }
    g.eax = g.ecx;
    if (call_direct(f, c.reference_lookup, node_from_handle)) return true;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        return false;
    }
    g.ecx = g.eax;
    if (g.ecx == g.edx) {
        g.eax = g.esi;
        g.edx = g.ecx + (c.position ? NODE_POSITION : NODE_ORIENTATION);
        if (call_direct(f, c.same, c.position ? vector_copy : matrix_copy)) return true;
    } else if (!c.position) {
        g.eax = g.ecx + NODE_ORIENTATION;
        g.edx += NODE_WORLD_ORIENTATION;
        g.ebx = g.esi;
        if (call_direct(f, c.product, matrix_product)) return true;
    } else {
        g.eax = g.ecx + NODE_ORIENTATION;
        g.edx += NODE_WORLD_POSITION;
        g.ebx = g.esi;
        if (call_direct(f, c.product, matrix_transform_vector)) return true;
        g.eax = g.ecx + NODE_POSITION;
        g.edx = g.esi;
        g.ebx = g.esi;
        if (call_direct(f, c.sum, vector_add)) return true;
    }
    g.eax = 0;
    return false;
}
}  // namespace

// 0x457BF8 node_orientation_via_root: eax = handle, edx = Mat3 out = the
// root's orientation x the node's world orientation; the root itself gives
// its orientation. edx = 0 for no node; ebx kept.
void sub_00457BF8() {
    LiftedFrame f = lifted_enter(0x457BF8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.esi = g.edx;
    g.ecx = 0;
    if (via(f, {0x457C00, 0x457C15, 0x457C27, 0x457C34, 0x457C34, false})) return;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457BF8, sub_00457BF8);

// 0x457C3C node_position_via_root: eax = handle, edx = Vec3 out = the
// root's position + its orientation x the node's world position; the root
// itself gives its position. edx = 0 for no node, else the z written; ebx
// kept.
void sub_00457C3C() {
    LiftedFrame f = lifted_enter(0x457C3C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.esi = g.edx;
    g.ecx = 0;
    if (via(f, {0x457C44, 0x457C59, 0x457C69, 0x457C7C, 0x457C87, true})) return;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457C3C, sub_00457C3C);

// 0x457C90 node_orientation_via: eax = reference handle, edx = node handle,
// ebx = Mat3 out. ebx = out + 36 after the product, else kept.
void sub_00457C90() {
    LiftedFrame f = lifted_enter(0x457C90);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esi = g.ebx;
    g.ecx = g.eax;
    g.eax = g.edx;
    if (via(f, {0x457C9A, 0x457CAE, 0x457CC0, 0x457CCC, 0x457CCC, false})) return;
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457C90, sub_00457C90);

// 0x457CD0 node_position_via: eax = reference handle, edx = node handle,
// ebx = Vec3 out. ebx = out + 12 after the product and sum, else kept.
void sub_00457CD0() {
    LiftedFrame f = lifted_enter(0x457CD0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esi = g.ebx;
    g.ecx = g.eax;
    g.eax = g.edx;
    if (via(f, {0x457CDD, 0x457CF2, 0x457D02, 0x457D12, 0x457D1D, true})) return;
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457CD0, sub_00457CD0);
