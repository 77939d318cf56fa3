// CreateFileA over the sandbox, a read root and the discs; the open and save
// logs; ReadFile, WriteFile, SetFilePointer and FlushFileBuffers on the
// handles it gives, and guest buffers that are not the guest's memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/files/host_beneath.h"

#include "platform/files/tests/file_bridge_fixture.h"

using namespace disc_test;
using namespace file_test;

namespace {

// Drives the guest's file calls through their import bridges and compares three things: the value
// returned, the last error and the bytes left on the host. OpenFiles starts from one file in a
// sandbox and one in a read root, so a test can follow a name as it is found in either or copied
// from one to the other; DiscOpens puts discs in the read root's place. Names, data and counts go
// through fixed guest addresses that later calls reuse, so a result has to be checked before the
// next call. Host write failures are injected by a byte budget and an error number, and have to be
// switched off again before the test goes on.
class OpenFiles : public FileBridgeTest {
protected:
    // ROOT.DAT and SAND.DAT lie under the same guest folder DATA but in different roots, with
    // contents that name their root. A test can therefore tell from the bytes alone which root
    // served an open, and whether a copy was made.
    void SetUp() override
    {
        FileBridgeTest::SetUp();
        use_read_root();
        write_file(dir / "game/DATA/ROOT.DAT", "from the read root");
        make_dirs(dir / "sandbox/DATA");
        write_file(dir / "sandbox/DATA/SAND.DAT", "in the sandbox");
    }
};

// A unix socket at `path`: it exists, but no stream opens it.
int bind_socket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array, so the test directory's path has to be short enough for the
    // whole name to fit.
    SDL_strlcpy(address.sun_path, path.c_str(), sizeof address.sun_path);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    // The caller owns the descriptor and closes it. Closing does not remove the name: the socket
    // stays in the folder as a directory entry.
    return fd;
}

}  // namespace

// The rows fix which dispositions see the read root. CREATE_NEW and TRUNCATE_EXISTING look at the
// sandbox only, so ROOT.DAT is new to the first and missing (2) for the second, while OPEN_ALWAYS
// finds it and copies it in. An open can succeed with an error set: 183 tells the guest that the
// file was there before. A missing folder gives 3 rather than 2, a folder opened as a file gives
// 5, and an unknown disposition gives 87.
TEST_F(OpenFiles, DispositionsDecideOverWhatTheSandboxHolds)
{
    struct Case {
        const char* name;
        uint32_t access, disposition;
        bool opens;
        uint32_t error;
        const char* sandbox_after;  // content of the sandbox file afterwards (null: a folder)
    } cases[] = {
        {"DATA\\SAND.DAT", READ_WRITE, CREATE_NEW, false, 80, "in the sandbox"},
        {"DATA\\NEW1.DAT", READ_WRITE, CREATE_NEW, true, 0, ""},
        {"DATA\\ROOT.DAT", READ_WRITE, CREATE_NEW, true, 0, ""},  // the read root's copy is not "existing"
        {"DATA\\SAND.DAT", READ_WRITE, CREATE_ALWAYS, true, 183, ""},
        {"DATA\\NEW2.DAT", GENERIC_WRITE, CREATE_ALWAYS, true, 0, ""},
        {"DATA\\NEW3.DAT", GENERIC_READ, OPEN_ALWAYS, true, 0, ""},
        {"DATA\\SAND.DAT", GENERIC_READ, OPEN_ALWAYS, true, 183, "in the sandbox"},
        {"DATA\\ROOT.DAT", GENERIC_READ, OPEN_ALWAYS, true, 183, "from the read root"},  // copied in first
        {"DATA\\MISSING.DAT", GENERIC_READ, OPEN_EXISTING, false, 2, "<missing>"},
        {"NOWHERE\\X.DAT", GENERIC_READ, OPEN_EXISTING, false, 3, "<missing>"},
        {"DATA", GENERIC_READ, OPEN_EXISTING, false, 5, nullptr},
        {"DATA\\ROOT.DAT", GENERIC_WRITE, TRUNCATE_EXISTING, false, 2, "<missing>"},
        {"DATA\\SAND.DAT", GENERIC_WRITE, 0, false, 87, "in the sandbox"},
        {"DATA\\SAND.DAT", GENERIC_READ, 9, false, 87, "in the sandbox"},
    };
    for (const Case& c : cases) {
        // The slash operator binds tighter than the plus, so the guest's name is appended to the
        // sandbox folder's string. Its backslashes then become slashes, because the check reads
        // the file by its host path.
        std::string path = dir / "sandbox/" + c.name;
        for (char& ch : path) ch = ch == '\\' ? '/' : ch;
        // Rows must not see each other's leftovers. CREATE_ALWAYS empties SAND.DAT, and the
        // OPEN_ALWAYS row leaves a copy of ROOT.DAT in the sandbox; if that copy stayed, the later
        // TRUNCATE_EXISTING row would find a file and not fail with 2.
        write_file(dir / "sandbox/DATA/SAND.DAT", "in the sandbox");
        std::filesystem::remove(dir / "sandbox/DATA/ROOT.DAT");
        // A stale value that no row expects. Rows that expect 0 thus prove that a successful open
        // clears the last error itself and does not just leave it alone.
        guest().last_error = 0x55;
        const ImportResult r = create(c.name, c.access, c.disposition);
        EXPECT_TRUE(r.frame_removed);
        EXPECT_EQ(r.eax != INVALID_HANDLE_VALUE, c.opens) << c.name << " " << c.disposition;
        EXPECT_EQ(r.last_error, c.error) << c.name << " " << c.disposition;
        if (c.opens) close(r.eax);
        if (c.sandbox_after) {
            EXPECT_EQ(read_host_file(path), c.sandbox_after) << c.name << " " << c.disposition;
        }
    }
    EXPECT_EQ(read_host_file(dir / "game/DATA/ROOT.DAT"), "from the read root");

    // Only a current directory makes a normalised name too long.
    set_current_directory(std::string(200, 'e').c_str());
    // Neither part is too long by itself: only 200 characters of directory joined with 100 of name
    // pass the limit. The answer is 206, not the 2 or 3 of a name that was looked up and not
    // found.
    const ImportResult r = create(std::string(100, 'f'), GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE);
    EXPECT_EQ(r.last_error, 206u);
}

