// Every write open's new content takes its name whole: a new file, a
// rewrite and a copy are written under a hidden name made with O_EXCL,
// synced, renamed into place without replacing what another instance put
// there (also where the file system has no RENAME_NOREPLACE), and the
// folder synced. Until its close, the guest alone sees a new file under its
// name, as it would see one written in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/host_beneath.h"
#include "platform/files/tests/file_bridge_fixture.h"
#include "runtime/writes/host_writes.h"

// This program's own fsync stands in for the C library's (every call of the
// process comes here): it counts the syncs of the watched folder made while
// the watched name holds its new file and no hidden file is left beside it,
// that is, after the rename.
namespace {
std::atomic<bool> watching{false};
std::atomic<int> folder_syncs_after_rename{0};
char watched_folder[1024];
char watched_name[1024];
ino_t watched_folder_inode;
}  // namespace

extern "C" int fsync(int fd) {
    struct stat st {};
    if (watching.load() && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_ino == watched_folder_inode) {
        bool hidden_left = false;
        for (const auto& e : std::filesystem::directory_iterator(watched_folder))
            hidden_left = hidden_left || e.path().filename().string().rfind(REPLACEMENT_PREFIX, 0) == 0;
        struct stat named {};
        if (!hidden_left && lstat(watched_name, &named) == 0) ++folder_syncs_after_rename;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

using namespace disc_test;
using namespace file_test;

namespace {

constexpr uint32_t GET_FILE_ATTRIBUTES_FAILED = 0xFFFFFFFF;

class NewFiles : public FileBridgeTest {
protected:
    void SetUp() override {
        FileBridgeTest::SetUp();
        use_read_root();
        make_dirs(dir / "sandbox/DATA");
    }

    void start_sandbox() {
        reset_file_roots_for_tests();
        capture_stderr_begin();
        init_file_roots((dir / "game/GDIMORVA.EXE").c_str());
        capture_stderr_end();
    }

    // One write open, its writes and its close, as the game makes them.
    void write_whole(const char* name, uint32_t disposition, const std::string& bytes) {
        const uint32_t h = open_ok(name, READ_WRITE, disposition);
        EXPECT_TRUE(write(h, bytes));
        close(h);
    }

    const std::string folder = dir / "sandbox/DATA";
};

// A writer killed at 20 moments of its writes, each found by the writer's
// own report of the bytes it wrote: the name holds the whole new file or
// nothing (a new file) or is not in the sandbox at all (one that only the
// read root holds), and the next start clears the hidden file and reads the
// original or the whole new file.
TEST_F(NewFiles, AKilledWriterLeavesTheWholeFileOrNothing) {
    struct Case {
        const char* what;
        const char* name;
        std::vector<uint32_t> pieces;  // the writes, in order
        bool read_root_holds;         // else the name is new everywhere
    };
    // The save writer's eight writes of a new slot; a 4 MB file written over
    // one that only the read root holds, 32 KB a write.
    const Case cases[] = {
        {"first save", "DATA\\GAME7.DAT", {4, 4, 256, 1024, 2048, 4096, 3000, 956}, false},
        {"over the read root", "DATA\\BIG.DAT", std::vector<uint32_t>(128, 32768), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t total = 0;
        for (uint32_t n : c.pieces) total += n;
        const std::string bytes = pattern_bytes(total, 21);
        const std::string original = pattern_bytes(total, 22);
        std::string base = c.name + 5;
        const std::string named = folder + "/" + base;
        if (c.read_root_holds) write_file(dir / ("game/DATA/" + base), original);
        for (int moment = 0; moment <= 20; ++moment) {
            // Moments 0..19 kill after that share of the bytes (19: all
            // written, not closed); 20 lets the writer close.
            const uint32_t at = moment >= 19 ? total : static_cast<uint32_t>(uint64_t{total} * moment / 19);
            int report[2], go[2];
            ASSERT_EQ(pipe(report), 0);
            ASSERT_EQ(pipe(go), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 2);
                const ImportResult r = create(c.name, GENERIC_WRITE, CREATE_ALWAYS);
                if (r.eax == INVALID_HANDLE_VALUE) _exit(1);
                uint32_t done = 0;
                for (uint32_t n : c.pieces) {
                    if (!write(r.eax, bytes.substr(done, n))) _exit(2);
                    done += n;
                    char b = 0;
                    if (::write(report[1], &done, sizeof done) != sizeof done || ::read(go[0], &b, 1) != 1) _exit(3);
                }
                _exit(call_import("CloseHandle", {r.eax}).eax == 1 ? 0 : 4);
            }
            ::close(report[1]);
            ::close(go[0]);
            uint32_t done = 0;
            bool killed = false;
            while (::read(report[0], &done, sizeof done) == sizeof done) {
                if (moment < 20 && done >= at) {
                    ASSERT_EQ(kill(child, SIGKILL), 0);
                    killed = true;
                    break;
                }
                ASSERT_EQ(::write(go[1], "g", 1), 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ::close(report[0]);
            ::close(go[1]);
            if (!killed) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }
            const long long left = size_of(named);
            if (killed) {
                EXPECT_EQ(left, -1) << "moment " << moment << ": " << left << " bytes under the name";
            } else {
                EXPECT_TRUE(read_host_file(named) == bytes) << "moment " << moment;
            }
            start_sandbox();
            EXPECT_TRUE(hidden_files(folder).empty()) << "moment " << moment;
            const Resolved found = read_path(c.name);
            if (killed && !c.read_root_holds) {
                EXPECT_EQ(found.type, SDL_PATHTYPE_NONE) << "moment " << moment;
            } else {
                EXPECT_EQ(found.type, SDL_PATHTYPE_FILE) << "moment " << moment;
                EXPECT_TRUE(read_host_file(found.host) == (killed ? original : bytes)) << "moment " << moment;
            }
            std::filesystem::remove(named);
        }
    }
}

// Every disposition from every starting state, written and not yet
// closed: the name on the disk still holds what it held (nothing, the old
// file, or a read-side file's whole copy), unless the open updates in place
// ("r+b"); after the close it holds the whole result. A new way to write
// at a file's name shows here.
TEST_F(NewFiles, NoWriteOpenChangesTheNameBeforeItsClose) {
    enum State { MISSING, IN_SANDBOX, READ_ROOT_ONLY };
    const std::string old_bytes = "old bytes";
    const std::string written = "NEW";
    const std::string named = folder + "/F.DAT";
    for (uint32_t disposition : {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS, TRUNCATE_EXISTING}) {
        for (State state : {MISSING, IN_SANDBOX, READ_ROOT_ONLY}) {
            SCOPED_TRACE("disposition " + std::to_string(disposition) + ", state " + std::to_string(state));
            std::filesystem::remove(named);
            std::filesystem::remove(dir / "game/DATA/F.DAT");
            if (state == IN_SANDBOX) write_file(named, old_bytes);
            if (state == READ_ROOT_ONLY) write_file(dir / "game/DATA/F.DAT", old_bytes);
            capture_stderr_begin();
            const ImportResult r = create("DATA\\F.DAT", READ_WRITE, disposition);
            capture_stderr_end();
            const bool keeps = disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS;
            const bool exists_after_copy = state == IN_SANDBOX || (state == READ_ROOT_ONLY && keeps);
            if (r.eax == INVALID_HANDLE_VALUE) {
                // CREATE_NEW of a file there, or a missing one that must exist.
                EXPECT_TRUE((disposition == CREATE_NEW && state == IN_SANDBOX) ||
                            (!exists_after_copy && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)))
                    << r.last_error;
                EXPECT_EQ(read_host_file(named), state == IN_SANDBOX ? old_bytes : "<missing>");
                continue;
            }
            ASSERT_TRUE(write(r.eax, written));
            const bool in_place = keeps && exists_after_copy;
            const std::string before_close = in_place            ? written + old_bytes.substr(written.size())
                                             : exists_after_copy ? old_bytes
                                                                 : "<missing>";
            // Gathered writes reach the file before any other use: a flush.
            EXPECT_EQ(call_import("FlushFileBuffers", {r.eax}).eax, 1u);
            EXPECT_EQ(read_host_file(named), before_close);
            close(r.eax);
            EXPECT_EQ(read_host_file(named), in_place ? before_close : written);
            EXPECT_TRUE(hidden_files(folder).empty());
        }
    }
    // The one open at a file's own name never makes or truncates one.
    write_file(named, old_bytes);
    for (int flags : {O_RDWR | O_CREAT, O_RDWR | O_TRUNC}) {
        errno = 0;
        EXPECT_EQ(open_resolved_file((folder + "/OTHER.DAT").c_str(), flags, 0666), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(open_resolved_file(named.c_str(), flags, 0666), -1);
    }
    EXPECT_EQ(size_of(folder + "/OTHER.DAT"), -1);
    EXPECT_EQ(read_host_file(named), old_bytes);
}

// A new file or a rewrite whose sync fails at the close is not put in
// place: the close answers FALSE after its line, with 5, or with 112 for a
// full disk (one with delayed allocation fills at the sync), and the name
// keeps what it held. A new file's rename that meets a full disk is the
// same.
TEST_F(NewFiles, ACloseWhoseSyncFailsPutsNothingInPlace) {
    const std::string named = folder + "/S.DAT";
    struct Case {
        int error;
        uint32_t code;
        const char* reason;
    };
    const Case cases[] = {{EIO, 5, "Input/output error"}, {ENOSPC, 112, "No space left on device"}};
    for (const Case& c : cases) {
        for (bool rewrite : {false, true}) {
            SCOPED_TRACE(std::string(rewrite ? "rewrite, " : "new file, ") + c.reason);
            if (rewrite) write_file(named, "old");
            else std::filesystem::remove(named);
            const uint32_t h = open_ok("DATA\\S.DAT", READ_WRITE, CREATE_ALWAYS);
            EXPECT_TRUE(write(h, "new"));
            fail_syncs_for_tests(c.error);
            capture_stderr_begin();
            const ImportResult r = call_import("CloseHandle", {h});
            const std::string log = capture_stderr_end();
            fail_syncs_for_tests(0);
            EXPECT_EQ(r.eax, 0u);
            EXPECT_EQ(r.last_error, c.code);
            EXPECT_EQ(log, std::string("[save] writing \"DATA\\S.DAT\" failed at its close (") + c.reason + "): " +
                               (rewrite ? "the previous file is kept\n" : "the file is not kept\n"));
            EXPECT_EQ(read_host_file(named), rewrite ? "old" : "<missing>");
            EXPECT_TRUE(hidden_files(folder).empty());
        }
        SCOPED_TRACE(std::string("the rename, ") + c.reason);
        std::filesystem::remove(named);
        const uint32_t h = open_ok("DATA\\S.DAT", READ_WRITE, CREATE_ALWAYS);
        EXPECT_TRUE(write(h, "new"));
        fail_noreplace_renames_for_tests(c.error, 0);
        capture_stderr_begin();
        const ImportResult r = call_import("CloseHandle", {h});
        const std::string log = capture_stderr_end();
        fail_noreplace_renames_for_tests(0, 0);
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.last_error, c.code);
        EXPECT_EQ(log, "[save] writing \"DATA\\S.DAT\" failed: the new file could not take the name " + named + " (" +
                           c.reason + "); the file is not kept\n");
        EXPECT_EQ(read_host_file(named), "<missing>");
        EXPECT_TRUE(hidden_files(folder).empty());
    }
}

// A file already at the hidden name the writer picks (a leftover, or one
// planted there, a link to a file outside included) is never opened or
// filled: the writer takes another name, for a new file, a rewrite and a
// copy alike.
TEST_F(NewFiles, TheHiddenFileIsOnlyEverANewOne) {
    const std::string hidden_name = std::string(REPLACEMENT_PREFIX) + "fixed";
    const std::string hidden = folder + "/" + hidden_name;
    const std::string outside = dir / "outside.txt";
    struct Case {
        const char* what;
        const char* name;
        uint32_t disposition;
    };
    const Case cases[] = {
        {"new file", "DATA\\NEW.DAT", CREATE_ALWAYS},
        {"rewrite", "DATA\\OLD.DAT", CREATE_ALWAYS},
        {"copy", "DATA\\ROOT.DAT", OPEN_EXISTING},
    };
    for (bool planted_link : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (planted_link ? ", a link planted" : ", a file planted"));
            write_file(outside, "outside");
            write_file(dir / "sandbox/DATA/OLD.DAT", "old");
            write_file(dir / "game/DATA/ROOT.DAT", "root");
            std::filesystem::remove(dir / "sandbox/DATA/NEW.DAT");
            std::filesystem::remove(dir / "sandbox/DATA/ROOT.DAT");
            std::filesystem::remove(hidden);
            if (planted_link)
                std::filesystem::create_symlink(outside, hidden);
            else
                write_file(hidden, "planted");
            struct stat before {};
            ASSERT_EQ(lstat(hidden.c_str(), &before), 0);
            fix_new_file_name_for_tests(hidden_name.c_str());
            const uint32_t h = open_ok(c.name, READ_WRITE, c.disposition);
            EXPECT_TRUE(write(h, "new!"));
            close(h);
            fix_new_file_name_for_tests(nullptr);
            std::string host = dir / ("sandbox/" + std::string(c.name));
            host[host.rfind('\\')] = '/';
            EXPECT_EQ(read_host_file(host), "new!");
            struct stat after {};
            ASSERT_EQ(lstat(hidden.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_EQ(read_host_file(outside), "outside");
            if (!planted_link) EXPECT_EQ(read_host_file(hidden), "planted");
            EXPECT_EQ(hidden_files(folder), std::vector<std::string>{hidden_name});
        }
    }
}

// The folder is synced after each rename that puts a file in place: a
// copy, a rewrite and a new file.
TEST_F(NewFiles, TheFolderIsSyncedAfterTheRename) {
    struct Case {
        const char* what;
        const char* name;
        uint32_t disposition;
    };
    const Case cases[] = {
        {"copy", "DATA\\ROOT.DAT", OPEN_EXISTING},
        {"rewrite", "DATA\\OLD.DAT", CREATE_ALWAYS},
        {"new file", "DATA\\NEW.DAT", CREATE_ALWAYS},
    };
    write_file(dir / "game/DATA/ROOT.DAT", "root");
    write_file(dir / "sandbox/DATA/OLD.DAT", "old");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    watched_folder_inode = st.st_ino;
    SDL_strlcpy(watched_folder, folder.c_str(), sizeof watched_folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string host = dir / ("sandbox/" + std::string(c.name));
        host[host.rfind('\\')] = '/';
        SDL_strlcpy(watched_name, host.c_str(), sizeof watched_name);
        folder_syncs_after_rename = 0;
        watching = true;
        const uint32_t h = open_ok(c.name, READ_WRITE, c.disposition);
        // The copy's rename comes at the open, the others' at the close.
        if (c.disposition == OPEN_EXISTING) EXPECT_EQ(folder_syncs_after_rename.load(), 1);
        EXPECT_TRUE(write(h, "new!"));
        close(h);
        watching = false;
        EXPECT_EQ(folder_syncs_after_rename.load(), 1);
        EXPECT_EQ(read_host_file(host), "new!");
    }
}

// Where the file system has no RENAME_NOREPLACE (renameat2 answers EINVAL,
// or ENOSYS where the kernel lacks the call), the rename still never
// replaces: a hard link then the hidden name's removal, or, without hard
// links either (EPERM, EOPNOTSUPP or ENOSYS), a look under the folder's
// lock. A name another instance took meanwhile keeps that instance's file.
TEST_F(NewFiles, ARenameNeverReplacesWithoutRenameNoreplace) {
    struct Case {
        const char* what;
        int noreplace_error, link_error;
    };
    const Case cases[] = {
        {"with the flag", 0, 0},
        {"hard link", EINVAL, 0},
        {"folder lock", EINVAL, EPERM},
        {"no renameat2, hard link", ENOSYS, 0},
        {"no renameat2, folder lock", ENOSYS, EPERM},
        {"folder lock, links not supported", EINVAL, EOPNOTSUPP},
        {"folder lock, no link call", EINVAL, ENOSYS},
    };
    const std::string root = dir / "sandbox";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fail_noreplace_renames_for_tests(c.noreplace_error, c.link_error);
        // The file system's own call: a free name is taken, a taken one is not.
        write_file(folder + "/from", "from");
        write_file(folder + "/taken", "taken");
        errno = 0;
        EXPECT_EQ(rename_beneath(root.c_str(), "DATA/from", root.c_str(), "DATA/taken"), -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(read_host_file(folder + "/taken"), "taken");
        EXPECT_EQ(read_host_file(folder + "/from"), "from");
        ASSERT_EQ(rename_beneath(root.c_str(), "DATA/from", root.c_str(), "DATA/free"), 0);
        EXPECT_EQ(read_host_file(folder + "/free"), "from");
        EXPECT_EQ(size_of(folder + "/from"), -1);
        struct stat st {};
        ASSERT_EQ(stat((folder + "/free").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);

        // A new file whose name another instance took while it was written:
        // the other's file stands, the close fails with its line.
        const uint32_t h = open_ok("DATA\\RACE.DAT", READ_WRITE, CREATE_ALWAYS);
        EXPECT_TRUE(write(h, "ours"));
        write_file(folder + "/RACE.DAT", "the other instance's");
        capture_stderr_begin();
        const ImportResult r = call_import("CloseHandle", {h});
        const std::string log = capture_stderr_end();
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.last_error, 5u);
        EXPECT_EQ(log.rfind("[save] writing \"DATA\\RACE.DAT\" failed: the new file could not take the name " +
                                folder + "/RACE.DAT (File exists); the file is not kept\n",
                            0),
                  0u)
            << log;
        EXPECT_EQ(read_host_file(folder + "/RACE.DAT"), "the other instance's");
        // A free name is taken whole.
        write_whole("DATA\\FREE.DAT", CREATE_NEW, "ours");
        EXPECT_EQ(read_host_file(folder + "/FREE.DAT"), "ours");
        EXPECT_TRUE(hidden_files(folder).empty());
        for (const char* name : {"taken", "free", "RACE.DAT", "FREE.DAT"}) std::filesystem::remove(folder + "/" + name);
    }
}

// Without RENAME_NOREPLACE and hard links, a folder lock that fails stops
// the rename: unlocked, the look and the rename could replace a file that
// another instance put there between them.
TEST_F(NewFiles, ARenameWhoseFolderLockFailsStops) {
    const std::string root = dir / "sandbox";
    fail_noreplace_renames_for_tests(EINVAL, EPERM);
    fail_folder_locks_for_tests(ENOLCK);
    write_file(folder + "/from", "from");
    errno = 0;
    EXPECT_EQ(rename_beneath(root.c_str(), "DATA/from", root.c_str(), "DATA/free"), -1);
    EXPECT_EQ(errno, ENOLCK);
    EXPECT_EQ(read_host_file(folder + "/from"), "from");
    EXPECT_EQ(size_of(folder + "/free"), -1);

    const uint32_t h = open_ok("DATA\\GAME2.DAT", READ_WRITE, CREATE_ALWAYS);
    EXPECT_TRUE(write(h, "ours"));
    capture_stderr_begin();
    const ImportResult r = call_import("CloseHandle", {h});
    const std::string log = capture_stderr_end();
    EXPECT_EQ(r.last_error, 5u);
    EXPECT_NE(log.find("could not take the name " + folder + "/GAME2.DAT (No locks available)"), std::string::npos)
        << log;
    EXPECT_EQ(size_of(folder + "/GAME2.DAT"), -1);
    EXPECT_TRUE(hidden_files(folder).empty());
}

// A new file whose folder another program removed or moved away before the
// close is not kept, and the line says what became of the folder; the
// hidden file that went with a moved folder is cleared at the next start.
TEST_F(NewFiles, AFolderGoneBeforeTheCloseIsSaid) {
    const struct {
        const char* what;
        bool moved;
    } cases[] = {{"removed", false}, {"moved", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_dirs(folder + "/SUB");
        const uint32_t h = open_ok("DATA\\SUB\\GAME1.DAT", READ_WRITE, CREATE_ALWAYS);
        EXPECT_TRUE(write(h, pattern_bytes(100, 3)));
        if (c.moved)
            std::filesystem::rename(folder + "/SUB", folder + "/ELSEWHERE");
        else
            std::filesystem::remove_all(folder + "/SUB");
        capture_stderr_begin();
        const ImportResult r = call_import("CloseHandle", {h});
        const std::string log = capture_stderr_end();
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.last_error, 5u);
        EXPECT_EQ(log, "[save] writing \"DATA\\SUB\\GAME1.DAT\" failed: its folder " + folder +
                           "/SUB was removed or moved away by another program before the close; the file is not "
                           "kept\n");
        EXPECT_EQ(hidden_files(folder + "/ELSEWHERE").size(), c.moved ? 1u : 0u);
        start_sandbox();
        EXPECT_TRUE(hidden_files(folder + "/ELSEWHERE").empty());
        std::filesystem::remove_all(folder + "/ELSEWHERE");
    }
}

// A guest name that begins as the sandbox's hidden files do, in any case
// (guest names ignore it), is never made: its line names it and says why.
TEST_F(NewFiles, AGuestNameWithTheHiddenPrefixIsRefusedByName) {
    for (const std::string& name : {std::string("DATA\\") + REPLACEMENT_PREFIX + "1-2",
                                   std::string(REPLACEMENT_PREFIX) + "X\\GAME1.DAT",
                                   std::string("DATA\\.MORVANE-NEW-1-2"), std::string(".Morvane-New-X\\GAME1.DAT")}) {
        SCOPED_TRACE(name);
        capture_stderr_begin();
        const ImportResult r = create(name, GENERIC_WRITE, CREATE_ALWAYS);
        const std::string log = capture_stderr_end();
        EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE);
        EXPECT_EQ(r.last_error, 5u);
        EXPECT_EQ(log, "[files] open \"" + name + "\" refused: a name that begins with \"" + REPLACEMENT_PREFIX +
                           "\" is kept for the sandbox's unfinished new files\n[files] open W \"" + name +
                           "\" -> (refused) (FAILED)\n");
        EXPECT_EQ(create(name, GENERIC_READ, OPEN_EXISTING).last_error, 2u);
    }
    EXPECT_TRUE(hidden_files(folder).empty());
    // Refused for another reason (no sandbox yet): nothing is opened, and
    // no line names an empty path.
    reset_file_roots_for_tests();
    capture_stderr_begin();
    const ImportResult r = create("DATA\\GAME1.DAT", GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_EQ(capture_stderr_end(), "[files] open W \"DATA\\GAME1.DAT\" -> (refused) (FAILED)\n");
    EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE);
    EXPECT_EQ(r.last_error, 3u);
}

// While the guest writes a new file (or a rewrite's new content), its name
// is not on the disk, yet the guest sees the file there as it would see one
// written in place: a second handle reads what was written, a find lists
// it with its size, its attributes are a file's, a CREATE_NEW finds it
// taken; a second truncating open is the host's sharing refusal, and it is
// neither deleted nor moved meanwhile.
TEST_F(NewFiles, TheGuestSeesItsNewFileUnderItsNameUntilTheClose) {
    for (bool rewrite : {false, true}) {
        SCOPED_TRACE(rewrite ? "rewrite" : "new file");
        const std::string named = folder + "/GAME3.DAT";
        if (rewrite) write_file(named, "the old save, longer than the new one");
        else std::filesystem::remove(named);
        // Longer than a gathered write, so the bytes are in the file.
        const std::string new_save = pattern_bytes(100, 5);
        const uint32_t h = open_ok("DATA\\GAME3.DAT", READ_WRITE, CREATE_ALWAYS);
        EXPECT_TRUE(write(h, new_save));
        EXPECT_EQ(read_host_file(named), rewrite ? "the old save, longer than the new one" : "<missing>");

        const uint32_t second = open_ok("data\\game3.dat", GENERIC_READ, OPEN_EXISTING);
        EXPECT_TRUE(read(second, 200) == new_save);
        close(second);
        EXPECT_EQ(create("DATA\\GAME3.DAT", READ_WRITE, CREATE_NEW).last_error, 80u);
        EXPECT_EQ(call_with_name("GetFileAttributesA", "DATA\\GAME3.DAT").eax, 0x20u);
        write_guest_bytes(NAME_VA, std::string("DATA\\GAME*.DAT"));
        const ImportResult found = call_import("FindFirstFileA", {NAME_VA, DATA_VA});
        ASSERT_NE(found.eax, INVALID_HANDLE_VALUE);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(DATA_VA + 44))), "GAME3.DAT");
        EXPECT_EQ(read_u32(DATA_VA + 32), 100u);
        call_import("FindClose", {found.eax});

        capture_stderr_begin();
        const ImportResult truncating = create("DATA\\GAME3.DAT", GENERIC_WRITE, CREATE_ALWAYS);
        const std::string log = capture_stderr_end();
        EXPECT_EQ(truncating.eax, INVALID_HANDLE_VALUE);
        EXPECT_EQ(truncating.last_error, 32u);
        EXPECT_NE(log.find("[files] open \"DATA\\GAME3.DAT\" refused: the guest already has it open"),
                  std::string::npos)
            << log;
        ImportResult r = call_with_name("DeleteFileA", "DATA\\GAME3.DAT");
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.last_error, 5u);
        write_guest_bytes(NAME_VA, std::string("DATA\\GAME3.DAT"));
        write_guest_bytes(NAME2_VA, std::string("DATA\\GAME4.DAT"));
        r = call_import("MoveFileA", {NAME_VA, NAME2_VA});
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.last_error, 5u);

        close(h);
        EXPECT_TRUE(read_host_file(named) == new_save);
        EXPECT_EQ(size_of(folder + "/GAME4.DAT"), -1);
        EXPECT_TRUE(hidden_files(folder).empty());
        EXPECT_EQ(call_with_name("GetFileAttributesA", "DATA\\GAME9.DAT").eax, GET_FILE_ATTRIBUTES_FAILED);
    }
}

