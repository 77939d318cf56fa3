// The cache stamp, the removal of the cached files and the copies of a
// list's files, over the C runtime's in-memory files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/crt/crt.h"
#include "game/loading/paths/tests/paths_fixture.h"

namespace {

using Events = std::vector<std::string>;

// The tests put files into the in-memory set, call a routine by its address, then compare the
// files left over and the recorded events.
class Cache : public PathsTest {
  protected:
    void SetUp() override {
        PathsTest::SetUp();
        record_screen();
    }
    // Keeps the order of the events, so comparing the result checks the order of the removals too,
    // and a file removed twice would appear twice.
    Events removes() {
        Events r;
        for (const std::string& e : events())
            if (e.rfind("remove ", 0) == 0) r.push_back(e);
        return r;
    }
};

// The stamp is read low byte first, so 04 03 02 01 gives 0x01020304, and bytes behind the fourth
// are ignored. Fewer than four bytes count as no stamp, the same 0 as a missing file.
TEST_F(Cache, TheStampIsTheFileFirstFourBytes) {
    struct Case {
        const char* what;
        bool present;
        std::string bytes;
        uint32_t stamp;
    };
    const Case cases[] = {
        {"no stamp", false, "", 0},
        {"07 00 00 00", true, std::string("\x07\0\0\0", 4), 7},
        {"a longer file", true, std::string("\x04\x03\x02\x01\x09\x09", 6), 0x01020304},
        {"two bytes", true, std::string("\x07\x01", 2), 0},  // the mend: no stamp
        {"empty", true, "", 0},
    };
    for (const Case& c : cases) {
        if (c.present) put_file(STAMP_FILE, c.bytes);
        else fake.files.erase(STAMP_FILE);
        EXPECT_EQ(plain(0x428097), c.stamp) << c.what;
    }
}

TEST_F(Cache, WritingAndRemovingTheStamp) {
    plain(0x42811B, 0x01020304);
    EXPECT_EQ(file(STAMP_FILE), std::string("\x04\x03\x02\x01", 4));
    plain(0x428192);
    EXPECT_FALSE(has_file(STAMP_FILE));
    // Comparing the complete file set shows that removing a missing stamp neither creates nor
    // deletes anything else.
    const auto before = fake.files;
    plain(0x428192);  // no stamp: nothing changes
    EXPECT_EQ(fake.files, before);
}

TEST_F(Cache, ThreePassesRemoveEachCachedFileOnceAndEndTheirSearches) {
    for (const char* name : {"MAP.MDL", "A.MDL", "MOSS.TXT", "WALL.TEX", "KEEP.TXT"}) put_file(INSTALL + name, "x");
    put_file(INSTALL + "MUD.DIR\\", "");  // a folder that pass 2's pattern matches
    put_file(DISC + "DISC.MDL", "x");
    plain(0x4281D9);
    EXPECT_EQ(removes(), (Events{"remove " + INSTALL + "A.MDL", "remove " + INSTALL + "MAP.MDL",
                                 "remove " + INSTALL + "MOSS.TXT", "remove " + INSTALL + "WALL.TEX"}));
    EXPECT_TRUE(has_file(INSTALL + "KEEP.TXT"));
    EXPECT_TRUE(has_file(INSTALL + "MUD.DIR\\"));
    EXPECT_TRUE(has_file(DISC + "DISC.MDL"));
    EXPECT_EQ(paths_open_searches(), 0);  // the mend: each pass ends its search
    // Without this the removals of the first call would still be listed, and the check for an
    // empty second run would fail.
    paths_record.events.clear();
    plain(0x4281D9);  // nothing left to match
    EXPECT_TRUE(removes().empty());
    EXPECT_EQ(paths_open_searches(), 0);
}

// copy_listed_files and copy_file do not keep edx.
class Copy : public Cache {
  protected:
    // List name and folder go into separate scratch areas 0x1000 bytes apart, so the long strings
    // in these tests do not overlap. The result is the routine's eax: 1 when the list was worked
    // through, 0 when it could not be opened.
    uint32_t copy_list(const std::string& list, const std::string& folder = INSTALL) {
        put_guest_string(TEST_SCRATCH + 0x1000, list);
        put_guest_string(TEST_SCRATCH + 0x2000, folder);
        return call_keeping(0x428356, {.eax = TEST_SCRATCH + 0x1000, .edx = TEST_SCRATCH + 0x2000, .ebx = 0xBBBB,
                                       .ecx = 0xCCCC},
                            CHANGES_EDX)
            .eax;
    }
    uint32_t copy_one(const std::string& name, const std::string& folder = INSTALL) {
        put_guest_string(TEST_SCRATCH + 0x1000, name);
        put_guest_string(TEST_SCRATCH + 0x2000, folder);
        return call_keeping(0x428404, {.eax = TEST_SCRATCH + 0x1000, .edx = TEST_SCRATCH + 0x2000, .ebx = 0xBBBB,
                                       .ecx = 0xCCCC},
                            CHANGES_EDX)
            .eax;
    }
};

// An empty list still answers 1, while a missing one answers 0 and removes nothing. GONE.DAT has
// no source and is passed over without failing the list, and TWO.DAT keeps its old content because
// an existing copy is not overwritten.
TEST_F(Copy, ListsCopyTheirFilesSkippingMissingSourcesAndExistingCopies) {
    put_file("LIST.TXT", "");
    EXPECT_EQ(copy_list("LIST.TXT"), 1u);
    EXPECT_EQ(copy_list("NONE.TXT"), 0u);
    EXPECT_TRUE(removes().empty());
    put_file("LIST.TXT", "ONE.DAT\nGONE.DAT TWO.DAT\n");
    put_file("ONE.DAT", "one");
    put_file("TWO.DAT", "two, from the disc");
    put_file(INSTALL + "TWO.DAT", "kept");
    EXPECT_EQ(copy_list("LIST.TXT"), 1u);
    EXPECT_EQ(file(INSTALL + "ONE.DAT"), "one");
    EXPECT_FALSE(has_file(INSTALL + "GONE.DAT"));
    EXPECT_EQ(file(INSTALL + "TWO.DAT"), "kept");
    EXPECT_TRUE(removes().empty());
}

std::vector<uint32_t> read_blocks;
void spy_fread() {
    // ebx carries the number of bytes asked for, and is noted before the real read runs.
    read_blocks.push_back(guest().ebx);
    sub_004600D0();
}

TEST_F(Copy, BlocksOfAtMost32768Bytes) {
    const StandIn spy(crt_fread, spy_fread);
    struct Case {
        uint32_t size;
        std::vector<uint32_t> blocks;
    };
    // The sizes sit on the block borders: 32769 leaves a second read of 1 byte, while 65536 takes
    // exactly two reads with no empty one after them. An empty file is created without a read.
    const Case cases[] = {{0, {}}, {32768, {32768}}, {32769, {32768, 1}}, {65536, {32768, 32768}}};
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        // i * 31 alone repeats every 256 bytes; adding i / 256 shifts each such page. The second
        // block then starts with 128 where the first starts with 0, so writing the first block
        // twice would be noticed.
        for (uint32_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 31 + i / 256);
        // A name per size keeps the copy of one case from being skipped as already existing in the
        // next.
        const std::string name = "F" + std::to_string(c.size);
        put_file(name, bytes);
        read_blocks.clear();
        EXPECT_EQ(copy_one(name), 1u);
        EXPECT_EQ(read_blocks, c.blocks) << c.size;
        EXPECT_EQ(file(INSTALL + name), bytes) << c.size;
    }
}

