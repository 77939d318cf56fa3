// Makes each call the sync counter counts once, through the C library and
// as a raw system call, in a folder of its own under TMPDIR, and checks that
// each did its work; then one raw call the counter must pass over. Prints
// "made: N syncs, M renames" for a test to hold against what was counted.
// Exit status 0 once every call did what it should.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int failures;
static char folder[4096];

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "%s: %s\n", what, strerror(errno));
        ++failures;
    }
}

// Whether `name` in the folder is there.
static int there(const char* name) {
    struct stat st;
    return fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int main(void) {
    const char* tmp = getenv("TMPDIR");
    snprintf(folder, sizeof folder, "%s/sync-counter-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!mkdtemp(folder) || chdir(folder) != 0) {
        perror("folder");
        return 2;
    }
    unsigned syncs = 0, renames = 0;
    const int fd = open("a", O_WRONLY | O_CREAT | O_EXCL, 0644);
    check(fd >= 0, "open");

    check(fsync(fd) == 0, "fsync"), ++syncs;
    check(fdatasync(fd) == 0, "fdatasync"), ++syncs;
    check(syscall(SYS_fsync, fd) == 0, "raw fsync"), ++syncs;
    check(syscall(SYS_fdatasync, fd) == 0, "raw fdatasync"), ++syncs;
    check(syscall(SYS_fsync, -1) == -1 && errno == EBADF, "raw fsync of no file"), ++syncs;
    close(fd);

    check(rename("a", "b") == 0 && there("b"), "rename"), ++renames;
    check(renameat(AT_FDCWD, "b", AT_FDCWD, "c") == 0 && there("c"), "renameat"), ++renames;
    check(renameat2(AT_FDCWD, "c", AT_FDCWD, "d", 0) == 0 && there("d"), "renameat2"), ++renames;
    check(linkat(AT_FDCWD, "d", AT_FDCWD, "e", 0) == 0 && there("e"), "linkat"), ++renames;
    check(syscall(SYS_renameat2, AT_FDCWD, "d", AT_FDCWD, "f", 0) == 0 && there("f") && !there("d"), "raw renameat2"),
        ++renames;
    // The flags are passed on: a taken name stays.
    check(syscall(SYS_renameat2, AT_FDCWD, "f", AT_FDCWD, "e", RENAME_NOREPLACE) == -1 && errno == EEXIST &&
              there("f"),
          "raw renameat2 without replacing"),
        ++renames;
    check(syscall(SYS_linkat, AT_FDCWD, "f", AT_FDCWD, "g", 0) == 0 && there("g"), "raw linkat"), ++renames;
#ifdef SYS_renameat
    check(syscall(SYS_renameat, AT_FDCWD, "g", AT_FDCWD, "h") == 0 && there("h") && !there("g"), "raw renameat"),
        ++renames;
#endif
#ifdef SYS_rename
    check(syscall(SYS_rename, "f", "i") == 0 && there("i") && !there("f"), "raw rename"), ++renames;
#endif
#ifdef SYS_link
    check(syscall(SYS_link, "e", "j") == 0 && there("j"), "raw link"), ++renames;
#endif
    // Neither a sync nor a rename.
    check(syscall(SYS_getpid) == getpid(), "raw getpid");

    static const char* const names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    for (size_t i = 0; i < sizeof names / sizeof *names; ++i) unlink(names[i]);
    if (chdir("/") != 0 || rmdir(folder) != 0) {
        perror("removing the folder");
        return 2;
    }
    printf("made: %u syncs, %u renames\n", syncs, renames);
    return failures == 0 ? 0 : 1;
}
