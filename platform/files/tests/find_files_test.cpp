// DOS patterns, and FindFirstFileA / FindNextFileA over the sandbox, a read
// root and the discs.
#include <gtest/gtest.h>
#include <cstdio>

#include <random>
#include <vector>

#include "platform/files/tests/file_bridge_fixture.h"

using namespace disc_test;
using namespace file_test;

namespace {

// The output buffer has the size of the pattern plus its terminator, which relies on the
// conversion never lengthening the text: it swaps one character for another or drops trailing
// dots.
std::string converted(const std::string& pattern)
{
    std::vector<char> out(pattern.size() + 1);
    convert_dos_pattern(pattern.c_str(), out.data());
    return out.data();
}

// Only the pattern is converted and upper-cased here. The name goes in as it is, and the matcher
// folds its case, so "*.dat" still finds "b.dat".
bool matches(const std::string& pattern, const std::string& name)
{
    return match_dos_pattern(converted(pattern).c_str(), name.c_str());
}

// The matcher's rules as plain recursion, to check the table against.
bool reference_match(const char* p, const char* s)
{
    switch (*p) {
    case '\0': return *s == '\0';
    // A quote stands for a dot or for the end of the name, which lets "x.*", converted to X"*,
    // match both "X" and "X.ANY".
    case '"':
        if (*s == '\0') return reference_match(p + 1, s);
        return *s == '.' && reference_match(p + 1, s + 1);
    case '*':
        for (const char* t = s;; ++t) {
            if (reference_match(p + 1, t)) return true;
            if (*t == '\0') return false;
        }
    // Tries each split up to and including the last dot, or up to the end when there is no dot.
    // For "<.DAT" against "X.Y.DAT" it takes "X.Y" and leaves ".DAT" for the rest of the pattern.
    case '<': {
        const char* end = std::strrchr(s, '.');
        if (!end) end = s + std::strlen(s);
        for (const char* t = s; t <= end; ++t)
            if (reference_match(p + 1, t)) return true;
        return false;
    }
    // Takes one character other than a dot. At a dot or at the end, the whole run of '>' matches
    // nothing, so ">>.B" accepts "A.B": the first takes the A, the second gives way at the dot.
    case '>':
        if (*s != '\0' && *s != '.') return reference_match(p + 1, s + 1);
        while (*p == '>') ++p;
        return reference_match(p, s);
    default: return SDL_toupper(static_cast<unsigned char>(*s)) == *p && *s != '\0' && reference_match(p + 1, s + 1);
    }
}

class Find : public FileBridgeTest {
protected:
    // The names a search lists, in order, then the error that ended it.
    std::string find_all(const std::string& pattern)
    {
        // The pattern has to lie in guest memory, since the import takes an address and not a host
        // string.
        write_guest_bytes(NAME_VA, pattern);
        ImportResult r = call_import("FindFirstFileA", {NAME_VA, DATA_VA});
        EXPECT_TRUE(r.frame_removed);
        // A failed first call gives no handle, so there is nothing to step through or close.
        if (r.eax == INVALID_HANDLE_VALUE) return "error " + std::to_string(r.last_error);
        const uint32_t handle = r.eax;
        std::string names;
        // FindFirstFileA has already filled the record with the first name, so each round reads it
        // before FindNextFileA overwrites it.
        do {
            names += read_guest_text(DATA_VA + 44) + " ";
            r = call_import("FindNextFileA", {handle, DATA_VA});
        } while (r.eax == 1);
        // The close result is checked apart from r, which must keep the error of the FindNextFileA
        // call that ended the list.
        EXPECT_EQ(call_import("FindClose", {handle}).eax, 1u);
        return names + "error " + std::to_string(r.last_error);
    }
};

}  // namespace

