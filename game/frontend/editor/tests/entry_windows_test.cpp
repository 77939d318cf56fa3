// The new, open, delete and store windows, the boxes and the zone's
// location-name window over the four kinds.
#include "game/frontend/editor/tests/entries_fixture.h"

namespace {

constexpr uint32_t KEY_ESCAPE = 27, KEY_SPACE = 32;

class EntryWindows : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        // A zeroed buffer has no slot in use and no names in it, so each test starts from empty
        // tables and plants only the slots it needs.
        fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
    }
    const StandIn printer{print_plain_text, record_print};
};

// --- new ---------------------------------------------------------------------

int new_project_calls = 0;
// Counts the call, then runs the real routine, so that the cleared buffer and the window flag the
// test looks at still come about.
void count_new_project() {
    ++new_project_calls;
    sub_00449E7A();
}

TEST_F(EntryWindows, NewTakesTheFirstFreeSlotAndNamesIt) {
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
        // The 0xAA fill stands for leftovers of an earlier entry. The checks below can pass only
        // if the window writes the defaults over it.
        fill(k.buffer, k.stride, 0xAA);
        write_u32(k.new_flag, 1);
        const StackChecks checks;
        run(k.new_window);
        EXPECT_EQ(checks.seen()[0].frame, 0x30u);
        EXPECT_EQ(read_u32(k.slot_ptr), k.table);
        EXPECT_EQ(read_u32(k.slot_index), 0u);
        EXPECT_EQ(guest_string(k.buffer), std::string(k.template_text) + "0");
        EXPECT_EQ(read_u8(k.buffer + k.in_use), 1u);  // the defaults, then the name
        EXPECT_EQ(read_u32(k.new_flag), 0u);
        // The window fills the edit buffer and points at the slot, but leaves the table itself
        // zero. The slot stays free until something is stored in it, which is why a second new
        // window below gets the same one.
        EXPECT_EQ(bytes(k.table, k.stride * k.slots), std::vector<uint8_t>(k.stride * k.slots, 0));

        // A gap at 2; then two windows in a row take the same slot.
        for (uint32_t i : {0u, 1u, 3u}) use(k, i, "U");
        run(k.new_window);
        run(k.new_window);
        EXPECT_EQ(read_u32(k.slot_ptr), slot(k, 2));
        EXPECT_EQ(guest_string(k.buffer), std::string(k.template_text) + "2");

        if (k.slots > 10) {
            // Slots 0 to 9 are now taken, the gap at 2 included, so the search ends at 10 and the
            // name gets two digits.
            for (uint32_t i = 0; i < 10; ++i) use(k, i, "U");
            run(k.new_window);
            EXPECT_EQ(read_u32(k.slot_ptr), slot(k, 10));
            EXPECT_EQ(guest_string(k.buffer), std::string(k.template_text) + "10");
        }
        // A full table: no slot, the name from the index the last search left.
        for (uint32_t i = 0; i < k.slots; ++i) use(k, i, "U");
        // A planted index. A search that finds nothing leaves it alone, so the name ends in 7
        // although the slot pointer is 0.
        write_u32(k.slot_index, 7);
        fill(k.buffer, k.stride, 0xAA);
        write_u32(k.new_flag, 1);
        run(k.new_window);
        EXPECT_EQ(read_u32(k.slot_ptr), 0u);
        EXPECT_EQ(read_u32(k.slot_index), 7u);
        EXPECT_EQ(guest_string(k.buffer), std::string(k.template_text) + "7");
        EXPECT_EQ(read_u8(k.buffer + k.stride - 1), 0u);  // reset
        EXPECT_EQ(read_u32(k.new_flag), 0u);
    }
}

