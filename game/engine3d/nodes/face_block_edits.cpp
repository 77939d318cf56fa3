// Editing the draw kinds and materials of a loaded model's face blocks,
// over a node's subtree or over every node of a file, without a reload. The
// rename calls compare material slots, never names.
#include "game/engine3d/engine3d.h"

namespace {

enum class Edit {
    rename,         // first list: material ecx -> ebx, with the name at edi
    replace_first,  // first list: kind ecx -> ebx
    replace_both,   // both lists: kind ecx -> ebx
    set_both,       // both lists: every kind -> ebx
};

void edit_list(uint32_t block, Edit e) {
    GuestContext& g = guest();
    for (; block != 0; block = read_u32(block + BLOCK_NEXT)) {
        if (e == Edit::rename) {
            if (read_u32(block + BLOCK_MATERIAL) != g.ecx) continue;
            write_u32(block + BLOCK_MATERIAL, g.ebx);
            uint32_t i = 0;
            do write_u8(block + BLOCK_MATERIAL_NAME + i, read_u8(g.edi + i));
            while (read_u8(g.edi + i++) != 0);
        } else if (e == Edit::set_both || read_u32(block + BLOCK_TYPE) == g.ecx) {
            write_u32(block + BLOCK_TYPE, g.ebx);
        }
    }
}

void edit_node(uint32_t node, Edit e) {
    edit_list(read_u32(node + NODE_FACE_BLOCKS), e);
    if (e == Edit::replace_both || e == Edit::set_both) edit_list(read_u32(node + NODE_EDGE_BLOCKS), e);
}

// Pre-order over s and everything below it, climbing back through the
// parent links; the siblings and ancestors of s are never visited.
void edit_subtree(uint32_t s, Edit e) {
    uint32_t n = s;
    bool descending = true;
    do {
        if (descending) {
            edit_node(n, e);
            if (read_u32(n + NODE_FIRST_CHILD) != 0) n = read_u32(n + NODE_FIRST_CHILD);
            else descending = false;
        } else if (read_u32(n + NODE_NEXT_SIBLING) != 0) {
            n = read_u32(n + NODE_NEXT_SIBLING);
            descending = true;
        } else {
            n = read_u32(n + NODE_PARENT);
        }
    } while (n != s);
}

// Every node of the handle's file in table order. False, with nothing
// written, for a free slot or one beyond the slot table: there is no node
// table to read.
bool edit_file(uint32_t handle, Edit e) {
    const uint32_t slot = node_handle_slot(handle);
    if (slot >= file_slot_capacity.get()) return false;
    const uint32_t file = slot_file(slot);
    if (file == SLOT_FREE) return false;
    const int32_t count = read_i32(file + FILE_BODY);
    for (int32_t i = 0; i < count; ++i) edit_node(read_u32(file + FILE_TABLE + 4 * static_cast<uint32_t>(i)), e);
    return true;
}

// A new name must leave room for its terminator in the block's 16 bytes;
// a longer one would run into the face count.
bool name_fits(uint32_t name) { return bounded_text_length(name, MATERIAL_NAME_SIZE) < MATERIAL_NAME_SIZE; }

// ecx = the old name's slot, ebx = the new name's. True: return at once.
bool look_up_slots(LiftedFrame& f, ReturnVa old_at, ReturnVa new_at) {
    GuestContext& g = guest();
    g.eax = g.esi;
    if (call_direct(f, old_at, find_material_slot)) return true;
    g.ecx = g.eax;
    g.eax = g.edi;
    if (call_direct(f, new_at, find_material_slot)) return true;
    g.ebx = g.eax;
    return false;
}

}  // namespace

// 0x4574EC tree_rename_material: eax = handle, edx = old name, ebx = new
// name. Every first-list block of the subtree that uses the old name's
// material takes the new one and its name. eax = 0, or -1 for no node and
// for a new name of 16 characters or more (nothing written); ebx changed.
void sub_004574EC() {
    LiftedFrame f = lifted_enter(0x4574EC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.eax;
    g.esi = g.edx;
    g.edi = g.ebx;
    if (look_up_slots(f, 0x4574FE, 0x457507)) return;
    g.eax = FAILED;
    if (!name_fits(g.edi)) goto done;
    g.eax = g.ebp;
    if (call_direct(f, 0x457510, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        goto done;
    }
    edit_subtree(g.eax, Edit::rename);
    g.eax = 0;
done:
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4574EC, sub_004574EC);

// 0x4575D4 tree_replace_block_value: eax = handle, edx = old kind, ebx =
// new kind. The first lists of the subtree, then the second list of the
// start node alone. eax = 0 or -1.
void sub_004575D4() {
    LiftedFrame f = lifted_enter(0x4575D4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX);
    g.ecx = g.edx;
    if (call_direct(f, 0x4575DC, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        goto done;
    }
    edit_subtree(g.eax, Edit::replace_first);
    edit_list(read_u32(g.eax + NODE_EDGE_BLOCKS), Edit::replace_first);
    g.eax = 0;
done:
    guest_pop_registers(SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4575D4, sub_004575D4);

// 0x457688 tree_set_block_value: eax = handle, edx = kind, for every block
// of both lists of the subtree. eax = 0 or -1.
void sub_00457688() {
    LiftedFrame f = lifted_enter(0x457688);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX);
    g.ebx = g.edx;
    if (call_direct(f, 0x457690, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        goto done;
    }
    edit_subtree(g.eax, Edit::set_both);
    g.eax = 0;
done:
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457688, sub_00457688);

// 0x45774C file_rename_material: eax = any handle of the file, edx = old
// name, ebx = new name; as tree_rename_material over the whole file. eax =
// 0; -1 with nothing written for a new name of 16 characters or more and a
// slot that holds no file.
void sub_0045774C() {
    LiftedFrame f = lifted_enter(0x45774C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.eax;
    g.esi = g.edx;
    g.edi = g.ebx;
    if (look_up_slots(f, 0x45775E, 0x457767)) return;
    g.eax = name_fits(g.edi) && edit_file(g.ebp, Edit::rename) ? 0 : FAILED;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45774C, sub_0045774C);

// 0x4577CC file_replace_block_value: eax = any handle of the file, edx = old
// kind, ebx = new kind, over both lists of every node. eax = 0; -1 with
// nothing written for a slot that holds no file.
void sub_004577CC() {
    LiftedFrame f = lifted_enter(0x4577CC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX);
    g.ecx = g.edx;
    g.eax = edit_file(g.eax, Edit::replace_both) ? 0 : FAILED;
    guest_pop_registers(SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4577CC, sub_004577CC);
