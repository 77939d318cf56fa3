// The six list pickers over one case table: layout, bands, keys, scrolling,
// empty lists and the file names that do not fit.
#include "game/frontend/editor/tests/entries_fixture.h"

namespace {

struct Member {
    const char* name;
    uint32_t va, count, top, selection, flag, title, step;
    bool file;            // bound = the count; else the list's capacity
    uint32_t capacity;    // entry lists
    uint32_t list, stride;  // offset in the block
    bool model;
    uint32_t selected_font;
};

constexpr uint32_t FILE_A = 0x10 + 150 * 20 + 150 * 16, FILE_D = FILE_A + 3 * 65536;

const Member MEMBERS[6] = {
    {"actor", 0x44A1D3, 0x661D70, 0x661D44, 0x661D1C, 0x4A46CC, 0x4C5EAC, 1, false, 16, BLOCK_ENTRIES, 28, true, 1},
    {"rule", 0x44ADED, 0x661D30, 0x661D2C, 0x661D14, 0x4A46DC, 0x4C5EF0, 1, false, 16, BLOCK_ENTRIES + 448, 12, false, 1},
    {"zone", 0x44B452, 0x661D34, 0x661D20, 0x661D28, 0x4A46F0, 0x4C5F35, 1, false, 8, BLOCK_ENTRIES + 640, 12, false, 1},
    {"region", 0x44BBD0, 0x661D18, 0x661D24, 0x661D38, 0x4A4700, 0x4C5F6A, 1, false, 12, BLOCK_ENTRIES + 736, 12, false, 0},
    {"file a", 0x44A6E4, 0x661D6C, 0x661D50, 0x661D54, 0x4A4718, 0x4C5ED9, 8, true, 256, FILE_A, 256, false, 1},
    {"file d", 0x44A990, 0x661D60, 0x661D3C, 0x661D74, 0x4A4714, 0x4C5EE3, 1, true, 256, FILE_D, 256, false, 1},
};

// The actor model name field of the edit buffer, a 16-byte destination
// that every picker may write (the entry pickers' callers pass 16-byte
// frame buffers).
constexpr uint32_t DEST = 0x65F8D0;
constexpr uint32_t KEY_ESCAPE = 27, KEY_SPACE = 32, KEY_OTHER = 65;

class Pickers : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        fill(DEST, 16, 0);
        put_guest_string(DEST, "dest");
    }
    static uint32_t entry(const Member& m, uint32_t i) { return editor_lists_base() + m.list + m.stride * i; }
    static void plant(const Member& m, uint32_t n) {
        write_u32(m.count, n);
        for (uint32_t i = 0; i < n; ++i) {
            put_guest_string(entry(m, i), "E" + std::to_string(i));
            if (m.model) put_guest_string(entry(m, i) + 12, "M" + std::to_string(i));
        }
        write_u32(m.top, 0);
        write_u32(m.selection, 0xFFFFFFFFu);
        write_u32(m.flag, 1);
    }
    void press(uint32_t y) {
        mouse_buttons.set(1);
        mouse_y.set(y);
    }
    void frame(const Member& m) {
        printed.clear();
        run(m.va, DEST);
    }
    const StandIn printer{print_plain_text, record_print};
    const StandIn pause{crt_delay, record_delay};
};

TEST_F(Pickers, DrawsTheWindowAndShowsASelectionFromTheNextCall) {
    for (const Member& m : MEMBERS) {
        SCOPED_TRACE(m.name);
        plant(m, 3);
        press(75);
        const StackChecks checks;
        frame(m);
        ASSERT_FALSE(checks.seen().empty());
        EXPECT_EQ(checks.seen()[0].frame, 48u);
        EXPECT_EQ(read_u32(m.selection), 2u);
        std::vector<Printed> want{{guest_string(m.title), m.title, 20, 20, 0},
                                  {"UP", 0x4C5E5A, 20, 40, 0},
                                  {"DOWN", 0x4C5E5D, 20, 130, 0},
                                  {"CANCEL", 0x4C5E62, 20, 150, 0}};
        if (m.file) want.push_back({"dest", DEST, 150, 30, 1});
        for (uint32_t i = 0; i < 3; ++i) {
            want.push_back({"E" + std::to_string(i), entry(m, i), 80, 50 + 10 * i, 1});
            if (m.model) want.push_back({"M" + std::to_string(i), entry(m, i) + 12, 160, 50 + 10 * i, 1});
        }
        EXPECT_EQ(printed, want);
        mouse_buttons.set(0);
        frame(m);
        ASSERT_GE(printed.size(), 5u);
        EXPECT_EQ(printed[4], (Printed{"E2", entry(m, 2), 150, 20, m.selected_font}));
        if (m.model) EXPECT_EQ(printed[5], (Printed{"M2", entry(m, 2) + 12, 300, 20, 1}));
        EXPECT_EQ(read_u32(m.flag), 1u);
        EXPECT_EQ(guest_string(DEST), "dest");
    }
}