// A find lists the held new files of its own folder that its pattern
// matches only: not one in a subfolder, nor one beside the folder whose
// name begins with the folder's, nor one of another pattern.
TEST_F(NewFiles, AFindListsOnlyItsOwnFoldersHeldFiles) {
    make_dirs(folder + "/SUB");
    std::vector<uint32_t> held;
    for (const char* name : {"DATA\\SUB\\GAME5.DAT", "DATAGAME6.DAT", "DATA\\GAME3.DAT"}) {
        held.push_back(open_ok(name, READ_WRITE, CREATE_ALWAYS));
        EXPECT_TRUE(write(held.back(), "save"));
    }
    const auto listed = [&](const char* pattern) {
        write_guest_bytes(NAME_VA, std::string(pattern));
        const uint32_t find = call_import("FindFirstFileA", {NAME_VA, DATA_VA}).eax;
        if (find == INVALID_HANDLE_VALUE) return std::string("none");
        std::string names;
        do names += std::string(reinterpret_cast<const char*>(guest_ptr(DATA_VA + 44))) + " ";
        while (call_import("FindNextFileA", {find, DATA_VA}).eax == 1);
        call_import("FindClose", {find});
        return names;
    };
    EXPECT_EQ(listed("DATA\\*.DAT"), "GAME3.DAT ");
    EXPECT_EQ(listed("*GAME*.DAT"), "DATAGAME6.DAT ");  // the sandbox's top folder
    EXPECT_EQ(listed("DATA\\*.SAV"), "none");
    for (uint32_t h : held) close(h);
}