// Names that only a cut or a dropped component could fit open nothing.
TEST_F(OpenFiles, NamesPastTheLimitsAreRefusedNotShortened)
{
    // The second name tests the number of parts, not the length. Nine folders of three characters,
    // 55 of four and the eight of evil.txt make 27 + 220 + 8 = 255 characters, fewer than the 260
    // of the first name, but 65 parts.
    std::string deep;
    for (int i = 1; i <= 64; ++i) deep += "d" + std::to_string(i) + "\\";
    const std::string names[] = {
        std::string(252, 'n') + "save.txt",  // 260 characters: "save.tx" if cut
        deep + "evil.txt",
    };
    for (const std::string& name : names) {
        guest().last_error = 0x55;
        const ImportResult r = create(name, READ_WRITE, CREATE_ALWAYS);
        EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(r.last_error, 206u) << name;
    }
    // The whole top level is compared, not just the two names, since a shortened name would turn
    // up under another spelling: save.tx for the first, or evil.txt or d1 for the second.
    const std::vector<std::string> sandbox = {"DATA"};
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "sandbox"))
        found.push_back(entry.path().filename());
    EXPECT_EQ(found, sandbox);
}

// A name part longer than a host file name can be does not fit, as a whole
// name that is too long does not.
TEST_F(OpenFiles, NamePartsTooLongForTheHostDoNotFit)
{
    // The lengths 256 to 258 stay below the 260 characters refused in the test above, so only the
    // limit on a single part can refuse them. The 255 and 256 rows mark its edge. Every failing
    // row expects 206, whether it would create or only look for the file, so an open of a missing
    // name of this kind does not report 2.
    struct Case {
        std::string name;
        uint32_t access, disposition;
        uint32_t error;  // 0: it opens
    } cases[] = {
        {std::string(255, 'a'), READ_WRITE, CREATE_ALWAYS, 0},  // the longest part a host name holds
        {std::string(256, 'b'), READ_WRITE, CREATE_ALWAYS, 206},
        {std::string(258, 'c'), READ_WRITE, CREATE_ALWAYS, 206},
        {std::string(258, 'c'), GENERIC_READ, OPEN_EXISTING, 206},
        {std::string(258, 'c'), READ_WRITE, OPEN_ALWAYS, 206},
        {std::string(256, 'd') + "\\X", READ_WRITE, CREATE_ALWAYS, 206},  // a folder part
        {std::string(300, 'e'), READ_WRITE, CREATE_ALWAYS, 206},
        {"DATA\\" + std::string(300, 'f'), GENERIC_READ, OPEN_EXISTING, 206},
    };
    for (const Case& c : cases) {
        guest().last_error = 0x55;
        const ImportResult r = create(c.name, c.access, c.disposition);
        EXPECT_EQ(r.eax != INVALID_HANDLE_VALUE, c.error == 0) << c.name.size() << " " << c.disposition;
        EXPECT_EQ(r.last_error, c.error) << c.name.size() << " " << c.disposition;
        if (r.eax != INVALID_HANDLE_VALUE) close(r.eax);
    }
    // A query that opens nothing has to report the same error as the opens. Its failure value is
    // 0xFFFFFFFF, since 0 is not the failure result here.
    const ImportResult attributes = call_with_name("GetFileAttributesA", std::string(258, 'c'));
    EXPECT_EQ(attributes.eax, 0xFFFFFFFFu);
    EXPECT_EQ(attributes.last_error, 206u);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "sandbox"))
        found.push_back(entry.path().filename());
    // A directory iterator gives no fixed order. After the sort DATA comes first, because capital
    // letters have lower byte values than small ones.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"DATA", std::string(255, 'a')}));
}

// The guest's names are bytes of its code page and only ASCII letters fold:
// names that differ in any other byte are different files.
TEST_F(OpenFiles, NamesThatDifferOutsideAsciiLettersAreDifferentFiles)
{
    // Pairs that a comparison aware of Unicode could take for equal: sharp s folds to ss, the
    // Kelvin sign folds to k, and bytes that are no valid UTF-8 can all decode to the same
    // replacement character. Comparing bytes, with only A to Z folded, keeps them apart.
    const std::pair<std::string, std::string> pairs[] = {
        {"HI\xE9.DAT", "HI\xE8.DAT"},
        {"SS.DAT", "\xC3\x9F.DAT"},        // sharp s
        {"K.DAT", "\xE2\x84\xAA.DAT"},     // Kelvin sign
        {"\xFE\xFF.DAT", "\x80\x81.DAT"},  // no UTF-8 at all
    };
    int folder = 0;
    for (const auto& [first, second] : pairs) {
        // Both orders run, because the name on disk and the name asked for play different parts in
        // a lookup. The rising number gives each of the eight runs a folder of its own, P1 to P8,
        // so no run finds files of another.
        for (const auto& [name, other] : {std::pair{first, second}, std::pair{second, first}}) {
            const std::string guest_dir = "P" + std::to_string(++folder);
            const std::string host_dir = dir / "sandbox/" + guest_dir + "/";
            make_dirs(host_dir);
            write_file(host_dir + other, "other");
            // CREATE_ALWAYS makes a wrong match visible twice: the last error would be 183 instead
            // of 0, and the other file's content would be lost.
            const ImportResult r = create(guest_dir + "\\" + name, READ_WRITE, CREATE_ALWAYS);
            ASSERT_NE(r.eax, INVALID_HANDLE_VALUE);
            EXPECT_EQ(r.last_error, 0u) << name;  // a new file, not the other one
            EXPECT_TRUE(write(r.eax, "mine"));
            close(r.eax);
            EXPECT_EQ(read_host_file(host_dir + other), "other") << name;
            EXPECT_EQ(read_host_file(host_dir + name), "mine") << name;
            for (const auto& [guest_name, bytes] : {std::pair{name, "mine"}, std::pair{other, "other"}}) {
                const uint32_t h = open_ok(guest_dir + "\\" + guest_name, GENERIC_READ, OPEN_EXISTING);
                EXPECT_EQ(read(h, 100), bytes) << guest_name;
                close(h);
            }
            // A read root holding only the other name has no file of this name.
            write_file(dir / "game/DATA/R" + other, "root");
            // The folder DATA exists in the read root and only the file is missing, so the
            // expected error is 2 and not 3.
            const ImportResult missing = create("DATA\\R" + name, GENERIC_READ, OPEN_EXISTING);
            EXPECT_EQ(missing.eax, INVALID_HANDLE_VALUE) << name;
            EXPECT_EQ(missing.last_error, 2u) << name;
            // The swapped run of the same pair asks for exactly this name. If the file stayed,
            // that open would succeed and the check for a missing file would fail.
            std::filesystem::remove(dir / "game/DATA/R" + other);
        }
    }
    // ASCII letters beside such bytes still fold.
    const uint32_t h = open_ok("p1\\hi\xE9.dat", GENERIC_READ, OPEN_EXISTING);
    // P1 belongs to the first pair in its first order, where HI\xE9.DAT is the file the test
    // created and filled with "mine".
    EXPECT_EQ(read(h, 100), "mine");
    close(h);
}

