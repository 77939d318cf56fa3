// The copy of a read-side file into the sandbox before a write open: killed
// part-way, overtaken by a second instance's start, or failing, it leaves
// the whole copy or nothing under the file's name. And the one line and the
// code of every write open the host refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/host_beneath.h"
#include "platform/files/tests/file_bridge_fixture.h"

using namespace disc_test;
using namespace file_test;

namespace {

constexpr size_t BIG_SIZE = 32u << 20;

// Root without its capabilities: file modes bind it as they bind a player.
bool drop_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return syscall(SYS_capset, &header, data) == 0;
}

int wait_for(pid_t child) {
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
}

class SandboxCopy : public FileBridgeTest {
protected:
    void SetUp() override {
        FileBridgeTest::SetUp();
        use_read_root();
        make_dirs(dir / "sandbox/DATA");
    }

    // A child that opens the read root's file for writing, which copies it
    // in; it exits 0 when the open succeeded.
    pid_t start_copy_in_child(const char* name) {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            const ImportResult r = create(name, READ_WRITE, OPEN_EXISTING);
            _exit(r.eax != INVALID_HANDLE_VALUE ? 0 : 1);
        }
        return child;
    }

    // The sandbox's start, as the next run (or a second instance) makes it.
    void start_sandbox() {
        reset_file_roots_for_tests();
        capture_stderr_begin();
        init_file_roots((dir / "game/GDIMORVA.EXE").c_str());
        capture_stderr_end();
    }

    const std::string folder = dir / "sandbox/DATA";
    const std::string copy = dir / "sandbox/DATA/BIG.DAT";
};

// A child killed at 40 moments of the copy of a 32 MB file, each found by
// the copy's own progress: the name then holds the whole copy or nothing,
// and the next start clears the leftover and reads the original.
TEST_F(SandboxCopy, AKilledCopyLeavesTheWholeCopyOrNothing) {
    const std::string big = pattern_bytes(BIG_SIZE, 7);
    write_file(dir / "game/DATA/BIG.DAT", big);
    std::mt19937 random(131);
    int killed_inside = 0;
    for (int round = 0; round < 40; ++round) {
        const long long moment = std::uniform_int_distribution<long long>(0, BIG_SIZE - 1)(random);
        const pid_t child = start_copy_in_child("DATA\\BIG.DAT");
        ASSERT_GE(child, 0);
        // The copy has reached `moment` bytes, under its hidden name or (were
        // it written in place) under the file's own.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool finished = false;
        for (;;) {
            const std::vector<std::string> hidden = hidden_files(folder);
            const long long written =
                std::max(hidden.empty() ? -1 : size_of(folder + "/" + hidden[0]), size_of(copy));
            if (written >= moment) break;
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                finished = true;
                break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "round " << round;
            std::this_thread::yield();
        }
        if (!finished) {
            kill(child, SIGKILL);
            wait_for(child);
        }
        if (!hidden_files(folder).empty()) ++killed_inside;

        const long long left = size_of(copy);
        EXPECT_TRUE(left == -1 || (left == static_cast<long long>(BIG_SIZE) && read_host_file(copy) == big))
            << "round " << round << ": " << left << " bytes under the name, killed at " << moment;
        start_sandbox();
        EXPECT_TRUE(hidden_files(folder).empty()) << "round " << round;
        const Resolved found = read_path("DATA\\BIG.DAT");
        EXPECT_EQ(found.type, SDL_PATHTYPE_FILE) << "round " << round;
        EXPECT_TRUE(read_host_file(found.host) == big) << "round " << round;
        std::filesystem::remove(copy);
    }
    // Most kills landed while the copy was being made.
    EXPECT_GE(killed_inside, 10);
}