// With no project being edited the actor and rule windows start one first
// (the buffer cleared); the zone and region windows search the buffer as
// it stands.
TEST_F(EntryWindows, NewStartsAProjectForActorsAndRules) {
    const StandIn spy(editor_new_project, count_new_project);
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        // True for the actor and rule tables, told apart by their addresses.
        const bool creates = k.table == 0x660104 || k.table == 0x661904;
        fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
        // Slot 0 is taken on purpose. If a project is started, the clearing frees it again and the
        // name ends in 0; if not, the search goes on to slot 1 and the name ends in 1.
        use(k, 0, "Used");
        // A marker in the buffer: it reads 0 afterwards if the buffer was cleared and keeps its
        // value if not.
        write_u32(CURRENT_PROJECT_BUFFER + 0x100, 0x5A5A5A5A);
        editor_project_record.set(0);
        editor_win_new_project.set(1);
        new_project_calls = 0;
        run(k.new_window);
        EXPECT_EQ(new_project_calls, creates ? 1 : 0);
        EXPECT_EQ(read_u32(k.slot_ptr), creates ? k.table : slot(k, 1));
        EXPECT_EQ(guest_string(k.buffer), std::string(k.template_text) + (creates ? "0" : "1"));
        EXPECT_EQ(read_u32(CURRENT_PROJECT_BUFFER + 0x100), creates ? 0u : 0x5A5A5A5Au);
        if (creates) {
            EXPECT_EQ(read_u8(CURRENT_PROJECT_BUFFER + project::FLAGS) & 1, 1u);
            EXPECT_EQ(editor_win_new_project.get(), 0u);
        }
        // A project being edited: no new one.
        editor_project_record.set(0x12340000);
        new_project_calls = 0;
        run(k.new_window);
        EXPECT_EQ(new_project_calls, 0);
    }
}

// A 12-character template: read as 11 characters, the name cut to 11 and
// its terminator; a 9-character template keeps its two digits.
TEST_F(EntryWindows, NewNamesFitTheNameField) {
    const Kind& actor = KINDS[0];
    // Writes A to L with no terminator. L is dropped by the 11-character read, and the slot digit
    // finds no room after K, so the name is the bare template.
    for (uint32_t i = 0; i < 12; ++i) write_u8(actor.template_va + i, static_cast<uint8_t>('A' + i));
    run(actor.new_window);
    EXPECT_EQ(guest_string(actor.buffer), "ABCDEFGHIJK");
    EXPECT_EQ(guest_string(actor.buffer + 0x0C), DEFAULT_NAME);  // the model name untouched
    put_guest_string(actor.template_va, "NINECHARS");
    // With ten slots taken the index is 10. Nine characters and two digits make 11, which with the
    // terminator exactly fill the 12 bytes before the model name.
    for (uint32_t i = 0; i < 10; ++i) use(actor, i, "U");
    run(actor.new_window);
    EXPECT_EQ(guest_string(actor.buffer), "NINECHARS10");
}

// --- open --------------------------------------------------------------------

TEST_F(EntryWindows, OpenLoadsTheChosenEntry) {
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
        use(k, 1, "First");
        // The used slots 1 and 4 become list rows 0 and 1, so selection 1 must lead to slot 4.
        // Taking the row number for the slot number would load slot 1.
        use(k, 4, "Second");
        // A pattern behind the 12-byte name lets the comparison below notice a copy that stops
        // short. It may run over the in-use word, which is therefore set again afterwards.
        for (uint32_t i = 12; i < k.stride; ++i) write_u8(slot(k, 4) + i, static_cast<uint8_t>(i));
        write_u32(slot(k, 4) + k.in_use, 1);
        fill(k.buffer, k.stride, 0xAA);
        // A stale pointer and a planted index: the open window must reset the first even when
        // nothing is chosen, and must leave the second at 6.
        write_u32(k.slot_ptr, slot(k, 1));
        write_u32(k.slot_index, 6);
        write_u32(k.open_flag, 1);
        write_u32(k.selection, 1);
        mouse_buttons.set(0);

        // No choice: the list built, the slot pointer 0, the buffer kept.
        last_key_code.set(0);
        const StackChecks checks;
        run(k.open);
        EXPECT_EQ(checks.seen()[0].frame, 44u);
        EXPECT_EQ(read_u32(k.count), 2u);
        EXPECT_EQ(read_u32(k.open_flag), 1u);
        EXPECT_EQ(read_u32(k.slot_ptr), 0u);
        EXPECT_EQ(read_u8(k.buffer), 0xAAu);

        // Space chooses list row 1: slot 4 loaded in the same call.
        last_key_code.set(KEY_SPACE);
        run(k.open);
        EXPECT_EQ(read_u32(k.open_flag), 0u);
        EXPECT_EQ(read_u32(k.slot_ptr), slot(k, 4));
        EXPECT_EQ(bytes(k.buffer, k.stride), bytes(slot(k, 4), k.stride));
        EXPECT_EQ(read_u32(k.slot_index), 6u);

        // Escape: closed, nothing bears the initial text.
        fill(k.buffer, k.stride, 0xAA);
        write_u32(k.open_flag, 1);
        last_key_code.set(KEY_ESCAPE);
        run(k.open);
        EXPECT_EQ(read_u32(k.open_flag), 0u);
        EXPECT_EQ(read_u32(k.slot_ptr), 0u);
        EXPECT_EQ(read_u8(k.buffer), 0xAAu);

        // A slot bearing the initial text is loaded without a choice.
        put_guest_string(slot(k, 6), k.open_text);
        write_u32(k.open_flag, 1);
        last_key_code.set(0);
        run(k.open);
        // The picker was not closed, so the window stays open even though an entry was loaded.
        EXPECT_EQ(read_u32(k.open_flag), 1u);
        EXPECT_EQ(read_u32(k.slot_ptr), slot(k, 6));
        EXPECT_EQ(guest_string(k.buffer), k.open_text);
    }
}