// A copy into a sandbox that runs out of space fails the open and leaves no
// file or folder that would shadow the original afterwards.
TEST_F(OpenFiles, ACopyIntoAFullSandboxFailsTheOpenAndLeavesNothing)
{
    // A folder that only the read root has: copying DEEP.DAT has to create MORE in the sandbox
    // first, so a failed copy has a folder to take back as well as a file.
    make_dirs(dir / "game/MORE");
    write_file(dir / "game/MORE/DEEP.DAT", "from a folder the sandbox lacks");
    struct Case {
        const char* name;
        uint32_t access, disposition;
        int host_error;
        uint32_t error;
    } cases[] = {
        {"DATA\\ROOT.DAT", GENERIC_READ, OPEN_ALWAYS, ENOSPC, 112},
        {"DATA\\ROOT.DAT", READ_WRITE, OPEN_ALWAYS, EDQUOT, 112},
        {"DATA\\ROOT.DAT", GENERIC_WRITE, OPEN_EXISTING, EFBIG, 112},
        {"MORE\\DEEP.DAT", READ_WRITE, OPEN_ALWAYS, ENOSPC, 112},
        {"DATA\\ROOT.DAT", READ_WRITE, OPEN_EXISTING, EIO, 5},
    };
    for (const Case& c : cases) {
        // Ten bytes let the copy begin but not end: ROOT.DAT has 18 bytes and DEEP.DAT 31. The
        // failure therefore comes with part of the copy already written, which is the state that
        // has to be cleaned up.
        fail_writes_after_for_tests(10, c.host_error);
        const ImportResult r = create(c.name, c.access, c.disposition);
        fail_writes_after_for_tests(0, 0);
        EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE) << c.name << " " << c.disposition;
        EXPECT_EQ(r.last_error, c.error) << c.name << " " << c.disposition;
        if (r.eax != INVALID_HANDLE_VALUE) close(r.eax);
        EXPECT_FALSE(std::filesystem::exists(dir / "sandbox/DATA/ROOT.DAT")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "sandbox/MORE")) << c.name;
    }
    // It is the error number that arms the fault, not the count: 0 bytes with ENOSPC fails from
    // the first byte on, while 0 with 0 switches the fault off.
    fail_writes_after_for_tests(0, ENOSPC);
    write_guest_bytes(NAME_VA, "MORE\\DEEP.DAT");
    write_guest_bytes(NAME2_VA, "MORE\\MOVED.DAT");
    // Moving a file that only the read root holds also needs its bytes in the sandbox, so the move
    // meets the full disk too. It has to fail with 112 and take back the folder it needed.
    const ImportResult moved = call_import("MoveFileA", {NAME_VA, NAME2_VA});
    fail_writes_after_for_tests(0, 0);
    EXPECT_EQ(moved.eax, 0u);
    EXPECT_EQ(moved.last_error, 112u);
    EXPECT_FALSE(std::filesystem::exists(dir / "sandbox/MORE"));

    // With room again, the names still read the originals and copy in.
    const uint32_t h = open_ok("DATA\\ROOT.DAT", GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(read(h, 100), "from the read root");
    close(h);
    const ImportResult again = create("MORE\\DEEP.DAT", READ_WRITE, OPEN_ALWAYS);
    ASSERT_NE(again.eax, INVALID_HANDLE_VALUE);
    // 183 shows that the file counted as existing, so the failed attempts above left no trace that
    // hides the original.
    EXPECT_EQ(again.last_error, 183u);
    EXPECT_EQ(read(again.eax, 100), "from a folder the sandbox lacks");
    close(again.eax);
}

