// Loading 3D files by name into the arena and linking them by type: the
// header and the chain first, then the stored offsets turned into addresses,
// and for a model its materials. Clones of models are linked the same way
// with the distance from their source as the delta.
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"

namespace {
// The loader reserves 20 bytes of the room left; an image shorter than a
// header is nothing that can be linked.
inline constexpr uint32_t LOAD_RESERVE = 20;

// Writes the header of a file image and appends it to the chain.
void link_header(uint32_t file, uint32_t handle_base, uint32_t size) {
    write_u32(file + FILE_NEXT, 0);
    write_u32(file + FILE_HANDLE_BASE, handle_base);
    write_u32(file + FILE_SIZE, size);
    write_u32(file + FILE_PREV, last_loaded_file.get());
    write_u32(last_loaded_file.get() + FILE_NEXT, file);
    last_loaded_file.set(file);
}

void give_slot_back(uint32_t handle_base) {
    write_u32(scene_arena_base.get() + 4 * (handle_base >> SLOT_SHIFT), SLOT_FREE);
}
}  // namespace

// 0x456E24 load_file_by_name: eax = name; returns eax = the file's handle
// base, or -1. The file is read to arena_next, the arena advanced over it
// and then linked, so that the material files a model loads lie behind it.
// A load that fails (no free slot, a file that cannot be opened, or less
// than a header read) takes no slot and leaves arena_next where it was.
// Keeps every other register; the loader may upper-case the name in place.
void sub_00456E24() {
    LiftedFrame f = lifted_enter(0x456E24);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;  // the name
    if (call_direct(f, 0x456E31, alloc_file_slot)) return;
    f.cmp(g.eax, FAILED);
    if (f.cond(COND_E)) goto done;
    g.ecx = g.eax;  // the loader keeps ecx
    g.eax = g.esi;
    g.esi = arena_next.get();
    g.edx = g.esi;
    g.ebx = arena_size.get() - (g.esi - scene_arena_base.get()) - LOAD_RESERVE;
    if (call_direct(f, 0x456E5A, load_resource_data)) return;
    f.cmp(g.eax, FAILED);
    if (f.cond(COND_E)) goto refused;
    f.cmp(g.eax, FILE_HEADER_SIZE);
    if (f.cond(COND_B)) goto refused;
    arena_next.set(g.esi + g.eax);
    g.ebx = g.eax;
    g.eax = g.esi;
    g.edx = g.ecx;
    if (call_direct(f, 0x456E73, link_loaded_file)) return;
    f.cmp(g.eax, FAILED);
    if (!f.cond(COND_E)) g.eax = g.ecx;
    goto done;
refused:
    give_slot_back(g.ecx);
    g.eax = FAILED;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456E24, sub_00456E24);

// 0x456368 link_loaded_file: eax = image, edx = handle base, ebx = size.
// Writes the header, appends the file to the chain and links it by type;
// returns eax = 0, or -1 when a model's material registration fails (the
// model stays linked). Keeps ecx, esi, edi, ebp; ebx and edx are changed.
void sub_00456368() {
    LiftedFrame f = lifted_enter(0x456368);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esi = g.eax;
    link_header(g.esi, g.edx, g.ebx);
    g.ecx = read_u32(g.esi + FILE_TYPE);
    if (g.ecx == FILE_MODEL || g.ecx == FILE_RECORDS || g.ecx == FILE_TRACKS_A || g.ecx == FILE_TRACKS_B) {
        g.eax = g.esi + FILE_BODY;
        g.edx = 0;
        if (call_direct(f, 0x45639A, relocate_pointer_table)) return;
    }
    if (g.ecx == FILE_TRACKS_A) {
        g.eax = g.esi + FILE_BODY;
        g.edx = 0;
        if (call_direct(f, 0x4563AB, relocate_track_records_a)) return;
    }
    if (g.ecx == FILE_TRACKS_B) {
        g.eax = g.esi + FILE_BODY;
        g.edx = 0;
        if (call_direct(f, 0x4563BC, relocate_track_records_b)) return;
    }
    if (g.ecx == FILE_COLLISION) {
        write_u32(g.esi + MESH_OWNER_HANDLE, read_u32(g.esi + FILE_HANDLE_BASE));
        g.eax = g.esi + FILE_BODY;
        g.edx = 0;
        if (call_direct(f, 0x4563D7, relocate_collision_mesh)) return;
    }
    if (g.ecx == FILE_MODEL) {
        // Node fields hold the offset from node 0 plus one.
        g.eax = read_u32(g.esi + FILE_TABLE);
        g.edx = g.eax - 1;
        if (call_direct(f, 0x4563EE, relocate_node_tree)) return;
        g.eax = g.esi + FILE_BODY;
        if (call_direct(f, 0x4563F8, register_file_materials)) return;
        f.cmp(g.eax, FAILED);
        if (f.cond(COND_E)) goto done;
    }
    g.eax = 0;
done:
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456368, sub_00456368);

// 0x456414 link_cloned_file: eax = copy, edx = its handle base, ebx = size,
// ecx = copy minus source. Links the copy of a model: its node pointers and
// tree move by the distance, and it registers its materials again. A copy of
// a camera model keeps its node 0 as the source has it. Returns eax = 0, or
// -1 when the registration fails. Keeps ecx, esi, edi, ebp.
void sub_00456414() {
    LiftedFrame f = lifted_enter(0x456414);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;
    g.edi = g.ecx;  // the distance
    link_header(g.esi, g.edx, g.ebx);
    f.cmp(read_u32(g.esi + FILE_TYPE) - 1, 5);
    if (f.cond(COND_A)) goto linked;
    g.eax = g.esi + FILE_BODY;
    g.edx = g.eax - g.edi;
    if (call_direct(f, 0x45646D, relocate_pointer_table)) return;
    g.eax = read_u32(g.esi + FILE_HANDLE_BASE);
    if (call_direct(f, 0x456474, node_from_handle)) return;
    f.test(read_u32(g.eax + NODE_FLAGS), NODE_CAMERA);
    if (!f.cond(COND_E)) goto linked;
    // Keep the walk inside the copy.
    write_u32(g.eax + NODE_PARENT, 0);
    write_u32(g.eax + NODE_NEXT_SIBLING, 0);
    g.edx = g.edi;
    if (call_direct(f, 0x45648F, relocate_node_tree)) return;
    g.eax = g.esi + FILE_BODY;
    if (call_direct(f, 0x456499, register_file_materials)) return;
    f.cmp(g.eax, FAILED);
    if (f.cond(COND_E)) goto done;
linked:
    g.eax = 0;
done:
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456414, sub_00456414);
