// The host's own writes: new files never through a link, replacements put in
// place whole, logs only over a plain file of their own name and one log per
// running instance.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/writes/host_writes.h"
#include "tests/test_temp.h"

namespace fs = std::filesystem;

// This program's own fsync, renames, link and read stand in for the C
// library's (every call of the process comes here), so that a test can fail
// one, run a step of another process just before a file takes its name, or
// count the folder's syncs. A read fails only past the start of its file, as
// a bad sector in the middle does.
namespace {
std::atomic<int> next_fsync_failure{0};
std::atomic<int> next_rename_failure{0};
std::atomic<int> next_read_failure{0};
std::atomic<void (*)()> before_rename{nullptr};
std::atomic<int> next_look_failure{0};  // the next fstatat's
// Syncs of the watched folder made while the watched name is there and no
// new file is left beside it, that is, after the rename.
std::atomic<bool> watching{false};
std::atomic<int> folder_syncs_after_rename{0};
char watched_folder[4096];
char watched_name[4096];
ino_t watched_folder_inode;
}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    if (next_read_failure.load() != 0 && lseek(fd, 0, SEEK_CUR) > 0) {
        if (const int failure = next_read_failure.exchange(0)) {
            errno = failure;
            return -1;
        }
    }
    return syscall(SYS_read, fd, buffer, size);
}

