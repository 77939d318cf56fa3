// The scene library's start: a cleared arena with its slot and material
// tables, the screen quads, and file 0 holding the root camera. It runs at
// start-up and at every location's scene set-up, on the same block, so it
// discards every loaded file and every handle into them; the material
// high-water mark survives it.
#include "game/engine3d/engine3d.h"

// 0x4568A4 scene_init: eax = block, edx = its size. Returns eax = 0 and
// edx = the root node; keeps ebx, ecx, esi, edi, ebp.
void sub_004568A4() {
    LiftedFrame f = lifted_enter(0x4568A4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;  // block
    g.edi = g.edx;  // size
    g.ebx = g.edi;
    g.edx = 0;
    if (call_direct(f, 0x4568B8, crt_memset)) return;
    arena_size.set(g.edi);
    arena_end.set(g.esi + g.edi);
    scene_arena_base.set(g.esi);
    file_slot_table.set(g.esi);
    arena_next.set(g.esi + 4 * file_slot_capacity.get());
    for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
        f.cmp(g.ecx, file_slot_capacity.get());
        if (!f.cond(COND_L)) break;
        write_u32(g.esi + 4 * g.ecx, SLOT_FREE);
    }
    arena_next.set(arena_next.get() + MATERIAL_ENTRY_SIZE * material_capacity.get());
    if (call_direct(f, 0x456924, create_screen_quads)) return;
    g.ebx = arena_next.get();  // file 0
    first_loaded_file.set(g.ebx);
    last_loaded_file.set(g.ebx);
    if (call_direct(f, 0x456936, alloc_file_slot)) return;
    write_u32(g.ebx + FILE_SIZE, FILE0_SIZE);
    write_u32(g.ebx + FILE_HANDLE_BASE, g.eax);
    write_u32(g.ebx + FILE_TYPE, FILE_MODEL);
    write_u32(g.ebx + FILE_BODY, 1);
    write_u32(g.ebx + FILE_TABLE, g.ebx + FILE0_ROOT);
    write_u32(g.ebx + FILE_TABLE + 4, 0);  // no materials
    arena_next.set(g.ebx + FILE0_ROOT);
    g.edx = g.ebx + FILE0_ROOT;  // the root node
    guest_push32(ROOT_NAME_FORMAT);
    guest_push32(g.edx);
    if (call_direct(f, 0x45696B, crt_sprintf)) return;
    g.esp += 8;
    scene_root.set(g.edx);
    write_u32(g.edx + NODE_FLAGS, NODE_CAMERA);
    g.eax = g.edx + NODE_ORIENTATION;
    if (call_direct(f, 0x456989, matrix_identity)) return;
    g.eax = g.edx + NODE_WORLD_ORIENTATION;
    if (call_direct(f, 0x456994, matrix_identity)) return;
    arena_next.set(arena_next.get() + ROOT_NODE_SIZE);
    if (call_direct(f, 0x4569A3, build_trig_tables)) return;
    g.eax = 0;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4568A4, sub_004568A4);
