// Selection by name in the packed records, and the current project's copies.
#include <gtest/gtest.h>

#include "game/draw2d/draw2d.h"
#include "game/frontend/editor/tests/editor_fixture.h"

namespace {

inline constexpr uint32_t REQUEST = TEST_SCRATCH + 0x100;  // a 32-byte buffer
inline constexpr uint32_t MARK = 0x100;                   // a record's own index, to tell copies apart
inline constexpr const char* LONG_NAME = "ABCDEFGHIJKLMNOPQRS";  // 19 characters

class Selection : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        const char* names[] = {"ALPHA", "BETA", "ALPHA", "GAMMA", "", "HOME", LONG_NAME};
        std::vector<std::vector<uint8_t>> records;
        for (uint32_t i = 0; i < 7; ++i) {
            records.push_back(record_named(names[i], i != 3));
            records.back()[MARK] = static_cast<uint8_t>(0xA0 + i);
        }
        plant_database(records);
        std::memset(guest_ptr(CURRENT_PROJECT_BUFFER), 0, PROJECT_BYTES);
        put_guest_string(CURRENT_PROJECT_BUFFER, "HOME");
        current_project.set(CURRENT_PROJECT_BUFFER);
    }
    uint32_t select(uint32_t name) {
        const GuestCall c{.eax = name, .edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x515, .edi = 0xD1D};
        const GuestCall r = call_lifted(0x449BF9, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        return r.eax;
    }
};

TEST_F(Selection, FindsByNameWithTheFallbackToThePreviousProject) {
    struct Case {
        bool editor;
        const char* request;
        const char* previous_before;
        int found;  // record index, -1 for a result of 0
        uint32_t fell_back;
        const char* buffer_after;
        const char* previous_after;
    };
    const Case cases[] = {
        {false, "ALPHA", "PREV", 0, 0, "ALPHA", "HOME"},  // the lower of two records
        {false, "GAMMA", "PREV", 3, 0, "GAMMA", "HOME"},  // in-use bit clear
        {false, DEFAULT_NAME, "HOME", 5, 1, "HOME", "HOME"},  // the previous project
        {true, DEFAULT_NAME, "HOME", -1, 0, DEFAULT_NAME, "HOME"},
        {false, "HOME", "PREV", 5, 0, "HOME", "HOME"},  // the current project's own name
        {true, "alpha", "BETA", -1, 0, "alpha", "BETA"},  // letter case counts
        {false, "alpha", "BETA", 1, 1, "BETA", "BETA"},
        {false, "", "PREV", 4, 0, "", "HOME"},  // the first empty name
        {false, "ZZZ", "NOWHERE", -1, 0, "NOW", "NOWHERE"},  // a failed fallback, cut to the caller's length
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.request) + (k.editor ? " editor" : ""));
        put_guest_string(PREVIOUS_PROJECT_NAME, k.previous_before);
        editor_active.set(k.editor ? 1 : 0);
        previous_project_selected.set(7);
        std::memset(guest_ptr(REQUEST), 0xEE, 32);
        put_guest_string(REQUEST, k.request);
        std::memset(guest_ptr(SELECTED_PROJECT_BUFFER), 0xCD, PROJECT_BYTES + 1);
        const uint32_t result = select(REQUEST);
        EXPECT_EQ(previous_project_selected.get(), k.fell_back);
        EXPECT_EQ(guest_string(REQUEST), k.buffer_after);
        EXPECT_EQ(read_u8(REQUEST + std::strlen(k.request) + 1), 0xEE);
        EXPECT_EQ(guest_string(PREVIOUS_PROJECT_NAME), k.previous_after);
        if (k.found < 0) {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(read_u8(SELECTED_PROJECT_BUFFER), 0xCD);
            continue;
        }
        EXPECT_EQ(result, SELECTED_PROJECT_BUFFER);
        EXPECT_EQ(read_u8(SELECTED_PROJECT_BUFFER + MARK), 0xA0 + k.found);
        EXPECT_EQ(read_u8(SELECTED_PROJECT_BUFFER + PROJECT_BYTES - 1), 0);  // the whole record unpacked
        EXPECT_EQ(read_u8(SELECTED_PROJECT_BUFFER + PROJECT_BYTES), 0xCD);   // and no more
    }
}

