// Closing the gaps that unloading leaves between loaded files: each file
// behind a gap slides down against the one before it, keeps its slot and
// handles, and has what addresses it relocated by its type. A move always
// goes down, so the ascending copy is exact over an overlap.
#include "game/engine3d/engine3d.h"

namespace {
inline constexpr uint32_t FILE_TYPE_TABLE = 0x4564CC;  // u32[6] by type - 1

enum MoveLabel : uint32_t {
    MOVE_MODEL = 0x456573,
    MOVE_DONE = 0x4566E0,
    MOVE_RECORDS = 0x4566F3,
    MOVE_TRACKS_A = 0x456718,
    MOVE_TRACKS_B = 0x456750,
    MOVE_MATERIALS = 0x456786,
};

// The model handler's frame: node 0's old address and its saved parent.
inline constexpr uint32_t LOCAL_OLD_ROOT = 0;
inline constexpr uint32_t LOCAL_PARENT = 4;
inline constexpr uint32_t MODEL_LOCALS = 8;

// The node fields that always move with the file, in the handler's order.
inline constexpr uint32_t MOVED_NODE_FIELDS[8] = {
    NODE_VERTICES, NODE_NORMALS, NODE_UVS, NODE_PLANES, NODE_ATTACHMENTS, NODE_FACE_BLOCKS, NODE_EDGE_BLOCKS, NODE_PARENT,
};

bool inside_old_image(uint32_t address, uint32_t old_start, uint32_t old_end) {
    return static_cast<int32_t>(old_start) <= static_cast<int32_t>(address) &&
           static_cast<int32_t>(address) < static_cast<int32_t>(old_end);
}
}  // namespace