// The same against a real limit of the host: in a child process whose files
// may not grow past 10 bytes, the copy's writes fail with EFBIG.
TEST_F(OpenFiles, ACopyPastTheHostsFileSizeLimitFailsWithDiskFull)
{
    // A child takes the limit because an ordinary process cannot raise a hard limit again once it
    // is lowered; set in the test process, it would hold for every test that runs after this one.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ ends a process by default when it writes past the limit. With the signal
        // ignored, the write returns EFBIG, and the copy can be seen to handle it.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10, 10};
        const bool limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        const ImportResult r = create("DATA\\ROOT.DAT", READ_WRITE, OPEN_ALWAYS);
        // Test assertions made in the child would not reach the parent, so the exit status carries
        // the answer: 0 for the expected failure, 1 for another result, 2 if the limit could not
        // be set. _exit leaves without running the exit handlers and flushing the buffers
        // inherited from the parent.
        _exit(!limited ? 2 : r.eax == INVALID_HANDLE_VALUE && r.last_error == 112 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Parent and child share the file system, so the parent can check what the child's failed copy
    // left behind. The limit of 10 bytes stops the copy within the 18 bytes of ROOT.DAT.
    EXPECT_FALSE(std::filesystem::exists(dir / "sandbox/DATA/ROOT.DAT"));
}

// A write that finds the disk full says so; other write failures stay 5.
TEST_F(OpenFiles, AWriteOnAFullDiskFailsWithDiskFull)
{
    const std::pair<int, uint32_t> cases[] = {{ENOSPC, 112}, {EDQUOT, 112}, {EFBIG, 112}, {EIO, 5}};
    for (const auto& [host_error, code] : cases) {
        const uint32_t h = open_ok("DATA\\FULL.DAT", READ_WRITE, CREATE_ALWAYS);
        std::memset(guest_ptr(DATA_VA), 'a', 100);
        fail_writes_after_for_tests(3, host_error);
        const ImportResult r = call_import("WriteFile", {h, DATA_VA, 100, OUT_VA, 0});
        fail_writes_after_for_tests(0, 0);
        EXPECT_EQ(r.eax, 0u) << host_error;
        EXPECT_EQ(r.last_error, code) << host_error;
        // The call returns 0 but still reports the bytes that reached the file: 3 of the 100 asked
        // for.
        EXPECT_EQ(read_u32(OUT_VA), 3u) << host_error;
        capture_stderr_begin();
        // The fault is already off here, so the message comes from the failure remembered with the
        // handle. The close is where an open file is kept or dropped.
        close(h);
        EXPECT_EQ(capture_stderr_end(), "[save] writing \"DATA\\FULL.DAT\" failed: the file is not kept\n");
        // A new file whose writes failed is not left half written.
        EXPECT_FALSE(std::filesystem::exists(dir / "sandbox/DATA/FULL.DAT")) << host_error;
    }
}

// Short writes are gathered on the host; the guest still reads back and
// seeks over every byte, and a write-out that finds the disk full fails the
// call that made it.
TEST_F(OpenFiles, ShortWritesAreGatheredAndAFailedWriteOutFailsTheNextUse)
{
    const uint32_t h = open_ok("DATA\\G.DAT", READ_WRITE, CREATE_ALWAYS);
    for (const char* piece : {"ab", "cd", "ef"}) EXPECT_TRUE(write(h, piece));
    // Moving by 0 from the current position asks where the handle stands. The answer 6 counts the
    // three gathered pieces of two bytes, even if none of them has reached the host yet.
    EXPECT_EQ(call_import("SetFilePointer", {h, 0, 0, 1}).eax, 6u);
    EXPECT_EQ(call_import("SetFilePointer", {h, 1, 0, 0}).eax, 1u);
    EXPECT_TRUE(write(h, "X"));
    // The X went over byte 1 and left the position at 2, so the read returns the rest of "aXcdef"
    // and has to include gathered bytes. It stops at 6, where the long write then begins; the
    // finished file has 6 + 100 + 1 = 107 bytes.
    EXPECT_EQ(read(h, 100), "cdef");
    EXPECT_TRUE(write(h, std::string(100, 'L')));  // a long write after short ones keeps their order
    EXPECT_TRUE(write(h, "z"));
    EXPECT_EQ(call_import("FlushFileBuffers", {h}).eax, 1u);
    close(h);  // a new file takes its name at its close
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/G.DAT"), "aXcdef" + std::string(100, 'L') + "z");

    struct Case {
        const char* call;
        std::function<ImportResult(uint32_t)> run;
        uint32_t failed;  // the call's result on failure
    };
    // Each of these calls has to write out the gathered bytes before its own work, so each can be
    // the one that meets the full disk. SetFilePointer reports failure with 0xFFFFFFFF, the others
    // with 0.
    const Case cases[] = {
        {"SetFilePointer", [&](uint32_t f) { return call_import("SetFilePointer", {f, 0, 0, 1}); }, 0xFFFFFFFF},
        {"ReadFile", [&](uint32_t f) { return call_import("ReadFile", {f, DATA_VA, 10, OUT_VA, 0}); }, 0},
        {"FlushFileBuffers", [&](uint32_t f) { return call_import("FlushFileBuffers", {f}); }, 0},
        {"WriteFile", [&](uint32_t f) { return call_import("WriteFile", {f, DATA_VA, 100, OUT_VA, 0}); }, 0},
    };
    for (const Case& c : cases) {
        write_file(dir / "sandbox/DATA/SAND.DAT", "in the sandbox");
        const uint32_t f = open_ok("DATA\\SAND.DAT", READ_WRITE, CREATE_ALWAYS);
        EXPECT_TRUE(write(f, "short"));
        // The short write has already succeeded, since its five bytes were only gathered. The
        // fault set now lets two of them out, so the error has to appear in the next call on the
        // handle.
        fail_writes_after_for_tests(2, ENOSPC);
        const ImportResult r = c.run(f);
        fail_writes_after_for_tests(0, 0);
        EXPECT_EQ(r.eax, c.failed) << c.call;
        EXPECT_EQ(r.last_error, 112u) << c.call;
        capture_stderr_begin();
        close(f);
        EXPECT_EQ(capture_stderr_end(), "[save] writing \"DATA\\SAND.DAT\" failed: the previous file is kept\n");
        EXPECT_EQ(read_host_file(dir / "sandbox/DATA/SAND.DAT"), "in the sandbox") << c.call;
    }
}

namespace {

// The names in a sandbox folder as the host lists them.
std::vector<std::string> host_names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Sorted because the iterator's order is not fixed; callers compare whole lists. The iterator
    // leaves out the entries "." and "..", which the guest's own search does report.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A truncating open writes a new file beside the old one; the guest sees the
// truncated file through its handle and the old name, once, in a search.
TEST_F(OpenFiles, ATruncatingOpenReplacesTheFileAtTheClose)
{
    // Both dispositions empty an existing file but report it differently: CREATE_ALWAYS sets 183,
    // since the guest could not know the file was there, while TRUNCATE_EXISTING requires it and
    // sets 0.
    const std::pair<uint32_t, uint32_t> cases[] = {{CREATE_ALWAYS, 183}, {TRUNCATE_EXISTING, 0}};
    for (const auto& [disposition, code] : cases) {
        write_file(dir / "sandbox/DATA/SAND.DAT", "in the sandbox");
        const ImportResult r = create("DATA\\SAND.DAT", READ_WRITE, disposition);
        ASSERT_NE(r.eax, INVALID_HANDLE_VALUE) << disposition;
        EXPECT_EQ(r.last_error, code) << disposition;
        const uint32_t h = r.eax;
        EXPECT_EQ(call_import("SetFilePointer", {h, 0, 0, 2}).eax, 0u);  // empty, as the truncation promised
        EXPECT_EQ(read(h, 100), "");
        EXPECT_TRUE(write(h, "new text"));
        EXPECT_EQ(call_import("SetFilePointer", {h, 3, 0, 0}).eax, 3u);
        EXPECT_EQ(read(h, 100), " text");
        // The two views differ while the handle is open: the guest reads its new bytes back
        // through the handle, but the host file under the old name is untouched until the close.
        EXPECT_EQ(read_host_file(dir / "sandbox/DATA/SAND.DAT"), "in the sandbox");

        // The new file is there for the host, and for the guest nowhere.
        const std::vector<std::string> names = host_names(dir / "sandbox/DATA");
        ASSERT_EQ(names.size(), 2u);
        const std::string hidden = names[0] == "SAND.DAT" ? names[1] : names[0];
        EXPECT_EQ(hidden.rfind(".morvane-new-", 0), 0u) << hidden;
        std::vector<std::string> listed;
        write_guest_bytes(NAME_VA, "DATA\\*");
        const uint32_t find = call_import("FindFirstFileA", {NAME_VA, DATA_VA}).eax;
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        // The found name starts 44 bytes into the search record: 4 for the attributes, 24 for
        // three file times and 16 for four more 32-bit fields.
        do listed.push_back(guest_string(DATA_VA + 44));
        while (call_import("FindNextFileA", {find, DATA_VA}).eax == 1);
        call_import("FindClose", {find});
        EXPECT_EQ(listed, (std::vector<std::string>{".", "..", "SAND.DAT"}));
        // The second name exists nowhere and is in capitals. Refusing it shows that the prefix
        // itself is reserved, whatever its case, so the guest can neither see such a file nor
        // create one.
        for (const std::string& name : {hidden, std::string(".MORVANE-NEW-X")}) {
            const ImportResult a = call_with_name("GetFileAttributesA", "DATA\\" + name);
            EXPECT_EQ(a.eax, 0xFFFFFFFFu) << name;
            EXPECT_EQ(a.last_error, 2u) << name;
            const ImportResult o = create("DATA\\" + name, GENERIC_READ, OPEN_EXISTING);
            EXPECT_EQ(o.eax, INVALID_HANDLE_VALUE) << name;
            EXPECT_EQ(o.last_error, 2u) << name;
            EXPECT_EQ(create("DATA\\" + name, GENERIC_WRITE, CREATE_ALWAYS).eax, INVALID_HANDLE_VALUE) << name;
        }

        close(h);
        EXPECT_EQ(read_host_file(dir / "sandbox/DATA/SAND.DAT"), "new text");
        EXPECT_EQ(host_names(dir / "sandbox/DATA"), std::vector<std::string>{"SAND.DAT"});
    }
}

// One failed write and the close keeps the previous file as it was.
TEST_F(OpenFiles, AFailedRewriteKeepsThePreviousFile)
{
    // 0640 differs from the 0644 a new file gets under the common umask of 022, so the check at
    // the end can tell carried-over permissions from default ones.
    std::filesystem::permissions(dir / "sandbox/DATA/SAND.DAT", std::filesystem::perms(0640));
    const uint32_t h = open_ok("DATA\\SAND.DAT", GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_TRUE(write(h, "abc"));
    std::memset(guest_ptr(DATA_VA), 'd', 100);
    fail_writes_after_for_tests(5, ENOSPC);
    const ImportResult r = call_import("WriteFile", {h, DATA_VA, 100, OUT_VA, 0});
    fail_writes_after_for_tests(0, 0);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.last_error, 112u);
    // A later success does not wipe out the earlier failure. Bytes are missing from the new file,
    // so the close still has to drop it and keep the old one.
    EXPECT_TRUE(write(h, "later writes still go through"));
    capture_stderr_begin();
    close(h);
    EXPECT_EQ(capture_stderr_end(), "[save] writing \"DATA\\SAND.DAT\" failed: the previous file is kept\n");
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/SAND.DAT"), "in the sandbox");
    EXPECT_EQ(host_names(dir / "sandbox/DATA"), std::vector<std::string>{"SAND.DAT"});

    // A complete rewrite keeps the file's permissions.
    const uint32_t again = open_ok("DATA\\SAND.DAT", GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_TRUE(write(again, "whole"));
    close(again);
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/SAND.DAT"), "whole");
    // The rewrite went into a new host file that took over the name, so the old file's mode has to
    // be copied to it explicitly.
    EXPECT_EQ(std::filesystem::status(dir / "sandbox/DATA/SAND.DAT").permissions(), std::filesystem::perms(0640));
}

// New files of a run that never closed them are removed at the next start,
// in every folder of the sandbox but never through a link.
TEST_F(OpenFiles, UnfinishedFilesOfAnEarlierRunGoAtTheNextStart)
{
    make_dirs(dir / "sandbox/DATA/DEEP");
    make_dirs(dir / "outside");
    write_file(dir / "sandbox/.morvane-new-1", "x");
    write_file(dir / "sandbox/DATA/DEEP/.morvane-new-2", "x");
    // This name lacks the leading dot, so it does not carry the reserved prefix and has to
    // survive.
    write_file(dir / "sandbox/DATA/DEEP/morvane-new-3", "kept");
    write_file(dir / "outside/.morvane-new-4", "not the sandbox's");
    // Two kinds of link are tried: a folder link that a recursive walk could follow out of the
    // sandbox, and a file link that has the reserved prefix itself. Neither the links' targets nor
    // the second link may be removed.
    std::filesystem::create_directory_symlink(dir / "outside", dir / "sandbox/LINK");
    std::filesystem::create_symlink(dir / "outside/.morvane-new-4", dir / "sandbox/.morvane-new-5");
    // Forgetting the roots and setting them up again stands for a new start of the program; the
    // clean-up is part of init_file_roots.
    reset_file_roots_for_tests();
    capture_stderr_begin();
    init_file_roots((dir / "game/GDIMORVA.EXE").c_str());
    capture_stderr_end();
    EXPECT_FALSE(std::filesystem::exists(dir / "sandbox/.morvane-new-1"));
    EXPECT_FALSE(std::filesystem::exists(dir / "sandbox/DATA/DEEP/.morvane-new-2"));
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/DEEP/morvane-new-3"), "kept");
    EXPECT_EQ(read_host_file(dir / "outside/.morvane-new-4"), "not the sandbox's");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "sandbox/.morvane-new-5"));
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/SAND.DAT"), "in the sandbox");
}

TEST_F(OpenFiles, WritingAReadRootFileChangesOnlyTheSandboxCopy)
{
    const uint32_t h = open_ok("C:\\DATA\\ROOT.DAT", READ_WRITE, OPEN_EXISTING);
    EXPECT_EQ(read(h, 4), "from");
    EXPECT_TRUE(write(h, "THE"));
    close(h);
    // The read moved the position to 4, so the three bytes replace " th" of "from the read root"
    // and the rest stays. That the rest is there shows the whole file was copied before the write.
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/ROOT.DAT"), "fromTHEe read root");
    EXPECT_EQ(read_host_file(dir / "game/DATA/ROOT.DAT"), "from the read root");
    const uint32_t again = open_ok("DATA\\ROOT.DAT", GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(read(again, 100), "fromTHEe read root");
}

TEST_F(OpenFiles, ReadsWritesAndSeeks)
{
    const uint32_t h = open_ok("DATA\\TEN.DAT", READ_WRITE, CREATE_ALWAYS);
    EXPECT_TRUE(write(h, "0123456789"));
    EXPECT_EQ(read(h, 5), "");  // at the end: TRUE with 0 bytes
    EXPECT_EQ(read(h, 0), "");

    // The rows run in order on one handle, and each starts where the last one left it: 10 at the
    // end, then 10 - 4 = 6. Moves to before the start fail with 131. The result holds only the low
    // 32 bits, so 4 GiB returns 0 with 1 in the high part.
    struct Seek {
        int32_t distance;
        bool with_high;
        uint32_t high, method, result, error, high_after;
    } seeks[] = {
        {0, false, 0, 2, 10, 0, 0},           // FILE_END
        {-4, false, 0, 1, 6, 0, 0},           // FILE_CURRENT
        {-1, false, 0, 0, 0xFFFFFFFF, 131, 0},
        {-20, false, 0, 1, 0xFFFFFFFF, 131, 0},
        {3, false, 0, 3, 0xFFFFFFFF, 87, 0},
        {0, true, 1, 0, 0, 0, 1},              // 4 GiB from the start
        {2, true, 0, 0, 2, 0, 0},
    };
    for (const Seek& s : seeks) {
        // The same guest address carries the high part of the distance in and the high part of the
        // new position out, so it is set again before each row.
        write_u32(OUT_VA, s.high);
        guest().last_error = 0;
        const ImportResult r = call_import(
            "SetFilePointer", {h, static_cast<uint32_t>(s.distance), s.with_high ? OUT_VA : 0, s.method});
        EXPECT_TRUE(r.frame_removed);
        EXPECT_EQ(r.eax, s.result) << s.distance << " " << s.method;
        EXPECT_EQ(r.last_error, s.error) << s.distance << " " << s.method;
        if (s.with_high) {
            EXPECT_EQ(read_u32(OUT_VA), s.high_after);
        }
    }
    // The last row moved back to 2 from far past the end of the file, so the read starts at "2".
    EXPECT_EQ(read(h, 3), "234");
    EXPECT_EQ(call_import("FlushFileBuffers", {h}).eax, 1u);
    EXPECT_EQ(call_import("GetFileType", {h}).eax, 1u);
    close(h);

    // The handle is closed by now. Both calls fail with 6 and still store a count of 0, so the
    // guest does not go on with an old one.
    for (const char* bridge : {"ReadFile", "WriteFile"}) {
        const ImportResult r = call_import(bridge, {h, DATA_VA, 4, OUT_VA, 0});
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.last_error, 6u);
        EXPECT_EQ(read_u32(OUT_VA), 0u);
    }
    EXPECT_EQ(call_import("SetFilePointer", {h, 0, 0, 0}).last_error, 6u);
    EXPECT_EQ(call_import("FlushFileBuffers", {0x12345678}).eax, 1u);
    EXPECT_EQ(call_import("GetFileType", {h}).eax, 0u);
}

TEST_F(OpenFiles, AccessRightsComeFromTheRequestNotTheStreamMode)
{
    guest().last_error = 0;
    // OPEN_ALWAYS opens the stream for writing; the handle still may not write.
    const uint32_t r = open_ok("DATA\\SAND.DAT", GENERIC_READ, OPEN_ALWAYS);
    EXPECT_FALSE(write(r, "x"));
    EXPECT_EQ(guest().last_error, 5u);
    guest().last_error = 0;
    // Flushing needs the right to write, just as WriteFile does, so this read handle gets 5.
    EXPECT_EQ(call_import("FlushFileBuffers", {r}).eax, 0u);
    EXPECT_EQ(guest().last_error, 5u);
    const uint32_t w = open_ok("DATA\\W.DAT", GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_EQ(read(w, 4), "<failed 5>");
    EXPECT_TRUE(write(w, "w"));
}

TEST_F(OpenFiles, HugeRequestsAndBuffersOutsideGuestMemory)
{
    write_file(dir / "sandbox/DATA/HUNDRED.DAT", pattern_bytes(100, 4));
    const uint32_t h = open_ok("DATA\\HUNDRED.DAT", READ_WRITE, OPEN_EXISTING);
    // Far more than the file or the committed memory: the file's 100 bytes.
    EXPECT_EQ(read(h, 0xFFFFFFFF), pattern_bytes(100, 4));

    // The file's bytes would run past the committed pages: refused, nothing moved.
    call_import("SetFilePointer", {h, 0, 0, 0});
    // Only 50 bytes remain before the end of committed memory, and the file has 100 to give. The
    // 0xCC fill would show a partial copy, and the old 0xAAAA would show a count that was not
    // reset.
    const uint32_t near_end = SCRATCH_END - 50;
    std::memset(guest_ptr(near_end), 0xCC, 50);
    write_u32(OUT_VA, 0xAAAA);
    ImportResult r = call_import("ReadFile", {h, near_end, 100, OUT_VA, 0});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.last_error, 998u);
    EXPECT_EQ(read_u32(OUT_VA), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(near_end)), 50), std::string(50, '\xCC'));
    EXPECT_EQ(read(h, 100), pattern_bytes(100, 4));  // the position did not move

    // The second row's end, 0xFFFFF000 + 0x2000, wraps round to 0x1000 in 32 bits and would look
    // like a small address, so the range check must not wrap. In the last row the data is fine but
    // the count's address is not; the file must stay unchanged there as well.
    struct Bad {
        uint32_t buffer, n, count_va;
    } bad[] = {
        {DATA_VA, 0x80000000, OUT_VA},    // past the committed scratch area
        {0xFFFFF000, 0x2000, OUT_VA},     // past the end of the 4 GiB space
        {0x20000000, 16, OUT_VA},         // never committed
        {DATA_VA, 4, 0x20000000},         // the count cannot be stored
    };
    for (const Bad& b : bad) {
        guest().last_error = 0;
        r = call_import("WriteFile", {h, b.buffer, b.n, b.count_va, 0});
        EXPECT_EQ(r.eax, 0u) << std::hex << b.buffer;
        EXPECT_EQ(r.last_error, 998u) << std::hex << b.buffer;
        EXPECT_TRUE(r.frame_removed);
    }
    r = call_import("ReadFile", {h, DATA_VA, 4, 0x20000000, 0});
    EXPECT_EQ(r.last_error, 998u);
    close(h);
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/HUNDRED.DAT"), pattern_bytes(100, 4));

    const uint32_t out = call_import("GetStdHandle", {static_cast<uint32_t>(-11)}).eax;
    // Writes to the console do not go to a sandbox file, but a buffer outside guest memory has to
    // be refused for them too.
    r = call_import("WriteFile", {out, 0xFFFFF000, 0x2000, OUT_VA, 0});
    EXPECT_EQ(r.last_error, 998u);
}

