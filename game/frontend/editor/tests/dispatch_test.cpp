// editor_window_dispatch: one window per call in the rows' order, borrowed
// flags, the chains and the idle palette copy.
#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/editor/editor_entries.h"
#include "game/frontend/editor/tests/overlay_fixture.h"
#include "game/frontend/frontend.h"
#include "game/loading/entry/entry.h"

namespace {

#define SPY(fn) keep(fn, [] { record_call(#fn), stand_in_return(); })

// Short name for the edit buffer whose fields at +0x10, +0x14 and +0x2C the picker tests below
// expect to be filled.
constexpr uint32_t RULE = ENTRY64_EDIT_BUFFER;

// SetUp installs a spy for each window routine, list builder and hand-over routine, so no editor
// window really opens. A test that needs a routine to close its window or change a flag declares a
// local StandIn over the spy.
class Dispatch : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        SPY(editor_hot_keys);
        SPY(editor_list_files_a), SPY(editor_list_files_b), SPY(editor_list_files_c), SPY(editor_list_files_d);
        SPY(editor_list_palette_names);
        SPY(editor_new_entry64), SPY(editor_open_entry64), SPY(editor_store_entry64), SPY(editor_delete_entry64);
        SPY(editor_new_entry192), SPY(editor_open_entry192), SPY(editor_store_entry192), SPY(editor_delete_entry192);
        SPY(editor_new_entry128), SPY(editor_open_entry128), SPY(editor_store_entry128), SPY(editor_delete_entry128);
        SPY(editor_new_entry256), SPY(editor_open_entry256), SPY(editor_store_entry256), SPY(editor_delete_entry256);
        SPY(editor_pick_project_b), SPY(editor_add_path_point), SPY(editor_remove_path_point);
        SPY(editor_new_project), SPY(editor_open_project), SPY(editor_store_project), SPY(editor_delete_project);
        SPY(editor_pick_file_a), SPY(editor_pick_file_b), SPY(editor_pick_file_c), SPY(editor_pick_file_d);
        SPY(editor_pick_palette_name);
        SPY(set_current_project);
        // Recorded by hand rather than by SPY because the state at the moment of the call matters.
        // Both globals are packed into one value: the project address shifted left by one, with
        // the load-pending flag in bit 0. A pending load of the project buffer therefore reads as
        // CURRENT_PROJECT_BUFFER << 1 | 1.
        keep(enter_location, [] {
            record_call("enter_location", 0, current_project.get() << 1 | location_load_pending.get());
            stand_in_return();
        });
    }
    // Runs the dispatcher once and returns its EAX, which the tests expect to be 1 when a row ran
    // and 0 on an idle frame. EAX is left out of the register check for that reason.
    uint32_t run() {
        editor_calls().clear();
        // Each register gets a different value, so two registers restored in the wrong order fail
        // the check as surely as a lost one.
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x44C625, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
    using Names = std::vector<std::string>;
    // The calls after the hot keys.
    Names windows() {
        Names n = editor_call_names();
        EXPECT_EQ(n.at(0), "editor_hot_keys");
        n.erase(n.begin());
        return n;
    }
};

TEST_F(Dispatch, OneWindowInTheRowsOrder) {
    // Each row alone: the routines it runs (a picker's list built first).
    struct Case {
        GuestGlobal<uint32_t> flag;
        Names calls;
    };
    const Case cases[] = {
        {editor_win_new_entry64, {"editor_new_entry64"}},
        {editor_win_open_entry64, {"editor_open_entry64"}},
        {editor_win_delete_entry64, {"editor_delete_entry64"}},
        {editor_win_open_entry192, {"editor_open_entry192"}},
        {editor_win_pick_entry192_file_1c, {"editor_list_files_d", "editor_pick_file_d"}},
        {editor_win_delete_entry192, {"editor_delete_entry192"}},
        {editor_win_new_entry128, {"editor_new_entry128"}},
        {editor_win_open_entry128, {"editor_open_entry128"}},
        {editor_win_delete_entry128, {"editor_delete_entry128"}},
        {editor_win_pick_entry128_project, {"editor_pick_project_b"}},
        {editor_win_new_entry256, {"editor_new_entry256"}},
        {editor_win_open_entry256, {"editor_open_entry256"}},
        {editor_win_delete_entry256, {"editor_delete_entry256"}},
        {editor_win_add_path_point, {"editor_add_path_point"}},
        {editor_win_remove_path_point, {"editor_remove_path_point"}},
        {editor_win_pick_project_file_3c, {"editor_list_files_b", "editor_pick_file_b"}},
        {editor_win_new_project, {"editor_new_project"}},
        {editor_win_pick_project_file_5c, {"editor_list_files_c", "editor_pick_file_c"}},
    };
    for (const Case& k : cases) {
        // The spies never clear a flag, so the loop lowers it itself at the end of the pass. Left
        // raised, an earlier row would win over the cases that follow.
        k.flag.set(1);
        EXPECT_EQ(run(), 1u);
        // The flag's guest address is printed in hex because the flags carry no other name that
        // would tell which case failed.
        EXPECT_EQ(windows(), k.calls) << std::hex << k.flag.va;
        k.flag.set(0);
    }
    // Two flags: the earlier row only; a flag of 2 neither runs nor blocks.
    editor_win_new_entry64.set(1), editor_win_new_project.set(1);
    run();
    EXPECT_EQ(windows(), Names{"editor_new_entry64"});
    // Only the exact value 1 opens a row: with 2 in the earlier flag the later row, still at 1
    // from above, gets its turn.
    editor_win_new_entry64.set(2);
    run();
    EXPECT_EQ(windows(), Names{"editor_new_project"});
    // Pins the call site too: 29 steps of 0x2C bytes are 0x4FC, so the call must return to
    // 0x44CB4C.
    EXPECT_EQ(editor_calls()[1].return_va, 0x44C650u + 0x2C * 29);
}

