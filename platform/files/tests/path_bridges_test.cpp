// Attributes, delete and move that change only the sandbox, the current
// directory and full path names, the file-time conversions and named
// mappings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/tests/file_bridge_fixture.h"

using namespace disc_test;
using namespace file_test;

namespace {

// Calls imported Windows file functions through guest memory and checks the returned value, the
// last error and the host files left behind. Names and results pass through fixed guest addresses,
// so each call overwrites what the previous one left there. PathBridges sets apart a read root and
// a sandbox with one known file each, which shows which side a call touched. The Times tests need
// no such files and work on 64-bit times and mapping handles. Many checks seed the last error or
// the output first, so that an untouched value can be told from a written one.
class PathBridges : public FileBridgeTest {
protected:
    // ROOT.DAT is put only in the read root and SAND.DAT only in the sandbox. The base SetUp runs
    // first, before anything is written under dir.
    void SetUp() override
    {
        FileBridgeTest::SetUp();
        use_read_root();
        write_file(dir / "game/DATA/ROOT.DAT", "root");
        make_dirs(dir / "sandbox/DATA");
        write_file(dir / "sandbox/DATA/SAND.DAT", "sand");
    }
    // The two names need separate guest buffers because both must be readable during the one call.
    // The last error is not reset here, so a caller that checks it on success has to seed it
    // first.
    ImportResult move(const std::string& from, const std::string& to)
    {
        write_guest_bytes(NAME_VA, from);
        write_guest_bytes(NAME2_VA, to);
        return call_import("MoveFileA", {NAME_VA, NAME2_VA});
    }
};

// Looks at the entry itself and does not follow links, so a link whose target is missing still
// counts as existing.
bool exists(const std::string& path)
{
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

using Times = FileBridgeTest;

// Ticks of 100 ns from 1601-01-01 to 1980-01-01, the first DOS date: 138,426 days times
// 864,000,000,000.
constexpr uint64_t FILETIME_1980 = 119600064000000000ull;

// Guest 64-bit values lie as two 32-bit words, the low one first.
uint64_t read_u64(uint32_t va)
{
    return read_u32(va) | (uint64_t{read_u32(va + 4)} << 32);
}

void write_u64(uint32_t va, uint64_t v)
{
    write_u32(va, static_cast<uint32_t>(v));
    write_u32(va + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace

TEST_F(PathBridges, Attributes)
{
    struct Case {
        const char* name;
        uint32_t attributes, error;
    } cases[] = {
        {"C:\\", 0x10, 0x55}, {"DATA", 0x10, 0x55}, {"DATA\\ROOT.DAT", 0x20, 0x55}, {"data\\sand.dat", 0x20, 0x55},
        {"DATA\\NONE.DAT", 0xFFFFFFFF, 2}, {"NONE\\X.DAT", 0xFFFFFFFF, 3},
    };
    for (const Case& c : cases) {
        // A success must leave the last error alone, so the rows that succeed expect this same
        // 0x55 back.
        guest().last_error = 0x55;
        const ImportResult r = call_with_name("GetFileAttributesA", c.name);
        EXPECT_TRUE(r.frame_removed);
        EXPECT_EQ(r.eax, c.attributes) << c.name;
        EXPECT_EQ(r.last_error, c.error) << c.name;
    }
}

TEST_F(PathBridges, DeleteTouchesOnlyTheSandbox)
{
    // A file found only in the read root answers 2, as if it were missing, and a folder answers 5.
    // In the last row the extra ".." steps stop at the root, so the name still reaches
    // DATA\SAND.DAT in the sandbox.
    struct Case {
        const char* name;
        uint32_t eax, error;
    } cases[] = {
        {"DATA\\ROOT.DAT", 0, 2}, {"NONE\\X.DAT", 0, 3}, {"DATA", 0, 5}, {"C:\\", 0, 5},
        {"..\\..\\DATA\\SAND.DAT", 1, 0x55},
    };
    for (const Case& c : cases) {
        guest().last_error = 0x55;
        const ImportResult r = call_with_name("DeleteFileA", c.name);
        EXPECT_EQ(r.eax, c.eax) << c.name;
        EXPECT_EQ(r.last_error, c.error) << c.name;
    }
    EXPECT_TRUE(exists(dir / "game/DATA/ROOT.DAT"));
    EXPECT_FALSE(exists(dir / "sandbox/DATA/SAND.DAT"));
    EXPECT_TRUE(exists(dir / "sandbox/DATA"));
}

TEST_F(PathBridges, MoveNeverReplacesATargetAndLeavesTheReadSideAlone)
{
    ImportResult r = move("DATA\\ROOT.DAT", "SAVES\\MOVED.DAT");
    EXPECT_EQ(r.eax, 1u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(read_host_file(dir / "sandbox/SAVES/MOVED.DAT"), "root");
    EXPECT_EQ(read_host_file(dir / "game/DATA/ROOT.DAT"), "root");
    EXPECT_EQ(read_path("DATA\\ROOT.DAT").host, dir / "game/DATA/ROOT.DAT");  // the old name reads the read root

    write_file(dir / "sandbox/DATA/OTHER.DAT", "other");
    // The link's target is never made. A move that followed the link would create sandbox/nowhere,
    // which is checked for after the loop.
    ASSERT_EQ(symlink((dir / "sandbox/nowhere").c_str(), (dir / "sandbox/DATA/LINK.DAT").c_str()), 0);
    struct Case {
        const char* from;
        const char* to;
        uint32_t eax, error;
    } cases[] = {
        {"DATA\\SAND.DAT", "DATA\\OTHER.DAT", 0, 183},
        {"DATA\\SAND.DAT", "data\\other.dat", 0, 183},  // the same file to a case-blind guest
        {"DATA\\SAND.DAT", "DATA\\LINK.DAT", 0, 5},     // a link, even to nothing, is never used
        {"DATA\\NONE.DAT", "DATA\\NEW.DAT", 0, 2},
        {"NONE\\X.DAT", "DATA\\NEW.DAT", 0, 2},  // the write lookup makes the folder first
        {"", "MOVED", 0, 5},  // the sandbox root itself, in each spelling
        {"..", "MOVED", 0, 5},
        {"C:", "MOVED", 0, 5},
        {"C:\\", "MOVED", 0, 5},
    };
    // The rows share one SAND.DAT and each must fail, since a move that went through would take
    // the source away from the rows after it.
    for (const Case& c : cases) {
        guest().last_error = 0x55;
        r = move(c.from, c.to);
        EXPECT_EQ(r.eax, c.eax) << c.from << " -> " << c.to;
        EXPECT_EQ(r.last_error, c.error) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/OTHER.DAT"), "other");
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/SAND.DAT"), "sand");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "sandbox/DATA/LINK.DAT"));
    EXPECT_FALSE(exists(dir / "sandbox/nowhere"));
    EXPECT_FALSE(exists(dir / "sandbox/MOVED"));

    // The same source moves once the target name is free, so the refusals above came from the
    // targets.
    EXPECT_EQ(move("DATA\\SAND.DAT", "DATA\\RENAMED.DAT").eax, 1u);
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/RENAMED.DAT"), "sand");
    EXPECT_FALSE(exists(dir / "sandbox/DATA/SAND.DAT"));
}

TEST_F(PathBridges, CurrentDirectoryAndFullPaths)
{
    capture_stderr_begin();
    ImportResult r = call_with_name("SetCurrentDirectoryA", "\\VARO\\MORVANE");
    EXPECT_EQ(capture_stderr_end(), "[files] chdir C:\\VARO\\MORVANE\n");
    EXPECT_EQ(r.eax, 1u);
    EXPECT_TRUE(r.frame_removed);

    // The 0xCC fill shows how far the call writes.
    std::memset(guest_ptr(DATA_VA), 0xCC, 32);
    r = call_import("GetCurrentDirectoryA", {260, DATA_VA});
    EXPECT_EQ(r.eax, 15u);
    EXPECT_EQ(read_guest_text(DATA_VA), "C:\\VARO\\MORVANE");
    std::memset(guest_ptr(DATA_VA), 0xCC, 32);
    // With room for 4 bytes the call still returns the full length of 15, but writes only three
    // characters and the terminator. The fifth byte keeps its fill.
    EXPECT_EQ(call_import("GetCurrentDirectoryA", {4, DATA_VA}).eax, 15u);
    EXPECT_EQ(read_guest_text(DATA_VA), "C:\\");
    EXPECT_EQ(read_u8(DATA_VA + 4), 0xCCu);

    write_guest_bytes(NAME_VA, "data\\x.dat");
    r = call_import("GetFullPathNameA", {NAME_VA, 260, DATA_VA, OUT_VA});
    EXPECT_EQ(r.eax, 26u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(read_guest_text(DATA_VA), "C:\\VARO\\MORVANE\\data\\x.dat");
    // The last argument receives the address of the final name part: 15 for the directory, 1 for
    // the separator and 5 for "data\" give offset 21.
    EXPECT_EQ(read_u32(OUT_VA), DATA_VA + 21);
    std::memset(guest_ptr(DATA_VA), 0xCC, 32);
    // Unlike the current directory call, a short buffer here is left untouched, and the result is
    // the size needed with the terminator, 26 + 1.
    EXPECT_EQ(call_import("GetFullPathNameA", {NAME_VA, 10, DATA_VA, OUT_VA}).eax, 27u);
    EXPECT_EQ(read_u8(DATA_VA), 0xCCu);
    // Another drive letter is answered as C:. A path that ends in a separator has no final name,
    // so the pointer lands on the terminator at offset 3.
    write_guest_bytes(NAME_VA, "D:\\");
    EXPECT_EQ(call_import("GetFullPathNameA", {NAME_VA, 260, DATA_VA, OUT_VA}).eax, 3u);
    EXPECT_EQ(read_guest_text(DATA_VA), "C:\\");
    EXPECT_EQ(read_u32(OUT_VA), DATA_VA + 3);

    // A current directory that leaves no room for a name.
    call_with_name("SetCurrentDirectoryA", std::string(200, 'd'));
    // The relative change of directory gives 15 + 1 + 200 = 216 characters, which fits. Adding a
    // separator and this name gives 317, past the 260 limit, and error 206.
    const std::string name(100, 'n');
    for (const char* bridge : {"GetFileAttributesA", "DeleteFileA", "SetCurrentDirectoryA"}) {
        r = call_with_name(bridge, name);
        EXPECT_EQ(r.last_error, 206u) << bridge;
    }
    write_guest_bytes(NAME_VA, name);
    EXPECT_EQ(call_import("GetFullPathNameA", {NAME_VA, 260, DATA_VA, OUT_VA}).eax, 0u);
    EXPECT_EQ(call_import("FindFirstFileA", {NAME_VA, DATA_VA}).last_error, 206u);
    EXPECT_EQ(move(name, "X").last_error, 206u);
    // "\X" starts at the root and stays short, so this failure comes from the target name, as the
    // one before came from the source.
    EXPECT_EQ(move("\\X", name).last_error, 206u);
}

TEST(Calendar, DaysAndDatesAreExactInverses)
{
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(1601, 1, 1), -134774);
    // The day after a leap day: 10,957 days to 2000-01-01, plus 31 and 29.
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    // Covers about 2,190 years either side of 1970, so negative day counts and years below 1 are
    // included.
    for (int64_t days = -800000; days <= 800000; days += 97) {
        int64_t year = 0;
        int month = 0, day = 0;
        civil_from_days(days, &year, &month, &day);
        ASSERT_EQ(days_from_civil(year, month, day), days);
        // The round trip alone would accept a date such as January 40, if both functions agreed on
        // it. These bounds rule that out.
        ASSERT_GE(day, 1);
        ASSERT_LE(day, SDL_GetDaysInMonth(static_cast<int>(year), month));
    }
}

TEST_F(Times, DosDateTimeAndFileTime)
{
    // A DOS date holds the year since 1980 from bit 9, the month from bit 5 and the day below. A
    // time holds the hour from bit 11, the minute from bit 5 and seconds halved, so 29 means 58. A
    // filetime of 0 in an accepted row means the value is not compared.
    struct ToFileTime {
        uint32_t date, time;
        bool ok;
        uint64_t filetime;
    } to[] = {
        {0x0021, 0, true, FILETIME_1980},
        {0xFFFF0021, 0xFFFF0000, true, FILETIME_1980},  // only the low words count
        {0x0021, (23u << 11) | (59u << 5) | 29u, true, FILETIME_1980 + 86398ull * 10000000},
        {0x0000, 0, false, 0},             // month 0
        {0x0021, 30, false, 0},            // 60 seconds
        {0x0021, 24u << 11, false, 0},     // hour 24
        {(20u << 9) | (2u << 5) | 29u, 0, true, 0},   // 2000-02-29
        {(21u << 9) | (2u << 5) | 29u, 0, false, 0},  // 2001 has no February 29
    };
    for (const ToFileTime& c : to) {
        // A refused conversion must leave this marker in place.
        write_u64(OUT_VA, 0x1111);
        guest().last_error = 0;
        const ImportResult r = call_import("DosDateTimeToFileTime", {c.date, c.time, OUT_VA});
        EXPECT_TRUE(r.frame_removed);
        EXPECT_EQ(r.eax, c.ok ? 1u : 0u) << std::hex << c.date << " " << c.time;
        EXPECT_EQ(r.last_error, c.ok ? 0u : 87u);
        if (!c.ok) {
            EXPECT_EQ(read_u64(OUT_VA), 0x1111u);
        } else if (c.filetime != 0) {
            EXPECT_EQ(read_u64(OUT_VA), c.filetime);
        }
    }

    // Rounding comes before the range check: one tick before 1980 rounds up into it and is
    // accepted, while two whole seconds before is already even, stays in 1979 and is refused.
    struct ToDos {
        uint64_t filetime;
        bool ok;
        uint16_t date, time;
    } back[] = {
        {FILETIME_1980, true, 0x0021, 0},
        {FILETIME_1980 + 1, true, 0x0021, 1},  // rounded up to the next even second
        {FILETIME_1980 - 1, true, 0x0021, 0},
        {FILETIME_1980 - 20000000, false, 0, 0},  // 1979
        {0xFFFFFFFFFFFFFFFFull, false, 0, 0},
    };
    for (const ToDos& c : back) {
        write_u64(OUT_VA, c.filetime);
        // The date and time outputs are adjacent 16-bit words, so one 32-bit marker covers both
        // and shows whether a failure wrote either.
        write_u32(OUT_VA + 8, 0x77777777);
        const ImportResult r = call_import("FileTimeToDosDateTime", {OUT_VA, OUT_VA + 8, OUT_VA + 10});
        EXPECT_EQ(r.eax, c.ok ? 1u : 0u) << c.filetime;
        if (c.ok) {
            EXPECT_EQ(read_u16(OUT_VA + 8), c.date) << c.filetime;
            EXPECT_EQ(read_u16(OUT_VA + 10), c.time) << c.filetime;
        } else {
            EXPECT_EQ(r.last_error, 87u);
            EXPECT_EQ(read_u32(OUT_VA + 8), 0x77777777u);
        }
    }
    // The last DOS year and the day after it.
    const uint32_t last_day = (127u << 9) | (12u << 5) | 31u;
    call_import("DosDateTimeToFileTime", {last_day, (23u << 11) | (59u << 5) | 29u, OUT_VA});
    EXPECT_EQ(call_import("FileTimeToDosDateTime", {OUT_VA, OUT_VA + 8, OUT_VA + 10}).eax, 1u);
    EXPECT_EQ(read_u16(OUT_VA + 8), last_day);
    // Two seconds after 2107-12-31 23:59:58 is the year 2108, which the seven year bits cannot
    // hold.
    write_u64(OUT_VA, read_u64(OUT_VA) + 20000000);
    EXPECT_EQ(call_import("FileTimeToDosDateTime", {OUT_VA, OUT_VA + 8, OUT_VA + 10}).eax, 0u);
}

TEST_F(Times, LocalTimesShiftByTheOffsetInForceNow)
{
    SDL_Time now;
    SDL_DateTime local;
    ASSERT_TRUE(SDL_GetCurrentTime(&now));
    ASSERT_TRUE(SDL_TimeToDateTime(now, &local, true));
    // Seconds become 100 ns ticks. A negative offset wraps as an unsigned value, and the later
    // addition wraps back to the right time.
    const uint64_t offset = static_cast<uint64_t>(static_cast<int64_t>(local.utc_offset) * 10000000);
    write_u64(OUT_VA, FILETIME_1980);
    EXPECT_EQ(call_import("FileTimeToLocalFileTime", {OUT_VA, OUT_VA + 8}).eax, 1u);
    EXPECT_EQ(read_u64(OUT_VA + 8), FILETIME_1980 + offset);
    const ImportResult r = call_import("LocalFileTimeToFileTime", {OUT_VA + 8, OUT_VA + 16});
    EXPECT_EQ(r.eax, 1u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(read_u64(OUT_VA + 16), FILETIME_1980);
}

TEST_F(Times, NamedMappingsExistWhileAHandleHoldsThem)
{
    write_guest_bytes(NAME_VA, "MorvaneRunning");
    auto create_mapping = [](uint32_t name_va) {
        // 0xFFFFFFFF stands for no file behind the mapping, 4 asks for read and write access, and
        // the size is 16 bytes. A name address of 0 makes it unnamed.
        return call_import("CreateFileMappingA", {0xFFFFFFFF, 0, 4, 0, 16, name_va});
    };
    const ImportResult first = create_mapping(NAME_VA);
    EXPECT_NE(first.eax, 0u);
    EXPECT_EQ(first.last_error, 0u);
    EXPECT_TRUE(first.frame_removed);
    // Opening an existing name still succeeds with a handle of its own; only error 183 tells the
    // caller that it was not first.
    const ImportResult second = create_mapping(NAME_VA);
    EXPECT_NE(second.eax, first.eax);
    EXPECT_EQ(second.last_error, 183u);
    write_guest_bytes(NAME2_VA, "morvanerunning");
    const ImportResult other_case = create_mapping(NAME2_VA);
    EXPECT_EQ(other_case.last_error, 0u);  // names are case-sensitive
    // The second handle still holds the name, so closing the one that created it does not free it.
    close(first.eax);
    const ImportResult third = create_mapping(NAME_VA);
    EXPECT_EQ(third.last_error, 183u);
    close(second.eax);
    close(third.eax);
    // With all three handles to this name closed it is new again. The handle still open on the
    // lower-case name does not count.
    EXPECT_EQ(create_mapping(NAME_VA).last_error, 0u);
    // Creation has to clear the seeded error to 0. Two unnamed mappings never meet, so the second
    // reports no 183 either.
    guest().last_error = 0x55;
    EXPECT_EQ(create_mapping(0).last_error, 0u);
    EXPECT_EQ(create_mapping(0).last_error, 0u);
}