// --- delete ------------------------------------------------------------------

TEST_F(EntryWindows, DeleteClearsTheChosenSlot) {
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        // The region window differs in two ways: it does not rebuild its list, and it leaves the
        // name in the deleted slot.
        const bool region = k.table == 0x660D04;
        fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
        use(k, 2, "Gate");
        // Two slots with one name: the choice is handed on as text, so the lookup takes the first
        // match, slot 2, and slot 5 must survive.
        use(k, 5, "Gate");
        write_u32(slot(k, 2) + k.in_use, 0x00000F01u);  // flag bits too
        put_guest_string(slot(k, 2) + 0x0C, "Kept");
        if (region) {  // the region list as the region open window last built it
            // The list has to be built before the delete window runs. Escape closes the open
            // window again but leaves the list in place.
            write_u32(k.open_flag, 1);
            last_key_code.set(KEY_ESCAPE);
            run(k.open);
        }
        const auto before = bytes(slot(k, 2), k.stride);
        write_u32(k.delete_flag, 1);
        write_u32(k.selection, 0);
        editor_win_store_project.set(0);
        project_database_modified.set(0);
        last_key_code.set(KEY_SPACE);
        mouse_buttons.set(0);
        printed.clear();
        const StackChecks checks;
        run(k.del);
        EXPECT_EQ(checks.seen()[0].frame, 48u);
        EXPECT_EQ(checks.seen()[0].return_va, k.del + 0x0A);
        EXPECT_EQ(printed[0], (Printed{guest_string(k.title_va), k.title_va, 150, 20, 0}));
        EXPECT_EQ(read_u32(k.slot_ptr), slot(k, 2));
        EXPECT_EQ(read_u32(slot(k, 2) + k.in_use), 0u);
        // The expected slot is the old one with the four in-use bytes zeroed and, except for a
        // region, the first name byte too. \"Gate\" becomes a zero followed by \"ate\", and the
        // rest, such as \"Kept\", is unchanged.
        auto want = before;
        for (int i = 0; i < 4; ++i) want[k.in_use + i] = 0;
        if (!region) want[0] = 0;
        EXPECT_EQ(bytes(slot(k, 2), k.stride), want);
        EXPECT_EQ(read_u32(slot(k, 5) + k.in_use), 1u);  // the second of the name stays
        // Deleting changes only the project buffer in memory, so the window also raises the store
        // window's flag and marks the database as modified.
        EXPECT_EQ(editor_win_store_project.get(), 1u);
        EXPECT_EQ(project_database_modified.get(), 1u);
        EXPECT_EQ(read_u32(k.delete_flag), 0u);
        EXPECT_EQ(read_u32(k.open_flag), 0u);
        if (region) {  // the name stays: still found by it
            scratch();
            put_guest_string(TEST_SCRATCH, "Gate");
            EXPECT_EQ(run(k.find, TEST_SCRATCH).eax, slot(k, 2));
        }
    }
}