TEST_F(Dispatch, StoresRaiseTheProjectStore) {
    for (GuestGlobal<uint32_t> flag :
         {editor_win_store_entry64, editor_win_store_entry192, editor_win_store_entry128, editor_win_store_entry256}) {
        // Lowered before each pass, since the previous pass left it at 1 and would hide a store
        // row that fails to raise it.
        editor_win_store_project.set(0);
        flag.set(1);
        run();
        EXPECT_EQ(editor_win_store_project.get(), 1u);
        flag.set(0);
    }
    for (GuestGlobal<uint32_t> flag : {editor_win_store_project, editor_win_delete_project}) {
        // Cleared per pass for the same reason. The spy does not close the window, so the mark is
        // set although the row's flag is still 1.
        project_database_modified.set(0);
        flag.set(1);
        run();
        EXPECT_EQ(project_database_modified.get(), 1u);  // open or closed
        flag.set(0);
    }
}

TEST_F(Dispatch, IdleFramesSetTheNinePaletteSettings) {
    // Nine dwords from +0x18 to +0x38 get distinct values, 0x100 to 0x108, so a setting copied to
    // the wrong place shows up.
    for (uint32_t i = 0; i < 9; ++i) write_u32(CURRENT_PROJECT_BUFFER + 0x18 + 4 * i, 0x100 + i);
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(windows(), Names{});
    // The targets follow the source order but are not contiguous, and the last three run
    // downwards: the dword at +0x30, holding 0x106, goes to 0x62630C and the next one to 0x626308.
    const uint32_t to[9] = {0x4A0F88, 0x4A0F8C, 0x4A0F90, 0x4A0FA0, 0x4A0FA4, 0x4A0FA8, 0x62630C, 0x626308, 0x626304};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(read_u32(to[i]), 0x100 + i) << i;
    // A flag raised by the hot keys runs in the same call.
    const StandIn keys(editor_hot_keys, [] {
        editor_win_new_project.set(1);
        stand_in_return();
    });
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(editor_call_names(), Names{"editor_new_project"});
}

