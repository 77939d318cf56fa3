// The host's own writes: new files never through a link, replacements put in
// place whole, logs only over a plain file of their own name.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/writes/host_writes.h"
#include "tests/test_temp.h"

namespace fs = std::filesystem;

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
        {"fifo.txt", nullptr},  // no reader: the kernel's own reason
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
