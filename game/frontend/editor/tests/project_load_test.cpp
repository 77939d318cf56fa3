// Loading the project database: from the file, or the default table.
#include <gtest/gtest.h>

#include "game/frontend/editor/tests/editor_fixture.h"

namespace {

// Runs the database load against a fake file system and checks what reaches the offset table, the
// blob, the default table and the current project buffer. file_of builds a file image from packed
// records, and load() calls the routine and demands the same three globals after every run,
// whether or not a file was found or a record could be unpacked. Tests prepare guest memory before
// load(), since a load without a file works on the image already there.
class ProjectLoad : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        put_guest_string(PROJECT_DATABASE_FILE_NAME, "PROJECTS.DAT");
        write_u8(PROJECT_DATABASE_FILE_NAME + 20, 'X');  // past the name's zero: not part of it
        // These three start as the opposite of what load() expects, so each must really be written
        // by the routine.
        project_database_modified.set(1);
        current_project.set(0);
        location_load_pending.set(0);
    }
    // A file image: offsets and blob of the given records, padded to size.
    std::vector<uint8_t> file_of(const std::vector<std::vector<uint8_t>>& records, size_t size = 0) {
        std::vector<uint8_t> file(0x400, 0);
        uint32_t at = 0;
        // One offset more than there are records, because record i runs from offset i to offset i
        // + 1. Packed sizes 40 and 60 give 0, 40, 100, 100 and so on, so unused records have
        // length 0.
        for (uint32_t i = 0; i <= PROJECT_COUNT; ++i) {
            std::memcpy(&file[4 * i], &at, 4);
            if (i < records.size()) {
                const std::vector<uint8_t> p = packed(records[i]);
                file.insert(file.end(), p.begin(), p.end());
                at += static_cast<uint32_t>(p.size());
            }
        }
        // Padding only lengthens the image. Its 0x77 is the byte the size test looks for at the
        // end of the read.
        if (file.size() < size) file.resize(size, 0x77);
        return file;
    }
    void load() {
        const GuestCall c{.edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x515, .edi = 0xD1D, .ebp = 0xEBE};
        const GuestCall r = call_lifted(0x448F5F, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(current_project.get(), CURRENT_PROJECT_BUFFER);
        EXPECT_EQ(location_load_pending.get(), 1u);
        EXPECT_EQ(project_database_modified.get(), 0u);
    }
};

TEST_F(ProjectLoad, RecordZeroOfTheFileBecomesTheCurrentProject) {
    const auto start = record_named("START"), other = record_named("OTHER");
    fake.files["PROJECTS.DAT"] = file_of({start, other});
    std::memset(guest_ptr(CURRENT_PROJECT_BUFFER), 0xAB, PROJECT_BYTES);
    write_u32(0x659044, 0x1234);  // the image's table home stays as it is
    load();
    EXPECT_EQ(bytes(CURRENT_PROJECT_BUFFER, PROJECT_BYTES), start);
    // Record 1 stays packed in the blob, where its name can be read directly at its offset.
    EXPECT_EQ(guest_string(PROJECT_BLOB + project_offset(1)), "OTHER");
    EXPECT_EQ(read_u32(0x659044), 0x1234u);
    EXPECT_EQ(fake.close_calls, 1u);
}

TEST_F(ProjectLoad, AtMost0x25400BytesAreRead) {
    for (const size_t size : {size_t{PROJECT_IMAGE_SIZE}, size_t{PROJECT_IMAGE_SIZE + 0x100}}) {
        fake.files["PROJECTS.DAT"] = file_of({record_named("START")}, size);
        // The last byte inside the limit must turn from 0 to 0x77, and the next must keep 0x55
        // even when the file is 0x100 bytes longer.
        write_u8(PROJECT_OFFSET_TABLE + PROJECT_IMAGE_SIZE - 1, 0);
        write_u8(PROJECT_OFFSET_TABLE + PROJECT_IMAGE_SIZE, 0x55);
        load();
        EXPECT_EQ(read_u8(PROJECT_OFFSET_TABLE + PROJECT_IMAGE_SIZE - 1), 0x77) << size;
        EXPECT_EQ(read_u8(PROJECT_OFFSET_TABLE + PROJECT_IMAGE_SIZE), 0x55) << size;
    }
}

TEST_F(ProjectLoad, AMissingFileGivesTheDefaultTableAndUnpacksTheImageAsItStood) {
    plant_database({record_named("EARLIER")});
    write_u32(0x659044, 0x1234);
    // Old contents in the first three records, so the zeros expected there can't be left from a
    // cleared memory.
    std::memset(guest_ptr(project_table_record(0)), 0x99, 3 * PROJECT_BYTES);
    load();
    EXPECT_EQ(guest_string(CURRENT_PROJECT_BUFFER), "EARLIER");
    EXPECT_EQ(read_u32(0x659044), 0x1234u);
    // Every record: its name, its zones' names and both names of its actors
    // carry the default name; every other byte is 0.
    std::vector<uint8_t> expected(PROJECT_BYTES, 0);
    // No terminator is copied; the zero bytes already in expected end each name.
    auto name_at = [&](uint32_t at) { std::memcpy(&expected[at], DEFAULT_NAME, std::strlen(DEFAULT_NAME)); };
    name_at(0);
    for (uint32_t k = 0; k < 8; ++k) name_at(0x200 + 0x80 * k);
    for (uint32_t k = 0; k < 16; ++k) name_at(0x600 + 0xC0 * k), name_at(0x60C + 0xC0 * k);
    for (const uint32_t i : {0u, 1u, 2u, 149u}) EXPECT_EQ(bytes(project_table_record(i), PROJECT_BYTES), expected) << i;
    // The default records carry names but no in-use bit, so the search returns the first one.
    EXPECT_EQ(call_lifted(0x449822, {}).eax, project_table_record(0));
}

TEST_F(ProjectLoad, AnEmptyOrDamagedRecordZeroUnpacksNothing) {
    struct Case {
        uint32_t offset0, offset1;
    };
    // In order: no length, an end before the start, an end one byte past the blob, and a start
    // outside it. In the last, 8 - 0xFFFFFFF0 wraps to 24, so the length alone would look valid.
    for (const Case k : {Case{0, 0}, Case{10, 4}, Case{0, PROJECT_BLOB_SIZE + 1}, Case{0xFFFFFFF0u, 8}}) {
        write_u32(PROJECT_OFFSET_TABLE, k.offset0);
        write_u32(PROJECT_OFFSET_TABLE + 4, k.offset1);
        std::memset(guest_ptr(CURRENT_PROJECT_BUFFER), 0xAB, PROJECT_BYTES);
        load();
        EXPECT_EQ(bytes(CURRENT_PROJECT_BUFFER, PROJECT_BYTES), std::vector<uint8_t>(PROJECT_BYTES, 0xAB))
            << k.offset0 << " " << k.offset1;
    }
}

TEST_F(ProjectLoad, ShutdownChangesNothing) {
    const GuestCall c{.eax = 0xA0A, .edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C};
    const GuestCall r = call_lifted(0x44900A, c);
    // Here eax is included: the routine must return with every register as it was.
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.eax, 0xA0Au);
}

}  // namespace
