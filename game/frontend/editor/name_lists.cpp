// The editor's name lists: the projects of the table, the file names the
// directory search finds, and the palette actors in use.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/editor/editor_project.h"

namespace {

inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint32_t FIND_LOCAL = (FIND_T_SIZE + 3) & ~3u;  // the find_t, at esp + 0

// A name into a slot of the given width: whole when it fits, else cut to
// the width less one (a field without a terminator in a damaged record).
void copy_into_slot(LiftedFrame& f, uint32_t site, uint32_t slot, uint32_t name, uint32_t width) {
    uint32_t n = 0;
    while (n < width && read_u8(name + n) != 0) ++n;
    if (n < width) {
        crt_call(f, ReturnVa::at(site), crt_strcpy, slot, name);
        return;
    }
    for (uint32_t i = 0; i + 1 < width; ++i) write_u8(slot + i, read_u8(name + i));
    write_u8(slot + width - 1, 0);
}

struct FileList {
    uint32_t list;  // 0..3: a..d
    GuestGlobal<uint32_t> count;
    const uint32_t* patterns;
    uint32_t pattern_count;
};
inline constexpr FileList LIST_A{0, file_list_a_count, FILE_A_PATTERNS, 3};
inline constexpr FileList LIST_B{1, file_list_b_count, FILE_B_PATTERNS, 2};
inline constexpr FileList LIST_C{2, file_list_c_count, &FILE_C_PATTERN, 1};
inline constexpr FileList LIST_D{3, file_list_d_count, &FILE_D_PATTERN, 1};

// Pattern p's calls lie 0x50 bytes after pattern p - 1's.
inline constexpr uint32_t SITE_FIRST = 0x30, SITE_COPY = 0x48, SITE_NEXT = 0x55, SITE_CLOSE = 0x60,
                          PATTERN_STRIDE = 0x50;

// Files only (mask 0), each pattern's matches in search order, every search
// closed once it ends; the build stops when the list's slots are full.
void build_file_list(uint32_t va, uint32_t frame, const FileList& l) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= FIND_LOCAL;
    l.count.set(0);
    for (g.esi = 0; g.esi < l.pattern_count && l.count.get() < editor_lists::FILE_SLOTS; ++g.esi) {
        const uint32_t at = va + PATTERN_STRIDE * g.esi;
        g.edi = crt_call(f, ReturnVa::at(at + SITE_FIRST), crt_dos_findfirst, l.patterns[g.esi], 0, g.esp);
        if (g.edi != 0) continue;  // nothing found; the runtime has ended the search
        while (g.edi == 0 && l.count.get() < editor_lists::FILE_SLOTS) {
            copy_into_slot(f, at + SITE_COPY, file_list_slot(l.list, l.count.get()), g.esp + FIND_T_NAME,
                           editor_lists::FILE_SLOT);
            g.edi = crt_call(f, ReturnVa::at(at + SITE_NEXT), crt_dos_findnext, g.esp);
            l.count.set(l.count.get() + 1);
        }
        crt_call(f, ReturnVa::at(at + SITE_CLOSE), crt_dos_findclose, g.esp);
    }
    g.esp += FIND_LOCAL;
    guest_pop_registers(SAVES);
    lifted_return(f);
}

}  // namespace

// 0x44988F editor_list_projects: the names of the table's records in use,
// in table order, and beside each its first actor's model base name.
void sub_0044988F() {
    LiftedFrame f = lifted_enter(0x44988F);
    if (stack_check(f, 20)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    project_list_count.set(0);
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(PROJECT_COUNT); ++g.esi) {
        if ((read_u8(project_table_record(g.esi) + project::FLAGS) & 1) == 0) continue;
        copy_into_slot(f, 0x4498CB, project_name_slot(project_list_count.get()),
                       project_table_record(g.esi) + project::NAME, editor_lists::PROJECT_NAME_SLOT);
        copy_into_slot(f, 0x4498F4, project_model_slot(project_list_count.get()),
                       project_table_record(g.esi) + project::FIRST_ACTOR_MODEL, editor_lists::PROJECT_MODEL_SLOT);
        project_list_count.set(project_list_count.get() + 1);
    }
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44988F, sub_0044988F);

// 0x4486BD editor_list_files_a: file list a from its three patterns.
void sub_004486BD() { build_file_list(0x4486BD, LIFTED_FRAME(FIND_LOCAL + 20), LIST_A); }
LIFTED_FUNCTION(0x4486BD, sub_004486BD);

// 0x4487ED editor_list_files_b: file list b from its two patterns.
void sub_004487ED() { build_file_list(0x4487ED, LIFTED_FRAME(FIND_LOCAL + 20), LIST_B); }
LIFTED_FUNCTION(0x4487ED, sub_004487ED);

// 0x448937 editor_list_files_c: file list c from its pattern.
void sub_00448937() { build_file_list(0x448937, LIFTED_FRAME(FIND_LOCAL + 20), LIST_C); }
LIFTED_FUNCTION(0x448937, sub_00448937);

// 0x4489AB editor_list_files_d: file list d from its pattern.
void sub_004489AB() { build_file_list(0x4489AB, LIFTED_FRAME(FIND_LOCAL + 20), LIST_D); }
LIFTED_FUNCTION(0x4489AB, sub_004489AB);

// 0x4488BF editor_list_palette_names: the names of the palette actors in use
// (flags word non-zero), by ascending index.
void sub_004488BF() {
    LiftedFrame f = lifted_enter(0x4488BF);
    if (stack_check(f, 20)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    palette_name_list_count.set(0);
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(PALETTE_ACTOR_COUNT); ++g.esi) {
        if (read_u32(palette_actor(g.esi) + PA_FLAGS) == 0) continue;
        copy_into_slot(f, 0x448900, palette_name_slot(palette_name_list_count.get()), palette_actor(g.esi) + PA_NAME,
                       editor_lists::PALETTE_NAME_SLOT);
        palette_name_list_count.set(palette_name_list_count.get() + 1);
    }
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4488BF, sub_004488BF);
