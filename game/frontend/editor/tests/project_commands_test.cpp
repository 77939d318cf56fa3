// The editor's project commands, backups and restores.
#include <gtest/gtest.h>

#include "game/frontend/editor/tests/editor_fixture.h"

namespace {

// Drives the project commands through their lifted entry points, with the request flags, list
// selection and input globals set by hand. A new command picks a free table record and prepares
// the current buffer, and a later store copies that buffer into the record, so the two depend on
// their order. Open and delete are run once per frame and keep their request flag until the list
// is confirmed or closed. Backups copy the current project and the three edit buffers aside;
// restores bring the contents back under the name now in use, or under a new entry's name.
inline constexpr const char* NEW_TEMPLATE = "PROJ";
inline constexpr const char* OPEN_TEMPLATE = "OPENTPL";
inline constexpr const char* DELETE_TEMPLATE = "DELTPL";

class Commands : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        put_guest_string(NEW_PROJECT_TEMPLATE, NEW_TEMPLATE);
        put_guest_string(OPEN_PROJECT_TEMPLATE, OPEN_TEMPLATE);
        put_guest_string(DELETE_PROJECT_TEMPLATE, DELETE_TEMPLATE);
        put_guest_string(DELETE_PROJECT_CAPTION, "DELETE?");
        // Zeroed records have no in-use bit, so each test starts with record 0 as the first free
        // one.
        std::memset(guest_ptr(project_table_base()), 0, PROJECT_COUNT * PROJECT_BYTES);
        editor_active.set(1);
        project_list_first_row.set(0);
        project_list_selected.set(NONE_SELECTED);
        mouse_buttons.set(0);
        last_key_code.set(0);
        current_project.set(CURRENT_PROJECT_BUFFER);
    }
    static constexpr uint32_t NONE_SELECTED = 0xFFFFFFFF;
    // Only the lowest flag byte is written, so a test that put bits in the other three still has
    // them afterwards.
    void in_use(uint32_t i, const std::string& name) {
        put_guest_string(project_table_record(i), name);
        write_u8(project_table_record(i) + project::FLAGS, 1);
    }
    // For commands whose effect is read from globals and buffers: eax is neither set nor returned,
    // and the other registers must come back unchanged.
    void run(uint32_t va) {
        const GuestCall c{.edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x515, .edi = 0xD1D, .ebp = 0xEBE};
        expect_registers_kept(c, call_lifted(va, c), KEEP_ALL_BUT_EAX);
    }
};

TEST_F(Commands, TheFreeRecordIsTheFirstWithoutItsInUseBit) {
    // 77 is a marker: a successful search must replace it with the index found, and a search of a
    // full table must leave it.
    free_project_index.set(77);
    EXPECT_EQ(call_lifted(0x449822, {}).eax, project_table_record(0));
    EXPECT_EQ(free_project_index.get(), 0u);
    for (uint32_t i = 0; i < 5; ++i) in_use(i, "P");
    write_u32(project_table_record(5) + project::FLAGS, 0xFFFFFFFE);  // only bit 0 counts
    EXPECT_EQ(call_lifted(0x449822, {}).eax, project_table_record(5));
    EXPECT_EQ(free_project_index.get(), 5u);
    for (uint32_t i = 0; i < PROJECT_COUNT; ++i) in_use(i, "P");
    free_project_index.set(77);
    const GuestCall c{.edx = 0xD0D};
    const GuestCall r = call_lifted(0x449822, c);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(free_project_index.get(), 77u);
}