TEST_F(EntryWindows, DeleteWaitsAndCancels) {
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
        use(k, 0, "Keep");
        // A stale pointer to a live slot. It must be 0 after a call without a choice, and the slot
        // must stay in use.
        write_u32(k.slot_ptr, slot(k, 0));
        write_u32(k.delete_flag, 1);
        write_u32(k.open_flag, 0);
        editor_win_store_project.set(0);
        mouse_buttons.set(0);
        last_key_code.set(0);
        run(k.del);  // waiting
        EXPECT_EQ(read_u32(k.delete_flag), 1u);
        EXPECT_EQ(read_u32(k.open_flag), 0u);
        EXPECT_EQ(read_u32(k.slot_ptr), 0u);
        last_key_code.set(KEY_ESCAPE);
        run(k.del);  // cancel
        EXPECT_EQ(read_u32(k.delete_flag), 0u);
        EXPECT_EQ(read_u32(k.open_flag), 0u);
        EXPECT_EQ(read_u32(slot(k, 0) + k.in_use), 1u);
        EXPECT_EQ(editor_win_store_project.get(), 0u);
        // A slot bearing the initial text is cleared without a choice.
        use(k, 3, k.delete_text);
        write_u32(k.delete_flag, 1);
        last_key_code.set(0);
        run(k.del);
        EXPECT_EQ(read_u32(slot(k, 3) + k.in_use), 0u);
        EXPECT_EQ(read_u32(k.slot_ptr), slot(k, 3));
        EXPECT_EQ(editor_win_store_project.get(), 1u);
        // The slot is gone, but the picker never closed, so the delete window remains open.
        EXPECT_EQ(read_u32(k.delete_flag), 1u);
    }
}

// The region delete window shows the list as the open window built it: an
// entry deleted since is still offered and found by its kept name.
TEST_F(EntryWindows, RegionDeleteShowsTheStaleList) {
    const Kind& r = KINDS[3];
    use(r, 0, "Old");
    // The order matters: the list is built while \"Old\" is the only region, and the table is
    // changed only after that.
    write_u32(r.open_flag, 1);
    last_key_code.set(KEY_ESCAPE);
    run(r.open);
    write_u32(slot(r, 0) + r.in_use, 0);  // deleted since
    use(r, 1, "New");
    write_u32(r.delete_flag, 1);
    write_u32(r.selection, 0);
    last_key_code.set(KEY_SPACE);
    editor_win_store_project.set(0);
    printed.clear();
    run(r.del);
    // A rebuilt list would also hold one entry, \"New\", so the count alone proves little. The
    // printed texts and the slot pointer below show that the old list was used.
    EXPECT_EQ(read_u32(r.count), 1u);
    bool shows_new = false;
    for (const Printed& p : printed) shows_new |= p.text == "New";
    EXPECT_FALSE(shows_new);
    EXPECT_EQ(read_u32(r.slot_ptr), slot(r, 0));
    EXPECT_EQ(editor_win_store_project.get(), 1u);
    EXPECT_EQ(read_u32(slot(r, 1) + r.in_use), 1u);
}

// The delete windows' return addresses: stack check, builder, print,
// picker, lookup.
std::vector<uint32_t> returns;
LiftedFn spied[3];
template <int I>
void spy() {
    // On entry the top of the guest stack is the return address. It must be read before the real
    // routine runs, because that one pops it.
    returns.push_back(read_u32(guest().esp));
    spied[I]();
}
void spy_print() {
    returns.push_back(read_u32(guest().esp));
    record_print();
}

