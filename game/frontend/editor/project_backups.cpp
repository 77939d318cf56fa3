// The editor's backups of the current project and of the three edited
// entries, and their restores, which keep a name: the project's own, or that
// of a new entry of the kind, so a restore adds a copy instead of replacing
// the entry it came from.
#include "game/crt/crt.h"
#include "game/frontend/editor/editor_project.h"
#include "game/frontend/editor/editor_entries.h"

namespace {

inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX;
inline constexpr uint32_t SCRATCH_SIZE = 36;  // the restores' name, at esp + 0

// One backup kind: its record, backup, size and (for entries) new-entry and
// store routines, with the call sites at the same offsets from each entry.
struct Kind {
    uint32_t backup, size;
    uint32_t edit;  // 0: the record current_project points at
    LiftedFn new_entry, store_entry;
};
inline constexpr Kind PROJECT_KIND{BACKUP_PROJECT, PROJECT_BYTES, 0, nullptr, nullptr};
inline constexpr Kind ENTRY192{BACKUP_ENTRY192, 0xC0, ENTRY192_EDIT_BUFFER, editor_new_entry192, editor_store_entry192};
inline constexpr Kind ENTRY256{BACKUP_ENTRY256, 0x100, ENTRY256_EDIT_BUFFER, editor_new_entry256, editor_store_entry256};
inline constexpr Kind ENTRY128{BACKUP_ENTRY128, 0x80, ENTRY128_EDIT_BUFFER, editor_new_entry128, editor_store_entry128};

uint32_t record_of(const Kind& k) { return k.edit ? k.edit : current_project.get(); }

void backup(uint32_t va, uint32_t frame, const Kind& k) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVES);
    crt_call(f, ReturnVa::at(va + 0x1C), crt_memcpy, k.backup, record_of(k), k.size);
    guest_pop_registers(SAVES);
    lifted_return(f);
}

// The name at va into the scratch; a name without a terminator in reach
// (a damaged record) is cut to the scratch's room.
void keep_name(LiftedFrame& f, uint32_t site, uint32_t scratch, uint32_t name) {
    uint32_t n = 0;
    while (n < SCRATCH_SIZE && read_u8(name + n) != 0) ++n;
    if (n < SCRATCH_SIZE) {
        crt_call(f, ReturnVa::at(site), crt_strcpy, scratch, name);
        return;
    }
    for (uint32_t i = 0; i + 1 < SCRATCH_SIZE; ++i) write_u8(scratch + i, read_u8(name + i));
    write_u8(scratch + SCRATCH_SIZE - 1, 0);
}

void restore(uint32_t va, uint32_t frame, const Kind& k) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= SCRATCH_SIZE;
    if (k.new_entry && call_direct(f, ReturnVa::at(va + 0x12), k.new_entry)) return;
    keep_name(f, va + 0x22, g.esp, record_of(k));
    crt_call(f, ReturnVa::at(va + 0x32), crt_memcpy, record_of(k), k.backup, k.size);
    crt_call(f, ReturnVa::at(va + 0x3E), crt_strcpy, record_of(k), g.esp);
    if (k.store_entry) {
        if (call_direct(f, ReturnVa::at(va + 0x45), k.store_entry)) return;
        editor_win_store_project.set(1);
    }
    g.esp += SCRATCH_SIZE;
    guest_pop_registers(SAVES);
    lifted_return(f);
}

}  // namespace

// 0x448A1F editor_backup_project: the record current_project points at into
// backup_project.
void sub_00448A1F() { backup(0x448A1F, LIFTED_FRAME(12), PROJECT_KIND); }
LIFTED_FUNCTION(0x448A1F, sub_00448A1F);

// 0x448A55 editor_restore_project: backup_project over the record
// current_project points at, under that record's name; the name field's
// bytes behind its terminator are the backup's.
void sub_00448A55() { restore(0x448A55, LIFTED_FRAME(SCRATCH_SIZE + 12), PROJECT_KIND); }
LIFTED_FUNCTION(0x448A55, sub_00448A55);

// 0x448AA5 editor_backup_entry192: entry192_edit_buffer into backup_entry192.
void sub_00448AA5() { backup(0x448AA5, LIFTED_FRAME(12), ENTRY192); }
LIFTED_FUNCTION(0x448AA5, sub_00448AA5);

// 0x448ADA editor_restore_entry192: a new actor entry, the backup over it
// under the new name, stored into its slot; raises editor_win_store_project.
void sub_00448ADA() { restore(0x448ADA, LIFTED_FRAME(SCRATCH_SIZE + 12), ENTRY192); }
LIFTED_FUNCTION(0x448ADA, sub_00448ADA);

// 0x448B3D editor_backup_entry256: entry256_edit_buffer into backup_entry256.
void sub_00448B3D() { backup(0x448B3D, LIFTED_FRAME(12), ENTRY256); }
LIFTED_FUNCTION(0x448B3D, sub_00448B3D);

// 0x448B72 editor_restore_entry256: as editor_restore_entry192 for regions.
void sub_00448B72() { restore(0x448B72, LIFTED_FRAME(SCRATCH_SIZE + 12), ENTRY256); }
LIFTED_FUNCTION(0x448B72, sub_00448B72);

// 0x448BD5 editor_backup_entry128: entry128_edit_buffer into backup_entry128.
void sub_00448BD5() { backup(0x448BD5, LIFTED_FRAME(12), ENTRY128); }
LIFTED_FUNCTION(0x448BD5, sub_00448BD5);

// 0x448C0A editor_restore_entry128: as editor_restore_entry192 for zones.
void sub_00448C0A() { restore(0x448C0A, LIFTED_FRAME(SCRATCH_SIZE + 12), ENTRY128); }
LIFTED_FUNCTION(0x448C0A, sub_00448C0A);
