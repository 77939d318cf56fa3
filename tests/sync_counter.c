// Preloaded into a program under test (LD_PRELOAD): counts its syncs
// (fsync, fdatasync) and the calls that put a file at its name (rename,
// renameat, renameat2, linkat), also those made as raw system calls through
// syscall(), and prints them on standard error at exit as "counted: N
// syncs, M renames", so that a test sees what a write did on its way to the
// disc.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

static unsigned long syncs, renames;

// The next definition of `name` (the C library's), looked up once.
#define NEXT(name)                              \
    static __typeof__(&name) next_##name;       \
    if (!next_##name) next_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static void count(unsigned long* counter) { __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED); }

int fsync(int fd) {
    NEXT(fsync);
    count(&syncs);
    return next_fsync(fd);
}

int fdatasync(int fd) {
    NEXT(fdatasync);
    count(&syncs);
    return next_fdatasync(fd);
}

int rename(const char* from, const char* to) {
    NEXT(rename);
    count(&renames);
    return next_rename(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    NEXT(renameat);
    count(&renames);
    return next_renameat(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    NEXT(renameat2);
    count(&renames);
    return next_renameat2(from_dir, from, to_dir, to, flags);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    NEXT(linkat);
    count(&renames);
    return next_linkat(from_dir, from, to_dir, to, flags);
}

// The host's writes rename with the system call itself (the C library's
// renameat2 is missing from older ones). Six arguments are passed on, as
// many as any system call takes; the kernel reads only those its call has.
long syscall(long number, ...) {
    NEXT(syscall);
    va_list list;
    va_start(list, number);
    long a[6];
    for (int i = 0; i < 6; ++i) a[i] = va_arg(list, long);
    va_end(list);
    switch (number) {
    case SYS_fsync:
    case SYS_fdatasync:
        count(&syncs);
        break;
#ifdef SYS_rename
    case SYS_rename:
#endif
#ifdef SYS_link
    case SYS_link:
#endif
#ifdef SYS_renameat
    case SYS_renameat:
#endif
    case SYS_renameat2:
    case SYS_linkat:
        count(&renames);
        break;
    }
    return next_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

__attribute__((destructor)) static void report(void) {
    dprintf(2, "counted: %lu syncs, %lu renames\n", __atomic_load_n(&syncs, __ATOMIC_RELAXED),
            __atomic_load_n(&renames, __ATOMIC_RELAXED));
}