TEST_F(Commands, NewThenStoreFillsTheNextFreeRecord) {
    // The filler makes leftovers visible: the byte at 0x100 reads 0 only if the new command clears
    // the old contents.
    std::memset(guest_ptr(CURRENT_PROJECT_BUFFER), 0xAB, PROJECT_BYTES);
    editor_win_new_project.set(1);
    run(0x449E7A);
    EXPECT_EQ(editor_project_record.get(), project_table_record(0));
    // The name is the template followed by the free record's index, here PROJ and 0.
    EXPECT_EQ(guest_string(CURRENT_PROJECT_BUFFER), "PROJ0");
    EXPECT_EQ(read_u8(CURRENT_PROJECT_BUFFER + project::FLAGS), 1);
    EXPECT_EQ(read_u8(CURRENT_PROJECT_BUFFER + 0x100), 0);
    EXPECT_EQ(editor_win_new_project.get(), 0u);
    // A change made after the new command, to show that the store copies the buffer as it stands
    // then.
    write_u8(CURRENT_PROJECT_BUFFER + 0x1FC, 0x5A);
    editor_win_store_project.set(1);
    run(0x449F42);
    EXPECT_EQ(editor_win_store_project.get(), 0u);
    EXPECT_EQ(bytes(project_table_record(0), PROJECT_BYTES), bytes(CURRENT_PROJECT_BUFFER, PROJECT_BYTES));
    // The store also copied the in-use flag into record 0, so the next new command moves on to
    // record 1. Without the store it would find record 0 again.
    run(0x449E7A);
    EXPECT_EQ(editor_project_record.get(), project_table_record(1));
    EXPECT_EQ(guest_string(CURRENT_PROJECT_BUFFER), "PROJ1");
    // A full table: no record, the name keeps the last number, and a store
    // copies nothing.
    for (uint32_t i = 0; i < PROJECT_COUNT; ++i) in_use(i, "P");
    // The failed search leaves this index alone, and the name is still built from it: PROJ42,
    // although the record pointer is 0.
    free_project_index.set(42);
    run(0x449E7A);
    EXPECT_EQ(editor_project_record.get(), 0u);
    EXPECT_EQ(guest_string(CURRENT_PROJECT_BUFFER), "PROJ42");
    editor_win_store_project.set(1);
    run(0x449F42);
    // The request is cleared even with no record to write to, so it isn't repeated on the next
    // frame.
    EXPECT_EQ(editor_win_store_project.get(), 0u);
}

TEST_F(Commands, OpenSelectsTheTemplateUntilTheConfirmInFrameThree) {
    in_use(3, "ALPHA");
    in_use(8, "BETA");
    plant_database({record_named("ALPHA"), record_named("BETA")});
    std::memset(guest_ptr(CURRENT_PROJECT_BUFFER), 0xAB, PROJECT_BYTES);
    editor_win_open_project.set(1);
    // With nothing confirmed, each frame leaves the request raised and the record pointer 0, so
    // the command can be run again.
    for (int frame = 1; frame <= 2; ++frame) {
        run(0x449EE9);
        EXPECT_EQ(editor_project_record.get(), 0u);
        EXPECT_EQ(editor_win_open_project.get(), 1u);
    }
    EXPECT_EQ(read_u8(CURRENT_PROJECT_BUFFER), 0xAB);
    EXPECT_EQ(project_list_count.get(), 2u);
    // Row numbers count listed projects, not table records: row 1 is BETA, which sits in table
    // record 8.
    project_list_selected.set(1);
    mouse_buttons.set(1);
    mouse_y.set(20);
    run(0x449EE9);
    EXPECT_EQ(editor_win_open_project.get(), 0u);
    EXPECT_EQ(editor_project_record.get(), SELECTED_PROJECT_BUFFER);
    // The result is compared with the planted database record. The table's record 8 got only a
    // name and a flag byte here.
    EXPECT_EQ(bytes(CURRENT_PROJECT_BUFFER, PROJECT_BYTES), record_named("BETA"));
}

TEST_F(Commands, OpenClosedWithoutAChoiceEntersOnlyAProjectOfTheTemplatesName) {
    in_use(0, "ALPHA");
    // Closing the list without a choice leaves the template as the name to look up. First no
    // record bears it, so nothing is entered; then record 1 does and is opened.
    for (const bool borne : {false, true}) {
        SCOPED_TRACE(borne);
        plant_database({record_named("ALPHA"), record_named(borne ? OPEN_TEMPLATE : "OTHER")});
        std::memset(guest_ptr(CURRENT_PROJECT_BUFFER), 0xAB, PROJECT_BYTES);
        editor_win_open_project.set(1);
        last_key_code.set(KEY_ESCAPE);
        run(0x449EE9);
        EXPECT_EQ(editor_win_open_project.get(), 0u);
        // The command consumes the key, so a later reader in the same frame doesn't act on Escape
        // again.
        EXPECT_EQ(last_key_code.get(), 0u);
        EXPECT_EQ(editor_project_record.get(), borne ? SELECTED_PROJECT_BUFFER : 0u);
        if (borne) EXPECT_EQ(guest_string(CURRENT_PROJECT_BUFFER), OPEN_TEMPLATE);
        else EXPECT_EQ(read_u8(CURRENT_PROJECT_BUFFER), 0xAB);
    }
}

