// One copy of a loaded model per object, made from the image in memory, and
// giving a model or a collision mesh back. The arena never shrinks here: an
// unloaded file's bytes stay until the next scene set-up.
#include "game/engine3d/engine3d.h"

#include "game/collision/collision.h"

namespace {
// A source model may have nodes of other files hung below its own: the
// copy's relocation would move those links too, to bytes that are no node.
// In the copy, each tree link to a node outside the source image goes on to
// the first sibling that lies inside it (or 0); a foreign parent becomes 0.
// A camera root is linked as it stands and keeps its links.
void drop_foreign_links(uint32_t source, uint32_t copy, uint32_t size) {
    const uint32_t distance = copy - source;
    const auto inside = [&](uint32_t node) { return node - source < size; };
    const int32_t count = read_i32(copy + FILE_BODY);
    if (count <= 0) return;
    if (read_u32(read_u32(copy + FILE_TABLE) + distance + NODE_FLAGS) & NODE_CAMERA) return;
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        const uint32_t in_source = read_u32(copy + FILE_TABLE + 4 * i);
        if (!inside(in_source)) continue;
        const uint32_t node = in_source + distance;
        const uint32_t parent = read_u32(node + NODE_PARENT);
        if (parent != 0 && !inside(parent)) write_u32(node + NODE_PARENT, 0);
        for (const uint32_t field : {NODE_FIRST_CHILD, NODE_NEXT_SIBLING}) {
            uint32_t target = read_u32(node + field);
            while (target != 0 && !inside(target)) target = read_u32(target + NODE_NEXT_SIBLING);
            write_u32(node + field, target);
        }
    }
}
}  // namespace

