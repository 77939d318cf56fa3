// The file catalogue and the sub-file layer over hand-built catalogue files
// in a read root.
#include <cstring>
#include <functional>

#include "game/app/tests/app_fixture.h"
#include "game/movie/movie.h"

namespace {

// Builds small catalogue files on the host, has the guest's lifted routines load them, and checks
// the table those routines leave in guest memory. A test writes a file, loads it, then opens names
// for handles to read, seek or close; a handle is the complement of the record's index, so record
// 0 is 0xFFFFFFFF and record 1 is 0xFFFFFFFE. The table, its count and app_fake are shared by all
// steps of a test. A fatal report is only recorded and the call returns, so a test that provokes
// several must reset app_fake between them.
inline constexpr char TAG[] = "MCAT";
// Goes before a catalogue's own name when it is looked up: MORE.DAT is found as X_MORE.DAT.
inline constexpr char PREFIX[] = "X_";
inline constexpr uint32_t BAD_CATALOG_TEXT = 0x4C5516;

struct Entry {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Header, the sub-files' bytes, then the directory of 267-byte entries.
std::vector<uint8_t> catalogue(const std::vector<Entry>& entries, const char* tag = TAG) {
    // The 16-byte header is reserved first so that offsets count from the start of the file; its
    // directory offset and count are filled in once the data is laid out.
    std::vector<uint8_t> file(16, 0);
    std::memcpy(file.data(), tag, 4);
    std::vector<uint32_t> bases;
    // With one-byte sub-files A and B the bases are 16 and 17, the directory starts at 18 and the
    // file ends at 18 + 2 x 267 = 552.
    for (const Entry& e : entries) {
        bases.push_back(static_cast<uint32_t>(file.size()));
        file.insert(file.end(), e.bytes.begin(), e.bytes.end());
    }
    const uint32_t directory = static_cast<uint32_t>(file.size()), count = static_cast<uint32_t>(entries.size());
    std::memcpy(&file[8], &directory, 4);
    std::memcpy(&file[12], &count, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::vector<uint8_t> entry(267, 0);
        // The name field is 259 bytes and zero-filled, so a shorter name ends in a zero, while one
        // of 259 or more fills the field and has none.
        std::memcpy(entry.data(), entries[i].name.data(), std::min<size_t>(entries[i].name.size(), 259));
        const uint32_t length = static_cast<uint32_t>(entries[i].bytes.size());
        std::memcpy(&entry[259], &bases[i], 4);
        std::memcpy(&entry[263], &length, 4);
        file.insert(file.end(), entry.begin(), entry.end());
    }
    return file;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

class Subfiles : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // The lifted code reads its prefix, tag, print format and messages from these guest
        // addresses; the tests compare the boxes with the same texts.
        put_guest_string(0x4C550D, PREFIX);
        put_guest_string(0x4C5511, TAG);
        put_guest_string(0x4C5516, "bad catalogue");
        put_guest_string(0x4C5504, "%s\n");
        put_guest_string(0x4C3598, "open failed");
        put_guest_string(0x4C35C0, "read failed");
        put_guest_string(0x4C35E8, "write failed");
        put_guest_string(0x4C3611, "seek failed");
        put_guest_string(0x4C3639, "close failed");
        use_read_root();
    }
    void load(const std::string& name) {
        put_guest_string(NAMES, name);
        call_lifted(0x43AD40, {.eax = NAMES});
    }
    uint32_t open(const std::string& name, uint32_t mode = 0x200) {
        // Kept 0x400 past the name load() uses, so neither overwrites the other. The lifted open
        // upper-cases the name in place, which a test reads back from here.
        put_guest_string(NAMES + 0x400, name);
        return call_lifted(0x409304, {.eax = NAMES + 0x400, .edx = mode}).eax;
    }
    std::string read(uint32_t handle, uint32_t n) {
        // The string is cut to the count the call answers, so a short read shows as a shorter
        // string and old bytes in BUFFER do not.
        const uint32_t got = call_lifted(0x4093F0, {.eax = handle, .edx = BUFFER, .ebx = n}).eax;
        return std::string(reinterpret_cast<const char*>(guest_ptr(BUFFER)), got);
    }
    uint32_t seek(uint32_t handle, uint32_t offset, uint32_t origin) {
        return call_lifted(0x409634, {.eax = handle, .edx = offset, .ebx = origin}).eax;
    }
    // The base is fetched on each call, as a load can change it. The index is not checked against
    // the count, which lets a test reach a record beyond it.
    uint32_t record(uint32_t i) { return file_catalog.get() + 284 * i; }
    // One fatal report: its text, and the exit code 999.
    void expect_fatal(const std::string& text) {
        // The size is asserted before element 0 is read. A failed ASSERT leaves only this helper,
        // and the calling test goes on.
        ASSERT_EQ(app_fake.boxes.size(), 1u);
        EXPECT_EQ(app_fake.boxes[0], text);
        ASSERT_EQ(app_fake.exits.size(), 1u);
        EXPECT_EQ(app_fake.exits[0], 999u);
    }
};

TEST_F(Subfiles, CatalogueLoadsAndItsSlicesRead) {
    write_file("CAT.DAT", catalogue({{"ALPHA.BIN", bytes_of("alpha-bytes")}, {"BETA.BIN", bytes_of("beta")}}));
    load("CAT.DAT");
    ASSERT_EQ(file_catalog_count.get(), 2u);
    EXPECT_EQ(app_fake.out, "ALPHA.BIN\r\nBETA.BIN\r\n");  // the first catalogue's names, in text mode
    EXPECT_EQ(guest_string(record(1)), "BETA.BIN");
    EXPECT_EQ(read_u32(record(1) + SUBFILE_LENGTH), 4u);
    EXPECT_EQ(read_u32(record(1) + SUBFILE_VIA_PREFIX), 0u);
    EXPECT_TRUE(app_fake.boxes.empty());

    // A name in lower case finds its record and comes back upper-cased.
    const uint32_t alpha = open("alpha.bin");
    EXPECT_EQ(alpha, 0xFFFFFFFFu);
    EXPECT_EQ(guest_string(NAMES + 0x400), "ALPHA.BIN");
    EXPECT_EQ(positioned_subfile.get(), 0u);
    const uint32_t beta = open("BETA.BIN");
    EXPECT_EQ(beta, 0xFFFFFFFEu);
    // Reads alternate between two slices of one file; each stays within its own.
    EXPECT_EQ(read(alpha, 5), "alpha");
    EXPECT_EQ(read(beta, 100), "beta");
    EXPECT_EQ(read(alpha, 100), "-bytes");
    EXPECT_EQ(read(alpha, 4), "");
    // The last byte is the furthest a seek goes; from the end it counts in the slice.
    EXPECT_EQ(seek(alpha, 0, 2), 10u);
    EXPECT_EQ(read(alpha, 16), "s");
    // The read above left beta at 4, its length; 4 - 5 is below the slice, so the position becomes
    // 0.
    EXPECT_EQ(seek(beta, 0xFFFFFFFB, 1), 0u);  // below 0
    // Beta has 4 bytes, so 99 is held to the last one, at 3.
    EXPECT_EQ(seek(beta, 99, 0), 3u);
    EXPECT_EQ(seek(beta, 1, 3), 3u);  // another origin keeps the position
    EXPECT_EQ(call_lifted(0x40985E, {.eax = beta}).eax, 0u);
    // Closing answers 0 but leaves the record's open field at 1.
    EXPECT_EQ(read_u32(record(1) + SUBFILE_OPEN), 1u);
    EXPECT_TRUE(app_fake.boxes.empty());
    // Real files win and are seen by file_exists; catalogue names are not.
    put_guest_string(NAMES, "CAT.DAT");
    EXPECT_EQ(call_lifted(0x4092AE, {.eax = NAMES}).eax, 1u);
    put_guest_string(NAMES, "BETA.BIN");
    EXPECT_EQ(call_lifted(0x4092AE, {.eax = NAMES}).eax, 0u);
}

TEST_F(Subfiles, LaterCataloguesReplaceAndAppendAndThePrefixIsTried) {
    write_file("CAT.DAT", catalogue({{"ONE", bytes_of("1111")}, {"TWO", bytes_of("2222")}}));
    write_file("X_MORE.DAT", catalogue({{"two", bytes_of("new two")}, {"three", bytes_of("3")}}));
    load("CAT.DAT");
    // Drops the names printed by the first load, so the check below sees the second load alone.
    app_fake.out.clear();
    load("MORE.DAT");
    ASSERT_EQ(file_catalog_count.get(), 3u);
    EXPECT_EQ(app_fake.out, "");  // later catalogues print nothing
    EXPECT_EQ(guest_string(record(1)), "TWO");
    EXPECT_EQ(read_u32(record(1) + SUBFILE_LENGTH), 7u);  // replaced whole
    EXPECT_EQ(read_u32(record(1) + SUBFILE_VIA_PREFIX), 1u);
    EXPECT_EQ(guest_string(record(2)), "THREE");
    EXPECT_EQ(read(open("two"), 20), "new two");
    // ONE still reads from CAT.DAT after the second load: each record stays tied to the file it
    // came from.
    EXPECT_EQ(read(open("ONE"), 20), "1111");
}

TEST_F(Subfiles, DirectoryNamesEndWithinTheirRecord) {
    // A name of 259 characters without its zero, over a heap block that held
    // other bytes before.
    const uint32_t used = guest_malloc(2 * 284);
    std::memset(guest_ptr(used), 'z', 2 * 284);
    call_lifted(0x460589, {.eax = used});
    write_file("CAT.DAT", catalogue({{std::string(259, 'N'), bytes_of("x")}, {"B", bytes_of("y")}}));
    load("CAT.DAT");
    ASSERT_EQ(file_catalog_count.get(), 2u);
    EXPECT_EQ(guest_string(record(0)), std::string(259, 'N'));
}

TEST_F(Subfiles, BadCataloguesAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> huge = catalogue({});
    // The count is 15,123,125; times 284 it wraps to 204, less than one record, so an unchecked
    // product would ask the heap for a tiny table.
    const uint32_t count = 0xFFFFFFFFu / 284 + 1;  // count x 284 does not fit 32 bits
    std::memcpy(&huge[12], &count, 4);
    std::vector<uint8_t> cut = catalogue({{"A", bytes_of("a")}, {"B", bytes_of("b")}});
    // The directory needs 534 bytes and keeps 434: the first entry is whole, the second is not.
    cut.resize(cut.size() - 100);
    std::vector<uint8_t> many = catalogue({{"A", bytes_of("a")}});
    const uint32_t three = 3;
    // Three entries would take 801 bytes where the directory has 267.
    std::memcpy(&many[12], &three, 4);
    const Case cases[] = {
        {"wrong tag", catalogue({{"A", bytes_of("a")}}, "XXXX")},
        {"short header", {'M', 'C', 'A', 'T', 0, 0}},
        {"count too large", huge},
        {"directory cut short", cut},
        {"more entries than the directory", many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_fake = AppFake{};
        // Each case starts from an empty table and a fresh app_fake, since expect_fatal wants
        // exactly one box and one exit.
        file_catalog_count.set(0);
        write_file("BAD.DAT", c.file);
        load("BAD.DAT");
        expect_fatal("bad catalogue");
        EXPECT_EQ(file_catalog_count.get(), 0u);
    }
}

TEST_F(Subfiles, ACatalogueTheHeapCannotHoldIsRefused) {
    write_file("CAT.DAT", catalogue({{"A", std::vector<uint8_t>(10, 1)}, {"B", bytes_of("b")}}));
    // The file is well formed, so the refusal comes from the failed allocation; it carries the
    // same text as a malformed catalogue.
    exhaust_heap();
    load("CAT.DAT");
    expect_fatal("bad catalogue");
    EXPECT_EQ(file_catalog_count.get(), 0u);
}

TEST_F(Subfiles, WrongUsesEndTheGame) {
    // A third record held in the block but outside the table's count.
    write_file("CAT.DAT", catalogue({{"A", bytes_of("a")}, {"B", bytes_of("b")}, {"Z", bytes_of("z")}}));
    load("CAT.DAT");
    // Record 2 keeps its contents, but handle 0xFFFFFFFD now lies past the end.
    file_catalog_count.set(2);
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* text;
    };
    // The cases share one table, so none may open B: three of them need record 1 never opened.
    // Handle 0x80000000 stands for index 0x7FFFFFFF, whose offset in 284-byte records wraps to 284
    // bytes before the table.
    const Case cases[] = {
        {"open for writing", [&] { open("A", 0x201); }, "open failed"},
        {"open an unknown name", [&] { open("C"); }, "open failed"},
        {"write a sub-file", [&] { call_lifted(0x4095A9, {.eax = 0xFFFFFFFF, .edx = BUFFER, .ebx = 1}); }, "write failed"},
        {"close a record never opened", [&] { call_lifted(0x40985E, {.eax = 0xFFFFFFFE}); }, "close failed"},
        {"read a record never opened", [&] { read(0xFFFFFFFE, 1); }, "read failed"},
        {"seek a record never opened", [&] { seek(0xFFFFFFFE, 0, 0); }, "seek failed"},
        // Past the table's two records; the record beyond them is open.
        {"close past the table", [&] { call_lifted(0x40985E, {.eax = 0xFFFFFFFD}); }, "close failed"},
        {"close the lowest handle", [&] { call_lifted(0x40985E, {.eax = 0x80000000}); }, "close failed"},
        {"read past the table", [&] { read(0xFFFFFFFD, 1); }, "read failed"},
        {"seek past the table", [&] { seek(0xFFFFFFFD, 0, 0); }, "seek failed"},
    };
    // Marked open so that a check of the open field alone would accept it; only the comparison
    // with the count can refuse it.
    write_u32(record(2) + SUBFILE_OPEN, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_fake = AppFake{};
        c.run();
        expect_fatal(c.text);
    }
}

TEST_F(Subfiles, CyclesAndPositionsOutsideTheSliceAreHarmless) {
    write_file("CAT.DAT", catalogue({{"A", bytes_of("abcdef")}, {"B", bytes_of("b")}}));
    load("CAT.DAT");
    const uint32_t a = open("A");
    // A read whose end would wrap is cut to the slice.
    seek(a, 2, 0);
    // 2 + 0xFFFFFFFF wraps to 1, so the limit has to come from the 4 bytes left, not from the
    // computed end.
    EXPECT_EQ(read(a, 0xFFFFFFFF), "cdef");
    // A position outside 0..length reads nothing.
    write_u32(record(0) + SUBFILE_POSITION, 0xFFFFFFFF);
    EXPECT_EQ(read(a, 4), "");
    // One past the length of 6.
    write_u32(record(0) + SUBFILE_POSITION, 7);
    EXPECT_EQ(read(a, 4), "");
    EXPECT_TRUE(app_fake.boxes.empty());
    // A record that is its own parent, and two that are each other's.
    open("B");
    // The parent field holds a handle. The first pass makes record 1 its own parent, the second
    // points it at record 0, which points back; following parents without a limit would never end
    // in either.
    for (uint32_t parents : {0xFFFFFFFEu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(parents);
        app_fake = AppFake{};
        write_u32(record(1) + SUBFILE_PARENT, parents);
        write_u32(record(0) + SUBFILE_PARENT, 0xFFFFFFFE);
        read(0xFFFFFFFE, 1);
        expect_fatal("read failed");
        // The read has already left a box and an exit, and the seek must be counted on its own.
        app_fake = AppFake{};
        seek(0xFFFFFFFE, 0, 0);
        expect_fatal("seek failed");
    }
}

}  // namespace