TEST_F(Commands, DeleteClearsTheSelectedCopysFlagsOnly) {
    in_use(0, "ALPHA");
    auto alpha = record_named("ALPHA");
    alpha[project::FLAGS + 2] = 0x07;  // the object flag bits go too
    plant_database({alpha});
    const StandIn spy(print_plain_text, spy_print);
    editor_win_delete_project.set(1);
    run(0x449F80);  // no choice yet: the template's name selects nothing
    EXPECT_EQ(editor_win_delete_project.get(), 1u);
    EXPECT_EQ(editor_win_open_project.get(), 0u);
    // Searched for anywhere in the list, since lines other than the caption may have been printed
    // too.
    EXPECT_NE(std::find(printed.begin(), printed.end(), Printed{"DELETE?", 150, 30, 0}), printed.end());
    project_list_selected.set(0);
    last_key_code.set(KEY_SPACE);
    run(0x449F80);
    EXPECT_EQ(editor_project_record.get(), SELECTED_PROJECT_BUFFER);
    // The whole 32-bit word must be 0: the in-use bit in the first byte and the 0x07 planted in
    // the third.
    EXPECT_EQ(read_u32(SELECTED_PROJECT_BUFFER + project::FLAGS), 0u);
    EXPECT_EQ(guest_string(SELECTED_PROJECT_BUFFER), "ALPHA");
    EXPECT_EQ(editor_win_delete_project.get(), 0u);
    EXPECT_EQ(editor_win_open_project.get(), 0u);
    EXPECT_EQ(read_u8(project_table_record(0) + project::FLAGS), 1);  // the table keeps it
    put_guest_string(TEST_SCRATCH, "ALPHA");
    // Selecting ALPHA again unpacks it afresh, and the 0x07 is back: the delete changed the
    // unpacked copy and not the packed record.
    EXPECT_EQ(call_lifted(0x449BF9, {.eax = TEST_SCRATCH}).eax, SELECTED_PROJECT_BUFFER);
    EXPECT_EQ(read_u8(SELECTED_PROJECT_BUFFER + project::FLAGS + 2), 0x07);
}

TEST_F(Commands, BackupsCopyTheRecordAndTheEditBuffers) {
    // Each buffer gets its own byte pattern, so a backup taken from the wrong one shows: the first
    // two bytes are 1, 4 here and 1, 2, then 2, 3, then 3, 4 below.
    for (uint32_t i = 0; i < PROJECT_BYTES; ++i) write_u8(CURRENT_PROJECT_BUFFER + i, static_cast<uint8_t>(i * 3 + 1));
    for (uint32_t i = 0; i < 0xC0; ++i) write_u8(ENTRY192_EDIT_BUFFER + i, static_cast<uint8_t>(i + 1));
    for (uint32_t i = 0; i < 0x100; ++i) write_u8(ENTRY256_EDIT_BUFFER + i, static_cast<uint8_t>(i + 2));
    for (uint32_t i = 0; i < 0x80; ++i) write_u8(ENTRY128_EDIT_BUFFER + i, static_cast<uint8_t>(i + 3));
    run(0x448A1F);
    run(0x448AA5);
    run(0x448B3D);
    run(0x448BD5);
    // Compared only after all four have run, so a later backup that overwrote an earlier one would
    // be noticed.
    EXPECT_EQ(bytes(BACKUP_PROJECT, PROJECT_BYTES), bytes(CURRENT_PROJECT_BUFFER, PROJECT_BYTES));
    EXPECT_EQ(bytes(BACKUP_ENTRY192, 0xC0), bytes(ENTRY192_EDIT_BUFFER, 0xC0));
    EXPECT_EQ(bytes(BACKUP_ENTRY256, 0x100), bytes(ENTRY256_EDIT_BUFFER, 0x100));
    EXPECT_EQ(bytes(BACKUP_ENTRY128, 0x80), bytes(ENTRY128_EDIT_BUFFER, 0x80));
}

TEST_F(Commands, TheProjectRestoreKeepsTheName) {
    for (uint32_t i = 0; i < PROJECT_BYTES; ++i) write_u8(BACKUP_PROJECT + i, static_cast<uint8_t>(i * 5 + 1));
    put_guest_string(BACKUP_PROJECT, "BACKUPNAME");
    std::memset(guest_ptr(CURRENT_PROJECT_BUFFER), 0, PROJECT_BYTES);
    put_guest_string(CURRENT_PROJECT_BUFFER, "CUR");
    run(0x448A55);
    std::vector<uint8_t> expected = bytes(BACKUP_PROJECT, PROJECT_BYTES);
    // Four bytes, the terminator included. Behind it the backup's own name goes on, which is why
    // offset 4 reads UPNAME.
    std::memcpy(expected.data(), "CUR", 4);
    EXPECT_EQ(bytes(CURRENT_PROJECT_BUFFER, PROJECT_BYTES), expected);
    EXPECT_EQ(guest_string(CURRENT_PROJECT_BUFFER + 4), "UPNAME");
}