// A second instance starting while the copy is made leaves the copy's
// hidden file alone (its writer holds the lock), so the copy still takes
// its name whole.
TEST_F(SandboxCopy, ASecondInstanceStartingMidCopyLeavesItAlone) {
    const std::string big = pattern_bytes(BIG_SIZE, 8);
    write_file(dir / "game/DATA/BIG.DAT", big);
    const pid_t child = start_copy_in_child("DATA\\BIG.DAT");
    ASSERT_GE(child, 0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::vector<std::string> hidden;
    while ((hidden = hidden_files(folder)).empty() || size_of(folder + "/" + hidden[0]) <= 0) {
        int status = 0;
        ASSERT_NE(waitpid(child, &status, WNOHANG), child) << "the copy ended before it was seen";
        ASSERT_LT(std::chrono::steady_clock::now(), give_up);
        std::this_thread::yield();
    }
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    const pid_t second = start_sandbox_in_child();
    ASSERT_GE(second, 0);
    const int started = wait_for(second);
    EXPECT_TRUE(WIFEXITED(started) && WEXITSTATUS(started) == 0) << started;
    EXPECT_EQ(hidden_files(folder), hidden);
    ASSERT_EQ(kill(child, SIGCONT), 0);
    const int status = wait_for(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(read_host_file(copy) == big);
    EXPECT_TRUE(hidden_files(folder).empty());
}

// Another instance clears leftovers over and over while this one copies a
// file in 300 times: the copy's lock lasts until its rename (not only until
// its checked close), so every copy takes its name.
TEST_F(SandboxCopy, CopiesHoldTheirLockUntilTheRename) {
    write_file(dir / "game/DATA/ROOT.DAT", pattern_bytes(3000, 5));
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    const pid_t cleaner = fork();
    ASSERT_GE(cleaner, 0);
    if (cleaner == 0) {
        ::close(stop[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        char byte;
        while (::read(stop[0], &byte, 1) < 0 && errno == EAGAIN) {
            reset_file_roots_for_tests();
            init_file_roots((dir / "game/GDIMORVA.EXE").c_str());
        }
        _exit(0);
    }
    ::close(stop[0]);
    int failed = 0;
    for (int i = 0; i < 300; ++i) {
        capture_stderr_begin();
        const ImportResult r = create("DATA\\ROOT.DAT", READ_WRITE, OPEN_EXISTING);
        capture_stderr_end();
        if (r.eax == INVALID_HANDLE_VALUE) ++failed;
        else close(r.eax);
        std::filesystem::remove(dir / "sandbox/DATA/ROOT.DAT");
    }
    ::close(stop[1]);
    wait_for(cleaner);
    EXPECT_EQ(failed, 0);
}

// A copy that fails fails the open with the bridges' error after its line
// and leaves nothing under the name or beside it: a disk that fills, a
// sync that fails, a new file that cannot be made.
TEST_F(SandboxCopy, AFailedCopyFailsTheOpenAndLeavesNothing) {
    write_file(dir / "game/DATA/ROOT.DAT", pattern_bytes(100000, 3));
    struct Case {
        const char* what;
        int write_error, sync_error, create_error;
        uint32_t code;
        const char* reason;
    };
    const Case cases[] = {
        {"disk full", ENOSPC, 0, 0, 112, "No space left on device"},
        {"quota", EDQUOT, 0, 0, 112, "Disk quota exceeded"},
        {"sync", 0, EIO, 0, 5, "Input/output error"},
        {"no inode", 0, 0, ENOSPC, 112, "No space left on device"},
    };
    for (const Case& c : cases) {
        if (c.write_error) fail_writes_after_for_tests(70000, c.write_error);
        fail_syncs_for_tests(c.sync_error);
        fail_opens_for_tests(c.create_error, true);
        capture_stderr_begin();
        const ImportResult r = create("DATA\\ROOT.DAT", READ_WRITE, OPEN_EXISTING);
        const std::string log = capture_stderr_end();
        fail_writes_after_for_tests(0, 0);
        fail_syncs_for_tests(0);
        fail_opens_for_tests(0, false);
        EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE) << c.what;
        EXPECT_EQ(r.last_error, c.code) << c.what;
        EXPECT_NE(log.find("[files] cannot copy " + dir / "game/DATA/ROOT.DAT into the sandbox: " + c.reason),
                  std::string::npos)
            << c.what << ": " << log;
        EXPECT_EQ(size_of(dir / "sandbox/DATA/ROOT.DAT"), -1) << c.what;
        EXPECT_TRUE(hidden_files(folder).empty()) << c.what;
    }
    // Then it copies in whole.
    const uint32_t h = open_ok("DATA\\ROOT.DAT", READ_WRITE, OPEN_EXISTING);
    close(h);
    EXPECT_TRUE(read_host_file(dir / "sandbox/DATA/ROOT.DAT") == pattern_bytes(100000, 3));
}

// A file put under the name while the copy is made (another instance's
// copy) is never replaced: it stands, the copy goes, and the open goes on.
TEST_F(SandboxCopy, AFileThatTookTheNameMeanwhileStands) {
    struct Race {
        std::string target;
        bool planted;
    } race{copy, false};
    const CopyFill fill = [](void* context, int fd) {
        Race* r = static_cast<Race*>(context);
        write_file(r->target, "the other instance's copy");
        r->planted = true;
        return write_fully(fd, "ours", 4, nullptr);
    };
    EXPECT_EQ(copy_into_sandbox(copy.c_str(), fill, &race), 0);
    EXPECT_TRUE(race.planted);
    EXPECT_EQ(read_host_file(copy), "the other instance's copy");
    EXPECT_TRUE(hidden_files(folder).empty());
}

// A read-side file that gives fewer bytes than its size (one the host fills
// as it is read, as a file cut while it is copied does) is no whole copy.
TEST_F(SandboxCopy, AShortReadOfTheReadSideFailsTheCopy) {
    // Attribute files of the kernel report a page's size and hold less.
    std::string root;
    std::string name;
    for (const char* candidate : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/uevent_seqnum",
                                  "/sys/kernel/profiling"}) {
        struct stat st {};
        if (stat(candidate, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 4096 &&
            read_host_file(candidate).size() < 4096) {
            const std::string path = candidate;
            root = path.substr(0, path.rfind('/'));
            name = path.substr(path.rfind('/') + 1);
            break;
        }
    }
    if (root.empty()) GTEST_SKIP() << "no kernel attribute file here";
    clear_file_settings();
    set_env("TS_WRITE_ROOT", dir / "sandbox");
    set_env("TS_READ_ROOTS", root);
    capture_stderr_begin();
    init_file_roots((dir / "game/GDIMORVA.EXE").c_str());
    capture_stderr_end();
    capture_stderr_begin();
    const ImportResult r = create(name, READ_WRITE, OPEN_EXISTING);
    const std::string log = capture_stderr_end();
    EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE);
    EXPECT_EQ(r.last_error, 5u);
    EXPECT_NE(log.find("into the sandbox: Input/output error"), std::string::npos) << log;
    EXPECT_EQ(size_of(dir / ("sandbox/" + name)), -1);
    EXPECT_TRUE(hidden_files(dir / "sandbox").empty());
}

// Every write open the host refuses answers the code of its reason (a file
// system with no room or no inode left is a full disk) and prints the one
// line that names the file, its folder and the reason; nothing is left.
TEST_F(SandboxCopy, ARefusedWriteOpenSaysWhyWithItsCode) {
    const std::string old_bytes = "the old save";
    struct Case {
        const char* name;
        uint32_t access, disposition;
        int error;
        bool creates_only;
        uint32_t code;
        const char* line;  // after "[files] <host> is not "
    };
    const Case cases[] = {
        {"DATA\\NEW.DAT", READ_WRITE, CREATE_NEW, ENOSPC, true, 112,
         "created: no new file can be made in its folder %s (No space left on device)"},
        {"DATA\\NEW.DAT", GENERIC_WRITE, CREATE_ALWAYS, EDQUOT, true, 112,
         "created: no new file can be made in its folder %s (Disk quota exceeded)"},
        {"DATA\\NEW.DAT", GENERIC_READ, OPEN_ALWAYS, EROFS, true, 5,
         "created: no new file can be made in its folder %s (Read-only file system)"},
        {"DATA\\NEW.DAT", READ_WRITE, CREATE_ALWAYS, EACCES, true, 5,
         "created: no new file can be made in its folder %s (Permission denied)"},
        {"DATA\\GAME1.DAT", GENERIC_WRITE, CREATE_ALWAYS, ENOSPC, true, 112,
         "rewritten: no new file can be made in its folder %s (No space left on device); the file is kept as it is"},
        {"DATA\\GAME1.DAT", GENERIC_WRITE, TRUNCATE_EXISTING, EDQUOT, true, 112,
         "rewritten: no new file can be made in its folder %s (Disk quota exceeded); the file is kept as it is"},
        {"DATA\\GAME1.DAT", GENERIC_WRITE, CREATE_ALWAYS, EROFS, false, 5,
         "rewritten: it cannot be opened for writing in its folder %s (Read-only file system); the file is kept "
         "as it is"},
        {"DATA\\GAME1.DAT", READ_WRITE, OPEN_EXISTING, EROFS, false, 5,
         "written: it cannot be opened for writing in its folder %s (Read-only file system); the file is kept as "
         "it is"},
    };
    for (const Case& c : cases) {
        write_file(dir / "sandbox/DATA/GAME1.DAT", old_bytes);
        std::filesystem::remove(dir / "sandbox/DATA/NEW.DAT");
        std::string host = dir / ("sandbox/" + std::string(c.name));
        host[host.rfind('\\')] = '/';
        std::string line = "[files] " + host + " is not " + c.line + "\n";
        line.replace(line.find("%s"), 2, folder);
        fail_opens_for_tests(c.error, c.creates_only);
        capture_stderr_begin();
        const ImportResult r = create(c.name, c.access, c.disposition);
        const std::string log = capture_stderr_end();
        fail_opens_for_tests(0, false);
        EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE) << c.name << " " << c.error;
        EXPECT_EQ(r.last_error, c.code) << c.name << " " << c.error;
        // The line, once, then the open log's own.
        EXPECT_EQ(log.rfind(line, 0), 0u) << log;
        EXPECT_EQ(log.find("[files] " + host + " is not ", line.size()), std::string::npos) << log;
        EXPECT_EQ(read_host_file(dir / "sandbox/DATA/GAME1.DAT"), old_bytes) << c.name;
        EXPECT_EQ(size_of(dir / "sandbox/DATA/NEW.DAT"), -1) << c.name;
        EXPECT_TRUE(hidden_files(folder).empty()) << c.name;
    }
}

// A save with a second hard link is refused with the hard-link line alone.
TEST_F(SandboxCopy, AHardLinkedSaveHasItsOwnLineAlone) {
    const std::string save = dir / "sandbox/DATA/GAME1.DAT";
    write_file(save, "the old save");
    ASSERT_EQ(link(save.c_str(), (dir / "elsewhere.dat").c_str()), 0);
    capture_stderr_begin();
    const ImportResult r = create("DATA\\GAME1.DAT", GENERIC_WRITE, CREATE_ALWAYS);
    const std::string log = capture_stderr_end();
    EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE);
    EXPECT_EQ(r.last_error, 5u);
    EXPECT_EQ(log.rfind("[files] " + save + " has 2 hard links: it is not written", 0), 0u) << log;
    EXPECT_EQ(log.find(" is not rewritten"), std::string::npos) << log;
    EXPECT_EQ(read_host_file(save), "the old save");
}

