// Material-file requests by name, outside any model: the first request for
// a name appends an entry and loads its material file from the library's
// data folder; later ones count one more use. The routine is in the image
// twice, each copy with a path buffer of its own.
#include "game/engine3d/engine3d.h"

namespace {
inline constexpr uint32_t LOCAL_FILE_NAME = 0;  // the edx argument
inline constexpr uint32_t LOCALS = 4;
inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

// Either copy: eax = name, edx = file base name. Only an entry in use
// counts as the name being there: a free one has no file behind it. A new
// entry is refused (-1, nothing written) when the table is full, a name
// does not fit its 16-byte field or the path does not fit its buffer.
void load_material_file(LiftedFrame& f, uint32_t path, ReturnVa after_compare, ReturnVa after_load) {
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= LOCALS;
    write_u32(g.esp + LOCAL_FILE_NAME, g.edx);
    g.esi = g.eax;  // the name
    g.ebx = material_table();
    for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
        f.cmp(g.ecx, material_entry_count.get());
        if (!f.cond(COND_L)) break;
        g.edi = g.ebx + MATERIAL_ENTRY_SIZE * g.ecx;
        g.eax = g.edi + MAT_NAME;
        g.edx = g.esi;
        if (call_direct(f, after_compare, crt_strcmp)) return;
        f.test(g.eax, g.eax);
        if (f.cond(COND_E) && read_u32(g.edi + MAT_USE_COUNT) != 0) {
            write_u32(g.edi + MAT_USE_COUNT, read_u32(g.edi + MAT_USE_COUNT) + 1);
            g.eax = 0;
            goto done;
        }
    }
    g.ecx = material_entry_count.get();
    g.edx = read_u32(g.esp + LOCAL_FILE_NAME);
    g.eax = FAILED;
    f.cmp(g.ecx, material_capacity.get());
    if (!f.cond(COND_L)) goto done;
    if (bounded_text_length(g.esi, MATERIAL_NAME_SIZE) == MATERIAL_NAME_SIZE) goto done;
    if (bounded_text_length(g.edx, MATERIAL_NAME_SIZE) == MATERIAL_NAME_SIZE) goto done;
    if (!join_guest_texts(path, LOAD_MATERIAL_PATH_SIZE,
                          {{ENGINE_DATA_PATH, ENGINE_DATA_PATH_SIZE},
                           {g.edx, MATERIAL_NAME_SIZE},
                           {LOAD_MATERIAL_SUFFIX, LOAD_MATERIAL_PATH_SIZE}}))
        goto done;
    g.edi = g.ebx + MATERIAL_ENTRY_SIZE * g.ecx;
    write_u32(g.edi + MAT_USE_COUNT, 1);
    join_guest_texts(g.edi + MAT_FILE_NAME, MATERIAL_NAME_SIZE, {{g.edx, MATERIAL_NAME_SIZE}});
    join_guest_texts(g.edi + MAT_NAME, MATERIAL_NAME_SIZE, {{g.esi, MATERIAL_NAME_SIZE}});
    g.eax = path;
    if (call_direct(f, after_load, load_file_by_name)) return;
    g.edi = g.ebx + MATERIAL_ENTRY_SIZE * material_entry_count.get();
    write_u32(g.edi + MAT_FILE_HANDLE, g.eax);
    f.cmp(g.eax, FAILED);
    if (f.cond(COND_E)) goto done;
    write_u32(g.edi + MAT_VALUE, slot_file(node_handle_slot(g.eax)) + MATERIAL_PAGE);
    material_entry_count.set(material_entry_count.get() + 1);
    g.eax = 0;
done:
    g.esp += LOCALS;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
}  // namespace

// 0x466174 load_material_file_a: eax = material name, edx = file base name;
// returns eax = 0 (there, or loaded) or -1. Builds its path in
// load_material_path_a. Keeps ebx, ecx, esi, edi, ebp; edx is changed.
void sub_00466174() {
    LiftedFrame f = lifted_enter(0x466174);
    load_material_file(f, LOAD_MATERIAL_PATH_A, 0x4661AB, 0x466291);
}
LIFTED_FUNCTION(0x466174, sub_00466174);

// 0x466304 load_material_file_b: the same code with load_material_path_b.
void sub_00466304() {
    LiftedFrame f = lifted_enter(0x466304);
    load_material_file(f, LOAD_MATERIAL_PATH_B, 0x46633B, 0x466421);
}
LIFTED_FUNCTION(0x466304, sub_00466304);