TEST_F(OpenFiles, ConsoleHandles)
{
    const uint32_t in = call_import("GetStdHandle", {static_cast<uint32_t>(-10)}).eax;
    const uint32_t out = call_import("GetStdHandle", {static_cast<uint32_t>(-11)}).eax;
    EXPECT_EQ(call_import("GetFileType", {out}).eax, 2u);
    EXPECT_EQ(read(in, 10), "");
    EXPECT_EQ(call_import("FlushFileBuffers", {out}).eax, 1u);

    ::testing::internal::CaptureStdout();
    capture_stderr_begin();
    EXPECT_TRUE(write(out, "to stdout"));
    // A write to the input handle comes out on the error stream, which is how the two texts can be
    // told apart below.
    EXPECT_TRUE(write(in, "to stderr"));
    // Standard output is buffered by the C library; without the flush the text might not be in the
    // capture yet when it is read.
    std::fflush(stdout);
    EXPECT_EQ(capture_stderr_end(), "to stderr");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to stdout");
}

TEST_F(OpenFiles, HandlesOwnTheirFilesUntilClosed)
{
    const uint32_t h = open_ok("DATA\\SAND.DAT", GENERIC_READ, OPEN_EXISTING);
    const std::string host = dir / "sandbox/DATA/SAND.DAT";
    EXPECT_TRUE(file_is_open(host.c_str()));
    EXPECT_TRUE(file_is_open((dir / "sandbox/data/sand.dat").c_str()));  // case is ignored
    close(h);
    EXPECT_FALSE(file_is_open(host.c_str()));

    // A full table: the stream is closed again and the file forgotten.
    std::vector<uint32_t> events;
    // The events are never closed, so they use up the handle table. The open that follows can find
    // its file but gets no handle, fails with 4, and must not leave the file marked as open.
    for (int i = 0; i < 1023; ++i) events.push_back(call_import("CreateEventA", {0, 1, 0, 0}).eax);
    capture_stderr_begin();
    const ImportResult r = create("DATA\\SAND.DAT", GENERIC_READ, OPEN_EXISTING);
    capture_stderr_end();
    EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE);
    EXPECT_EQ(r.last_error, 4u);
    EXPECT_FALSE(file_is_open(host.c_str()));
}