// A second update handle while a new file or a rewrite is written reaches
// that same held file, not the name: the name keeps what it held until the
// first handle's close, and then holds both handles' bytes, whichever of
// them closes first.
TEST_F(NewFiles, ASecondUpdateHandleWritesTheHeldFile) {
    const std::string named = folder + "/U.DAT";
    // Longer than a gathered write, so the first handle's bytes are in the file.
    const std::string first_bytes = pattern_bytes(100, 7);
    const std::string both = "SECOND" + first_bytes.substr(6);
    for (bool rewrite : {false, true}) {
        for (bool second_closes_first : {true, false}) {
            SCOPED_TRACE(std::string(rewrite ? "rewrite" : "new file") +
                         (second_closes_first ? ", second closes first" : ", second closes last"));
            if (rewrite) write_file(named, "the old file");
            else std::filesystem::remove(named);
            const uint32_t h = open_ok("DATA\\U.DAT", READ_WRITE, CREATE_ALWAYS);
            EXPECT_TRUE(write(h, first_bytes));
            const uint32_t second = open_ok("DATA\\U.DAT", READ_WRITE, OPEN_EXISTING);
            ASSERT_NE(second, 0u);
            EXPECT_TRUE(write(second, "SECOND"));
            close(second_closes_first ? second : h);
            if (second_closes_first) {
                EXPECT_EQ(read_host_file(named), rewrite ? "the old file" : "<missing>");
            }
            close(second_closes_first ? h : second);
            EXPECT_TRUE(read_host_file(named) == both) << read_host_file(named);
            EXPECT_TRUE(hidden_files(folder).empty());
        }
    }
}

}  // namespace