TEST_F(Selection, TwoSelectionsInARowShareTheBuffer) {
    put_guest_string(REQUEST, "BETA");
    EXPECT_EQ(select(REQUEST), SELECTED_PROJECT_BUFFER);
    put_guest_string(REQUEST, "GAMMA");
    EXPECT_EQ(select(REQUEST), SELECTED_PROJECT_BUFFER);
    EXPECT_EQ(read_u8(SELECTED_PROJECT_BUFFER + MARK), 0xA3);
    // Selected while current_project points at the buffer: the name of the
    // location being left is saved first.
    current_project.set(SELECTED_PROJECT_BUFFER);
    put_guest_string(REQUEST, "BETA");
    EXPECT_EQ(select(REQUEST), SELECTED_PROJECT_BUFFER);
    EXPECT_EQ(guest_string(PREVIOUS_PROJECT_NAME), "GAMMA");
}

// Mended: the previous name goes into a zone's 12-byte field only as far as
// the field's own string reaches, and the search uses the previous name.
TEST_F(Selection, TheFallbackIntoANarrowFieldWritesNoFurtherThanItsString) {
    const uint32_t field = TEST_SCRATCH + 0x200;
    std::memset(guest_ptr(field), 0xEE, 32);
    put_guest_string(field, DEFAULT_NAME);
    put_guest_string(PREVIOUS_PROJECT_NAME, LONG_NAME);
    editor_active.set(0);
    EXPECT_EQ(select(field), SELECTED_PROJECT_BUFFER);
    EXPECT_EQ(read_u8(SELECTED_PROJECT_BUFFER + MARK), 0xA6);
    EXPECT_EQ(guest_string(field), std::string(LONG_NAME).substr(0, std::strlen(DEFAULT_NAME)));
    for (uint32_t i = std::strlen(DEFAULT_NAME) + 1; i < 32; ++i) EXPECT_EQ(read_u8(field + i), 0xEE) << i;
    EXPECT_EQ(previous_project_selected.get(), 1u);
}

// Mended: a record whose range lies outside the blob is passed over.
TEST_F(Selection, ARecordOutsideTheBlobIsNotCompared) {
    write_u32(PROJECT_OFFSET_TABLE + 4, PROJECT_BLOB_SIZE + 0x10);  // record 0 ends past the blob
    editor_active.set(1);
    put_guest_string(REQUEST, "ALPHA");
    EXPECT_EQ(select(REQUEST), SELECTED_PROJECT_BUFFER);
    EXPECT_EQ(read_u8(SELECTED_PROJECT_BUFFER + MARK), 0xA2);
}

TEST_F(Selection, TheCurrentProjectsCopies) {
    const uint32_t record = TEST_SCRATCH + 0x10000, out = TEST_SCRATCH + 0x20000;
    for (uint32_t i = 0; i < PROJECT_BYTES; ++i) write_u8(record + i, static_cast<uint8_t>(i * 7 + 1));
    write_u8(CURRENT_PROJECT_BUFFER + PROJECT_BYTES, 0x42);  // the next global
    const GuestCall c{.eax = record, .edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C};
    expect_registers_kept(c, call_lifted(0x449E0E, c), KEEP_ALL_BUT_EAX);
    EXPECT_EQ(bytes(CURRENT_PROJECT_BUFFER, PROJECT_BYTES), bytes(record, PROJECT_BYTES));
    const GuestCall d{.eax = out, .edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C};
    expect_registers_kept(d, call_lifted(0x449E44, d), KEEP_ALL_BUT_EAX);
    EXPECT_EQ(bytes(out, PROJECT_BYTES), bytes(record, PROJECT_BYTES));
    expect_registers_kept(d, call_lifted(0x449DD5, d), KEEP_ALL_BUT_EAX);
    std::vector<uint8_t> cleared(PROJECT_BYTES, 0);
    cleared[project::FLAGS] = 1;
    EXPECT_EQ(bytes(CURRENT_PROJECT_BUFFER, PROJECT_BYTES), cleared);
    EXPECT_EQ(read_u8(CURRENT_PROJECT_BUFFER + PROJECT_BYTES), 0x42);
}

}  // namespace

namespace {

// Mended: a current record whose name has no terminator (a damaged file)
// gives a cut previous name, not a copy over the offset table behind it.
TEST_F(Selection, AnUnterminatedCurrentNameIsCutToThePreviousNamesRoom) {
    std::memset(guest_ptr(CURRENT_PROJECT_BUFFER), 'Q', 64);
    const uint32_t offset0 = project_offset(0);
    put_guest_string(REQUEST, "BETA");
    EXPECT_EQ(select(REQUEST), SELECTED_PROJECT_BUFFER);
    EXPECT_EQ(guest_string(PREVIOUS_PROJECT_NAME), std::string(31, 'Q'));
    EXPECT_EQ(project_offset(0), offset0);
    EXPECT_EQ(read_u8(SELECTED_PROJECT_BUFFER + MARK), 0xA1);
}

}  // namespace
