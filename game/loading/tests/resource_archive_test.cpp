// The resource archive: opening its directory, its work buffer in the
// application pool, reading the main, packed and entry blocks in file order
// and unpacking them by name, over the C runtime's in-memory files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/crt/tests/crt_fixture.h"
#include "game/loading/loading.h"
#include "game/loading/tests/lz_stream.h"
#include "game/system/system_globals.h"
#include "game/world/location/location.h"

namespace {

// Builds archives as bytes, plants them as fake files and calls the archive code at its guest
// addresses. An open reads the directory and claims a work buffer in the pool; the blocks then
// follow in file order, so the main block is read first, the packed blocks are loaded next and the
// entries last. Loaded blocks stay compressed in that one buffer until a reader unpacks one by
// name into DEST. The phases share the buffer and the file position, so the order of calls matters
// throughout.
inline constexpr uint32_t POOL = TEST_SCRATCH + 0x80000;  // the pool's header
inline constexpr uint32_t POOL_MEMORY = 0x20000000;
inline constexpr uint32_t POOL_BYTES = 0x172000;
inline constexpr uint32_t PATH = TEST_SCRATCH + 0x100;
inline constexpr uint32_t NAME = TEST_SCRATCH + 0x400;
inline constexpr uint32_t DEST = TEST_SCRATCH + 0x1000;
// DEST plus ROOM ends at scratch offset 0x11000, well below the pool's header at 0x80000.
inline constexpr uint32_t ROOM = 0x10000;
const std::string ARCHIVE = "C:\\DATA\\ROBOT.RSC";

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

struct Block {
    uint8_t type;
    std::vector<uint8_t> payload;
};
// The payload is a literal-only LZ stream, longer than its text: "p-one" takes 4 flag bytes, 5
// literals and a 3-byte end, 12 in all.
Block packed_block(uint8_t type, const std::string& content) { return {type, lz_literal_stream(text(content))}; }

struct Archive {
    // The explicit length of 5 keeps the zero after the four letters, which a plain C string would
    // drop. An open is refused when that byte differs.
    std::vector<uint8_t> head = text(std::string("RSCA\0", 5));
    uint32_t header_value = 0x12345678;
    uint8_t directory_type = 0;
    std::vector<std::string> packed_names, entry_names;
    std::vector<Block> blocks;

    // Lays out the head, the 4-byte value, 5 directory bytes, two counted name lists and then the
    // blocks. Numbers are stored low byte first. Counts come from the lists and not from the
    // blocks, so a test can make the two disagree.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b = head;
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(header_value >> (8 * i)));
        b.insert(b.end(), {directory_type, 0x99, 0, 0, 0});
        auto names = [&](const std::vector<std::string>& list, size_t field) {
            b.push_back(static_cast<uint8_t>(list.size())), b.push_back(static_cast<uint8_t>(list.size() >> 8));
            for (const std::string& n : list) {
                std::string padded = n;
                // Pads with zeros to the fixed field width. WALKCYCL.ANI has 12 characters and so
                // keeps one zero in its 13-byte field.
                padded.resize(field, '\0');
                b.insert(b.end(), padded.begin(), padded.end());
            }
        };
        names(packed_names, 11);
        names(entry_names, 13);
        for (const Block& k : blocks) {
            // The stored length counts the block's own 5-byte header, so a 12-byte payload is
            // written as 17.
            const uint32_t length = static_cast<uint32_t>(k.payload.size()) + 5;
            b.push_back(k.type);
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(length >> (8 * i)));
            b.insert(b.end(), k.payload.begin(), k.payload.end());
        }
        return b;
    }
};

// Main "MAIN", packed PART1 "p-one", PART2 "p-two", entries WALKCYCL.ANI,
// RUN and RUN.ANI.
Archive robot() {
    Archive a;
    a.packed_names = {"PART1", "PART2"};
    // Names pair with the type 3 blocks by position. RUN.ANI stands before RUN so that a request
    // for "run" which stopped at a longer name would return the wrong content.
    a.entry_names = {"WALKCYCL.ANI", "RUN.ANI", "RUN"};
    a.blocks = {packed_block(1, "MAIN-BODY"), packed_block(2, "p-one"), packed_block(2, "p-two"),
                packed_block(3, "walking"), packed_block(3, "run-ani"), packed_block(3, "run")};
    return a;
}

