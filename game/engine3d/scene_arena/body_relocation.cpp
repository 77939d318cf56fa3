// Relocation of the bodies of linked files: pointer tables, track records
// and collision meshes. Each adds one delta, the body's address less the
// address its stored values were made for, and tests no field for 0.
#include "game/engine3d/engine3d.h"

// 0x455EB4 relocate_pointer_table: eax = body (count, then the table), edx =
// the body address the entries were made for (0 for a file as stored).
// Keeps ebx, ecx, esi, edi, ebp; eax and edx are changed.
void sub_00455EB4() {
    LiftedFrame f = lifted_enter(0x455EB4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    g.ebx = g.eax - g.edx;
    for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
        f.cmp(g.ecx, read_u32(g.eax));
        if (!f.cond(COND_L)) break;
        g.edx = g.eax + 4 + 4 * g.ecx;
        write_u32(g.edx, read_u32(g.edx) + g.ebx);
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455EB4, sub_00455EB4);

namespace {
// Both track-record routines: the two key-array addresses of every record
// that the (already linked) table points at.
void relocate_track_records(LiftedFrame& f) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    g.ebx = g.eax - g.edx;
    for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
        f.cmp(g.ecx, read_u32(g.eax));
        if (!f.cond(COND_L)) break;
        g.edx = read_u32(g.eax + 4 + 4 * g.ecx);
        write_u32(g.edx + TRACK_ROTATION_KEYS, read_u32(g.edx + TRACK_ROTATION_KEYS) + g.ebx);
        write_u32(g.edx + TRACK_POSITION_KEYS, read_u32(g.edx + TRACK_POSITION_KEYS) + g.ebx);
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f);
}
}  // namespace

// 0x455F44 relocate_track_records_a: eax = body of a track table, edx as
// for relocate_pointer_table. Keeps ebx, ecx, esi, edi, ebp.
void sub_00455F44() {
    LiftedFrame f = lifted_enter(0x455F44);
    relocate_track_records(f);
}
LIFTED_FUNCTION(0x455F44, sub_00455F44);

// 0x455F7C relocate_track_records_b: the same code at its own address.
void sub_00455F7C() {
    LiftedFrame f = lifted_enter(0x455F7C);
    relocate_track_records(f);
}
LIFTED_FUNCTION(0x455F7C, sub_00455F7C);

// 0x455FB4 relocate_collision_mesh: eax = body of a collision mesh, edx as
// for relocate_pointer_table. Every address of a mesh is stored as offset
// plus one, so the delta is one less. A triangle's bounds (+0x48, +0x54)
// are values, not addresses, and stay. Keeps ebx, ecx, esi, edi, ebp.
void sub_00455FB4() {
    LiftedFrame f = lifted_enter(0x455FB4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.ebx = g.eax - g.edx - 1;
    const uint32_t body_words[3] = {0x04, 0x0C, 0x14};
    for (const uint32_t w : body_words) write_u32(g.eax + w, read_u32(g.eax + w) + g.ebx);
    const uint32_t triangle_words[5] = {0x00, 0x04, 0x08, 0x0C, TRIANGLE_OWNER};
    for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
        f.cmp(g.ecx, read_u32(g.eax + MESH_TRIANGLE_COUNT - FILE_BODY));
        if (!f.cond(COND_L)) break;
        g.esi = read_u32(g.eax + MESH_TRIANGLES - FILE_BODY) + TRIANGLE_SIZE * g.ecx;
        for (const uint32_t w : triangle_words) write_u32(g.esi + w, read_u32(g.esi + w) + g.ebx);
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455FB4, sub_00455FB4);
