// Block files: the two tables, the load into the heap with its leading words
// times four, and the refusals that leave record and tables as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/crt/tests/crt_fixture.h"
#include "game/loading/accessories/accessories.h"

namespace {

bool none_open() {
    for (const FakeWorld::Open& o : fake.open)
        if (o.in_use) return false;
    return true;
}

constexpr uint32_t RECORD = TEST_SCRATCH + 0x100;
constexpr uint32_t OTHER = TEST_SCRATCH + 0x200;
constexpr uint32_t STALE = 0x5E5E5E5E;

uint32_t entry_a(uint32_t i) { return read_u32(BLOCK_TABLE_A + 4 * i); }
uint32_t entry_b(uint32_t i) { return read_u32(BLOCK_TABLE_B + 4 * i); }

class BlockFiles : public CrtTest {
  protected:
    void SetUp() override {
        CrtTest::SetUp();
        commit(0x62B000, 0x2000);
    }
    void record(uint32_t at, uint32_t number, const std::string& name, uint8_t flags) {
        write_u32(at + BLOCK_NUMBER, number);
        put_guest_string(at + BLOCK_FILE_NAME, name);
        write_u8(at + BLOCK_FLAGS, flags);
        write_u32(at + BLOCK_IMAGE, STALE);
    }
    uint32_t load(uint32_t at) { return call_keeping(0x43EEA0, {.eax = at, .edx = 0xD, .ebx = 0xB, .ecx = 0xC}, 0).eax; }
    void clear() { call_keeping(0x43EDF8, {.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC}, CHANGES_EAX); }
    // A file of n bytes whose words start with the given ones; the rest
    // counts up from 0x10.
    static std::vector<uint8_t> file(uint32_t n, const std::vector<uint32_t>& words) {
        std::vector<uint8_t> b(n);
        for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x10 + i);
        for (size_t w = 0; w < words.size(); ++w)
            for (uint32_t k = 0; k < 4 && 4 * w + k < n; ++k) b[4 * w + k] = static_cast<uint8_t>(words[w] >> (8 * k));
        return b;
    }
};

TEST_F(BlockFiles, ClearEmptiesBothTablesAndNothingBeside) {
    for (uint32_t va = BLOCK_TABLE_A - 4; va < BLOCK_TABLE_B + 4 * 256 + 4; va += 4) write_u32(va, 0x77);
    clear();
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(entry_a(i), 0u) << i;
        ASSERT_EQ(entry_b(i), 0u) << i;
    }
    EXPECT_EQ(read_u32(BLOCK_TABLE_A - 4), 0x77u);
    EXPECT_EQ(read_u32(BLOCK_TABLE_B + 4 * 256), 0x77u);
}

TEST_F(BlockFiles, LoadScalesTheLeadingWordsAndRegistersTheRecord) {
    clear();
    fake.files["BLK1.DAT"] = file(1030, {0xFFFFFFFF, 1, 0x40000001, 0x3FFFFFFF});
    record(RECORD, 7, "BLK1.DAT", 0x01);  // a bit other than the table-A flag
    EXPECT_EQ(load(RECORD), 1u);
    const uint32_t image = read_u32(RECORD + BLOCK_IMAGE);
    ASSERT_NE(image, STALE);
    EXPECT_EQ(read_u32(image), 0xFFFFFFFCu);
    EXPECT_EQ(read_u32(image + 4), 4u);
    EXPECT_EQ(read_u32(image + 8), 4u);
    EXPECT_EQ(read_u32(image + 12), 0xFFFFFFFCu);
    const std::vector<uint8_t>& f = fake.files["BLK1.DAT"];
    for (uint32_t w = 4; w < 256; ++w) {
        const uint32_t word = f[4 * w] | f[4 * w + 1] << 8 | f[4 * w + 2] << 16 | uint32_t{f[4 * w + 3]} << 24;
        ASSERT_EQ(read_u32(image + 4 * w), word * 4) << w;
    }
    for (uint32_t i = 1024; i < 1030; ++i) EXPECT_EQ(read_u8(image + i), f[i]) << i;  // beyond the words: as read
    EXPECT_EQ(entry_a(7), RECORD);  // the record, not the image
    EXPECT_EQ(entry_b(7), RECORD);
    EXPECT_EQ(entry_a(6) | entry_b(6) | entry_a(8) | entry_b(8), 0u);
    EXPECT_TRUE(none_open());

    // Table A only; a record loaded again takes a new buffer and the entry
    // of another record at its number is replaced in table A alone.
    fake.files["BLK2.DAT"] = file(1024, {5});
    record(OTHER, 7, "BLK2.DAT", BLOCK_TABLE_A_ONLY);
    EXPECT_EQ(load(OTHER), 1u);
    EXPECT_EQ(read_u32(read_u32(OTHER + BLOCK_IMAGE)), 20u);
    EXPECT_EQ(entry_a(7), OTHER);
    EXPECT_EQ(entry_b(7), RECORD);
    EXPECT_EQ(load(RECORD), 1u);
    EXPECT_NE(read_u32(RECORD + BLOCK_IMAGE), image);
    EXPECT_EQ(read_u32(image), 0xFFFFFFFCu);  // the earlier buffer stays as it was
    EXPECT_EQ(entry_a(7), RECORD);
    record(OTHER, 9, "BLK2.DAT", BLOCK_TABLE_A_ONLY | 0x01);
    EXPECT_EQ(load(OTHER), 1u);
    EXPECT_EQ(entry_a(9), OTHER);
    EXPECT_EQ(entry_b(9), 0u);
}

TEST_F(BlockFiles, RefusedLoadsChangeNothing) {
    struct Case {
        const char* what;
        uint32_t number, size;
        bool present, heap_full;
    };
    const Case cases[] = {
        {"missing file", 3, 1024, false, false},
        {"number 256", 256, 1024, true, false},
        {"number -1", 0xFFFFFFFF, 1024, true, false},
        {"1000-byte file", 3, 1000, true, false},
        {"empty file", 3, 0, true, false},
        {"no heap", 3, 1024, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        clear();
        fake.files.clear();
        if (k.present) fake.files["BLK.DAT"] = file(k.size, {1});
        if (k.heap_full) fake.vm_end = fake.vm_next;
        record(RECORD, k.number, "BLK.DAT", 0);
        EXPECT_EQ(load(RECORD), 0u);
        EXPECT_EQ(read_u32(RECORD + BLOCK_IMAGE), STALE);
        for (uint32_t i = 0; i < 256; ++i) {
            ASSERT_EQ(entry_a(i), 0u) << i;
            ASSERT_EQ(entry_b(i), 0u) << i;
        }
        EXPECT_EQ(read_u32(BLOCK_TABLE_B + 4 * 256), 0u);  // what lies past table B
        EXPECT_TRUE(none_open());
        EXPECT_EQ(fake.files.count("BLK.DAT"), k.present ? 1u : 0u);
        fake.vm_end = 0x19000000;
    }
}

}  // namespace
