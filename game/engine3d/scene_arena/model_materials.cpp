// A model's materials in the material table: registered when the model is
// linked (one more use of an entry in use, or a new entry with its material
// file loaded behind the model), given back when it is unloaded (a material
// whose last user goes has its file unlinked from the chain).
#include "game/engine3d/engine3d.h"

namespace {
// register_file_materials' frame.
inline constexpr uint32_t LOCAL_COUNT = 0;   // the model's material count
inline constexpr uint32_t LOCAL_ROOT = 4;    // node 0
inline constexpr uint32_t LOCAL_TABLE = 8;   // the material table
inline constexpr uint32_t LOCAL_ENTRY = 12;  // the index of the entry being filled
inline constexpr uint32_t REGISTER_LOCALS = 16;
// unload_file_materials' frame.
inline constexpr uint32_t UNLOAD_LOCALS = 8;  // count, table

uint32_t entry_at(uint32_t table, uint32_t index) { return table + MATERIAL_ENTRY_SIZE * index; }
}  // namespace

// 0x456038 register_file_materials: eax = a linked model's +0x14. Enters
// each of its material records, then resolves the model's face blocks.
// Returns eax = 0, or -1 when a material file cannot be loaded (its path
// does not fit, or the load fails) or the table is full; the records before
// it stay registered and the tree is not resolved. An entry always ends with
// the handle and value of its own file, or 0 for none, never a former
// user's. Keeps every other register.
void sub_00456038() {
    LiftedFrame f = lifted_enter(0x456038);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= REGISTER_LOCALS;
    {
        const uint32_t nodes = read_u32(g.eax);
        write_u32(g.esp + LOCAL_ROOT, read_u32(g.eax + 4));
        write_u32(g.esp + LOCAL_COUNT, read_u32(g.eax + 4 + 4 * nodes));
        write_u32(g.esp + LOCAL_TABLE, material_table());
        g.ebp = g.eax + 8 + 4 * nodes;  // the first record
    }
    for (g.ebx = 0;; g.ebx = f.inc(g.ebx), g.ebp += MATERIAL_RECORD_SIZE) {
        f.cmp(g.ebx, read_u32(g.esp + LOCAL_COUNT));
        if (!f.cond(COND_L)) break;
        // An entry in use with this name gains a user.
        for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
            f.cmp(g.ecx, material_entry_count.get());
            if (!f.cond(COND_L)) break;
            g.eax = entry_at(read_u32(g.esp + LOCAL_TABLE), g.ecx) + MAT_NAME;
            g.edx = g.ebp;
            if (call_direct(f, 0x456080, crt_strcmp)) return;
            f.test(g.eax, g.eax);
            if (!f.cond(COND_E)) continue;
            g.edi = entry_at(read_u32(g.esp + LOCAL_TABLE), g.ecx);
            if (read_u32(g.edi + MAT_USE_COUNT) != 0) {
                write_u32(g.edi + MAT_USE_COUNT, read_u32(g.edi + MAT_USE_COUNT) + 1);
                goto next_record;
            }
        }
        // Else the lowest free entry, or a new one at the count.
        for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
            f.cmp(g.ecx, material_entry_count.get());
            if (!f.cond(COND_L)) break;
            if (read_u32(entry_at(read_u32(g.esp + LOCAL_TABLE), g.ecx) + MAT_USE_COUNT) == 0) break;
        }
        // The table ends at material_capacity: what follows it is the
        // screen quads and file 0.
        f.cmp(g.ecx, material_capacity.get());
        if (!f.cond(COND_L)) goto failed;
        write_u32(g.esp + LOCAL_ENTRY, g.ecx);
        g.edi = entry_at(read_u32(g.esp + LOCAL_TABLE), g.ecx);
        write_u32(g.edi + MAT_USE_COUNT, 1);
        write_u32(g.edi + MAT_PALETTE_FLAGS, 0);
        g.esi = g.ebp;
        g.edi += MAT_NAME;
        g.ecx = MATERIAL_RECORD_SIZE >> 2;
        rep_movs(f, 0x456109, 4);
        g.ecx = MATERIAL_RECORD_SIZE & 3;
        rep_movs(f, 0x456110, 1);
        g.edi = entry_at(read_u32(g.esp + LOCAL_TABLE), read_u32(g.esp + LOCAL_ENTRY));
        if (read_u8(g.edi + MAT_FILE_NAME) == 0) {
            write_u32(g.edi + MAT_FILE_HANDLE, 0);
            write_u32(g.edi + MAT_VALUE, 0);
        } else {
            g.eax = FAILED;
            if (join_guest_texts(MATERIAL_PATH_BUFFER, MATERIAL_PATH_SIZE,
                                 {{ENGINE_DATA_PATH, ENGINE_DATA_PATH_SIZE},
                                  {g.edi + MAT_FILE_NAME, MATERIAL_NAME_SIZE},
                                  {MODEL_MATERIAL_SUFFIX, MATERIAL_PATH_SIZE}})) {
                g.eax = MATERIAL_PATH_BUFFER;
                if (call_direct(f, 0x456183, load_file_by_name)) return;
            }
            write_u32(g.edi + MAT_FILE_HANDLE, g.eax);
            f.cmp(g.eax, FAILED);
            if (f.cond(COND_E)) {
                write_u32(g.edi + MAT_VALUE, 0);
                goto failed;
            }
            write_u32(g.edi + MAT_VALUE, slot_file(g.eax >> SLOT_SHIFT) + MATERIAL_PAGE);
        }
        f.cmp(read_u32(g.esp + LOCAL_ENTRY), material_entry_count.get());
        if (f.cond(COND_E)) material_entry_count.set(read_u32(g.esp + LOCAL_ENTRY) + 1);
    next_record:;
    }
    g.eax = read_u32(g.esp + LOCAL_TABLE);
    g.edx = read_u32(g.esp + LOCAL_ROOT);
    if (call_direct(f, 0x456230, resolve_tree_materials)) return;
    g.eax = 0;
    goto done;