class ResourceArchiveTest : public CrtTest {
  protected:
    void SetUp() override {
        CrtTest::SetUp();
        commit(0x4C3000, 0x1000);
        commit(0x4F7000, 0x1000);
        commit(0x5DA000, 0x2000);
        commit(0x5DF000, 0x1000);
        commit(POOL_MEMORY, POOL_BYTES);
        put_guest_string(ARCHIVE_MAIN_EXTENSION, ".MDL");
        put_guest_string(ARCHIVE_MAGIC, "RSCA");
        put_guest_string(ARCHIVE_NO_BUFFER_TEXT, "no archive buffer\n");
        put_guest_string(ARCHIVE_BLOCK_TOO_LARGE_TEXT, "archive block too large\n");
        write_u32(POOL + POOL_BASE, POOL_MEMORY);
        // Neither the base nor a value an open would set, so the tests can tell a reset pool from
        // an untouched one.
        write_u32(POOL + POOL_TOP, POOL_MEMORY + 0x1234);
        write_u32(POOL + POOL_SIZE, POOL_BYTES);
        application_pool.set(POOL);
        stream_archive_open_flag.set(0);
    }
    uint32_t open(const std::string& path) {
        put_guest_string(PATH, path);
        return call_keeping(0x40FFF7, {.eax = PATH, .edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC}, 0).eax;
    }
    uint32_t open_file(const Archive& a) {
        fake.files[ARCHIVE] = a.bytes();
        return open(ARCHIVE);
    }
    uint32_t plain(uint32_t va) { return call_keeping(va, {.edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC}, 0).eax; }
    // A reader: eax name, edx destination, ebx room (kept); edx may change.
    uint32_t read(uint32_t va, const std::string& name, uint32_t room = ROOM) {
        // Planted afresh for each call because an open archive's readers upper-case the name where
        // it stands.
        put_guest_string(NAME, name);
        return call_keeping(va, {.eax = NAME, .edx = DEST, .ebx = room, .ecx = 0xCCCC}, CHANGES_EDX).eax;
    }
    std::string unpacked(uint32_t n) { return {guest_ptr(DEST), guest_ptr(DEST) + n}; }
    // Asks the fake file system, not the archive's own flag, so a handle left open is noticed even
    // when the flag says closed.
    bool file_open() const {
        for (const auto& o : fake.open)
            if (o.in_use) return true;
        return false;
    }
};