extern "C" int fsync(int fd) {
    if (const int failure = next_fsync_failure.exchange(0)) {
        errno = failure;
        return -1;
    }
    struct stat st {};
    if (watching.load() && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_ino == watched_folder_inode) {
        bool new_file_left = false;
        for (const auto& e : std::filesystem::directory_iterator(watched_folder))
            new_file_left = new_file_left || e.path().filename().string().find(".tmp-") != std::string::npos;
        struct stat named {};
        if (!new_file_left && lstat(watched_name, &named) == 0) ++folder_syncs_after_rename;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fstatat(int dir, const char* name, struct stat* st, int flags) {
    if (const int failure = next_look_failure.exchange(0)) {
        errno = failure;
        return -1;
    }
    return static_cast<int>(syscall(SYS_newfstatat, dir, name, st, flags));
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    if (void (*step)() = before_rename.load()) step();
    if (const int failure = next_rename_failure.exchange(0)) {
        errno = failure;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, 0));
}

extern "C" int rename(const char* from, const char* to) { return renameat(AT_FDCWD, from, AT_FDCWD, to); }

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    if (void (*step)() = before_rename.load()) step();
    return static_cast<int>(syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
}

namespace {

std::string fresh(const std::string& name) {
    const fs::path folder = test_temp_root() / ("writes-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string() + "/";
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in `folder` other than the ones listed.
std::vector<std::string> others(const std::string& folder, const std::vector<std::string>& known) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
    }
    return names;
}

TEST(HostWrites, NewFilesNeverGoThroughALink) {
    const std::string f = fresh("new");
    put(f + "outside", "keep");
    fs::create_symlink(f + "outside", f + "link");
    fs::create_symlink(f + "nowhere", f + "dangling");
    for (const char* name : {"link", "dangling", "outside"}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_EQ(host_create_new((f + name).c_str(), 0644), -1);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(text_of(f + "outside"), "keep");
    EXPECT_FALSE(fs::exists(f + "nowhere"));
    const int fd = host_create_new((f + "fresh").c_str(), 0644);
    ASSERT_GE(fd, 0);
    close(fd);
}

TEST(HostWrites, AReplacementTakesThePlaceOfALinkAndKeepsAMode) {
    const std::string f = fresh("replace");
    put(f + "outside", "keep");
    fs::create_symlink(f + "outside", f + "target");
    ASSERT_EQ(host_replace_file((f + "target").c_str(), "new", 3, 0644), 0);
    EXPECT_FALSE(fs::is_symlink(f + "target"));
    EXPECT_EQ(text_of(f + "target"), "new");
    EXPECT_EQ(text_of(f + "outside"), "keep");

    chmod((f + "target").c_str(), 0640);
    ASSERT_EQ(host_replace_file((f + "target").c_str(), "newer", 5, 0644), 0);
    struct stat st;
    ASSERT_EQ(stat((f + "target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(text_of(f + "target"), "newer");
    EXPECT_TRUE(others(f, {"outside", "target"}).empty());
}

// Files cannot grow past 100 bytes in the child (SIGXFSZ ignored: the write
// fails as on a full disk): the old file stays and nothing is left beside.
TEST(HostWrites, AFailedReplacementLeavesTheOldFile) {
    const std::string f = fresh("full");
    put(f + "target", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        const std::string big(4096, 'x');
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        _exit(host_replace_file((f + "target").c_str(), big.data(), big.size(), 0644) == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text_of(f + "target"), "old");
    EXPECT_TRUE(others(f, {"target"}).empty());

    HostReplacement r;
    ASSERT_EQ(host_replace_begin(&r, (f + "target").c_str(), 0644), 0);
    ASSERT_EQ(host_write_all(r.fd, "abandoned", 9), 0);
    host_replace_abandon(&r);
    EXPECT_EQ(text_of(f + "target"), "old");
    EXPECT_TRUE(others(f, {"target"}).empty());
    EXPECT_EQ(host_replace_begin(&r, (f + "missing/target").c_str(), 0644), ENOENT);
}

// A commit whose sync or rename fails answers the error, leaves the target
// as it was and nothing beside it.
TEST(HostWrites, AFailedCommitAnswersItsErrorAndLeavesTheTarget) {
    const struct {
        const char* step;
        std::atomic<int>* failure;
    } cases[] = {{"fsync", &next_fsync_failure}, {"rename", &next_rename_failure}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string f = fresh(std::string("commit-") + c.step);
        put(f + "target", "old");
        c.failure->store(EIO);
        EXPECT_EQ(host_replace_file((f + "target").c_str(), "new", 3, 0644), EIO);
        EXPECT_EQ(c.failure->exchange(0), 0) << "not reached";
        EXPECT_EQ(text_of(f + "target"), "old");
        EXPECT_TRUE(others(f, {"target"}).empty());
    }
}

// Another process clears leftovers beside the target in the moment before
// each of 200 renames: the new file is still locked then (its descriptor is
// closed, a copy holds the lock), so every commit succeeds.
int cleaner_ask = -1, cleaner_done = -1;

void one_cleanup_pass() {
    char b = 0;
    if (write(cleaner_ask, "c", 1) != 1 || read(cleaner_done, &b, 1) != 1) std::abort();
}

TEST(HostWrites, ACleanupBeforeTheRenameNeverTakesALiveNewFile) {
    const std::string f = fresh("cleanup-race");
    const std::string target = f + "target";
    put(target, "old");
    int ask[2], done[2];
    ASSERT_EQ(pipe(ask), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t cleaner = fork();
    ASSERT_GE(cleaner, 0);
    if (cleaner == 0) {
        close(ask[1]);
        close(done[0]);
        int removed = 0;
        char b;
        while (read(ask[0], &b, 1) == 1) {
            removed += host_remove_abandoned(target.c_str());
            if (write(done[1], "d", 1) != 1) _exit(2);
        }
        _exit(removed == 0 ? 0 : 1);
    }
    close(ask[0]);
    close(done[1]);
    cleaner_ask = ask[1];
    cleaner_done = done[0];
    before_rename.store(one_cleanup_pass);
    int failures = 0;
    for (int save = 0; save < 200; ++save) {
        const std::string text = "save " + std::to_string(save);
        const int failure = host_replace_file(target.c_str(), text.data(), text.size(), 0644);
        if (failure != 0) {
            ++failures;
            ADD_FAILURE() << "save " << save << ": " << std::strerror(failure);
            if (failures > 3) break;
        }
    }
    before_rename.store(nullptr);
    close(ask[1]);
    close(done[0]);
    int status = 0;
    ASSERT_EQ(waitpid(cleaner, &status, 0), cleaner);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the cleaner removed a live file: " << status;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(text_of(target), "save 199");
    EXPECT_TRUE(others(f, {"target"}).empty());
}

// New files a killed writer left are removed; one a writer still holds, a
// link, and names of another pattern are not.
TEST(HostWrites, OnlyAbandonedNewFilesAreRemoved) {
    const std::string f = fresh("abandoned");
    put(f + "outside", "keep");
    put(f + "target", "old");
    put(f + "target.tmp-0123456789abcdef", "left by a killed writer");
    fs::create_symlink(f + "outside", f + "target.tmp-fedcba9876543210");
    const std::vector<std::string> kept = {"outside", "target", "target.tmp-fedcba9876543210", "target.tmp-12345",
                                           "target.tmp-0123456789ABCDEF", "other.tmp-0123456789abcdef"};
    for (const char* name : {"target.tmp-12345", "target.tmp-0123456789ABCDEF", "other.tmp-0123456789abcdef"})
        put(f + name, "not ours");
    HostReplacement live;
    ASSERT_EQ(host_replace_begin(&live, (f + "target").c_str(), 0644), 0);
    ASSERT_EQ(host_write_all(live.fd, "new", 3), 0);
    const std::string live_name = fs::path(live.temporary).filename().string();

    EXPECT_EQ(host_remove_abandoned((f + "target").c_str()), 1);
    std::vector<std::string> expected = kept;
    expected.push_back(live_name);
    EXPECT_TRUE(others(f, expected).empty());
    EXPECT_TRUE(fs::exists(f + live_name));
    ASSERT_EQ(host_replace_commit(&live), 0);
    EXPECT_EQ(text_of(f + "target"), "new");
    EXPECT_EQ(text_of(f + "outside"), "keep");
    EXPECT_TRUE(others(f, kept).empty());
    EXPECT_EQ(host_remove_abandoned((f + "target").c_str()), 0);
}

// The ways a file system lets a new file take a free name: renameat2's
// flag; without it (EINVAL) a hard link; without hard links either (EPERM,
// as some network and virtual machines' shared folders answer) the folder's
// lock.
struct RenameWay {
    const char* what;
    int noreplace_error, link_error;
};
constexpr RenameWay RENAME_WAYS[] = {{"rename flags", 0, 0}, {"hard link", EINVAL, 0}, {"folder lock", EINVAL, EPERM}};

// Another cleanup's pass over the leftovers beside "<folder>taken", just
// before the new file takes its name.
std::string cleaned_target;
int cleaned = 0;
void clean_beside_target() { cleaned += host_remove_abandoned(cleaned_target.c_str()); }

// A new file put in place only where nothing has the name, in each way: a
// taken name (a file, a link, a dangling link, a named pipe, a folder)
// stays as it is and answers EEXIST, and the new file, still whole and
// locked (a cleanup meanwhile leaves it), can take another name.
TEST(HostWrites, ACommitToANewNameNeverReplaces) {
    const std::vector<std::string> taken = {"taken", "link", "dangling", "pipe", "folder"};
    for (const RenameWay& way : RENAME_WAYS) {
        SCOPED_TRACE(way.what);
        fail_noreplace_renames_for_tests(way.noreplace_error, way.link_error);
        const std::string f = fresh("commit-new");
        put(f + "outside", "theirs");
        put(f + "taken", "earlier");
        fs::create_symlink(f + "outside", f + "link");
        fs::create_symlink(f + "nowhere", f + "dangling");
        ASSERT_EQ(mkfifo((f + "pipe").c_str(), 0644), 0);
        fs::create_directory(f + "folder");
        HostReplacement r;
        ASSERT_EQ(host_replace_begin(&r, (f + "taken").c_str(), 0644), 0);
        ASSERT_EQ(host_write_all(r.fd, "new", 3), 0);
        const std::string temporary = fs::path(r.temporary).filename().string();
        for (const std::string& name : taken)
            EXPECT_EQ(host_replace_commit_new(&r, (f + name).c_str()), EEXIST) << name;
        EXPECT_GE(r.fd, 0);
        EXPECT_EQ(host_remove_abandoned((f + "taken").c_str()), 0);
        std::vector<std::string> known = taken;
        known.push_back("outside");
        EXPECT_EQ(others(f, known), std::vector<std::string>{temporary});

        // A relative name with a folder in it: the name goes into that folder.
        const fs::path back = fs::current_path();
        fs::current_path(f + "..");
        cleaned_target = f + "taken";
        cleaned = 0;
        before_rename.store(clean_beside_target);
        EXPECT_EQ(host_replace_commit_new(&r, "writes-commit-new/free"), 0);
        before_rename.store(nullptr);
        fs::current_path(back);
        EXPECT_EQ(cleaned, 0);
        EXPECT_EQ(r.fd, -1);
        EXPECT_EQ(text_of(f + "free"), "new");
        EXPECT_EQ(text_of(f + "taken"), "earlier");
        EXPECT_EQ(text_of(f + "outside"), "theirs");
        EXPECT_TRUE(fs::is_symlink(f + "link") && fs::is_symlink(f + "dangling"));
        EXPECT_FALSE(fs::exists(f + "nowhere"));
        EXPECT_TRUE(fs::is_fifo(f + "pipe"));
        EXPECT_TRUE(fs::is_directory(f + "folder") && fs::is_empty(f + "folder"));
        known.push_back("free");
        EXPECT_TRUE(others(f, known).empty());
        struct stat st;
        ASSERT_EQ(stat((f + "free").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);
    }
    fail_noreplace_renames_for_tests(0, 0);
    // A failed sync, or a folder that is not there, removes the new file and
    // leaves the name free.
    const std::string f = fresh("commit-new-sync");
    HostReplacement r;
    ASSERT_EQ(host_replace_begin(&r, (f + "target").c_str(), 0644), 0);
    next_fsync_failure.store(EIO);
    EXPECT_EQ(host_replace_commit_new(&r, (f + "target").c_str()), EIO);
    EXPECT_EQ(r.fd, -1);
    EXPECT_TRUE(others(f, {}).empty());
    ASSERT_EQ(host_replace_begin(&r, (f + "target").c_str(), 0644), 0);
    EXPECT_EQ(host_replace_commit_new(&r, (f + "missing/target").c_str()), ENOENT);
    EXPECT_EQ(r.fd, -1);
    EXPECT_TRUE(others(f, {}).empty());
}

// A folder that may be written but not read (mode 0300) still takes a new
// name by the rename flags or a hard link; it is only not synced. Tried by
// root without its capabilities, whom file modes bind as they bind a player.
TEST(HostWrites, AFolderThatCannotBeReadStillTakesANewName) {
    for (const RenameWay& way : RENAME_WAYS) {
        if (way.link_error != 0) continue;  // the folder's lock needs it read
        SCOPED_TRACE(way.what);
        const std::string f = fresh("commit-new-unread");
        ASSERT_EQ(chmod(f.c_str(), 0300), 0);
        static const RenameWay* in_child;
        in_child = &way;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct none[2]{};
            if (syscall(SYS_capset, &header, none) != 0) _exit(3);
            if (open(f.c_str(), O_RDONLY | O_DIRECTORY) >= 0) _exit(4);
            fail_noreplace_renames_for_tests(in_child->noreplace_error, in_child->link_error);
            HostReplacement r;
            if (host_replace_begin(&r, (f + "begun").c_str(), 0644) != 0 || host_write_all(r.fd, "new", 3) != 0)
                _exit(5);
            _exit(host_replace_commit_new(&r, (f + "free").c_str()));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(chmod(f.c_str(), 0700), 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << std::strerror(WEXITSTATUS(status));
        EXPECT_EQ(text_of(f + "free"), "new");
        EXPECT_TRUE(others(f, {"free"}).empty());
    }
}

// Under the folder's lock, a look at the name that fails (an I/O error of a
// network file system) stops the rename: whatever has the name stays.
TEST(HostWrites, AFailedLookAtTheNameStopsTheRename) {
    fail_noreplace_renames_for_tests(EINVAL, EPERM);
    const std::string f = fresh("commit-new-look");
    HostReplacement r;
    ASSERT_EQ(host_replace_begin(&r, (f + "begun").c_str(), 0644), 0);
    next_look_failure.store(EIO);
    EXPECT_EQ(host_replace_commit_new(&r, (f + "target").c_str()), EIO);
    EXPECT_EQ(next_look_failure.exchange(0), 0) << "not reached";
    fail_noreplace_renames_for_tests(0, 0);
    EXPECT_EQ(r.fd, -1);
    EXPECT_TRUE(others(f, {}).empty());
}

// The folder is synced after each rename that puts a file in place: a
// replacement's, and a new name's in each way. A power cut after the
// commit keeps the name (a crash's report, named as the process dies).
TEST(HostWrites, TheFolderIsSyncedAfterTheRename) {
    const std::string f = fresh("folder-sync");
    struct stat st {};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    watched_folder_inode = st.st_ino;
    std::snprintf(watched_folder, sizeof watched_folder, "%s", f.c_str());
    std::snprintf(watched_name, sizeof watched_name, "%s", (f + "target").c_str());
    put(f + "target", "old");
    folder_syncs_after_rename = 0;
    watching = true;
    EXPECT_EQ(host_replace_file((f + "target").c_str(), "new", 3, 0644), 0);
    watching = false;
    EXPECT_EQ(folder_syncs_after_rename.load(), 1) << "replacement";
    EXPECT_EQ(text_of(f + "target"), "new");
    for (const RenameWay& way : RENAME_WAYS) {
        SCOPED_TRACE(way.what);
        fail_noreplace_renames_for_tests(way.noreplace_error, way.link_error);
        fs::remove(f + "target");
        HostReplacement r;
        ASSERT_EQ(host_replace_begin(&r, (f + "begun").c_str(), 0644), 0);
        ASSERT_EQ(host_write_all(r.fd, "newer", 5), 0);
        folder_syncs_after_rename = 0;
        watching = true;
        EXPECT_EQ(host_replace_commit_new(&r, (f + "target").c_str()), 0);
        watching = false;
        EXPECT_EQ(folder_syncs_after_rename.load(), 1);
        EXPECT_EQ(text_of(f + "target"), "newer");
    }
    fail_noreplace_renames_for_tests(0, 0);
}

// A crash's dump and report that a kill left half written go, of any
// process id; one a crash still writes, a link, the finished files and
// names of another pattern stay.
TEST(HostWrites, OnlyAbandonedCrashFilesAreRemoved) {
    const std::string f = fresh("abandoned-crash");
    put(f + "outside", "keep");
    const std::vector<std::string> left = {"crash-12.dmp.tmp-0123456789abcdef", "crash-3.txt.tmp-fedcba9876543210",
                                           "crash-2-14.txt.tmp-00112233445566ff"};
    std::vector<std::string> kept = {"outside",
                                     "crash-12.dmp",
                                     "crash-12.txt",
                                     "crash-2-14.txt",
                                     "crash-2-.txt.tmp-0123456789abcdef",
                                     "crash-2-0.txt.tmp-0123456789abcdef",
                                     "crash-2-3-4.dmp.tmp-0123456789abcdef",
                                     "crash-.dmp.tmp-0123456789abcdef",
                                     "crash-1a.dmp.tmp-0123456789abcdef",
                                     "crash-12.log.tmp-0123456789abcdef",
                                     "crash-12.dmp.tmp-0123456789abcde",
                                     "crash-12.dmp.tmp-0123456789ABCDEF",
                                     "xcrash-12.dmp.tmp-0123456789abcdef"};
    for (const std::string& name : left) put(f + name, "part");
    for (const std::string& name : kept)
        if (name != "outside") put(f + name, "not ours");
    fs::create_symlink(f + "outside", f + "crash-9.txt.tmp-aaaaaaaaaaaaaaaa");
    kept.push_back("crash-9.txt.tmp-aaaaaaaaaaaaaaaa");
    HostReplacement live;
    ASSERT_EQ(host_replace_begin(&live, (f + "crash-77.dmp").c_str(), 0644), 0);
    kept.push_back(fs::path(live.temporary).filename().string());

    EXPECT_EQ(host_remove_abandoned_crash_files(f.c_str()), 3);
    EXPECT_TRUE(others(f, kept).empty());
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(f + name))) << name;
    EXPECT_EQ(text_of(f + "outside"), "keep");
    host_replace_abandon(&live);
}

TEST(HostWrites, ALogOpensOnlyOverAPlainFileOfItsOwn) {
    const std::string f = fresh("log");
    put(f + "outside", "keep");
    fs::create_symlink(f + "outside", f + "symlink.txt");
    fs::create_hard_link(f + "outside", f + "hardlink.txt");
    ASSERT_EQ(mkfifo((f + "fifo.txt").c_str(), 0644), 0);
    fs::create_directory(f + "folder.txt");
    const struct {
        const char* name;
        const char* why;
    } refused[] = {
        {"symlink.txt", "it is a symbolic link"},
        {"hardlink.txt", "it has 2 hard links and the other names would change with it"},
        {"fifo.txt", "it is not a plain file"},  // no reader: not the kernel's "No such device or address"
        {"folder.txt", nullptr},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        char why[128] = "";
        EXPECT_EQ(host_open_log((f + c.name).c_str(), why, sizeof why), -1);
        if (c.why) {
            EXPECT_STREQ(why, c.why);
        }
        EXPECT_NE(why[0], '\0');
    }
    EXPECT_EQ(text_of(f + "outside"), "keep");

    put(f + "log.txt", "an earlier run's log");
    char why[128] = "";
    const int fd = host_open_log((f + "log.txt").c_str(), why, sizeof why);
    ASSERT_GE(fd, 0) << why;
    ASSERT_EQ(host_write_all(fd, "now", 3), 0);
    close(fd);
    EXPECT_EQ(text_of(f + "log.txt"), "now");
}

}  // namespace

namespace {

// A log another instance holds (a second open in this process conflicts as
// one in another would) is neither truncated nor written: the next numbered
// name none holds is taken, and one freed again is taken again.
TEST(HostWrites, ALogHeldByAnotherInstanceIsKeptAndTheNextNameTaken) {
    const std::string f = fresh("held-log");
    const std::string log = f + "log.txt";
    char opened[4096], why[160] = "";
    const int first = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
    ASSERT_GE(first, 0) << why;
    EXPECT_EQ(opened, log);
    ASSERT_EQ(host_write_all(first, "first run\n", 10), 0);

    errno = 0;
    EXPECT_EQ(host_open_log(log.c_str(), why, sizeof why), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_STREQ(why, "another running instance writes it");
    put(f + "log-2.txt", "an earlier second run's log");
    const int second = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
    ASSERT_GE(second, 0) << why;
    EXPECT_EQ(opened, f + "log-2.txt");
    EXPECT_EQ(text_of(f + "log-2.txt"), "");
    const int third = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
    ASSERT_GE(third, 0) << why;
    EXPECT_EQ(opened, f + "log-3.txt");
    ASSERT_EQ(host_write_all(second, "second run\n", 11), 0);
    close(second);
    const int again = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
    ASSERT_GE(again, 0) << why;
    EXPECT_EQ(opened, f + "log-2.txt");
    EXPECT_EQ(text_of(f + "log-2.txt"), "");
    EXPECT_EQ(text_of(log), "first run\n");
    for (const int fd : {first, third, again}) close(fd);
}

// An odd file (a link, a pipe with or without a reader, a second hard link,
// a folder) at log.txt is refused with its reason; at a numbered name it is
// passed over for the next one. Either way it is left as it was.
TEST(HostWrites, AnOddFileAtALogNameIsLeftAndOnlyANumberedOneIsPassedOver) {
    enum Odd { symlink, fifo, read_fifo, hardlink, folder };
    const struct {
        Odd odd;
        const char* at;
        const char* opened;  // "" when refused
        const char* why;
    } cases[] = {
        {fifo, "log.txt", "", "it is not a plain file"},
        {read_fifo, "log.txt", "", "it is not a plain file"},
        {symlink, "log.txt", "", "it is a symbolic link"},
        {symlink, "log-2.txt", "log-3.txt", ""},
        {fifo, "log-2.txt", "log-3.txt", ""},
        {hardlink, "log-2.txt", "log-3.txt", ""},
        {folder, "log-2.txt", "log-3.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.at) + " " + std::to_string(c.odd));
        const std::string f = fresh("odd-log");
        const std::string log = f + "log.txt";
        put(f + "outside", "keep");
        char opened[4096], why[160] = "";
        int holder = -1;
        if (std::string(c.at) != "log.txt") {
            holder = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
            ASSERT_GE(holder, 0) << why;
        }
        const std::string odd = f + c.at;
        switch (c.odd) {
            case symlink: fs::create_symlink(f + "outside", odd); break;
            case fifo:
            case read_fifo: ASSERT_EQ(mkfifo(odd.c_str(), 0644), 0); break;
            case hardlink: fs::create_hard_link(f + "outside", odd); break;
            case folder: fs::create_directory(odd); break;
        }
        const int reader = c.odd == read_fifo ? open(odd.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        errno = 0;
        const int fd = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
        if (*c.opened) {
            EXPECT_GE(fd, 0) << why;
            EXPECT_EQ(opened, f + c.opened);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(opened, log);
            EXPECT_EQ(errno, c.odd == symlink ? ELOOP : EACCES);
        }
        EXPECT_STREQ(why, c.why);
        EXPECT_EQ(text_of(f + "outside"), "keep");
        struct stat st;
        ASSERT_EQ(lstat(odd.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.odd == symlink);
        EXPECT_EQ(S_ISFIFO(st.st_mode), c.odd == fifo || c.odd == read_fifo);
        EXPECT_EQ(S_ISDIR(st.st_mode), c.odd == folder);
        for (const int held : {fd, holder, reader})
            if (held >= 0) close(held);
    }
}

// The log a start takes keeps what it held, the last run's log, whole in
// the previous log, replaced each start; an empty log leaves it alone. A
// copy that spans several reads shows a lost one.
TEST(HostWrites, TheLastRunsLogIsKeptWholeAsThePreviousLog) {
    const std::string f = fresh("previous-log");
    const std::string log = f + "log.txt", previous = f + "log-previous.txt";
    std::string crashed = "[*] Morvane port\n";
    for (int i = 0; crashed.size() < 200000; ++i) crashed += "line " + std::to_string(i) + " of the report\n";
    put(log, crashed);
    put(previous, "an older run's log");
    char opened[4096], why[160] = "x";
    int fd = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
    ASSERT_GE(fd, 0) << why;
    EXPECT_STREQ(why, "");
    EXPECT_EQ(text_of(log), "");
    EXPECT_EQ(text_of(previous), crashed);
    ASSERT_EQ(host_write_all(fd, "second run\n", 11), 0);
    close(fd);
    EXPECT_TRUE(others(f, {"log.txt", "log-previous.txt"}).empty());

    fd = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
    ASSERT_GE(fd, 0) << why;
    close(fd);
    EXPECT_EQ(text_of(previous), "second run\n");
    fd = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);  // over the empty log
    ASSERT_GE(fd, 0) << why;
    close(fd);
    EXPECT_EQ(text_of(previous), "second run\n");
    char name[4096];
    const struct {
        const char* log;
        const char* previous;
    } names[] = {{"log.txt", "log-previous.txt"}, {"log-2.txt", "log-2-previous.txt"}, {"a.d/log", "a.d/log-previous"}};
    for (const auto& n : names) {
        ASSERT_EQ(host_previous_log_name(n.log, name, sizeof name), 0);
        EXPECT_STREQ(name, n.previous);
    }
    EXPECT_EQ(host_previous_log_name("log.txt", name, 16), ENAMETOOLONG);
}

// A link, a pipe or a second hard link planted at the previous log is
// replaced by the kept log, never written through.
TEST(HostWrites, ThePreviousLogNeverGoesThroughAPlantedName) {
    enum Planted { symlink, fifo, hardlink };
    for (const Planted planted : {symlink, fifo, hardlink}) {
        SCOPED_TRACE(planted);
        const std::string f = fresh("previous-planted");
        const std::string log = f + "log.txt", previous = f + "log-previous.txt";
        put(f + "outside", "keep");
        put(log, "the last run's log");
        switch (planted) {
            case symlink: fs::create_symlink(f + "outside", previous); break;
            case fifo: ASSERT_EQ(mkfifo(previous.c_str(), 0644), 0); break;
            case hardlink: fs::create_hard_link(f + "outside", previous); break;
        }
        char opened[4096], why[160] = "";
        const int fd = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
        ASSERT_GE(fd, 0) << why;
        close(fd);
        ASSERT_EQ(fs::symlink_status(previous).type(), fs::file_type::regular);  // a pipe would block the read
        EXPECT_EQ(text_of(previous), "the last run's log");
        EXPECT_EQ(text_of(f + "outside"), "keep");
        EXPECT_EQ(fs::hard_link_count(f + "outside"), 1u);
    }
}

// A start that did not get log.txt's lock (another instance holds it) moves
// and cuts nothing of it and leaves its previous log; the numbered log it
// takes keeps its own previous log the same way.
TEST(HostWrites, APreviousLogIsKeptOnlyByTheHolderOfItsLog) {
    const std::string f = fresh("previous-held");
    const std::string log = f + "log.txt";
    put(log, "the first run's log");
    put(f + "log-2.txt", "the last second run's log");
    char opened[4096], why[160] = "";
    const int first = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
    ASSERT_GE(first, 0) << why;
    EXPECT_EQ(text_of(f + "log-previous.txt"), "the first run's log");
    ASSERT_EQ(host_write_all(first, "running\n", 8), 0);
    const int second = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
    ASSERT_GE(second, 0) << why;
    EXPECT_EQ(opened, f + "log-2.txt");
    EXPECT_EQ(text_of(log), "running\n");
    EXPECT_EQ(text_of(f + "log-previous.txt"), "the first run's log");
    EXPECT_EQ(text_of(f + "log-2-previous.txt"), "the last second run's log");
    EXPECT_EQ(text_of(f + "log-2.txt"), "");
    close(first);
    close(second);
}

// Where the previous log cannot be made (its sync or rename fails, or a
// read of the log fails part of the way through), the log is not cut: this
// run's lines follow the earlier ones, and `why` says so.
TEST(HostWrites, ALogWhosePreviousCannotBeMadeIsNotCut) {
    const struct {
        const char* step;
        std::atomic<int>* failure;
        int error;
    } cases[] = {{"fsync", &next_fsync_failure, ENOSPC},
                 {"rename", &next_rename_failure, ENOSPC},
                 {"read", &next_read_failure, EIO}};
    // More than one read's worth, so that a copy cut at the failed read
    // would hold part of it.
    const std::string earlier = "the last run's log\n" + std::string(200000, 'x') + "\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string f = fresh(std::string("previous-failed-") + c.step);
        const std::string log = f + "log.txt";
        put(log, earlier);
        put(f + "log-previous.txt", "an older run's log");
        c.failure->store(c.error);
        char opened[4096], why[4400] = "";
        const int fd = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
        ASSERT_GE(fd, 0) << why;
        EXPECT_EQ(c.failure->exchange(0), 0) << "not reached";
        EXPECT_EQ(why, "the earlier log could not be kept as " + f + "log-previous.txt (" + std::strerror(c.error) +
                           "); this run's log follows it");
        ASSERT_EQ(host_write_all(fd, "this run\n", 9), 0);
        close(fd);
        EXPECT_EQ(text_of(log), earlier + "this run\n");
        EXPECT_EQ(text_of(f + "log-previous.txt"), "an older run's log");
        EXPECT_TRUE(others(f, {"log.txt", "log-previous.txt"}).empty());
    }
}

// A start killed at the worst moment, with the copy whole under its hidden
// name just before the rename, leaves the log and the old previous log as
// they were; the next start clears the copy and keeps the log.
TEST(HostWrites, AStartKilledWhileKeepingThePreviousLogCutsNeither) {
    const std::string f = fresh("previous-killed");
    const std::string log = f + "log.txt", previous = f + "log-previous.txt";
    put(log, "the crashed run's log");
    put(previous, "an older run's log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        before_rename.store(+[] { raise(SIGKILL); });
        char opened[4096], why[160];
        host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(text_of(log), "the crashed run's log");
    EXPECT_EQ(text_of(previous), "an older run's log");
    const std::vector<std::string> left = others(f, {"log.txt", "log-previous.txt"});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("log-previous.txt.tmp-", 0), 0u) << left[0];

    char opened[4096], why[160] = "";
    const int fd = host_open_free_log(log.c_str(), opened, sizeof opened, why, sizeof why);
    ASSERT_GE(fd, 0) << why;
    close(fd);
    EXPECT_EQ(text_of(previous), "the crashed run's log");
    EXPECT_EQ(text_of(log), "");
    EXPECT_TRUE(others(f, {"log.txt", "log-previous.txt"}).empty());
}

TEST(HostWrites, NumberedLogNames) {
    const std::string f = fresh("log-names");
    fs::create_directories(f + "a.d");
    const struct {
        const char* name;
        const char* second;
    } cases[] = {
        {"log.txt", "log-2.txt"},
        {"trace.vm.log", "trace.vm-2.log"},
        {"a.d/log", "a.d/log-2"},
        {".log", ".log-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char opened[4096], why[160] = "";
        const int held = host_open_free_log((f + c.name).c_str(), opened, sizeof opened, why, sizeof why);
        ASSERT_GE(held, 0) << why;
        const int next = host_open_free_log((f + c.name).c_str(), opened, sizeof opened, why, sizeof why);
        ASSERT_GE(next, 0) << why;
        EXPECT_EQ(opened, f + c.second);
        close(held);
        close(next);
    }

    // Every name held: refused, and none of the logs touched.
    std::vector<int> held;
    char opened[4096], why[160] = "";
    for (int n = 1; n <= HOST_LOG_NAMES; ++n) {
        const int fd = host_open_free_log((f + "full.txt").c_str(), opened, sizeof opened, why, sizeof why);
        ASSERT_GE(fd, 0) << n << ": " << why;
        ASSERT_EQ(host_write_all(fd, "x", 1), 0);
        held.push_back(fd);
    }
    EXPECT_EQ(opened, f + "full-100.txt");
    errno = 0;
    EXPECT_EQ(host_open_free_log((f + "full.txt").c_str(), opened, sizeof opened, why, sizeof why), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(opened, f + "full.txt");
    EXPECT_STREQ(why, "it and the 99 numbered names after it are held by other running instances");
    EXPECT_EQ(text_of(f + "full.txt"), "x");
    EXPECT_EQ(text_of(f + "full-100.txt"), "x");

    // One of them freed but a link now: passed over, and the reason says so.
    close(held[49]);
    held.erase(held.begin() + 49);
    fs::remove(f + "full-50.txt");
    fs::create_symlink(f + "full.txt", f + "full-50.txt");
    EXPECT_EQ(host_open_free_log((f + "full.txt").c_str(), opened, sizeof opened, why, sizeof why), -1);
    EXPECT_STREQ(why, "it and the 99 numbered names after it are held by other running instances or are not "
                      "plain files of their own");
    for (const int fd : held) close(fd);
}

}  // namespace