// A save file that is itself read-only, rewritten by a player who is not
// root: refused with its line, its bytes and mode kept.
TEST_F(SandboxCopy, AReadOnlySaveFileIsRefusedWithItsLine) {
    const std::string save = dir / "sandbox/DATA/GAME1.DAT";
    write_file(save, "the old save");
    ASSERT_EQ(chmod(save.c_str(), 0444), 0);
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output[1], 2);
        if (geteuid() == 0 && !drop_capabilities()) _exit(2);
        const ImportResult r = create("DATA\\GAME1.DAT", GENERIC_WRITE, CREATE_ALWAYS);
        _exit(r.eax == INVALID_HANDLE_VALUE && r.last_error == 5 ? 0 : 1);
    }
    ::close(output[1]);
    const int status = wait_for(child);
    std::string log(4096, '\0');
    const ssize_t n = ::read(output[0], log.data(), log.size());
    ::close(output[0]);
    log.resize(n > 0 ? static_cast<size_t>(n) : 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 2) << "the child could not drop its capabilities";
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_EQ(log.rfind("[files] " + save + " is not rewritten: it cannot be opened for writing in its folder " +
                            folder + " (Permission denied); the file is kept as it is\n",
                        0),
              0u)
        << log;
    EXPECT_EQ(read_host_file(save), "the old save");
    struct stat st {};
    ASSERT_EQ(stat(save.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(hidden_files(folder).empty());
}

// Disc mode: a disc file copied in whole, or, when the image is cut under
// it (a short read) or the disk fills, nothing under its name.
class DiscSandboxCopy : public FileBridgeTest {
protected:
    void SetUp() override {
        FileBridgeTest::SetUp();
        use_discs();
    }
};

TEST_F(DiscSandboxCopy, AFailedDiscCopyLeavesNothing) {
    const std::string folder = dir / "sandbox/VARO/MORVANE/DATA";
    const std::string copy = folder + "/X.DAT";
    fail_writes_after_for_tests(65536 + 100, ENOSPC);
    ImportResult r = create("VARO\\MORVANE\\DATA\\X.DAT", READ_WRITE, OPEN_EXISTING);
    fail_writes_after_for_tests(0, 0);
    EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE);
    EXPECT_EQ(r.last_error, 112u);
    EXPECT_EQ(size_of(copy), -1);
    EXPECT_TRUE(hidden_files(folder).empty());

    // The image loses the end of X.DAT (70,000 bytes, from its second sector on).
    const uint32_t h = open_ok("VARO\\MORVANE\\DATA\\X.DAT", GENERIC_READ, OPEN_EXISTING);
    const std::string first = read(h, 2048);
    close(h);
    const std::string image = read_host_file(dir / "disc2.iso");
    const size_t at = image.find(first);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(truncate((dir / "disc2.iso").c_str(), static_cast<off_t>(at + 4096)), 0);
    capture_stderr_begin();
    r = create("VARO\\MORVANE\\DATA\\X.DAT", READ_WRITE, OPEN_EXISTING);
    const std::string log = capture_stderr_end();
    EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE);
    EXPECT_EQ(r.last_error, 5u);
    EXPECT_NE(log.find("into the sandbox: Input/output error"), std::string::npos) << log;
    EXPECT_EQ(size_of(copy), -1);
    EXPECT_TRUE(hidden_files(folder).empty());
}

}  // namespace