TEST_F(ResourceArchiveTest, OpensAndServesEachPhase) {
    ASSERT_EQ(open_file(robot()), 1u);
    EXPECT_EQ(archive_open_flag.get(), 1);
    EXPECT_EQ(archive_header_value.get(), 0x12345678u);
    EXPECT_EQ(guest_string(ARCHIVE_MAIN_NAME), "C:\\DATA\\ROBOT.MDL");
    EXPECT_EQ(plain(0x41069D), 3u);
    EXPECT_EQ(guest_string(plain(0x4106C9)), "WALKCYCL.ANI");
    // The address is plain arithmetic on the index: 13 * 63 = 819 bytes past the first name,
    // whatever the number of names in the archive.
    EXPECT_EQ(call_keeping(0x4106C9, {.eax = 63}, 0).eax, 0x5DAE5Cu + 13 * 63);
    // The work buffer from the reset pool's base, the back link after it.
    EXPECT_EQ(archive_work_buffer.get(), POOL_MEMORY);
    // 0x96000 bytes of buffer and 4 for the link, counted from the base: the planted 0x1234 is
    // gone.
    EXPECT_EQ(read_u32(POOL + POOL_TOP), POOL_MEMORY + 0x96004);

    // Not yet loaded: the lookups answer 0.
    EXPECT_EQ(read(0x41053E, "part1"), 0u);
    // Reading the main block also moves the file on to the first packed block, so it has to come
    // before the loader at 0x410318.
    EXPECT_EQ(read(0x41020F, "robot"), 9u);
    EXPECT_EQ(guest_string(NAME), "ROBOT");  // upper-cased in place
    EXPECT_EQ(unpacked(9), "MAIN-BODY");
    EXPECT_EQ(plain(0x410318), 1u);
    const uint32_t part1 = static_cast<uint32_t>(lz_literal_stream(text("p-one")).size());
    // The packed blocks reuse the buffer from its start, over the main block's compressed bytes.
    // They lie end to end without their headers, so the second begins 12 bytes in.
    EXPECT_EQ(read_u32(ARCHIVE_PACKED_DATA), POOL_MEMORY);
    EXPECT_EQ(read_u32(ARCHIVE_PACKED_DATA + 4), POOL_MEMORY + part1);
    EXPECT_EQ(read_u32(ARCHIVE_PACKED_SIZE), part1);
    EXPECT_EQ(read(0x41053E, "part2"), 5u);
    EXPECT_EQ(unpacked(5), "p-two");
    EXPECT_EQ(read(0x41053E, "PART2.X"), 0u);  // whole names only

    EXPECT_EQ(read(0x4105EB, "walkcycl"), 0u);  // entries not loaded yet
    EXPECT_EQ(plain(0x410435), 1u);
    // The entries again start at the front of the buffer and replace the packed blocks, so
    // whatever is needed from those must be unpacked before this load.
    EXPECT_EQ(read_u32(ARCHIVE_ENTRY_DATA), read_u32(ARCHIVE_PACKED_DATA));
    struct Lookup {
        const char* name;
        const char* content;
    };
    for (const Lookup& l : {Lookup{"walkcycl", "walking"}, Lookup{"WALKCYCLE9", "walking"},  // the first 8 only
                            Lookup{"run", "run"}, Lookup{"RUN.ANI", "run-ani"}}) {
        SCOPED_TRACE(l.name);
        const uint32_t n = static_cast<uint32_t>(std::string(l.content).size());
        ASSERT_EQ(read(0x4105EB, l.name), n);
        EXPECT_EQ(unpacked(n), l.content);
    }
    // Eight characters are compared, so a shorter request must equal the whole name: "walk" fails
    // against WALKCYCL, while "run" matches RUN.
    EXPECT_EQ(read(0x4105EB, "walk"), 0u);
    // "walking" needs 7 bytes and the room is 6, so the answer is 0.
    EXPECT_EQ(read(0x4105EB, "walkcycl", 6), 0u);  // more than the room

    plain(0x410518);  // release
    EXPECT_EQ(archive_open_flag.get(), 0);
    EXPECT_EQ(archive_file_handle.get(), 0u);
    EXPECT_EQ(archive_entries.get(), 0u);
    // Release leaves the buffer's address in place, so a set address does not mean that an archive
    // is open.
    EXPECT_EQ(archive_work_buffer.get(), POOL_MEMORY);
    EXPECT_FALSE(file_open());
    for (uint32_t va : {0x41020Fu, 0x41053Eu, 0x4105EBu}) {
        EXPECT_EQ(read(va, "run"), 0u);
        EXPECT_EQ(guest_string(NAME), "run");  // closed: the name keeps its case
    }
    EXPECT_EQ(plain(0x410318), 0u);
    EXPECT_EQ(plain(0x410435), 0u);
}

TEST_F(ResourceArchiveTest, EmptyCountsOpenAndCloseWithoutEntries) {
    Archive a;
    a.blocks = {packed_block(1, "M")};
    ASSERT_EQ(open_file(a), 1u);
    // With a packed count of zero the loader succeeds at once, even though the main block has not
    // been read.
    EXPECT_EQ(plain(0x410318), 1u);
    EXPECT_EQ(read(0x41053E, "part1"), 0u);
    plain(0x4103FB);
    EXPECT_EQ(plain(0x4106FE), 0u);
    EXPECT_FALSE(file_open());
    // With entries, close_if_no_entries leaves it open.
    ASSERT_EQ(open_file(robot()), 1u);
    plain(0x4103FB);
    EXPECT_EQ(plain(0x4106FE), 1u);
}

