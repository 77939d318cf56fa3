// Going through a model's nodes by index, and the loaded-file listing.
#include "game/engine3d/engine3d.h"

// 0x457844 node_or_default: eax = handle -> eax = its node, or default_node
// where node_from_handle gives 0. All but eax kept.
void sub_00457844() {
    LiftedFrame f = lifted_enter(0x457844);
    GuestContext& g = guest();
    if (call_direct(f, 0x457849, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) g.eax = default_node.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x457844, sub_00457844);

// 0x457854 file_node_count: eax = handle -> eax = its file's node count, or
// -1 when the handle names no node. All but eax kept.
void sub_00457854() {
    LiftedFrame f = lifted_enter(0x457854);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EDX);
    g.edx = g.eax;
    if (call_direct(f, 0x45785C, node_from_handle)) return;
    f.test(g.eax, g.eax);
    g.eax = f.cond(COND_E) ? FAILED : read_u32(slot_file(node_handle_slot(g.edx)) + FILE_BODY);
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x457854, sub_00457854);

// 0x457884 file_base_handle: eax = handle -> eax = its file's node 0
// handle; -1 gives 0. All but eax kept.
void sub_00457884() {
    LiftedFrame f = lifted_enter(0x457884);
    GuestContext& g = guest();
    g.eax = node_handle_slot(g.eax) << SLOT_SHIFT;
    lifted_return(f);
}
LIFTED_FUNCTION(0x457884, sub_00457884);

// 0x458384 print_loaded_files: one printf line per file of the chain from
// file 0: base handle, size, type, previous, next. eax = printf's last
// answer. Before the scene library has started there is no file 0 to
// start from: nothing is printed, eax = 0. All but eax kept.
void sub_00458384() {
    LiftedFrame f = lifted_enter(0x458384);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EDX);
    g.eax = 0;
    if (scene_arena_base.get() == 0) goto done;
    for (g.edx = read_u32(scene_arena_base.get()); g.edx != 0; g.edx = read_u32(g.edx + FILE_NEXT)) {
        for (const uint32_t field : {FILE_NEXT, FILE_PREV, FILE_TYPE, FILE_SIZE, FILE_HANDLE_BASE})
            guest_push32(read_u32(g.edx + field));
        guest_push32(LOADED_FILE_FORMAT);
        if (call_direct(f, 0x4583AE, crt_printf)) return;
        g.esp += 24;
    }
done:
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x458384, sub_00458384);