TEST_F(Dispatch, BorrowedPickers) {
    // Row 1 lends picker A's flag (copied in, copied back).
    const StandIn a(editor_pick_file_a, [] {
        record_call("editor_pick_file_a", 0, editor_win_pick_entry192_model.get());
        if (read_u8(0x700000) == 1) editor_win_pick_entry192_model.set(0);  // closes
        stand_in_return();
    });
    commit(0x700000, 0x1000);
    editor_win_pick_project_file_8c.set(1);
    run();
    EXPECT_EQ(windows(), (Names{"editor_list_files_a", "editor_pick_file_a"}));
    // Index 2 is the picker, after the hot keys and the list builder. EAX carries the field that
    // is to receive the chosen file name.
    EXPECT_EQ(editor_calls()[2].eax, CURRENT_PROJECT_BUFFER + 0x8C);
    EXPECT_EQ(editor_calls()[2].seen, 1u);
    EXPECT_EQ(editor_win_pick_project_file_8c.get(), 1u);  // still open
    write_u8(0x700000, 1);
    run();
    EXPECT_EQ(editor_win_pick_project_file_8c.get(), 0u);
    EXPECT_EQ(editor_win_pick_entry192_model.get(), 0u);  // as the picker left it

    // Row 22: closed sets the modified mark; the borrowed flag always goes.
    for (uint8_t closes : {0, 1}) {
        write_u8(0x700000, closes);
        editor_win_pick_entry128_file.set(1), project_database_modified.set(0);
        run();
        EXPECT_EQ(editor_calls()[2].eax, ENTRY128_EDIT_BUFFER + 0x3C);
        EXPECT_EQ(editor_win_pick_entry128_file.get(), closes ? 0u : 1u);
        EXPECT_EQ(project_database_modified.get(), closes ? 1u : 0u);
        EXPECT_EQ(editor_win_pick_entry192_model.get(), 0u);
    }
    editor_win_pick_entry128_file.set(0);

    // Row 2 lends picker B's flag and clears it after.
    const StandIn b(editor_pick_file_b, [] {
        record_call("editor_pick_file_b", 0, editor_win_pick_project_file_3c.get());
        stand_in_return();
    });
    editor_win_pick_entry64_file.set(1);
    run();
    EXPECT_EQ(windows(), (Names{"editor_list_files_b", "editor_pick_file_b"}));
    EXPECT_EQ(editor_calls()[2].eax, RULE + 0x2C);
    EXPECT_EQ(editor_calls()[2].seen, 1u);
    EXPECT_EQ(editor_win_pick_entry64_file.get(), 1u);
    EXPECT_EQ(editor_win_pick_project_file_3c.get(), 0u);
    editor_win_pick_entry64_file.set(0);

    // Rows 35..37: the palette picker on each row's own flag.
    const StandIn p(editor_pick_palette_name, [] {
        record_call("editor_pick_palette_name", 0, editor_win_pick_palette.get());
        editor_win_pick_palette.set(0);
        stand_in_return();
    });
    const GuestGlobal<uint32_t> rows[] = {editor_win_pick_project_palette_7c, editor_win_pick_project_palette_6c,
                                          editor_win_pick_project_palette_4c};
    // Runs parallel to rows: the flag at index 0 goes with the field at +0x7C, index 1 with +0x6C
    // and index 2 with +0x4C.
    const uint32_t fields[] = {0x7C, 0x6C, 0x4C};
    for (int k = 0; k < 3; ++k) {
        rows[k].set(1);
        run();
        EXPECT_EQ(windows(), (Names{"editor_list_palette_names", "editor_pick_palette_name"}));
        EXPECT_EQ(editor_calls()[2].eax, CURRENT_PROJECT_BUFFER + fields[k]);
        EXPECT_EQ(editor_calls()[2].seen, 1u);
        EXPECT_EQ(rows[k].get(), 0u);
    }
}

TEST_F(Dispatch, RuleReferencesFromTheEntryLists) {
    // The entry list is lent to a rule field here. The byte at 0x700000 decides whether it closes:
    // zero keeps it open.
    const StandIn open(editor_open_entry192, [] {
        record_call("editor_open_entry192", 0, editor_win_open_entry192.get());
        if (read_u8(0x700000)) editor_win_open_entry192.set(0);
        stand_in_return();
    });
    commit(0x700000, 0x1000);
    entry192_pick_selection.set(0xFFFFFFFF);
    // 5 differs from the pending selection of -1, so a store made too early, while the list is
    // still open, would be seen.
    write_u32(RULE + 0x14, 5);
    editor_win_pick_rule_actor_b.set(1);
    run();  // still open: nothing stored, the flag stays
    EXPECT_EQ(editor_calls()[1].seen, 1u);
    EXPECT_EQ(read_u32(RULE + 0x14), 5u);
    EXPECT_EQ(editor_win_pick_rule_actor_b.get(), 1u);
    EXPECT_EQ(editor_win_open_entry192.get(), 0u);
    write_u8(0x700000, 1);
    run();  // closed without a choice: -1 stored
    EXPECT_EQ(read_u32(RULE + 0x14), 0xFFFFFFFFu);
    EXPECT_EQ(editor_win_pick_rule_actor_b.get(), 0u);

    const StandIn regions(editor_open_entry256, [] {
        editor_win_open_entry256.set(0);
        stand_in_return();
    });
    // A real choice is stored as it is: selection 3 must arrive in the rule's dword at +0x10 in
    // the same call that closes the list.
    entry256_pick_selection.set(3);
    editor_win_pick_rule_region_a.set(1);
    run();
    EXPECT_EQ(read_u32(RULE + 0x10), 3u);
    EXPECT_EQ(editor_win_pick_rule_region_a.get(), 0u);
}