// 0x456E88 clone_model: eax = any handle of the source file. The whole image
// is copied to the arena top into the lowest free slot and linked; its root
// comes back detached. eax = the copy's base handle, or -1 (no node, a file
// kind that is not cloned, too little space, no free slot, a material that
// failed to load). All but eax kept. Every slot in use would leave no slot
// for the copy: -1 before anything is copied.
void sub_00456E88() {
    LiftedFrame f = lifted_enter(0x456E88);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 4;  // the copy's address
    g.ebp = g.eax;
    if (call_direct(f, 0x456E98, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto failed;
    g.esi = slot_file(node_handle_slot(g.ebp));
    g.edx = read_u32(g.esi + FILE_TYPE);
    g.ebx = read_u32(g.esi + FILE_SIZE);
    for (const uint32_t refused : {FILE_MATERIALS, FILE_RECORDS, FILE_COLLISION, FILE_TRACKS_A, FILE_TRACKS_B}) {
        f.cmp(g.edx, refused);
        if (f.cond(COND_E)) goto failed;
    }
    g.edi = arena_next.get();
    write_u32(g.esp, g.edi);
    f.cmp(arena_end.get() - g.edi, g.ebx);
    if (f.cond(COND_L)) goto failed;
    if (call_direct(f, 0x456EFB, alloc_file_slot)) return;
    f.cmp(g.eax, FAILED);
    if (f.cond(COND_E)) goto failed;
    g.edx = g.eax;  // the copy's base handle
    g.esi = slot_file(node_handle_slot(g.ebp));
    g.edi = read_u32(g.esp);
    g.ecx = g.ebx >> 2;
    rep_movs(f, 0x456F0A, 4);
    g.ecx = g.ebx & 3;
    rep_movs(f, 0x456F11, 1);
    arena_next.set(arena_next.get() + g.ebx);
    g.esi = slot_file(node_handle_slot(g.ebp));
    g.eax = read_u32(g.esp);
    if (read_u32(g.esi + FILE_TYPE) == FILE_MODEL) drop_foreign_links(g.esi, g.eax, g.ebx);
    g.ecx = g.eax - g.esi;
    g.ebp = g.edx;
    if (call_direct(f, 0x456F2F, link_cloned_file)) return;
    f.cmp(g.eax, FAILED);
    if (f.cond(COND_E)) goto failed;
    g.eax = g.ebp;
    if (call_direct(f, 0x456F3B, node_from_handle)) return;
    write_u32(g.eax + NODE_NEXT_SIBLING, 0);
    g.eax = g.ebp;
    goto done;
failed:
    g.eax = FAILED;
done:
    g.esp += 4;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456E88, sub_00456E88);

namespace {
// The places of unload_model that its type table may name.
enum UnloadLabel : uint32_t {
    MODEL_RELEASE = 0x456FAF,
    COMMON_RELEASE = 0x456FDF,
    MESH_RELEASE = 0x45704E,
};
}  // namespace

// 0x456F68 unload_model: eax = any handle of the file. A model's root
// leaves its parent and its materials are given back, a collision mesh
// leaves the collision world; then the slot is freed and the file taken out
// of the chain. eax = 0, or -1 for no node and for slot 0 (the root camera's
// file). All but eax kept.
void sub_00456F68() {
    LiftedFrame f = lifted_enter(0x456F68);
    GuestContext& g = guest();
    uint32_t jump_target = 0;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_EBP);
    g.ebx = g.eax;
    if (call_direct(f, 0x456F73, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto failed;
    g.ebp = node_handle_slot(g.ebx);
    f.test(g.ebp, g.ebp);
    if (f.cond(COND_E)) goto failed;
    guest_push_registers(SAVE_EDI | SAVE_ESI);
    g.esi = slot_file(g.ebp);
    g.eax = read_u32(g.esi + FILE_TYPE) - 1;
    f.cmp(g.eax, 5);
    if (f.cond(COND_A)) goto common;
    jump_target = read_u32(UNLOAD_TYPE_TABLE + 4 * g.eax);
    switch (jump_target) {
    case MODEL_RELEASE: goto model;
    case COMMON_RELEASE: goto common;
    case MESH_RELEASE: goto mesh;
    default: tail_jump(f, jump_target); return;
    }
model:
    g.edi = read_u32(g.esi + FILE_TABLE);  // the root
    g.eax = g.esi;
    if (call_direct(f, 0x456FB9, unload_file_materials)) return;
    g.edx = read_u32(g.edi + NODE_PARENT);
    if (g.edx == 0) goto common;
    write_u32(g.edi + NODE_PARENT, 0);
    g.ecx = read_u32(g.edx + NODE_FIRST_CHILD);
    if (g.ecx == g.edi) {
        write_u32(g.edx + NODE_FIRST_CHILD, read_u32(g.edi + NODE_NEXT_SIBLING));
        write_u32(g.edi + NODE_NEXT_SIBLING, 0);
        goto common;
    }
    // An empty list cannot hold the root; the walk would start at address 0.
    for (; g.ecx != 0 && (g.eax = read_u32(g.ecx + NODE_NEXT_SIBLING)) != 0; g.ecx = g.eax) {
        if (g.eax != g.edi) continue;
        write_u32(g.ecx + NODE_NEXT_SIBLING, read_u32(g.edi + NODE_NEXT_SIBLING));
        write_u32(g.edi + NODE_NEXT_SIBLING, 0);
        break;
    }
    goto common;
mesh:
    g.eax = g.ebx;
    if (call_direct(f, 0x457055, collision_remove_mesh)) return;
common:
    write_u32(scene_arena_base.get() + 4 * g.ebp, SLOT_FREE);
    g.eax = read_u32(g.esi + FILE_PREV);
    g.edx = read_u32(g.esi + FILE_NEXT);
    if (g.eax != 0) write_u32(g.eax + FILE_NEXT, g.edx);
    if (g.edx != 0) write_u32(g.edx + FILE_PREV, g.eax);
    else last_loaded_file.set(g.eax);
    g.eax = 0;
    guest_pop_registers(SAVE_EDI | SAVE_ESI);
    goto done;
failed:
    g.eax = FAILED;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456F68, sub_00456F68);