TEST_F(OpenFiles, AHostRefusalOfAFileTheGuestHoldsIsASharingViolation)
{
    // This handle stays open through both attempts. The two sockets are refused by the host in the
    // same way, so the handle alone makes the difference: 32 for the name the guest holds, 5 for
    // the one it does not.
    const uint32_t h = open_ok("DATA\\SAND.DAT", GENERIC_READ, OPEN_EXISTING);
    // The name now holds something no stream opens.
    std::filesystem::remove(dir / "sandbox/DATA/SAND.DAT");
    const int held = bind_socket(dir / "sandbox/DATA/SAND.DAT");
    const int other = bind_socket(dir / "sandbox/DATA/SOCK.DAT");
    capture_stderr_begin();
    ImportResult r = create("DATA\\SAND.DAT", GENERIC_READ, OPEN_EXISTING);
    const std::string log = capture_stderr_end();
    EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE);
    EXPECT_EQ(r.last_error, 32u);
    EXPECT_NE(log.find("[files] open \"DATA\\SAND.DAT\" refused: the guest already has it open (share modes are "
                       "SDL's)\n"),
        std::string::npos)
        << log;
    capture_stderr_begin();
    r = create("DATA\\SOCK.DAT", GENERIC_READ, OPEN_EXISTING);
    capture_stderr_end();
    EXPECT_EQ(r.last_error, 5u);
    // The fixture's close takes a guest handle. The two sockets are host descriptors, so they need
    // the system's close, written with the leading colons.
    close(h);
    ::close(held);
    ::close(other);
}