// The bands by mouse y, top row 2 of a list of 12: what the selection, the
// top row, the flag and the destination are afterwards.
TEST_F(Pickers, MouseBands) {
    struct Case {
        uint32_t y;
        int32_t selection;  // -2: unchanged (5)
        int32_t top_change;  // in scroll steps
        bool closed, copied;
    };
    const Case cases[] = {
        {50, -2, 0, false, false},  {130, -2, 0, false, false}, {40, -2, 0, false, false},
        {140, -2, 0, false, false}, {31, -2, 0, false, false},  {149, -2, 0, false, false},
        {161, -2, 0, false, false}, {51, 2, 0, false, false},   {59, 2, 0, false, false},
        {60, 3, 0, false, false},   {129, 9, 0, false, false},  {45, -2, -1, false, false},
        {135, -2, 1, false, false}, {30, -2, 0, true, true},    {0, -2, 0, true, true},
        {0xFFFFFFF6u, -2, 0, true, true},  {150, -2, 0, true, false}, {160, -2, 0, true, false},
    };
    for (const Member& m : MEMBERS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.name) + " y " + std::to_string(static_cast<int32_t>(c.y)));
            plant(m, m.capacity < 12 ? m.capacity : 12);
            write_u32(m.top, 2);
            write_u32(m.selection, 5);
            put_guest_string(DEST, "dest");
            last_key_code.set(KEY_OTHER);
            delays.clear();
            press(c.y);
            frame(m);
            const int32_t bound = static_cast<int32_t>(m.file ? read_u32(m.count) : m.capacity);
            const int32_t want = c.selection == -2 ? 5 : c.selection < bound ? c.selection : -1;
            EXPECT_EQ(static_cast<int32_t>(read_u32(m.selection)), want);
            EXPECT_EQ(static_cast<int32_t>(read_u32(m.top)), 2 + c.top_change * static_cast<int32_t>(m.step));
            EXPECT_EQ(read_u32(m.flag), c.closed ? 0u : 1u);
            EXPECT_EQ(guest_string(DEST), c.copied ? "E5" : "dest");
            EXPECT_EQ(delays, c.top_change ? std::vector<uint32_t>{50} : std::vector<uint32_t>{});
            EXPECT_EQ(last_key_code.get(), KEY_OTHER);
        }
    }
}

TEST_F(Pickers, KeysActWithTheButtonReleased) {
    for (const Member& m : MEMBERS) {
        SCOPED_TRACE(m.name);
        plant(m, 4);
        mouse_buttons.set(0);
        mouse_y.set(75);
        write_u32(m.selection, 1);
        last_key_code.set(KEY_ESCAPE);
        frame(m);
        EXPECT_EQ(read_u32(m.flag), 0u);
        EXPECT_EQ(last_key_code.get(), 0u);
        EXPECT_EQ(guest_string(DEST), "dest");
        EXPECT_EQ(read_u32(m.selection), 1u);
        write_u32(m.flag, 1);
        last_key_code.set(KEY_SPACE);
        frame(m);
        EXPECT_EQ(read_u32(m.flag), 0u);
        EXPECT_EQ(last_key_code.get(), 0u);
        EXPECT_EQ(guest_string(DEST), "E1");
        // Space without a selection: nothing copied, the window closes.
        put_guest_string(DEST, "dest");
        write_u32(m.flag, 1);
        write_u32(m.selection, 0xFFFFFFFFu);
        last_key_code.set(KEY_SPACE);
        frame(m);
        EXPECT_EQ(read_u32(m.flag), 0u);
        EXPECT_EQ(guest_string(DEST), "dest");
        // Another key stays.
        write_u32(m.flag, 1);
        last_key_code.set(KEY_OTHER);
        frame(m);
        EXPECT_EQ(read_u32(m.flag), 1u);
        EXPECT_EQ(last_key_code.get(), KEY_OTHER);
    }
}

