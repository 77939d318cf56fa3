// The slot index: the sort's order, packing and renumbering, the write's
// results and the read of whole, short and missing files.
#include <gtest/gtest.h>

#include <cstring>

#include "game/loading/tests/save_fixture.h"
#include "tests/stand_ins.h"

namespace {

inline constexpr uint32_t SORT = 0x40EF1F, WRITE = 0x40F202, READ = 0x40F3AA;
const SaveTest::Slot FREE{"", 0, 0, -1};

class SaveIndexTest : public SaveTest {};

TEST_F(SaveIndexTest, SortPacksOldestFirstAndRenumbers) {
    clear_slots();
    set_slot(0, {"Harbour", 0, 3, 2});
    set_slot(2, {"Tower", 0, 7, 0});
    set_slot(3, {"Gate", 1, 1, 1});
    plain(SORT);
    EXPECT_EQ(slot(0), (Slot{"Gate", 1, 1, 1}));
    EXPECT_EQ(slot(1), (Slot{"Harbour", 0, 2, 2}));
    EXPECT_EQ(slot(2), (Slot{"Tower", 0, 3, 0}));
    for (uint32_t i = 3; i < 10; ++i) EXPECT_EQ(slot(i), FREE) << i;

    for (uint32_t i = 0; i < 10; ++i) set_slot(i, {"S" + std::to_string(i), i & 1, static_cast<int32_t>(100 - 7 * i), static_cast<int32_t>(i)});
    plain(SORT);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(slot(i), (Slot{"S" + std::to_string(9 - i), (9 - i) & 1, static_cast<int32_t>(i + 1), static_cast<int32_t>(9 - i)}));
}

TEST_F(SaveIndexTest, SortFreesRepeatsAndOutOfRangeNumbers) {
    clear_slots();
    set_slot(1, {"Low", 1, 4, 3});
    set_slot(4, {"High", 1, 4, 5});  // same number: the lower slot survives
    set_slot(5, {"Minus", 1, -5, 6});
    set_slot(6, {"Top", 1, 65535, 7});
    set_slot(7, {"Last", 0, 65534, 8});
    plain(SORT);
    EXPECT_EQ(slot(0), (Slot{"Low", 1, 1, 3}));
    EXPECT_EQ(slot(1), (Slot{"Last", 0, 2, 8}));
    for (uint32_t i = 2; i < 10; ++i) EXPECT_EQ(slot(i), FREE) << i;

    // Nothing occupied: names and flags stay.
    clear_slots();
    set_slot(2, {"Kept", 1, 0, 4});
    set_slot(3, {"Old", 0, 70000, 1});
    const std::vector<uint8_t> before = tables();
    plain(SORT);
    EXPECT_EQ(tables(), before);
}

TEST_F(SaveIndexTest, SortCutsAnUnterminatedName) {
    clear_slots();
    std::memset(guest_ptr(SAVE_SLOT_NAMES + 22), 'A', 22);
    std::memset(guest_ptr(SAVE_SLOT_NAMES + 44), 'B', 22);  // the next field, unterminated too
    write_i32(SAVE_SLOT_SEQUENCE + 4, 2);
    write_i32(SAVE_SLOT_SEQUENCE + 8, 1);
    plain(SORT);
    EXPECT_EQ(slot(0).name, std::string(21, 'B'));
    EXPECT_EQ(slot(1).name, std::string(21, 'A'));
    EXPECT_EQ(slot(2), FREE);
}

TEST_F(SaveIndexTest, WriteSortsThenStoresTheTables) {
    clear_slots();
    set_slot(4, {"Harbour", 1, 9, 3});
    ASSERT_EQ(plain(WRITE), 0u);
    EXPECT_EQ(slot(0), (Slot{"Harbour", 1, 1, 3}));
    EXPECT_EQ(fake.files[INDEX_FILE], tables());
    EXPECT_EQ(fake.files[INDEX_FILE].size(), 340u);

    // A failed create: -1, sorted anyway, the old file kept.
    set_slot(3, {"Tower", 0, 5, 1});
    {
        const StandIn refuse(crt_open, [] {
            guest().eax = 0xFFFFFFFF;
            stand_in_return();
        });
        const std::vector<uint8_t> old = fake.files[INDEX_FILE];
        EXPECT_EQ(plain(WRITE), 0xFFFFFFFFu);
        EXPECT_EQ(fake.files[INDEX_FILE], old);
    }
    EXPECT_EQ(slot(1), (Slot{"Tower", 0, 2, 1}));

    // A short write: -2, the file closed with what was written.
    {
        const StandIn short_write(crt_write, [] {
            guest().eax = guest().ebx - 1;
            stand_in_return();
        });
        EXPECT_EQ(plain(WRITE), 0xFFFFFFFEu);
    }
    EXPECT_EQ(fake.close_calls, fake.create_calls);
    {
        const StandIn error(crt_write, [] {
            guest().eax = 0xFFFFFFFF;
            stand_in_return();
        });
        EXPECT_EQ(plain(WRITE), 0xFFFFFFFFu);
    }
    // An install path that does not fit with the name: -1, nothing opened.
    put_guest_string(0x4A0030, std::string(252, 'P'));
    const uint32_t creates = fake.create_calls;
    EXPECT_EQ(plain(WRITE), 0xFFFFFFFFu);
    EXPECT_EQ(fake.create_calls, creates);
}

TEST_F(SaveIndexTest, ReadsWholeShortAndMissingFiles) {
    // Missing: every slot free, only the first name byte cleared.
    for (uint32_t i = 0; i < 10; ++i) set_slot(i, {"Name", 1, 3, 2});
    EXPECT_EQ(plain(READ), 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(slot(i), FREE);
        EXPECT_EQ(read_u8(SAVE_SLOT_NAMES + 22 * i + 1), 'a');
    }
    // 340 bytes, out of order and repeated: copied verbatim.
    std::vector<uint8_t> file(340);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 13 + 5);
    fake.files[INDEX_FILE] = file;
    EXPECT_EQ(plain(READ), 0u);
    EXPECT_EQ(tables(), file);
    // 300 bytes: the file numbers stay -1.
    clear_slots();
    file.resize(300);
    fake.files[INDEX_FILE] = file;
    EXPECT_EQ(plain(READ), 0u);
    const std::vector<uint8_t> t = tables();
    EXPECT_TRUE(std::equal(file.begin(), file.end(), t.begin()));
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(slot(i).file, -1);
    EXPECT_EQ(fake.close_calls, 2u);
}

}  // namespace