TEST_F(EntryWindows, DeleteWindowsPushTheirReturnAddresses) {
    // The three tables follow the order of KINDS, with the region last; index i must mean the same
    // kind in all of them.
    const LiftedFn builders[4] = {editor_list_entries192, editor_list_entries64, editor_list_entries128,
                                  editor_list_entries256};
    const LiftedFn pickers[4] = {editor_pick_entry192, editor_pick_entry64, editor_pick_entry128,
                                 editor_pick_entry256};
    const LiftedFn finds[4] = {editor_find_entry192, editor_find_entry64, editor_find_entry128,
                               editor_find_entry256};
    for (int i = 0; i < 4; ++i) {
        const Kind& k = KINDS[i];
        SCOPED_TRACE(k.name);
        spied[0] = builders[i];
        spied[1] = pickers[i];
        spied[2] = finds[i];
        const StandIn b(builders[i], spy<0>), p(pickers[i], spy<1>), f(finds[i], spy<2>);
        const StandIn t(print_plain_text, spy_print);
        returns.clear();
        write_u32(k.delete_flag, 1);
        run(k.del);
        // The region window has no builder call, so it has three addresses instead of four, and
        // each of them lies 5 bytes earlier than its counterpart in the other windows.
        const std::vector<uint32_t> want = i == 3 ? std::vector<uint32_t>{k.del + 0x48, k.del + 0x50, k.del + 0x58}
                                                  : std::vector<uint32_t>{k.del + 0x32, k.del + 0x4D, k.del + 0x55,
                                                                          k.del + 0x5D};
        // The picker's own prints come between: keep the window's calls.
        std::vector<uint32_t> own;
        for (uint32_t va : returns)
            if (va >= k.del && va < k.del + 0x80) own.push_back(va);
        EXPECT_EQ(own, want);
    }
}

// --- store and boxes ---------------------------------------------------------

void set_box(uint32_t low, std::array<int32_t, 3> lo, uint32_t high, std::array<int32_t, 3> hi) {
    for (int i = 0; i < 3; ++i) {
        write_u32(low + 4 * i, static_cast<uint32_t>(lo[i]));
        write_u32(high + 4 * i, static_cast<uint32_t>(hi[i]));
    }
}
std::array<int32_t, 3> box(uint32_t at) {
    return {static_cast<int32_t>(read_u32(at)), static_cast<int32_t>(read_u32(at + 4)),
            static_cast<int32_t>(read_u32(at + 8))};
}

TEST_F(EntryWindows, ZoneStoreOrdersTheBoxAxisByAxis) {
    const Kind& z = KINDS[2];
    fill(z.buffer, 128, 0x21);
    // One case per axis: 100 and -50 are reversed and get swapped, 7 and 7 are equal and stay, -1
    // and 1 are already in order.
    set_box(z.buffer + 0x24, {100, 7, -1}, z.buffer + 0x30, {-50, 7, 1});
    write_u32(z.slot_ptr, slot(z, 3));
    write_u32(z.store_flag, 1);
    const StackChecks checks;
    run(z.store);
    EXPECT_EQ(checks.seen()[0].frame, 32u);
    EXPECT_EQ(checks.seen()[1].frame, 36u);
    // Both the edit buffer and the slot hold the ordered box, so the two remain equal after a
    // store.
    for (uint32_t at : {z.buffer, slot(z, 3)}) {
        EXPECT_EQ(box(at + 0x24), (std::array<int32_t, 3>{-50, 7, -1}));
        EXPECT_EQ(box(at + 0x30), (std::array<int32_t, 3>{100, 7, 1}));
    }
    EXPECT_EQ(bytes(slot(z, 3), 128), bytes(z.buffer, 128));
    EXPECT_EQ(read_u32(z.store_flag), 0u);
    EXPECT_EQ(read_u32(z.slot_ptr), slot(z, 3));

    // No slot being edited: nothing stored, the box left as it is.
    fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
    // A reversed first axis that must stay reversed: with slot pointer 0 the ordering is skipped
    // along with the copy, and only the flag is cleared.
    set_box(z.buffer + 0x24, {5, 0, 0}, z.buffer + 0x30, {-5, 0, 0});
    write_u32(z.slot_ptr, 0);
    write_u32(z.store_flag, 1);
    run(z.store);
    EXPECT_EQ(box(z.buffer + 0x24)[0], 5);
    EXPECT_EQ(box(z.buffer + 0x30)[0], -5);
    EXPECT_EQ(bytes(CURRENT_PROJECT_BUFFER, PROJECT_BYTES), std::vector<uint8_t>(PROJECT_BYTES, 0));
    EXPECT_EQ(read_u32(z.store_flag), 0u);
}