TEST(DosPatterns, ConversionAndMatching)
{
    // A dot before a wildcard becomes a quote, and a '*' before a dot becomes '<'. Trailing dots
    // go, but "*." keeps its meaning of "no extension" as <".
    struct Conversion {
        const char* pattern;
        const char* converted;
    } conversions[] = {
        {"*.*", "*"}, {"*.DAT", "<.DAT"}, {"GAME?.DAT", "GAME>.DAT"}, {"*.", "<\""}, {"FOO.", "FOO"},
        {"a.b", "A.B"}, {"x.?", "X\">"}, {"x.*", "X\"*"}, {"FOO...", "FOO"}, {"*..", "<\""}, {"", ""},
    };
    for (const Conversion& c : conversions) EXPECT_EQ(converted(c.pattern), c.converted) << c.pattern;

    struct Match {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.DAT", "A.DAT", true}, {"*.DAT", "X.Y.DAT", true}, {"*.DAT", "ADAT", false},
        {"*.dat", "b.dat", true},
        {"GAME?.DAT", "GAME1.DAT", true}, {"GAME?.DAT", "GAME.DAT", true}, {"GAME?.DAT", "GAME12.DAT", false},
        {"*.", "README", true}, {"*.", "A.TXT", false},
        {"FOO.", "FOO", true}, {"FOO.", "FOO.X", false}, {"FOO.", "FOOX", false},
        {"*.*", "README", true}, {"*.*", "", true}, {"?", "", true}, {"*", "", true}, {"", "", true},
        {"*.DAT", "", false}, {"x.*", "X", true}, {"x.*", "X.ANY", true}, {"x.?", "X", true},
        {"??.B", "A.B", true}, {"??.B", "ABC.B", false},
    };
    for (const Match& c : cases) EXPECT_EQ(matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(DosPatterns, TableAgreesWithTheRecursiveRules)
{
    // The fixed seed repeats the same 20000 pairs on each run, so a reported mismatch can be
    // reproduced.
    std::mt19937 random(7);
    // The set mixes DOS wildcards with already converted ones. A '?' reaches both matchers
    // unconverted and is a plain character there, one that no generated name contains.
    const char pattern_chars[] = "AB.*?<>\"";
    const char name_chars[] = "aAbB.";
    for (int round = 0; round < 20000; ++round) {
        std::string p, s;
        for (int i = static_cast<int>(random() % 7); i > 0; --i) p += pattern_chars[random() % 8];
        for (int i = static_cast<int>(random() % 8); i > 0; --i) s += name_chars[random() % 5];
        for (char& c : p) c = static_cast<char>(SDL_toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(match_dos_pattern(p.c_str(), s.c_str()), reference_match(p.c_str(), s.c_str()))
            << "pattern " << p << " name " << s;
    }
}

TEST(DosPatterns, ManyWildcardsAndLongNames)
{
    // Exponential for a backtracking matcher; a table answers at once.
    std::string pattern;
    // Each "*A" can stop at any of the 255 letters, and the final "*B" fails for all of these
    // choices, which is the worst case for trying them one by one.
    for (int i = 0; i < 60; ++i) pattern += "*A";
    pattern += "*B";
    const std::string name(255, 'a');
    EXPECT_FALSE(matches(pattern, name));
    EXPECT_TRUE(matches(pattern, name + "b"));
    // The first 100 '?' take the x's and the other 20 match nothing at the dot. The '<' run then
    // shares out the single "y".
    EXPECT_TRUE(matches(std::string(120, '?') + "." + std::string(120, '<'), std::string(100, 'x') + ".y"));
    EXPECT_FALSE(match_dos_pattern("*", std::string(260, 'x').c_str()));  // never stored, never matched
}

TEST_F(Find, ListsDotsFirstThenNamesIgnoringCase)
{
    use_read_root();
    make_dirs(dir / "sandbox/SAVE/SUB");
    write_file(dir / "sandbox/SAVE/b.dat", "bb");
    write_file(dir / "sandbox/SAVE/A.DAT", std::string(5000, 'a'));
    write_file(dir / "sandbox/SAVE/ADAT", "");
    write_file(dir / "sandbox/SAVE/X.Y.DAT", "");
    // Case is ignored in sorting, so b.dat stands between ADAT and SUB, and A.DAT precedes ADAT
    // because a dot sorts before a letter.
    EXPECT_EQ(find_all("SAVE\\*.*"), ". .. A.DAT ADAT b.dat SUB X.Y.DAT error 18");
    EXPECT_EQ(find_all("C:\\save\\*.DAT"), "A.DAT b.dat X.Y.DAT error 18");
    // The error is the last place's: the read root has no SAVE folder yet.
    EXPECT_EQ(find_all("SAVE\\*.TXT"), "error 3");
    make_dirs(dir / "game/SAVE");
    // With the folder now in the read root too, the last place reports a missing file (2) instead
    // of a missing path (3).
    EXPECT_EQ(find_all("SAVE\\*.TXT"), "error 2");
    EXPECT_EQ(find_all("NOWHERE\\*.*"), "error 3");
    EXPECT_EQ(find_all("SAVE\\b.dat\\*"), "error 3");  // a file is no folder

    write_guest_bytes(NAME_VA, "SAVE\\A.DAT");
    // The filler shows which bytes the call writes: the record must be filled through byte 319,
    // and the four bytes after it must stay 0xCC.
    std::memset(guest_ptr(DATA_VA), 0xCC, WIN32_FIND_DATA_SIZE + 4);
    const uint32_t handle = call_import("FindFirstFileA", {NAME_VA, DATA_VA}).eax;
    EXPECT_EQ(read_u32(DATA_VA), 0x20u);
    EXPECT_EQ(read_u32(DATA_VA + 28), 0u);
    EXPECT_EQ(read_u32(DATA_VA + 32), 5000u);
    EXPECT_NE(read_u32(DATA_VA + 24), 0u);  // a host file's write time
    EXPECT_EQ(read_guest_text(DATA_VA + 44), "A.DAT");
    EXPECT_EQ(read_u8(DATA_VA + 304), 0u);
    EXPECT_EQ(read_u8(DATA_VA + 319), 0u);
    EXPECT_EQ(read_u8(DATA_VA + 320), 0xCCu);
    call_import("FindClose", {handle});

    // The handle was closed just above, so a further step must give error 6, invalid handle.
    ImportResult r = call_import("FindNextFileA", {handle, DATA_VA});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.last_error, 6u);
    EXPECT_EQ(call_import("FindClose", {0x12345678}).eax, 1u);
    // An event is a live handle of another kind, and a search step must refuse it as well.
    r = call_import("FindNextFileA", {call_import("CreateEventA", {0, 1, 0, 0}).eax, DATA_VA});
    EXPECT_EQ(r.last_error, 6u);
}

TEST_F(Find, FirstPlaceWithAMatchSuppliesTheWholeList)
{
    use_read_root();
    make_dirs(dir / "sandbox/DATA");
    write_file(dir / "sandbox/DATA/MINE.SAV", "");
    write_file(dir / "game/DATA/ONE.DAT", "");
    write_file(dir / "game/DATA/TWO.DAT", "");
    EXPECT_EQ(find_all("DATA\\*"), ". .. MINE.SAV error 18");  // never merged with the read root
    // The sandbox folder exists, but neither its dot entries nor MINE.SAV match, so the search
    // moves on to the read root.
    EXPECT_EQ(find_all("DATA\\*.DAT"), "ONE.DAT TWO.DAT error 18");

    capture_stderr_begin();
    find_all("DATA\\*.DAT");
    find_all("DATA\\*.NONE");
    // One line is logged for each search, not for each name: two files were listed by the first.
    EXPECT_EQ(capture_stderr_end(), "[files] find \"DATA\\*.DAT\"\n[files] find \"DATA\\*.NONE\" (none)\n");
}

// Every new file the guest holds open in the folder is listed, however
// many, beside the files on the disk; a rewrite's row is listed once.
TEST_F(Find, EveryHeldNewFileOfTheFolderIsListed)
{
    use_read_root();
    make_dirs(dir / "sandbox/DATA");
    // NEW05.DAT is on the disk before the loop rewrites it, so it could show up twice.
    write_file(dir / "sandbox/DATA/NEW05.DAT", "old");
    std::vector<uint32_t> handles;
    std::string expected;
    for (int i = 1; i <= 12; ++i) {
        char name[32];
        // Zero padding makes the order of creation equal to the sorted order, so the expected text
        // can be built in the same loop.
        std::snprintf(name, sizeof name, "NEW%02d.DAT", i);
        write_guest_bytes(NAME_VA, std::string("DATA\\") + name);
        const ImportResult r = call_import("CreateFileA", {NAME_VA, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0x80, 0});
        ASSERT_NE(r.eax, INVALID_HANDLE_VALUE) << name;
        handles.push_back(r.eax);
        expected += std::string(name) + " ";
    }
    EXPECT_EQ(find_all("DATA\\NEW*.DAT"), expected + "error 18");
    for (uint32_t h : handles) EXPECT_EQ(call_import("CloseHandle", {h}).eax, 1u);
    // Closing the handles must change neither the names nor their order.
    EXPECT_EQ(find_all("DATA\\NEW*.DAT"), expected + "error 18");
}

TEST_F(Find, DiscFoldersAfterTheSandbox)
{
    use_discs();
    make_dirs(dir / "sandbox/VARO/MORVANE/DATA");
    write_file(dir / "sandbox/VARO/MORVANE/DATA/MINE.SAV", "");
    EXPECT_EQ(find_all("VARO\\MORVANE\\DATA\\*"), ". .. MINE.SAV error 18");
    // Disc 1 is in the drive; disc 2 holds X.DAT.
    EXPECT_EQ(find_all("VARO\\MORVANE\\DATA\\*.DAT"), "ONE.DAT error 18");
    // Disc 1 has no match for this pattern, so the list comes from disc 2 although it is not in
    // the drive.
    EXPECT_EQ(find_all("VARO\\MORVANE\\DATA\\X.*"), "X.DAT error 18");
    EXPECT_EQ(find_all("DATA\\*.TXT"), "MAP.TXT error 18");
    // The saves are the sandbox's alone, though disc 2 holds DATA\GAME.
    EXPECT_EQ(find_all("VARO\\MORVANE\\DATA\\GAME\\*.DAT"), "error 3");

    write_guest_bytes(NAME_VA, "VARO\\MORVANE\\DATA\\X.DAT");
    const uint32_t handle = call_import("FindFirstFileA", {NAME_VA, DATA_VA}).eax;
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_u32(DATA_VA + 32), 70000u);
    // The creation, access and write times each take eight bytes, low half first.
    for (uint32_t field : {4u, 12u, 20u}) {
        const uint64_t t = read_u32(DATA_VA + field) | (uint64_t{read_u32(DATA_VA + field + 4)} << 32);
        // This is the start of 1970 counted in 100-nanosecond units from 1601; all three times of
        // a disc file hold it.
        EXPECT_EQ(t, 116444736000000000ull) << field;
    }
    call_import("FindClose", {handle});
}
