// Walking a model tree by handle, and a node's local position and
// orientation. A camera node keeps the inverse of its local transform in
// its world fields, rebuilt at every set; other nodes get theirs from the
// scene pass.
#include "game/engine3d/engine3d.h"
#include "game/engine3d/nodes/node_set_calls.h"

namespace {
// The handle of the node a link names: the first file of the chain whose
// image holds it, and its index in that file's node table. eax = -1 for no
// link, and when no file of the chain holds the node (its file was
// unloaded): the walk would run on through address 0.
void link_handle(LiftedFrame& f, ReturnVa lookup, uint32_t link) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    if (call_node_from_handle(f, g, lookup)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto failed;
    g.ebx = read_u32(g.eax + link);
    f.test(g.ebx, g.ebx);
    if (f.cond(COND_E)) goto failed;
    g.edx = read_u32(scene_arena_base.get());
    for (;;) {
        if (g.edx == 0) goto failed;
        f.cmp(g.edx, g.ebx);
        if (f.cond(COND_G)) {
            g.edx = read_u32(g.edx + FILE_NEXT);
            continue;
        }
        f.cmp(g.edx + read_u32(g.edx + FILE_SIZE), g.ebx);
        if (!f.cond(COND_L)) break;
        g.edx = read_u32(g.edx + FILE_NEXT);
    }
    for (g.eax = 0;; g.eax = f.inc(g.eax)) {
        f.cmp(g.eax, read_u32(g.edx + FILE_BODY));
        if (!f.cond(COND_L)) break;
        if (read_u32(g.edx + FILE_TABLE + 4 * g.eax) == g.ebx) break;
    }
    g.eax += read_u32(g.edx + FILE_HANDLE_BASE);
    goto done;
failed:
    g.eax = FAILED;
done:
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}

// The node's field copied out: dwords, then the empty byte remainder.
// eax = 0 or -1; all else kept.
struct CopyOut {
    ReturnVa lookup;
    uint32_t field, size, dword_site, byte_site;
};
void copy_out(LiftedFrame& f, const CopyOut& c) {
    GuestContext& g = guest();
    if (call_node_from_handle(f, g, c.lookup)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        return lifted_return(f);
    }
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esi = g.eax + c.field;
    g.edi = g.edx;
    g.ecx = c.size >> 2;
    rep_movs(f, c.dword_site, 4);
    g.ecx = c.size & 3;
    rep_movs(f, c.byte_site, 1);
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.eax = 0;
    lifted_return(f);
}
}  // namespace

// 0x457898 node_parent_handle: eax = handle -> eax = the parent's handle,
// or -1.
void sub_00457898() {
    LiftedFrame f = lifted_enter(0x457898);
    link_handle(f, 0x45789F, NODE_PARENT);
}
LIFTED_FUNCTION(0x457898, sub_00457898);

// 0x457900 node_first_child_handle: -> eax = the first child's handle, or -1.
void sub_00457900() {
    LiftedFrame f = lifted_enter(0x457900);
    link_handle(f, 0x457907, NODE_FIRST_CHILD);
}
LIFTED_FUNCTION(0x457900, sub_00457900);

// 0x457968 node_next_sibling_handle: -> eax = the next sibling's handle, or -1.
void sub_00457968() {
    LiftedFrame f = lifted_enter(0x457968);
    link_handle(f, 0x45796F, NODE_NEXT_SIBLING);
}
LIFTED_FUNCTION(0x457968, sub_00457968);

// 0x4579D0 node_get_orientation: eax = handle, edx = Mat3 out.
void sub_004579D0() {
    LiftedFrame f = lifted_enter(0x4579D0);
    copy_out(f, {0x4579D5, NODE_ORIENTATION, MAT3_SIZE, 0x4579F2, 0x4579F9});
}
LIFTED_FUNCTION(0x4579D0, sub_004579D0);

// 0x457A04 node_get_position: eax = handle, edx = Vec3 out.
void sub_00457A04() {
    LiftedFrame f = lifted_enter(0x457A04);
    copy_out(f, {0x457A09, NODE_POSITION, VEC3_SIZE, 0x457A26, 0x457A2D});
}
LIFTED_FUNCTION(0x457A04, sub_00457A04);

// 0x457A38 node_set_orientation: eax = handle, edx = Mat3. A camera node
// gets its inverse from the new orientation and its stored position, and
// edx = node + 0x58; else edx is kept. eax = 0 or -1.
void sub_00457A38() {
    LiftedFrame f = lifted_enter(0x457A38);
    node_set_orientation_from(f, guest());
}
LIFTED_FUNCTION(0x457A38, sub_00457A38);

// 0x457AA0 node_set_position: eax = handle, edx = Vec3. A camera node gets
// its inverse translation from the world orientation it holds. eax = 0 or
// -1; edx = 0 for no node, the node, or node + 0x58 for a camera.
void sub_00457AA0() {
    LiftedFrame f = lifted_enter(0x457AA0);
    node_set_position_from(f, guest());
}
LIFTED_FUNCTION(0x457AA0, sub_00457AA0);