// An empty list: the top row ends at -1, no row is drawn; an entry picker
// selects row r - 1, a file picker refuses every row.
TEST_F(Pickers, EmptyLists) {
    for (const Member& m : MEMBERS) {
        SCOPED_TRACE(m.name);
        plant(m, 0);
        write_u32(m.top, 4);
        press(65);  // row 2
        frame(m);
        EXPECT_EQ(static_cast<int32_t>(read_u32(m.top)), -1);
        EXPECT_EQ(printed.size(), m.file ? 5u : 4u);
        EXPECT_EQ(static_cast<int32_t>(read_u32(m.selection)), m.file ? -1 : 0);
        press(55);  // row 0
        frame(m);
        EXPECT_EQ(static_cast<int32_t>(read_u32(m.selection)), -1);
    }
}

// Below the last entry: an entry picker keeps the row's index up to its
// capacity, a file picker refuses it.
TEST_F(Pickers, RowsBelowTheLastEntry) {
    for (const Member& m : MEMBERS) {
        SCOPED_TRACE(m.name);
        plant(m, 2);
        press(125);  // row 7
        frame(m);
        EXPECT_EQ(static_cast<int32_t>(read_u32(m.selection)), m.file ? -1 : 7);
    }
}

TEST_F(Pickers, ScrollingClampsToTheLastEntry) {
    for (const Member& m : {MEMBERS[4], MEMBERS[5], MEMBERS[0]}) {
        SCOPED_TRACE(m.name);
        plant(m, m.file ? 20 : 16);
        const int32_t last = static_cast<int32_t>(read_u32(m.count)) - 1;
        press(135);
        int32_t top = 0;
        for (int i = 0; i < 5; ++i) {
            frame(m);
            top = std::min(top, last) + static_cast<int32_t>(m.step);
            EXPECT_EQ(static_cast<int32_t>(read_u32(m.top)), top);
        }
        // The clamp before drawing leaves the last entry alone in the first row.
        write_u32(m.top, 40);
        mouse_buttons.set(0);
        frame(m);
        EXPECT_EQ(static_cast<int32_t>(read_u32(m.top)), last);
        const Printed& row = printed.back();
        EXPECT_EQ(row.y, 50u);
        EXPECT_EQ(row.text, (m.model ? "M" : "E") + std::to_string(last));
        // Scrolling up past the top comes back to 0.
        write_u32(m.top, 0);
        press(45);
        frame(m);
        EXPECT_EQ(static_cast<int32_t>(read_u32(m.top)), -static_cast<int32_t>(m.step));
        mouse_buttons.set(0);
        frame(m);
        EXPECT_EQ(read_u32(m.top), 0u);
    }
}

// File names that do not fit their destination are not copied; the
// window closes as a choice without a selection.
TEST_F(Pickers, FileNamesThatDoNotFitAreRefused) {
    for (const Member& m : {MEMBERS[4], MEMBERS[5]}) {
        SCOPED_TRACE(m.name);
        plant(m, 3);
        put_guest_string(DEST, "dest");
        put_guest_string(entry(m, 0), std::string(20, 'F'));
        put_guest_string(entry(m, 1), std::string(15, 'G'));
        write_u32(m.selection, 0);
        press(10);
        frame(m);
        EXPECT_EQ(read_u32(m.flag), 0u);
        EXPECT_EQ(guest_string(DEST), "dest");
        write_u32(m.flag, 1);
        write_u32(m.selection, 1);
        frame(m);
        EXPECT_EQ(guest_string(DEST), std::string(15, 'G'));
    }
    // The zone item field holds 67 characters.
    const Member& a = MEMBERS[4];
    plant(a, 2);
    put_guest_string(entry(a, 0), std::string(20, 'F'));
    write_u32(a.selection, 0);
    press(10);
    printed.clear();
    run(a.va, 0x65D680);
    EXPECT_EQ(guest_string(0x65D680), std::string(20, 'F'));
}

// A selection past the list's storage (an image value) is neither shown
// nor copied.
TEST_F(Pickers, ASelectionPastTheStorageIsNone) {
    for (const Member& m : MEMBERS) {
        SCOPED_TRACE(m.name);
        plant(m, 2);
        write_u32(m.selection, m.capacity);
        mouse_buttons.set(0);
        last_key_code.set(KEY_SPACE);
        frame(m);
        EXPECT_EQ(printed.size(), (m.file ? 5u : 4u) + (m.model ? 4u : 2u));
        EXPECT_EQ(guest_string(DEST), "dest");
        EXPECT_EQ(read_u32(m.flag), 0u);
    }
}

}  // namespace