TEST_F(ResourceArchiveTest, RefusedDirectories) {
    struct Case {
        const char* what;
        Archive archive;
        size_t cut;  // bytes kept, 0 for all
    };
    Archive bad_byte4 = robot();
    bad_byte4.head[4] = 'X';
    Archive directory_1 = robot();
    directory_1.directory_type = 1;
    Archive seven = robot();
    seven.packed_names = {"A", "B", "C", "D", "E", "F", "G"};
    Archive many = robot();
    many.entry_names.assign(65, "X.ANI");
    // The terms are the head, value, directory bytes, packed count, two packed names, entry count,
    // first entry name and 6 bytes of the second: 59 bytes in all.
    const size_t inside_entries = 5 + 4 + 5 + 2 + 22 + 2 + 13 + 6;
    for (const Case& k : {Case{"byte 4", bad_byte4, 0}, Case{"directory type 1", directory_1, 0},
                          Case{"7 packed", seven, 0}, Case{"65 entries", many, 0},
                          Case{"ends inside entry_names", robot(), inside_entries}}) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> bytes = k.archive.bytes();
        if (k.cut) bytes.resize(k.cut);
        fake.files[ARCHIVE] = bytes;
        // Set again for each case, to show that a refused open does not reset the pool.
        write_u32(POOL + POOL_TOP, POOL_MEMORY + 0x1234);
        EXPECT_EQ(open(ARCHIVE), 0u);
        EXPECT_EQ(archive_open_flag.get(), 0);
        EXPECT_TRUE(file_open());  // left for the next close
        EXPECT_EQ(read_u32(POOL + POOL_TOP), POOL_MEMORY + 0x1234);
        // Closing on "no entries" does nothing after a refused open; the close at 0x40FFB2 is what
        // frees the handle.
        plain(0x4103FB);
        EXPECT_TRUE(file_open());
        plain(0x40FFB2);
        EXPECT_FALSE(file_open());
    }
    fake.files[ARCHIVE] = robot().bytes();
    fake.files[ARCHIVE].resize(inside_entries);
    ASSERT_EQ(open(ARCHIVE), 0u);
    // A refused open does not clear what it had read: the packed names and both counts remain, the
    // entry count having been read before its names ran out.
    EXPECT_EQ(archive_packed_count.get(), 2u);
    EXPECT_EQ(guest_string(ARCHIVE_PACKED_NAMES + 11), "PART2");
    EXPECT_EQ(plain(0x41069D), 3u);
}

TEST_F(ResourceArchiveTest, MissingFileAndBadPathsCloseTheOldArchive) {
    ASSERT_EQ(open_file(robot()), 1u);
    // The old archive is closed before the new file is tried, so a failed open leaves none open.
    // The handle then holds the failed create's 0xFFFFFFFF.
    EXPECT_EQ(open("C:\\DATA\\NONE.RSC"), 0u);
    EXPECT_EQ(archive_file_handle.get(), 0xFFFFFFFFu);
    EXPECT_EQ(archive_entries.get(), 0u);
    EXPECT_FALSE(file_open());
    // The paths are 3 and 263 characters long, one at each end of the length range.
    for (const std::string& path : {std::string("A.B"), "C:\\" + std::string(256, 'X') + ".RSC"}) {
        ASSERT_EQ(open_file(robot()), 1u);
        // The file exists under the bad path, so the refusal must come from the path itself. No
        // create is tried, which is why the handle ends as 0 and not 0xFFFFFFFF.
        fake.files[path] = robot().bytes();
        const uint32_t creates = fake.create_calls;
        EXPECT_EQ(open(path), 0u);
        EXPECT_EQ(fake.create_calls, creates);  // nothing opened
        EXPECT_EQ(archive_file_handle.get(), 0u);
        EXPECT_FALSE(file_open());
    }
}

TEST_F(ResourceArchiveTest, UnderAnOpenStreamArchiveThePoolIsKept) {
    stream_archive_open_flag.set(1);
    ASSERT_EQ(open_file(robot()), 1u);
    // The buffer is taken from the far end of the pool, at offset 0x172000 - 0x96000 = 0xDC000,
    // and the pool's top does not move.
    EXPECT_EQ(archive_work_buffer.get(), POOL_MEMORY + POOL_BYTES - 0x96000);
    EXPECT_EQ(read_u32(POOL + POOL_TOP), POOL_MEMORY + 0x1234);
    EXPECT_EQ(read(0x41020F, "robot"), 9u);
}

