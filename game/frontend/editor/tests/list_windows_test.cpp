// The project list and the file and palette pickers, one frame per call.
#include <gtest/gtest.h>

#include "game/frontend/editor/tests/editor_fixture.h"

namespace {

// Runs four list windows one frame per call and checks what they print, select, copy and close. A
// test fills a window's name slots and count, sets its first row, selection and open flag, then
// runs a plain or a clicked frame and reads the same guest globals back. The WINDOWS table holds
// what differs between the windows, so tests of shared behaviour loop over it. A confirmed name
// lands at the address passed in eax, in most calls DESTINATION. Printing is checked where a test
// puts a spy in place of print_plain_text.
inline constexpr uint32_t DESTINATION = TEST_SCRATCH + 0x100;  // a 16-byte field and a sentinel
// As a signed row this is -1, which the windows take as no selection. An emptied list leaves its
// first row at the same value.
inline constexpr uint32_t NONE = 0xFFFFFFFF;

// The flag is 1 while the window is open and 0 once it closes. A selection must stay below bound,
// whatever the count is, and step is how far one scroll click moves the first row. The slot
// function turns a row number into the guest address of its name.
struct Window {
    const char* name;
    uint32_t va;
    GuestGlobal<uint32_t> count, first_row, selected, flag;
    uint32_t bound, step;
    uint32_t (*slot)(uint32_t);
};
// file_list_slot takes the list number first, so these wrappers fix it to fit the one-argument
// slot pointer: 2 for list c, 1 for list b.
uint32_t file_c(uint32_t k) { return file_list_slot(2, k); }
uint32_t file_b(uint32_t k) { return file_list_slot(1, k); }
const Window WINDOWS[] = {
    {"projects", 0x44991E, project_list_count, project_list_first_row, project_list_selected, editor_win_open_project,
     150, 8, project_name_slot},
    {"file c", 0x44902B, file_list_c_count, file_list_c_first_row, file_list_c_selected,
     editor_win_pick_project_file_5c, 64, 1, file_c},
    {"palette", 0x4492D1, palette_name_list_count, palette_list_first_row, palette_list_selected,
     editor_win_pick_palette, 64, 1, palette_name_slot},
    {"file b", 0x449577, file_list_b_count, file_list_b_first_row, file_list_b_selected,
     editor_win_pick_project_file_3c, 256, 8, file_b},
};

class ListWindows : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        put_guest_string(PROJECT_PICKER_TITLE, "PROJECTS");
        put_guest_string(FILE_C_PICKER_TITLE, "FILES C");
        put_guest_string(PALETTE_PICKER_TITLE, "PALETTE");
        put_guest_string(FILE_B_PICKER_TITLE, "FILES B");
        put_guest_string(LIST_SCROLL_BACK_LABEL, "UP");
        put_guest_string(LIST_SCROLL_FORWARD_LABEL, "DN");
        put_guest_string(LIST_CLOSE_LABEL, "END");
        // No button and no key, so a frame acts on input only when a test supplies it.
        mouse_buttons.set(0);
        last_key_code.set(0);
        // The fill comes before "OLD", so the bytes behind that string stay 0xEE and a copy that
        // runs past the 16-byte field shows at offset 16.
        std::memset(guest_ptr(DESTINATION), 0xEE, 32);
        put_guest_string(DESTINATION, "OLD");
    }
    // A list of n names "w<k>" (the project list with models "m<k>").
    void fill(const Window& w, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) {
            put_guest_string(w.slot(k), "w" + std::to_string(k));
            // The project window prints a model beside each name, so its rows need a second
            // string; the routine's address tells it from the three pickers.
            if (w.va == 0x44991E) put_guest_string(project_model_slot(k), "m" + std::to_string(k));
        }
        w.count.set(n);
    }
    void open(const Window& w, uint32_t first_row, uint32_t selected) {
        w.first_row.set(first_row);
        w.selected.set(selected);
        w.flag.set(1);
    }
    // The registers hold distinct values so that a lost or swapped one shows. The routine may
    // change eax, but the stack pointer must come back as it was at the call.
    void frame(const Window& w) {
        const GuestCall c{.eax = DESTINATION, .edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x515, .edi = 0xD1D};
        const GuestCall r = call_lifted(w.va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // The button is down for this one frame, so a later plain frame does not repeat the click. The
    // y is signed because a test also clicks above zero, at -7.
    void click(const Window& w, int32_t y) {
        mouse_buttons.set(1);
        mouse_y.set(static_cast<uint32_t>(y));
        frame(w);
        mouse_buttons.set(0);
    }
};

TEST_F(ListWindows, TheProjectListShowsTheTablesRecordsInUse) {
    // Clearing the table first leaves the records not set below unused, so the expected count
    // depends on this test alone.
    std::memset(guest_ptr(project_table_base()), 0, PROJECT_COUNT * PROJECT_BYTES);
    const uint32_t used[3] = {5, 9, 40};
    for (const uint32_t i : used) {
        put_guest_string(project_table_record(i), "P" + std::to_string(i));
        put_guest_string(project_table_record(i) + project::FIRST_ACTOR_MODEL, "M" + std::to_string(i));
        write_u8(project_table_record(i) + project::FLAGS, 1);
    }
    // Mended: a damaged record's unterminated name is cut to its slot.
    std::memset(guest_ptr(project_table_record(60)), 'Z', 0x14);
    // A non-zero flags field puts the damaged record in use, as the fourth entry after 5, 9 and
    // 40. Its name fills all 0x14 bytes, so 19 characters and a terminator are kept.
    write_u32(project_table_record(60) + project::FLAGS, 0x01010101);
    // The stale count shows that the build replaces it: the result is 4, not 99 + 4.
    project_list_count.set(99);
    call_lifted(0x44988F, {});
    EXPECT_EQ(project_list_count.get(), 4u);
    EXPECT_EQ(guest_string(project_name_slot(3)), std::string(19, 'Z'));
    const StandIn spy(print_plain_text, spy_print);
    // Selection 1 is the second listed record, number 9, so P9 and M9 appear in the heading at y
    // 20 and again in their row at y 60.
    open(WINDOWS[0], 0, 1);
    frame(WINDOWS[0]);
    const std::vector<Printed> expected = {
        {"PROJECTS", 20, 20, 0}, {"UP", 20, 40, 0},  {"DN", 20, 130, 0}, {"END", 20, 150, 0},
        {"P9", 150, 20, 1},      {"M9", 300, 20, 1}, {"P5", 80, 50, 1},  {"M5", 160, 50, 1},
        {"P9", 80, 60, 1},       {"M9", 160, 60, 1}, {"P40", 80, 70, 1}, {"M40", 160, 70, 1},
        {std::string(19, 'Z'), 80, 80, 1}, {"", 160, 80, 1},
    };
    EXPECT_EQ(printed, expected);
}

TEST_F(ListWindows, APickerShowsItsDestinationAndAtMostEightRows) {
    const StandIn spy(print_plain_text, spy_print);
    fill(WINDOWS[1], 12);
    // From row 2 ten of the 12 names remain, but the rows stop at eight: w2 at y 50 to w9 at y
    // 120. Selection 30 lies past the count and still prints its slot, an empty string here.
    open(WINDOWS[1], 2, 30);
    frame(WINDOWS[1]);
    std::vector<Printed> expected = {{"FILES C", 20, 20, 0}, {"UP", 20, 40, 0}, {"DN", 20, 130, 0},
                                     {"END", 20, 150, 0},    {"", 150, 20, 1},  {"OLD", 150, 30, 1}};
    for (uint32_t k = 2; k < 10; ++k) expected.push_back({"w" + std::to_string(k), 80, 50 + 10 * (k - 2), 1});
    EXPECT_EQ(printed, expected);
    // An empty list: no row, the first row left at -1.
    printed.clear();
    WINDOWS[1].count.set(0);
    WINDOWS[1].selected.set(NONE);
    frame(WINDOWS[1]);
    // Without a selection its name is not printed at all, not even as an empty string: the title,
    // three labels and the destination make five.
    EXPECT_EQ(printed.size(), 5u);
    EXPECT_EQ(WINDOWS[1].first_row.get(), NONE);
    // Row 0 of a list starting at -1 is -1 + 0, which is NONE again.
    click(WINDOWS[1], 55);
    EXPECT_EQ(WINDOWS[1].selected.get(), NONE);
    // Row 1 gives -1 + 1 = 0. It is selected although the list is empty, because the count does
    // not limit a click.
    click(WINDOWS[1], 65);
    EXPECT_EQ(WINDOWS[1].selected.get(), 0u);
}

TEST_F(ListWindows, TheBandsOfEveryWindow) {
    struct Band {
        int32_t y;
        uint32_t selected;  // NONE: unchanged from 3
        bool closes, copies;
    };
    // The name band leaves out both edges: 51 is row 0, so 4 + 0 = 4, and 129 is row 7, so 4 + 7 =
    // 11, while 50 and 130 hit nothing. Confirm takes y up to 30 in a signed comparison, hence -7;
    // close takes 150 to 160 with both ends.
    const Band bands[] = {
        {50, 3, false, false},  {130, 3, false, false}, {40, 3, false, false}, {51, 4, false, false},
        {129, 11, false, false}, {30, 3, true, true},   {31, 3, false, false}, {150, 3, true, false},
        {160, 3, true, false},  {149, 3, false, false}, {161, 3, false, false}, {-7, 3, true, true},
    };
    for (const Window& w : WINDOWS) {
        fill(w, 20);
        for (const Band& b : bands) {
            SCOPED_TRACE(std::string(w.name) + " y " + std::to_string(b.y));
            put_guest_string(DESTINATION, "OLD");
            // Each band needs a fresh state, since a close clears the flag and a row click moves
            // the selection.
            open(w, 4, 3);
            click(w, b.y);
            EXPECT_EQ(w.selected.get(), b.selected);
            EXPECT_EQ(w.flag.get(), b.closes ? 0u : 1u);
            EXPECT_EQ(guest_string(DESTINATION), b.copies ? "w3" : "OLD");
            EXPECT_EQ(w.first_row.get(), 4u);
        }
        // The button released: no band acts.
        open(w, 4, 3);
        // 20 lies in the confirm band, so the flag staying 1 shows that the position alone does
        // not confirm.
        mouse_y.set(20);
        frame(w);
        EXPECT_EQ(w.flag.get(), 1u);
    }
}

TEST_F(ListWindows, ScrollingPausesAndClampsOnTheNextFrame) {
    for (const Window& w : WINDOWS) {
        SCOPED_TRACE(w.name);
        fill(w, 20);
        // Row 16 of 20 makes the two steps differ: 16 + 8 = 24 overshoots the list, 16 + 1 = 17
        // does not.
        open(w, 16, NONE);
        fake.slept = 0;
        const int32_t forward = static_cast<int32_t>(16 + w.step);
        click(w, 135);
        // The frame that takes the click leaves the new row unclamped, so 24 is still visible
        // here.
        EXPECT_EQ(w.first_row.get(), static_cast<uint32_t>(forward));
        EXPECT_EQ(fake.slept, 50u);
        frame(w);  // clamped to the last name
        EXPECT_EQ(w.first_row.get(), forward >= 20 ? 19u : static_cast<uint32_t>(forward));
        w.first_row.set(19);
        std::vector<int32_t> back;
        for (int i = 0; i < 3; ++i) {
            click(w, 45);
            back.push_back(static_cast<int32_t>(w.first_row.get()));
        }
        const int32_t s = static_cast<int32_t>(w.step);
        const int32_t after = 19 - 3 * s;  // -5 for a step of 8, clamped to 0
        // From 19 a step of 8 gives 11, 3 and -5, and a step of 1 gives 18, 17 and 16.
        EXPECT_EQ(back, (std::vector<int32_t>{19 - s, 19 - 2 * s, after}));
        // One forward and three backward clicks paused for 50 each; the plain frame between them
        // added nothing.
        EXPECT_EQ(fake.slept, 50u * 4);
        frame(w);
        EXPECT_EQ(w.first_row.get(), static_cast<uint32_t>(std::max(0, after)));
    }
}

TEST_F(ListWindows, KeysCloseAndConfirm) {
    for (const Window& w : WINDOWS) {
        SCOPED_TRACE(w.name);
        fill(w, 5);
        struct Key {
            uint16_t code;
            uint32_t selected;
            bool closes;
            const char* destination;
        };
        // Escape (27) closes without copying. Space (32) confirms, or just closes when nothing is
        // selected. Code 13 is not handled, so the window stays open.
        const Key keys[] = {
            {27, 2, true, "OLD"}, {32, 2, true, "w2"}, {32, NONE, true, "OLD"}, {13, 2, false, "OLD"},
        };
        for (const Key& k : keys) {
            put_guest_string(DESTINATION, "OLD");
            open(w, 0, k.selected);
            last_key_code.set(k.code);
            frame(w);
            EXPECT_EQ(w.flag.get(), k.closes ? 0u : 1u) << k.code;
            // A key that closes the window is cleared, so it cannot act again in a later frame; an
            // unhandled one is left in place.
            EXPECT_EQ(last_key_code.get(), k.closes ? 0u : k.code) << k.code;
            EXPECT_EQ(guest_string(DESTINATION), k.destination) << k.code;
        }
        // A confirm click and Space in one frame.
        put_guest_string(DESTINATION, "OLD");
        open(w, 0, 4);
        last_key_code.set(32);
        click(w, 10);
        EXPECT_EQ(guest_string(DESTINATION), "w4");
        EXPECT_EQ(w.flag.get(), 0u);
        EXPECT_EQ(last_key_code.get(), 0u);
    }
}

TEST_F(ListWindows, SelectionsStopAtEachWindowsBound) {
    for (const Window& w : WINDOWS) {
        SCOPED_TRACE(w.name);
        fill(w, w.bound);
        // With a bound of 64 the first row is 60, so row 3 is 63, the last slot, and row 4 is 64.
        // That second click clears the selection instead of keeping 63.
        open(w, w.bound - 4, NONE);
        click(w, 85);  // row 3: the last slot
        EXPECT_EQ(w.selected.get(), w.bound - 1);
        click(w, 95);  // row 4: past the bound
        EXPECT_EQ(w.selected.get(), NONE);
    }
}

// Mended: a name longer than the destination is not copied; the confirm
// closes the window as one without a selection.
TEST_F(ListWindows, ANameLongerThanTheDestinationIsRefused) {
    fill(WINDOWS[1], 2);
    // Twenty characters and a terminator need 21 bytes. The field keeps its old text whole, with
    // no shortened name in it.
    put_guest_string(file_c(1), "TWENTYCHARACTERNAME1");
    open(WINDOWS[1], 0, 1);
    click(WINDOWS[1], 10);
    EXPECT_EQ(guest_string(DESTINATION), "OLD");
    EXPECT_EQ(WINDOWS[1].flag.get(), 0u);
    // Fifteen characters and the terminator fill the 16 bytes exactly, so the sentinel behind them
    // must survive.
    put_guest_string(file_c(1), "FIFTEENCHARSXYZ");
    open(WINDOWS[1], 0, 1);
    click(WINDOWS[1], 10);
    EXPECT_EQ(guest_string(DESTINATION), "FIFTEENCHARSXYZ");
    EXPECT_EQ(read_u8(DESTINATION + 16), 0xEE);
    // The project picker into the zone's 12-byte target field.
    constexpr uint32_t ZONE_FIELD = 0x65D650;
    fill(WINDOWS[0], 2);
    put_guest_string(project_name_slot(0), "TWELVECHARSX");
    put_guest_string(project_name_slot(1), "ELEVENCHARS");
    // Twelve characters need 13 bytes and are refused; eleven fill the field exactly. The window
    // closes in both cases.
    for (const uint32_t k : {0u, 1u}) {
        put_guest_string(ZONE_FIELD, "ZONE");
        open(WINDOWS[0], 0, k);
        mouse_buttons.set(1);
        mouse_y.set(10);
        // Called directly because frame() passes DESTINATION in eax.
        call_lifted(0x44991E, {.eax = ZONE_FIELD});
        mouse_buttons.set(0);
        EXPECT_EQ(guest_string(ZONE_FIELD), k == 0 ? "ZONE" : "ELEVENCHARS");
        EXPECT_EQ(editor_win_open_project.get(), 0u);
    }
}

}  // namespace
