// NodeHandles to node addresses and back. node_from_handle is the guarded
// look-up that the node API, the renderers and the GPU path use; the others
// trust their callers to pass handles of loaded files.
#include "game/engine3d/engine3d.h"
#include "game/engine3d/scene_arena/node_from_handle_call.h"

// 0x455358 node_from_handle: eax = handle; returns eax = the SceneNode, or 0
// for -1, a free slot or an index beyond the node table. A slot beyond the
// table and a negative handle, which no loader hands out, give 0 too rather
// than a read outside the slot or node table. Keeps all but eax; the GPU
// path calls it as guest code.
void sub_00455358() {
    LiftedFrame f = lifted_enter(0x455358);
    node_from_handle_from(f, guest());
}
LIFTED_FUNCTION(0x455358, sub_00455358);

// 0x4552A4 handle_from_node: eax = a node's address; returns eax = its
// handle, from the first model of the chain whose image holds the address,
// or -1. Keeps all but eax.
void sub_004552A4() {
    LiftedFrame f = lifted_enter(0x4552A4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    g.ebx = g.eax;  // the node
    for (g.edx = first_loaded_file.get(); g.edx != 0; g.edx = read_u32(g.edx + FILE_NEXT)) {
        if (read_u32(g.edx + FILE_TYPE) != FILE_MODEL) continue;
        f.cmp(g.edx, g.ebx);
        if (!f.cond(COND_B)) continue;
        f.cmp(g.ebx, g.edx + read_u32(g.edx + FILE_SIZE));
        if (f.cond(COND_B)) break;
    }
    g.eax = FAILED;
    if (g.edx != 0) {
        for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
            f.cmp(g.ecx, read_u32(g.edx + FILE_BODY));
            if (!f.cond(COND_L)) break;
            if (read_u32(g.edx + FILE_TABLE + 4 * g.ecx) == g.ebx) {
                g.eax = read_u32(g.edx + FILE_HANDLE_BASE) + g.ecx;
                break;
            }
        }
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4552A4, sub_004552A4);

// 0x455288 file_slot_entry: eax = handle; returns eax = the address of its
// slot's entry in the slot table. No test: -1 answers for slot 0.
void sub_00455288() {
    LiftedFrame f = lifted_enter(0x455288);
    GuestContext& g = guest();
    g.eax = file_slot_table.get() + 4 * node_handle_slot(g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455288, sub_00455288);

// 0x455278 file_node_at: eax = slot, edx = node index; returns eax = that
// entry of the slot's node table. No test; edx is kept.
void sub_00455278() {
    LiftedFrame f = lifted_enter(0x455278);
    GuestContext& g = guest();
    g.eax = read_u32(slot_file(g.eax) + FILE_TABLE + 4 * g.edx);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455278, sub_00455278);

// 0x4553AC file_node_table: eax = handle; returns eax = its file + 0x14, a
// model's node count or a collision mesh's data. No test.
void sub_004553AC() {
    LiftedFrame f = lifted_enter(0x4553AC);
    GuestContext& g = guest();
    g.eax = slot_file(node_handle_slot(g.eax)) + FILE_BODY;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4553AC, sub_004553AC);

namespace {
// node_at_handle and node_at_handle_b are the same instructions: slot and
// index of the handle, then the node table's entry. No test.
void node_at_handle_body(LiftedFrame& f, ReturnVa after_lookup) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EDX);
    g.edx = node_handle_index(g.eax);
    g.eax = node_handle_slot(g.eax);
    if (call_direct(f, after_lookup, file_node_at)) return;
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
}  // namespace

// 0x4553C8 node_at_handle: eax = handle; returns eax = its node. Keeps all
// but eax.
void sub_004553C8() {
    LiftedFrame f = lifted_enter(0x4553C8);
    node_at_handle_body(f, 0x4553F2);
}
LIFTED_FUNCTION(0x4553C8, sub_004553C8);

// 0x4553F8 node_at_handle_b: the same code at its own address.
void sub_004553F8() {
    LiftedFrame f = lifted_enter(0x4553F8);
    node_at_handle_body(f, 0x455422);
}
LIFTED_FUNCTION(0x4553F8, sub_004553F8);

// 0x45687C file_type_of: eax = handle; returns eax = its file's type, or -1
// for -1 and a free slot. A negative handle or a slot beyond the table gives
// -1 too rather than a read outside the table. Keeps all but eax.
void sub_0045687C() {
    LiftedFrame f = lifted_enter(0x45687C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EDX);
    f.test(g.eax, g.eax);
    if (f.cond(COND_S)) goto none;
    g.edx = g.eax >> SLOT_SHIFT;
    f.cmp(g.edx, file_slot_capacity.get());
    if (!f.cond(COND_L)) goto none;
    g.edx = slot_file(g.edx);
    f.cmp(g.edx, SLOT_FREE);
    if (f.cond(COND_E)) goto none;
    g.eax = read_u32(g.edx + FILE_TYPE);
    goto done;
none:
    g.eax = FAILED;
done:
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45687C, sub_0045687C);