TEST_F(ResourceArchiveTest, MainBlockLimits) {
    // A payload of exactly the work buffer's size: the stream ends early,
    // the rest is never read by the unpacker.
    Archive a = robot();
    // The filler follows the stream's end marker, so the text still unpacks to 9 bytes.
    a.blocks[0].payload.resize(0x96000, 0xEE);
    ASSERT_EQ(open_file(a), 1u);
    EXPECT_EQ(read(0x41020F, "robot"), 9u);
    EXPECT_EQ(fake.out, "");
    for (size_t n : {size_t{0x96001}, size_t{0}}) {
        SCOPED_TRACE(n);
        Archive b = robot();
        b.blocks[0].payload.resize(n, 0xEE);
        fake.files[ARCHIVE] = b.bytes();
        // The main block's header begins at 79. The length's low byte is the next one, and its
        // upper bytes are already zero because an empty payload gives a length of 5.
        const size_t main_at = 5 + 4 + 5 + 2 + 2 * 11 + 2 + 3 * 13;
        if (n == 0) fake.files[ARCHIVE][main_at + 1] = 3;  // a length field of 3
        ASSERT_EQ(open(ARCHIVE), 1u);
        // Cleared after the open so that the message checked below comes from this read alone.
        fake.out.clear();
        EXPECT_EQ(read(0x41020F, "robot"), 0u);
        EXPECT_EQ(fake.out, "archive block too large\r\n");  // standard output translates
    }
}

TEST_F(ResourceArchiveTest, MainNameRequestReadsNothing) {
    ASSERT_EQ(open_file(robot()), 1u);
    const uint32_t reads = fake.read_calls;
    // Upper-cased, this is the stored main name. The request is answered 0 without touching the
    // file, so the main block is still next and the later read succeeds.
    EXPECT_EQ(read(0x41020F, "c:\\data\\robot.mdl"), 0u);
    EXPECT_EQ(fake.read_calls, reads);
    EXPECT_EQ(read(0x41020F, "robot"), 9u);
}

TEST_F(ResourceArchiveTest, LoadersStopAtTheFirstBadBlock) {
    Archive a = robot();
    // Index 0 is the main block, so this spoils PART2 and leaves PART1 good. The loader fails, yet
    // PART1 can still be unpacked, while PART2's address stays 0.
    a.blocks[2].type = 3;  // the second packed block
    a.entry_names = {"lower.ani"};
    ASSERT_EQ(open_file(a), 1u);
    ASSERT_EQ(read(0x41020F, "robot"), 9u);
    EXPECT_EQ(plain(0x410318), 0u);
    EXPECT_EQ(read(0x41053E, "part1"), 5u);
    EXPECT_EQ(read_u32(ARCHIVE_PACKED_DATA + 4), 0u);
    EXPECT_EQ(read(0x41053E, "part2"), 0u);
    // Entries after a failed phase: the file stands past a header.
    EXPECT_EQ(plain(0x410435), 0u);

    // A stored lower-case name is never found; a packed payload past the
    // work buffer is refused.
    Archive b = robot();
    b.entry_names = {"lower.ani", "RUN.ANI", "RUN"};
    // PART1 now fills the buffer to its last byte, so even PART2's single byte does not fit.
    // PART1's stream ends early in its payload and still unpacks to 5 bytes.
    b.blocks[1].payload.resize(0x96000, 0);
    b.blocks[2].payload.resize(1, 0);
    ASSERT_EQ(open_file(b), 1u);
    ASSERT_EQ(read(0x41020F, "robot"), 9u);
    EXPECT_EQ(plain(0x410318), 0u);
    EXPECT_EQ(read(0x41053E, "part1"), 5u);
    // Both packed blocks are made good again because the entries can be loaded only once the file
    // stands at the first entry block.
    b.blocks[1] = packed_block(2, "p-one");
    b.blocks[2] = packed_block(2, "p-two");
    ASSERT_EQ(open_file(b), 1u);
    ASSERT_EQ(read(0x41020F, "robot"), 9u);
    ASSERT_EQ(plain(0x410318), 1u);
    ASSERT_EQ(plain(0x410435), 1u);
    EXPECT_EQ(read(0x4105EB, "lower"), 0u);
    EXPECT_EQ(read(0x4105EB, "run"), 3u);
}

}  // namespace