TEST_F(OpenFiles, OpenLogSpendsItsBudgetAndSaveLinesAlwaysPrint)
{
    capture_stderr_begin();
    create("DATA\\SAND.DAT", GENERIC_READ, OPEN_EXISTING);
    create("DATA\\NONE.DAT", GENERIC_READ, OPEN_EXISTING);
    const std::string log = capture_stderr_end();
    // A line shows the guest's spelling of the name and the host path it led to. For a name found
    // nowhere, that is the path in the read root, marked as failed.
    EXPECT_EQ(log, "[files] open R \"DATA\\SAND.DAT\" -> " + dir / "sandbox/DATA/SAND.DAT\n[files] open R \"DATA\\NONE.DAT\" -> " +
                       dir / "game/DATA/NONE.DAT (FAILED)\n");

    // Takes lines until the budget is used up, so whatever prints afterwards does so without it.
    while (take_files_log_line()) {
    }
    capture_stderr_begin();
    // Only GAME followed by digits and .DAT counts as a save, in either case. The last three names
    // have no digits, a longer extension and a letter before the digit, so they print nothing once
    // the budget is gone.
    for (const char* name : {"DATA\\GAME1.DAT", "DATA\\game12.dat", "DATA\\game.dat", "DATA\\GAME1.DATX", "DATA\\GAMEX1.DAT"})
        create(name, GENERIC_WRITE, CREATE_ALWAYS);
    create("NOWHERE\\GAME2.DAT", GENERIC_READ, OPEN_EXISTING);  // a failed save open spends the budget
    EXPECT_EQ(capture_stderr_end(), "[save] open W \"DATA\\GAME1.DAT\" -> " + dir / "sandbox/DATA/GAME1.DAT\n[save] open W "
                                    "\"DATA\\game12.dat\" -> " + dir / "sandbox/DATA/game12.dat\n");
}

