// Rewrites of sandbox files against other processes and a hostile host: a
// second instance starting while the first saves, a writer that is killed,
// a close whose new file cannot take the old one's place, and a folder where
// no new file can be made, seen by a user who is not root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/host_beneath.h"
#include "platform/files/tests/file_bridge_fixture.h"

using namespace disc_test;
using namespace file_test;

namespace {

constexpr uint32_t SAVE_SIZE = 11388;
// Root without its capabilities: file modes bind it as they bind a player,
// and it still owns (and reaches) the test's own 0700 temporary folder.
bool drop_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return syscall(SYS_capset, &header, data) == 0;
}

class Rewrites : public FileBridgeTest {
protected:
    void SetUp() override
    {
        FileBridgeTest::SetUp();
        use_read_root();
        make_dirs(dir / "sandbox/DATA/GAME");
        write_file(save, old_save);
    }

    // The hidden new files in the save's folder.
    std::vector<std::string> hidden_files() const { return file_test::hidden_files(dir / "sandbox/DATA/GAME"); }

    // A whole save written through a rewrite, in pieces as the game writes it.
    uint32_t open_and_write_save()
    {
        const uint32_t h = open_ok("DATA\\GAME\\GAME1.DAT", GENERIC_WRITE, CREATE_ALWAYS);
        for (uint32_t at = 0; at < SAVE_SIZE; at += 2048)
            EXPECT_TRUE(write(h, new_save.substr(at, 2048)));
        return h;
    }

    // The sandbox's start in another process, as a second instance makes it.
    void start_in_another_process()
    {
        const pid_t child = start_sandbox_in_child();
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    const std::string save = dir / "sandbox/DATA/GAME/GAME1.DAT";
    const std::string old_save = pattern_bytes(SAVE_SIZE, 1);
    const std::string new_save = pattern_bytes(SAVE_SIZE, 2);
};

// The first instance saves while a second one starts over the same sandbox:
// its new file is a live writer's and stays, and its close puts it in place.
TEST_F(Rewrites, ASecondInstanceStartingMidSaveLeavesTheSaveAlone)
{
    const uint32_t h = open_and_write_save();
    ASSERT_EQ(hidden_files().size(), 1u);
    start_in_another_process();
    EXPECT_EQ(hidden_files().size(), 1u);
    close(h);
    EXPECT_TRUE(read_host_file(save) == new_save);
    EXPECT_TRUE(hidden_files().empty());
}

// A writer killed mid-save holds no lock any more: the next start removes
// its new file, and the old save stands.
TEST_F(Rewrites, AKilledWritersFileGoesAtTheNextStart)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const ImportResult r = create("DATA\\GAME\\GAME1.DAT", GENERIC_WRITE, CREATE_ALWAYS);
        const char done = r.eax != INVALID_HANDLE_VALUE && write(r.eax, new_save) ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        pause();
        _exit(0);
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(done, 'y');
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_EQ(hidden_files().size(), 1u);

    reset_file_roots_for_tests();
    capture_stderr_begin();
    init_file_roots((dir / "game/GDIMORVA.EXE").c_str());
    capture_stderr_end();
    EXPECT_TRUE(hidden_files().empty());
    EXPECT_TRUE(read_host_file(save) == old_save);
}

// A close that cannot finish the file answers FALSE with the error the
// writes would have had, names the file, and keeps the previous one: the
// new file removed under it (as an earlier start used to), or the gathered
// last bytes that find the disk full. A file written in place reports its
// lost last bytes the same way.
TEST_F(Rewrites, ACloseThatCannotFinishTheFileFails)
{
    struct Case {
        const char* what;
        uint32_t disposition;
        int host_error;  // of the write-out at the close; 0: the new file is removed instead
        uint32_t code;
        const char* line;  // the start of the close's line
        bool old_kept;
    };
    const Case cases[] = {
        {"new file gone", CREATE_ALWAYS, 0, 5,
         "[save] writing \"DATA\\GAME\\GAME1.DAT\" failed: the new file could not replace ", true},
        {"disk full", CREATE_ALWAYS, ENOSPC, 112,
         "[save] writing \"DATA\\GAME\\GAME1.DAT\" failed at its close (No space left on device): the previous file",
         true},
        {"in place", OPEN_EXISTING, ENOSPC, 112,
         "[files] writing \"DATA\\GAME\\GAME1.DAT\" failed at its close: No space left on device", false},
    };
    for (const Case& c : cases) {
        write_file(save, old_save);
        const uint32_t h = open_ok("DATA\\GAME\\GAME1.DAT", GENERIC_WRITE, c.disposition);
        EXPECT_TRUE(write(h, "last"));  // gathered, written out at the close
        if (c.host_error == 0) {
            ASSERT_EQ(hidden_files().size(), 1u) << c.what;
            std::filesystem::remove(dir / ("sandbox/DATA/GAME/" + hidden_files()[0]));
        } else {
            fail_writes_after_for_tests(1, c.host_error);
        }
        capture_stderr_begin();
        const ImportResult r = call_import("CloseHandle", {h});
        const std::string log = capture_stderr_end();
        fail_writes_after_for_tests(0, 0);
        EXPECT_EQ(r.eax, 0u) << c.what;
        EXPECT_EQ(r.last_error, c.code) << c.what;
        EXPECT_EQ(log.rfind(c.line, 0), 0u) << c.what << ": " << log;
        if (c.host_error == 0) {
            EXPECT_NE(log.find(save), std::string::npos) << log;
        }
        if (c.old_kept) {
            EXPECT_TRUE(read_host_file(save) == old_save) << c.what;
        }
        EXPECT_TRUE(hidden_files().empty()) << c.what;
        // The handle is gone all the same.
        EXPECT_EQ(call_import("CloseHandle", {h}).last_error, 6u) << c.what;
    }
}