// A destination that cannot be created: the cached files, then the stamp
// removed, and the game ended.
void refuse_read_only() {
    GuestContext& g = guest();
    // Both conditions matter: only creating a file on R: is refused, with the 0 of a failed fopen,
    // while the list and the sources still open normally.
    if (guest_string(g.eax).rfind("R:\\", 0) == 0 && guest_string(g.edx) == "wb") {
        g.eax = 0;
        stand_in_return();
        return;
    }
    sub_0045FFD5();
}

// The refused folder is on R:, yet the removals happen in the install folder, where the cache is.
// The whole event list is compared, so the box appears once although the list names two files.
TEST_F(Copy, AFailedCopyEmptiesTheCacheAndEndsTheGame) {
    const StandIn refuse(crt_fopen, refuse_read_only);
    put_file("LIST.TXT", "ONE.DAT\nTWO.DAT\n");
    put_file("ONE.DAT", "one");
    put_file("TWO.DAT", "two");
    put_file(INSTALL + "OLD.MDL", "old");
    put_file(STAMP_FILE, std::string("\x01\0\0\0", 4));
    copy_list("LIST.TXT", "R:\\");
    EXPECT_EQ(events(), (Events{"remove " + INSTALL + "OLD.MDL", "remove " + STAMP_FILE, "box copy failed 999"}));
    EXPECT_FALSE(has_file(STAMP_FILE));
}

// The mends: an item is read 259 characters at most, and a destination
// past 259 is one that cannot be created.
TEST_F(Copy, LongNamesStayInTheirBuffers) {
    // The 300 characters are read as two items, 259 and then the remaining 41. Neither has a
    // source, so both are skipped, and TWO.DAT behind them must still be copied.
    const std::string long_name(300, 'N');
    put_file("LIST.TXT", "ONE.DAT\n" + long_name + "\nTWO.DAT\n");
    put_file("ONE.DAT", "one");
    put_file("TWO.DAT", "two");
    const StandIn spy(crt_fopen, [] {
        paths_record.events.push_back("open " + guest_string(guest().eax));
        sub_0045FFD5();
    });
    EXPECT_EQ(copy_list("LIST.TXT"), 1u);
    EXPECT_EQ(file(INSTALL + "TWO.DAT"), "two");
    EXPECT_NE(std::find(events().begin(), events().end(), "open " + std::string(259, 'N')), events().end());
    EXPECT_NE(std::find(events().begin(), events().end(), "open " + std::string(41, 'N')), events().end());

    // The limit is tested from both sides: 3 + 249 + 1 = 253 characters of folder, so ONE.DAT
    // reaches 260 and is refused while ON.DAT reaches 259 and is copied. GONE.DAT would be too
    // long as well, but its missing source is noticed first and answers 1.
    const std::string folder = "C:\\" + std::string(249, 'F') + "\\";  // 253 + "ONE.DAT" is 260
    EXPECT_EQ(copy_one("GONE.DAT", folder), 1u);  // a missing source is skipped first
    EXPECT_EQ(copy_one("ONE.DAT", folder), 0u);
    // The refused copy must not leave a file under a shortened name either, so no stored name may
    // contain the folder at this point.
    for (const auto& [name, bytes] : fake.files) EXPECT_EQ(name.find(folder), std::string::npos) << name;
    put_file("ON.DAT", "on");
    EXPECT_EQ(copy_one("ON.DAT", folder), 1u);  // 259 characters fit
    EXPECT_EQ(file(folder + "ON.DAT"), "on");
}

}  // namespace