TEST_F(EntryWindows, RegionStoreSwapsEveryReversedAxis) {
    const Kind& r = KINDS[3];
    for (uint32_t i = 0; i < 256; ++i) write_u8(r.buffer + i, static_cast<uint8_t>(i * 5 + 1));
    // All three axes are reversed as signed numbers. Compared as unsigned, 9 would be below -9 and
    // the first axis would stay as it is.
    set_box(r.buffer + 0x0C, {9, -3, 2000000}, r.buffer + 0x18, {-9, -4, -2000000});
    auto want = bytes(r.buffer, 256);
    write_u32(r.slot_ptr, slot(r, 11));
    run(r.store);
    EXPECT_EQ(box(slot(r, 11) + 0x0C), (std::array<int32_t, 3>{-9, -4, -2000000}));
    EXPECT_EQ(box(slot(r, 11) + 0x18), (std::array<int32_t, 3>{9, -3, 2000000}));
    const auto got = bytes(slot(r, 11), 256);
    // Starts at 0x24, just behind the box: two corners of 12 bytes each from 0x0C on.
    for (uint32_t i = 0x24; i < 256; ++i) EXPECT_EQ(got[i], want[i]) << i;
    // Slot 11 ends at 0x660D04 + 12 * 256 = 0x661904, where the rule table begins, so a copy that
    // ran too far would show up here.
    EXPECT_EQ(read_u8(0x661904), 0u);  // the first rule slot untouched
}

TEST_F(EntryWindows, ActorAndRuleStoresCopyByteForByte) {
    for (const Kind& k : {KINDS[0], KINDS[1]}) {
        SCOPED_TRACE(k.name);
        // The bytes count down from 0xF0 and wrap below zero, so a shifted or shortened copy does
        // not compare equal.
        for (uint32_t i = 0; i < k.stride; ++i) write_u8(k.buffer + i, static_cast<uint8_t>(0xF0 - i));
        write_u32(k.slot_ptr, slot(k, 15));
        write_u32(k.store_flag, 1);
        run(k.store);
        EXPECT_EQ(bytes(slot(k, 15), k.stride), bytes(k.buffer, k.stride));
        EXPECT_EQ(read_u32(k.store_flag), 0u);
    }
}

// --- the zone's location name -------------------------------------------------

void pick_forest() {
    put_guest_string(guest().eax, "Forest");
    editor_win_open_project.set(0);
    stand_in_return();
}
// Closes like a choice but writes nothing, so the location must keep its old text.
void pick_cancel() {
    editor_win_open_project.set(0);
    stand_in_return();
}

TEST_F(EntryWindows, LocationNameWindow) {
    const uint32_t location = 0x65D644 + 0x0C;
    put_guest_string(location, "Old");
    editor_win_pick_entry128_project.set(1);
    editor_win_open_project.set(1);
    const StackChecks checks;
    run(0x44B9A7);  // no key, no button: undecided
    EXPECT_EQ(checks.seen()[0].frame, 36u);
    ASSERT_GE(printed.size(), 2u);  // then the picker's own texts
    EXPECT_EQ(printed[0], (Printed{"LOCATION", 0x4C5F5F, 20, 30, 0}));
    EXPECT_EQ(printed[1], (Printed{"Old", location, 150, 30, 0}));
    // Undecided: the window's own flag stays 1 for the next frame, while the open project flag is
    // back at 0 after the call, so the project open window does not appear as well.
    EXPECT_EQ(editor_win_pick_entry128_project.get(), 1u);
    EXPECT_EQ(editor_win_open_project.get(), 0u);
    EXPECT_EQ(guest_string(location), "Old");
    {
        const StandIn s(editor_pick_project, pick_cancel);
        run(0x44B9A7);
        EXPECT_EQ(editor_win_pick_entry128_project.get(), 0u);
        EXPECT_EQ(guest_string(location), "Old");
    }
    editor_win_pick_entry128_project.set(1);
    const StandIn s(editor_pick_project, pick_forest);
    // With no zone slot being edited the name still reaches the edit buffer; this window does not
    // depend on the slot pointer.
    write_u32(KINDS[2].slot_ptr, 0);
    run(0x44B9A7);
    EXPECT_EQ(editor_win_pick_entry128_project.get(), 0u);
    EXPECT_EQ(editor_win_open_project.get(), 0u);
    EXPECT_EQ(guest_string(location), "Forest");
}

}  // namespace