// The entry restores through the real new-entry windows with every slot of
// the kind in use (no free slot), and through stand-ins that give a slot.
TEST_F(Commands, EntryRestoresAddACopyUnderTheNewName) {
    struct Kind {
        // The routine under test, the buffer it fills, the backup it reads and the size in bytes
        // of one entry.
        uint32_t restore, edit, backup, size;
        GuestGlobal<uint32_t> slot, new_flag, store_flag;
        // Slot i is in use when the word at table + i * stride + in_use has its bit set. The
        // tables adjoin: 8 slots of 128 bytes from 0x65FD04 end at 0x660104, and 16 of 192 from
        // there end at 0x660D04.
        uint32_t table, slots, stride, in_use, name_template, slot_index;
    };
    const Kind kinds[] = {
        {0x448ADA, ENTRY192_EDIT_BUFFER, BACKUP_ENTRY192, 0xC0, entry192_slot_ptr, editor_win_new_entry192,
         editor_win_store_entry192, 0x660104, 16, 192, 0x34, 0x447937, 0x4A4764},
        {0x448B72, ENTRY256_EDIT_BUFFER, BACKUP_ENTRY256, 0x100, entry256_slot_ptr, editor_win_new_entry256,
         editor_win_store_entry256, 0x660D04, 12, 256, 0xEC, 0x4479A3, 0x4A4770},
        {0x448C0A, ENTRY128_EDIT_BUFFER, BACKUP_ENTRY128, 0x80, entry128_slot_ptr, editor_win_new_entry128,
         editor_win_store_entry128, 0x65FD04, 8, 128, 0x18, 0x44797F, 0x4A4768},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.restore);
        for (uint32_t i = 0; i < k.size; ++i) write_u8(k.backup + i, static_cast<uint8_t>(i + 0x11));
        put_guest_string(k.backup, "BACKUPNAME");
        // The window names the entry from its template and the kind's last
        // slot index even when no slot is free.
        put_guest_string(k.name_template, "NEW");
        write_u32(k.slot_index, 3);
        for (uint32_t i = 0; i < k.slots; ++i) write_u32(k.table + i * k.stride + k.in_use, 1);
        editor_project_record.set(CURRENT_PROJECT_BUFFER);  // no new project first
        // A stale slot pointer and both raised flags, so that the zeros expected below must come
        // from the restore.
        k.slot.set(0x1234), k.new_flag.set(1), k.store_flag.set(1);
        editor_win_store_project.set(0);
        run(k.restore);
        std::vector<uint8_t> expected = bytes(k.backup, k.size);
        // NEW3 and its terminator cover BACKU; from the sixth byte on, the entry must equal the
        // backup.
        std::memcpy(expected.data(), "NEW3", 5);
        EXPECT_EQ(bytes(k.edit, k.size), expected);
        EXPECT_EQ(k.slot.get(), 0u);
        EXPECT_EQ(k.new_flag.get(), 0u);
        EXPECT_EQ(k.store_flag.get(), 0u);
        // The restore requests a project store even when it found no slot for the entry.
        EXPECT_EQ(editor_win_store_project.get(), 1u);
    }
    // With a free slot: the stand-ins name the new entry and store it.
    static constexpr uint32_t SLOT = CURRENT_PROJECT_BUFFER + project::ACTORS + 5 * project::ACTOR_SIZE;
    const StandIn new_entry(editor_new_entry192, [] {
        entry192_slot_ptr.set(SLOT);
        // The real window is replaced, so clearing the edit buffer here proves that the contents
        // stored later came from the backup.
        std::memset(guest_ptr(ENTRY192_EDIT_BUFFER), 0, 0xC0);
        put_guest_string(ENTRY192_EDIT_BUFFER, "ACTOR5");
        stand_in_return();
    });
    const StandIn store(editor_store_entry192, [] {
        // The slot receives the edit buffer as it is at this moment, so the restore must have put
        // back the contents and the new name before it calls the store.
        std::memcpy(guest_ptr(entry192_slot_ptr.get()), guest_ptr(ENTRY192_EDIT_BUFFER), 0xC0);
        stand_in_return();
    });
    run(0x448ADA);
    // This backup still holds the pattern and name from the first round of the loop; the other
    // rounds wrote to their own backups.
    std::vector<uint8_t> expected = bytes(BACKUP_ENTRY192, 0xC0);
    std::memcpy(expected.data(), "ACTOR5", 7);
    EXPECT_EQ(bytes(SLOT, 0xC0), expected);
}

}  // namespace