failed:
    g.eax = FAILED;
done:
    g.esp += REGISTER_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456038, sub_00456038);

// 0x456244 unload_file_materials: eax = a model's LoadedFile. Each record
// takes one use from the first entry in use of its name; the material file
// of an entry that loses its last user is unlinked from the chain (its slot
// and bytes stay). Free entries of that name met on the way get the image's
// placeholder text in both names. Only a real file handle is unlinked:
// 0 (no file) and -1 (its load failed) name none. Keeps every register but
// eax.
void sub_00456244() {
    LiftedFrame f = lifted_enter(0x456244);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= UNLOAD_LOCALS;
    {
        const uint32_t nodes = read_u32(g.eax + FILE_BODY);
        write_u32(g.esp + LOCAL_COUNT, read_u32(g.eax + FILE_TABLE + 4 * nodes));
        write_u32(g.esp + 4, material_table());
        g.esi = g.eax + FILE_TABLE + 4 + 4 * nodes;  // the first record
    }
    for (g.ebx = 0;; g.ebx = f.inc(g.ebx), g.esi += MATERIAL_RECORD_SIZE) {
        f.cmp(g.ebx, read_u32(g.esp + LOCAL_COUNT));
        if (!f.cond(COND_L)) break;
        for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
            f.cmp(g.ecx, material_entry_count.get());
            if (!f.cond(COND_L)) break;
            g.edi = entry_at(read_u32(g.esp + 4), g.ecx);
            g.eax = g.edi + MAT_NAME;
            g.edx = g.esi;
            if (call_direct(f, 0x456294, crt_strcmp)) return;
            f.test(g.eax, g.eax);
            if (!f.cond(COND_E)) continue;
            if (read_u32(g.edi + MAT_USE_COUNT) == 0) {
                guest_push32(RELEASED_MATERIAL_FORMAT);
                guest_push32(g.edi + MAT_NAME);
                if (call_direct(f, 0x4562B8, crt_sprintf)) return;
                g.esp += 8;
                guest_push32(RELEASED_MATERIAL_FORMAT);
                guest_push32(g.edi + MAT_FILE_NAME);
                if (call_direct(f, 0x4562CB, crt_sprintf)) return;
                g.esp += 8;
                continue;
            }
            g.eax = f.dec(read_u32(g.edi + MAT_USE_COUNT));
            write_u32(g.edi + MAT_USE_COUNT, g.eax);
            if (g.eax != 0) break;
            g.edx = read_u32(g.edi + MAT_FILE_HANDLE);
            if (g.edx == 0 || g.edx == FAILED) break;
            g.edx = slot_file(node_handle_slot(g.edx));  // the material file
            g.eax = read_u32(g.edx + FILE_PREV);
            g.edx = read_u32(g.edx + FILE_NEXT);
            if (g.eax != 0) write_u32(g.eax + FILE_NEXT, g.edx);
            if (g.edx != 0)
                write_u32(g.edx + FILE_PREV, g.eax);
            else
                last_loaded_file.set(g.eax);
            break;
        }
    }
    g.esp += UNLOAD_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456244, sub_00456244);