// The save's folder is read-only for a player who is not root, the save
// itself writable, and files may not grow past 4 KB: the rewrite is refused
// before anything is written (in place, the old save would have been cut
// to the 4,096 bytes the new one got), with a line naming the folder.
TEST_F(Rewrites, AFolderWhereNothingCanBeMadeRefusesTheRewrite)
{
    // The child may write the save but make nothing beside it.
    ASSERT_EQ(chmod((dir / "sandbox/DATA/GAME").c_str(), 0555), 0);
    std::filesystem::permissions(save, std::filesystem::perms(0644));

    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output[1], 2);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (geteuid() == 0 && !drop_capabilities()) _exit(2);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || access(save.c_str(), W_OK) != 0) _exit(3);
        const ImportResult r = create("DATA\\GAME\\GAME1.DAT", GENERIC_WRITE, CREATE_ALWAYS);
        if (r.eax != INVALID_HANDLE_VALUE) {
            write(r.eax, new_save);
            call_import("CloseHandle", {r.eax});
            _exit(4);
        }
        _exit(r.last_error == 5 ? 0 : 5);
    }
    ::close(output[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string log(4096, '\0');
    const ssize_t n = ::read(output[0], log.data(), log.size());
    ::close(output[0]);
    log.resize(n > 0 ? static_cast<size_t>(n) : 0);
    chmod((dir / "sandbox/DATA/GAME").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 2) << "the child could not drop its capabilities";
    ASSERT_NE(WEXITSTATUS(status), 3) << "the child cannot write the save";
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_TRUE(read_host_file(save) == old_save);
    const std::string folder = dir / "sandbox/DATA/GAME";
    EXPECT_NE(log.find("no new file can be made in its folder " + folder + " (Permission denied)"),
              std::string::npos)
        << log;
    EXPECT_TRUE(hidden_files().empty());
}

// A folder made read-only between a new file's open and its close (for a
// player who is not root): the close answers 5 and the name stays free, its
// line says
// that the unfinished file stays, and the next start that finds the folder
// writable clears it, as it clears a killed writer's.
TEST_F(Rewrites, AFolderMadeReadOnlyBeforeTheCloseLeavesNothingPastTheNextStart)
{
    const std::string folder = dir / "sandbox/DATA/GAME";
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output[1], 2);
        if (geteuid() == 0 && !drop_capabilities()) _exit(2);
        const ImportResult r = create("DATA\\GAME\\GAME2.DAT", GENERIC_WRITE, CREATE_ALWAYS);
        if (r.eax == INVALID_HANDLE_VALUE || !write(r.eax, new_save)) _exit(3);
        if (chmod(folder.c_str(), 0555) != 0) _exit(4);
        const ImportResult closed = call_import("CloseHandle", {r.eax});
        _exit(closed.eax == 0 && closed.last_error == 5 ? 0 : 5);
    }
    ::close(output[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string log(4096, '\0');
    const ssize_t n = ::read(output[0], log.data(), log.size());
    ::close(output[0]);
    log.resize(n > 0 ? static_cast<size_t>(n) : 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 2) << "the child could not drop its capabilities";
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_EQ(size_of(folder + "/GAME2.DAT"), -1);
    const std::vector<std::string> left = hidden_files();
    ASSERT_EQ(left.size(), 1u) << log;
    EXPECT_NE(log.find("[save] the unfinished " + folder + "/" + left[0] +
                       " stays (Permission denied); a start clears it once its folder is writable\n"),
              std::string::npos)
        << log;

    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    reset_file_roots_for_tests();
    capture_stderr_begin();
    init_file_roots((dir / "game/GDIMORVA.EXE").c_str());
    capture_stderr_end();
    EXPECT_TRUE(hidden_files().empty());
    EXPECT_EQ(size_of(folder + "/GAME2.DAT"), -1);
}

}  // namespace
