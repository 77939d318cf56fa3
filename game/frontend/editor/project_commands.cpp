// The editor's project commands: new, open, store and delete, each run by
// the editor's window dispatcher in a frame whose window flag is 1.
#include "game/crt/crt.h"
#include "game/frontend/editor/editor_project.h"

namespace {

inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX;
inline constexpr uint32_t NAME_BUFFER = 0;     // esp + 0, 16 bytes
inline constexpr uint32_t NUMBER_BUFFER = 16;  // esp + 16, 4 bytes (new only)
inline constexpr uint32_t NAME_LOCALS = 16, NEW_LOCALS = 20;
inline constexpr uint32_t FONT_CAPTION = 0, CAPTION_X = 150, CAPTION_Y = 30;

// The 12 template bytes into the name buffer; its last 4 bytes are not set.
void fill_template(uint32_t name, uint32_t template_va) {
    for (uint32_t i = 0; i < PROJECT_TEMPLATE_SIZE; i += 4) write_u32(name + i, read_u32(template_va + i));
}

// List, picker and selection of open and delete; true when unwound.
[[nodiscard]] bool pick_and_select(LiftedFrame& f, GuestContext& g, uint32_t list_site, bool caption,
                                   uint32_t pick_site, uint32_t select_site) {
    if (call_direct(f, ReturnVa::at(list_site), editor_list_projects)) return true;
    if (caption) {
        guest_push32(FONT_CAPTION);
        g.eax = DELETE_PROJECT_CAPTION, g.edx = CAPTION_X, g.ebx = CAPTION_Y;
        if (call_direct(f, ReturnVa::at(list_site + 0x19), print_plain_text)) return true;
    }
    g.eax = g.esp + NAME_BUFFER;
    if (call_direct(f, ReturnVa::at(pick_site), editor_pick_project)) return true;
    g.eax = g.esp + NAME_BUFFER;
    if (call_direct(f, ReturnVa::at(select_site), select_project_by_name)) return true;
    editor_project_record.set(g.eax);
    return false;
}

}  // namespace

// 0x449822 find_free_project_record: eax = the first record of project_table
// whose in-use bit is clear, its index in free_project_index; eax = 0 (the
// index kept) when all 150 are in use.
void sub_00449822() {
    LiftedFrame f = lifted_enter(0x449822);
    if (stack_check(f, 4)) return;
    GuestContext& g = guest();
    guest_push32(g.edx);
    g.eax = project_table_base();
    for (g.edx = 0; static_cast<int32_t>(g.edx) < static_cast<int32_t>(PROJECT_COUNT); ++g.edx, g.eax += PROJECT_BYTES) {
        if ((read_u8(g.eax + project::FLAGS) & 1) == 0) {
            free_project_index.set(g.edx);
            goto done;
        }
    }
    g.eax = 0;
done:
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449822, sub_00449822);

// 0x449E7A editor_new_project: the first free table record becomes
// editor_project_record (0 when none); current_project_buffer is cleared and
// named with the template and free_project_index. Nothing reaches the table
// until the project is stored.
void sub_00449E7A() {
    LiftedFrame f = lifted_enter(0x449E7A);
    if (stack_check(f, 48)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= NEW_LOCALS;
    fill_template(g.esp + NAME_BUFFER, NEW_PROJECT_TEMPLATE);
    if (call_direct(f, 0x449E9A, find_free_project_record)) return;
    editor_project_record.set(g.eax);
    if (call_direct(f, 0x449EA4, clear_current_project)) return;
    crt_call(f, ReturnVa::at(0x449EB7), crt_itoa, free_project_index.get(), g.esp + NUMBER_BUFFER, 10);
    crt_call(f, ReturnVa::at(0x449EC3), crt_strcat, g.esp + NAME_BUFFER, g.esp + NUMBER_BUFFER);
    crt_call(f, ReturnVa::at(0x449ECF), crt_strcpy, CURRENT_PROJECT_BUFFER + project::NAME, g.esp + NAME_BUFFER);
    editor_win_new_project.set(0);
    g.esp += NEW_LOCALS;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449E7A, sub_00449E7A);

// 0x449EE9 editor_open_project: one frame of the open window. Every frame
// selects the name in the buffer (the template's until a confirm) into
// editor_project_record and, when found, copies it into
// current_project_buffer; the dispatcher enters it once the window closed.
void sub_00449EE9() {
    LiftedFrame f = lifted_enter(0x449EE9);
    if (stack_check(f, NAME_LOCALS + 12)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= NAME_LOCALS;
    fill_template(g.esp + NAME_BUFFER, OPEN_PROJECT_TEMPLATE);
    if (pick_and_select(f, g, 0x449F03, false, 0x449F0C, 0x449F15)) return;
    if (editor_project_record.get() != 0) {
        g.eax = editor_project_record.get();
        if (call_direct(f, 0x449F2A, set_current_project)) return;
    }
    g.esp += NAME_LOCALS;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449EE9, sub_00449EE9);

// 0x449F42 editor_store_project: current_project_buffer into
// editor_project_record when there is one; clears its flag either way.
void sub_00449F42() {
    LiftedFrame f = lifted_enter(0x449F42);
    if (stack_check(f, 4)) return;
    GuestContext& g = guest();
    if (editor_project_record.get() != 0) {
        g.eax = editor_project_record.get();
        if (call_direct(f, 0x449F5C, copy_current_project)) return;
    }
    editor_win_store_project.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449F42, sub_00449F42);

// 0x449F80 editor_delete_project: one frame of the delete window, which
// borrows the open window's flag for the project picker. Every frame clears
// the flags word of the record it selects (a copy: the packed database and
// the table keep the project); the window ends with the picker's.
void sub_00449F80() {
    LiftedFrame f = lifted_enter(0x449F80);
    if (stack_check(f, NAME_LOCALS + 12)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= NAME_LOCALS;
    fill_template(g.esp + NAME_BUFFER, DELETE_PROJECT_TEMPLATE);
    editor_win_open_project.set(1);
    if (pick_and_select(f, g, 0x449FA1, true, 0x449FC3, 0x449FCC)) return;
    if (editor_project_record.get() != 0) write_u32(editor_project_record.get() + project::FLAGS, 0);
    if (editor_win_open_project.get() == 0) editor_win_delete_project.set(0);
    editor_win_open_project.set(0);
    g.esp += NAME_LOCALS;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449F80, sub_00449F80);