// Disc mode: disc files read through streams, the marker switch and the
// probe budget.
class DiscOpens : public FileBridgeTest {
protected:
    void SetUp() override
    {
        FileBridgeTest::SetUp();
        // The disc file read in one piece has 70000 bytes; this adds 131072 behind the scratch
        // area.
        commit(SCRATCH_END, 0x20000);  // room for a whole disc file
        use_discs();
    }
};

TEST_F(DiscOpens, DiscFilesReadAndCopyOnWrite)
{
    const uint32_t h = open_ok("C:\\VARO\\MORVANE\\DATA\\X.DAT", GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(read(h, 0xFFFFFFFF), pattern_bytes(70000, 9));
    // Ten bytes before the end of 70000 is 69990, so the read of 100 that follows returns only the
    // last ten.
    EXPECT_EQ(call_import("SetFilePointer", {h, static_cast<uint32_t>(-10), 0, 2}).eax, 69990u);
    EXPECT_EQ(read(h, 100), pattern_bytes(70000, 9).substr(69990));
    EXPECT_FALSE(write(h, "x"));
    EXPECT_EQ(guest().last_error, 5u);
    close(h);

    const uint32_t w = open_ok("VARO\\MORVANE\\DATA\\ONE.DAT", READ_WRITE, OPEN_EXISTING);
    EXPECT_TRUE(write(w, "ON"));
    close(w);
    // The copy lies under the full name the guest used, VARO/MORVANE included, while the disc
    // itself holds the file in its own DATA folder. "ON" replaces two of the three bytes of "one".
    EXPECT_EQ(read_host_file(dir / "sandbox/VARO/MORVANE/DATA/ONE.DAT"), "ONe");
    EXPECT_EQ(read_host_file(dir / "disc1/DATA/ONE.DAT"), "one");
}

// A disc file that does not fit the sandbox is not copied in part.
TEST_F(DiscOpens, ACopyIntoAFullSandboxFailsTheOpenAndLeavesNothing)
{
    for (const char* name : {"VARO\\MORVANE\\DATA\\X.DAT", "VARO\\MORVANE\\DATA\\ONE.DAT"}) {
        fail_writes_after_for_tests(name[19] == 'X' ? 65536 + 100 : 0, ENOSPC);
        const ImportResult r = create(name, READ_WRITE, OPEN_ALWAYS);
        fail_writes_after_for_tests(0, 0);
        EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(r.last_error, 112u) << name;
        if (r.eax != INVALID_HANDLE_VALUE) close(r.eax);
        // The copy needs the folders VARO, MORVANE and DATA, none of which may remain; checking
        // the topmost covers them all.
        EXPECT_FALSE(std::filesystem::exists(dir / "sandbox/VARO")) << name;
    }
    const uint32_t h = open_ok("VARO\\MORVANE\\DATA\\X.DAT", GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(read(h, 0xFFFFFFFF), pattern_bytes(70000, 9));
    close(h);
}

TEST_F(DiscOpens, MarkerOfTheOtherDiscOpensOnTheSecondAsk)
{
    capture_stderr_begin();
    // The first ask with disc 1 active fails like any missing file. Asking again for the same
    // marker makes disc 2 active and opens it there, so the log shows the switch between the
    // failed open and the good one.
    ImportResult r = create("DATA\\2CD.ID", GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE);
    EXPECT_EQ(r.last_error, 2u);
    r = create("DATA\\2CD.ID", GENERIC_READ, OPEN_EXISTING);
    const std::string log = capture_stderr_end();
    ASSERT_NE(r.eax, INVALID_HANDLE_VALUE);
    EXPECT_EQ(r.last_error, 0u);
    EXPECT_EQ(read(r.eax, 10), "2");
    EXPECT_EQ(active_disc(), 2);
    EXPECT_EQ(log, "[files] open R \"DATA\\2CD.ID\" -> disc1:DATA/2CD.ID (FAILED)\n[disc] active disc 1 -> 2\n"
                   "[files] open R \"DATA\\2CD.ID\" -> disc2:DATA/2CD.ID\n");
}

TEST_F(DiscOpens, WithTheLogOffOnlyProbesAndSavesPrint)
{
    while (take_files_log_line()) {
    }
    capture_stderr_begin();
    create("DATA\\1CD.ID", GENERIC_READ, OPEN_EXISTING);                 // probe
    create("VARO\\MORVANE\\DATA\\NONE.DAT", GENERIC_READ, OPEN_EXISTING);  // probe: failed under the prefix
    create("VARO\\MORVANE\\DATA\\ONE.DAT", GENERIC_READ, OPEN_EXISTING);   // found: not a probe
    create("DATA\\NONE.DAT", GENERIC_READ, OPEN_EXISTING);                 // not under the prefix
    create("VARO\\MORVANE\\DATA\\GAME\\GAME1.DAT", GENERIC_WRITE, CREATE_ALWAYS);
    // Five opens leave three lines: the marker, the failed name under VARO\MORVANE and the save.
    // The file that was found and the missing one outside the prefix would need the budget, which
    // is used up.
    EXPECT_EQ(capture_stderr_end(),
        "[files] open R \"DATA\\1CD.ID\" -> disc1:DATA/1CD.ID\n"
        "[files] open R \"VARO\\MORVANE\\DATA\\NONE.DAT\" -> disc1:VARO/MORVANE/DATA/NONE.DAT (FAILED)\n"
        "[save] open W \"VARO\\MORVANE\\DATA\\GAME\\GAME1.DAT\" -> " +
            dir / "sandbox/VARO/MORVANE/DATA/GAME/GAME1.DAT\n");
}