// 0x4564E4 move_loaded_file: eax = a file of the chain with a gap behind it,
// edx = minus the gap. Moves the next file down to the end of this one,
// re-links the chain and the slot, and relocates the moved file by type.
// Returns eax = 0; keeps ebx, ecx, esi, edi, ebp.
void sub_004564E4() {
    LiftedFrame f = lifted_enter(0x4564E4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebx = g.edx;                                   // delta
    g.ebp = g.eax + read_u32(g.eax + FILE_SIZE);     // the new place
    g.esi = read_u32(g.eax + FILE_NEXT);             // the old place
    g.edi = g.ebp;
    g.edx = g.eax;
    g.ecx = read_u32(g.esi + FILE_SIZE) >> 2;
    rep_movs(f, 0x456510, 4);
    g.ecx = read_u32(g.ebp + FILE_SIZE) & 3;
    rep_movs(f, 0x456517, 1);
    write_u32(g.edx + FILE_NEXT, g.ebp);
    g.eax = read_u32(g.ebp + FILE_NEXT);
    if (g.eax != 0) write_u32(g.eax + FILE_PREV, g.ebp);
    write_u32(scene_arena_base.get() + 4 * node_handle_slot(read_u32(g.ebp + FILE_HANDLE_BASE)), g.ebp);
    g.eax = read_u32(g.ebp + FILE_TYPE) - 1;
    f.cmp(g.eax, 5);
    if (f.cond(COND_A)) goto done;
    {
        const uint32_t jump_target = read_u32(FILE_TYPE_TABLE + 4 * g.eax);
        const uint32_t old_start = g.ebp - g.ebx;
        const uint32_t table = g.ebp + FILE_TABLE;
        switch (jump_target) {
        case MOVE_MODEL: {
            g.esp -= MODEL_LOCALS;
            write_u32(g.esp + LOCAL_OLD_ROOT, read_u32(table));
            g.eax = read_u32(table) + g.ebx + NODE_PARENT;  // node 0's parent, at its new place
            write_u32(g.esp + LOCAL_PARENT, read_u32(g.eax));
            write_u32(g.eax, 0);
            for (g.esi = 0;; g.esi = f.inc(g.esi)) {
                f.cmp(g.esi, read_u32(g.ebp + FILE_BODY));
                if (!f.cond(COND_L)) break;
                write_u32(g.ebp + FILE_TABLE + 4 * g.esi, read_u32(g.ebp + FILE_TABLE + 4 * g.esi) + g.ebx);
                g.edi = read_u32(g.ebp + FILE_TABLE + 4 * g.esi);  // node i, moved
                for (const uint32_t field : MOVED_NODE_FIELDS) {
                    g.eax = read_u32(g.edi + field);
                    if (g.eax != 0) write_u32(g.edi + field, g.eax + g.ebx);
                }
                const uint32_t start = g.ebp - g.ebx, end = start + read_u32(g.ebp + FILE_SIZE);
                g.eax = read_u32(g.edi + NODE_FIRST_CHILD);
                if (g.eax != 0) {
                    if (inside_old_image(g.eax, start, end))
                        write_u32(g.edi + NODE_FIRST_CHILD, g.eax + g.ebx);
                    else
                        write_u32(g.eax + NODE_PARENT, g.edi);  // a node of another file hangs here
                }
                g.eax = read_u32(g.edi + NODE_NEXT_SIBLING);
                if (g.eax != 0 && inside_old_image(g.eax, start, end))
                    write_u32(g.edi + NODE_NEXT_SIBLING, g.eax + g.ebx);
                g.eax = read_u32(g.edi + NODE_FACE_BLOCKS);
                g.edx = g.ebx;
                if (call_direct(f, 0x45665E, relocate_face_blocks_a)) return;
                g.eax = read_u32(g.edi + NODE_EDGE_BLOCKS);
                g.edx = g.ebx;
                if (call_direct(f, 0x45666C, relocate_face_blocks_b)) return;
            }
            // Node 0 hangs where it hung; its parent's child list names its
            // new address.
            g.edi = read_u32(g.ebp + FILE_TABLE);
            g.eax = read_u32(g.esp + LOCAL_PARENT);
            write_u32(g.edi + NODE_PARENT, g.eax);
            g.edx = read_u32(g.esp + LOCAL_OLD_ROOT);
            g.esp += MODEL_LOCALS;
            if (g.eax == 0) goto done;
            if (read_u32(g.eax + NODE_FIRST_CHILD) == g.edx) {
                write_u32(g.eax + NODE_FIRST_CHILD, g.edi);
                goto done;
            }
            for (g.ecx = read_u32(g.eax + NODE_FIRST_CHILD); g.ecx != 0; g.ecx = read_u32(g.ecx + NODE_NEXT_SIBLING)) {
                if (read_u32(g.ecx + NODE_NEXT_SIBLING) == g.edx) {
                    write_u32(g.ecx + NODE_NEXT_SIBLING, g.edi);
                    break;
                }
            }
            goto done;
        }
        case MOVE_RECORDS:
            for (g.esi = 0;; g.esi = f.inc(g.esi)) {
                f.cmp(g.esi, read_u32(g.ebp + FILE_BODY));
                if (!f.cond(COND_L)) break;
                write_u32(table + 4 * g.esi, read_u32(table + 4 * g.esi) + g.ebx);
            }
            goto done;
        case MOVE_TRACKS_A:
        case MOVE_TRACKS_B:
            for (g.esi = 0;; g.esi = f.inc(g.esi)) {
                f.cmp(g.esi, read_u32(g.ebp + FILE_BODY));
                if (!f.cond(COND_L)) break;
                write_u32(table + 4 * g.esi, read_u32(table + 4 * g.esi) + g.ebx);
                g.edi = read_u32(table + 4 * g.esi);
                write_u32(g.edi + TRACK_ROTATION_KEYS, read_u32(g.edi + TRACK_ROTATION_KEYS) + g.ebx);
                write_u32(g.edi + TRACK_POSITION_KEYS, read_u32(g.edi + TRACK_POSITION_KEYS) + g.ebx);
            }
            goto done;
        case MOVE_MATERIALS:
            // The entry in use whose value is the old page follows the file.
            for (g.esi = 0;; g.esi = f.inc(g.esi)) {
                f.cmp(g.esi, material_entry_count.get());
                if (!f.cond(COND_L)) break;
                g.edi = material_table() + MATERIAL_ENTRY_SIZE * g.esi;
                if (read_u32(g.edi + MAT_VALUE) == old_start + MATERIAL_PAGE && read_u32(g.edi + MAT_USE_COUNT) != 0) {
                    write_u32(g.edi + MAT_VALUE, g.ebp + MATERIAL_PAGE);
                    break;
                }
            }
            goto done;
        case MOVE_DONE:
            goto done;
        default:
            tail_jump(f, jump_target);
            return;
        }
    }
done:
    g.eax = 0;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4564E4, sub_004564E4);

// 0x45682C compact_loaded_files: slides every file behind a gap down in one
// pass, then sets arena_next to the end of the last file. A collision mesh
// never moves, in front of a gap or behind one: the collision world holds
// its triangles' addresses, and nothing in it is relocated by a move.
// Returns eax = 0; keeps every other register.
void sub_0045682C() {
    LiftedFrame f = lifted_enter(0x45682C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_EDX | SAVE_ESI);
    for (g.esi = first_loaded_file.get();; g.esi = read_u32(g.esi + FILE_NEXT)) {
        g.ecx = read_u32(g.esi + FILE_NEXT);
        if (g.ecx == 0) break;
        g.edx = read_u32(g.esi + FILE_SIZE);
        const uint32_t gap_end = g.ecx - g.esi;
        f.cmp(gap_end, g.edx);
        if (!f.cond(COND_G)) continue;
        if (read_u32(g.esi + FILE_TYPE) == FILE_COLLISION || read_u32(g.ecx + FILE_TYPE) == FILE_COLLISION) continue;
        g.eax = g.esi;
        g.edx = g.edx - gap_end;
        if (call_direct(f, 0x456860, move_loaded_file)) return;
    }
    arena_next.set(g.esi + read_u32(g.esi + FILE_SIZE));
    last_loaded_file.set(g.esi);
    g.eax = 0;
    guest_pop_registers(SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45682C, sub_0045682C);