// Follows a chain over several frames: new actor, model list, actor store, project store, reload.
// Each step raises the flag of a later one, and since one window runs per call, each run() below
// advances the chain by one step.
TEST_F(Dispatch, ANewActorsModelStoresAndReloads) {
    put_guest_string(DEFAULT_RECORD_NAME, "EMPTY");
    editor_project_record.set(0x660000);
    editor_win_new_entry192.set(1);
    run();
    EXPECT_EQ(editor_win_pick_entry192_model.get(), 1u);  // the model list next
    // Lowered by hand because the spy does not close the window; otherwise this row would run
    // again instead of the model list.
    editor_win_new_entry192.set(0);
    // Closed on the default name: nothing follows.
    put_guest_string(ENTRY192_EDIT_BUFFER + 0x0C, "EMPTY");
    // Closes at once without touching the model field, so the name planted in the edit buffer
    // stands for the user's choice.
    const StandIn close(editor_pick_file_a, [] {
        record_call("editor_pick_file_a");
        editor_win_pick_entry192_model.set(0);
        stand_in_return();
    });
    run();
    EXPECT_EQ(windows(), (Names{"editor_list_files_a", "editor_pick_file_a"}));
    EXPECT_EQ(editor_calls()[2].eax, ENTRY192_EDIT_BUFFER + 0x0C);
    EXPECT_EQ(editor_win_store_entry192.get(), 0u);
    EXPECT_EQ(editor_win_reload_location.get(), 0u);
    // Another model: store the actor, then the project, then reload.
    editor_win_pick_entry192_model.set(1);
    put_guest_string(ENTRY192_EDIT_BUFFER + 0x0C, "BOAT");
    run();
    EXPECT_EQ(editor_win_store_entry192.get(), 1u);
    EXPECT_EQ(editor_win_reload_location.get(), 1u);
    // Stores close their own windows here. If this flag stayed at 1 the actor store would run on
    // each frame and the project store would never get its turn.
    const StandIn store(editor_store_entry192, [] { editor_win_store_entry192.set(0), stand_in_return(); });
    const StandIn project(editor_store_project, [] {
        record_call("editor_store_project");
        editor_win_store_project.set(0);
        stand_in_return();
    });
    run();
    EXPECT_EQ(editor_win_store_project.get(), 1u);
    run();
    EXPECT_EQ(windows(), Names{"editor_store_project"});
    // Both are zeroed so that the values seen by enter_location below must have been written by
    // the dispatcher before that call.
    current_project.set(0), location_load_pending.set(0);
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(windows(), (Names{"set_current_project", "enter_location"}));
    // The reload hands the project record to set_current_project first and enters the location
    // after it.
    EXPECT_EQ(editor_calls()[1].eax, 0x660000u);
    EXPECT_EQ(editor_calls()[2].seen, CURRENT_PROJECT_BUFFER << 1 | 1);
    EXPECT_EQ(editor_win_reload_location.get(), 0u);
    // Without a project record the reload does nothing but close.
    editor_project_record.set(0);
    editor_win_reload_location.set(1);
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(windows(), Names{});
    EXPECT_EQ(editor_win_reload_location.get(), 0u);
}

TEST_F(Dispatch, OpeningAProjectEntersItsLocation) {
    const StandIn open(editor_open_project, [] {
        record_call("editor_open_project");
        // The guest byte becomes the window's flag, so 1 keeps the window open and 0 closes it.
        editor_win_open_project.set(read_u8(0x700000));
        stand_in_return();
    });
    commit(0x700000, 0x1000);
    struct Case {
        uint8_t still_open;
        uint32_t record;
        Names calls;
    };
    // Entering the location needs both a closed window and a non-zero record. The first case lacks
    // the close, the second the record, and the third has both.
    for (const Case& k : {Case{1, 0x660000, {"editor_open_project"}}, Case{0, 0, {"editor_open_project"}},
                          Case{0, 0x660000, {"editor_open_project", "enter_location"}}}) {
        write_u8(0x700000, k.still_open);
        editor_project_record.set(k.record);
        editor_win_open_project.set(1);
        current_project.set(0), location_load_pending.set(0);
        run();
        EXPECT_EQ(windows(), k.calls);
        // Only the third case logs a call at index 2; reading it in the others would run past the
        // end of the log.
        if (k.calls.size() == 2) EXPECT_EQ(editor_calls()[2].seen, CURRENT_PROJECT_BUFFER << 1 | 1);
    }
}

}  // namespace
