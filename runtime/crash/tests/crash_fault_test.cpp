// The five fault kinds, each provoked by a lifted function in a child
// process, with the report read back and the dump file parsed.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/lifted.h"
#include "runtime/crash/tests/crash_test_support.h"
#include "runtime/writes/host_writes.h"
#include "tests/guest_fixture.h"

// Lifted test functions, each faulting its own way. They stand at file scope
// so that the host stack names them as lifted functions.
void sub_E0001000() {
    LiftedFrame f = lifted_enter(0xE0001000);
    write_u32(0x25, guest().eax);  // a page the arena never commits
    lifted_return(f);
}
void sub_E0001100() {
    LiftedFrame f = lifted_enter(0xE0001100);
    guest().eax = read_u32(0x700000);  // a file mapping past the file's end
    lifted_return(f);
}
void sub_E0001200() {
    LiftedFrame f = lifted_enter(0xE0001200);
    __builtin_trap();
    lifted_return(f);
}
void sub_E0001300() {
    LiftedFrame f = lifted_enter(0xE0001300);
    GuestContext& g = guest();
    // div ecx, as the guest instruction does it (and past the sanitizers).
    uint32_t lo = g.eax, hi = g.edx;
    asm volatile("divl %2" : "+a"(lo), "+d"(hi) : "r"(g.ecx));
    g.eax = lo, g.edx = hi;
    lifted_return(f);
}
void sub_E0001400() {
    LiftedFrame f = lifted_enter(0xE0001400);
    volatile char frame[512];
    frame[0] = 0;
    if (call_direct(f, 0xE0001405, sub_E0001400)) return;
    frame[1] = frame[0];
    lifted_return(f);
}
// Calls the faulting function, so that the host stack shows two lifted frames.
void sub_E0001500() {
    LiftedFrame f = lifted_enter(0xE0001500);
    if (call_direct(f, 0xE0001505, sub_E0001000)) return;
    lifted_return(f);
}

// Calls itself ecx times, then faults: a run of identical host frames (a
// plain host call, so that no helper frame stands between them).
__attribute__((noinline)) void sub_E0001600() {
    LiftedFrame f = lifted_enter(0xE0001600);
    GuestContext& g = guest();
    if (g.ecx == 0) {
        write_u32(0x25, 0);
    } else {
        --g.ecx;
        sub_E0001600();
        ++g.ecx;
    }
    lifted_return(f);
}

namespace {

constexpr uint32_t MAPPED_VA = 0x700000;

class CrashFault : public CrashImageTest {};

// Runs fn on a thread with a small host stack, prepared as a guest thread is.
void on_guest_thread(void (*fn)()) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t t;
    static void (*body)();
    body = fn;
    pthread_create(
        &t, &attr,
        [](void*) -> void* {
            crash_handler_thread_init();
            guest().esp = 0x2FFF00;
            body();
            return nullptr;
        },
        nullptr);
    pthread_join(t, nullptr);
}

void map_empty_file_at_guest() {
    char path[] = "/tmp/morvane-inpage-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    mmap(guest_ptr(MAPPED_VA), GUEST_PAGE, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0);
}

struct FaultCase {
    const char* kind;
    int signal;
    void (*provoke)();
};

TEST_F(CrashFault, EveryKindIsReportedOnce) {
    const FaultCase cases[] = {
        {"access violation", SIGSEGV, [] { sub_E0001000(); }},
        {"in-page error", SIGBUS, [] { map_empty_file_at_guest(), sub_E0001100(); }},
        {"illegal instruction", SIGILL, [] { sub_E0001200(); }},
        {"integer divide by zero", SIGFPE, [] { guest().ecx = 0, sub_E0001300(); }},
        {"stack overflow", SIGSEGV, [] { on_guest_thread(sub_E0001400); }},
        {"access violation", SIGSEGV, [] { on_guest_thread(sub_E0001000); }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const ChildResult r = run_child(c.provoke, {{"TS_DUMP", "0"}});
        EXPECT_EQ(r.signal, c.signal) << r.err;  // then the fault took its normal course
        EXPECT_EQ(count_of(r.err, "=== recomp: CRASH ("), 1) << r.err;
        EXPECT_TRUE(has(r.err, std::string("\n=== recomp: CRASH (") + c.kind + ") ===\n  host address: 0x")) << r.err;
        EXPECT_TRUE(has(r.err, "\n=== recomp: state at fault ===\n  current lifted function: sub_E0001")) << r.err;
        EXPECT_TRUE(has(r.err, "  total indirect calls: ")) << r.err;
        const bool overflow = std::string(c.kind) == "stack overflow";
        EXPECT_EQ(has(r.err, "  host stack (lifted functions; innermost first):\n"), !overflow) << r.err;
        EXPECT_FALSE(has(r.err, "  minidump: ")) << r.err;  // TS_DUMP=0: no file either
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(r.dir)) files += e.path().extension() == ".dmp";
        EXPECT_EQ(files, 0);
    }
}

// The report files a crash left in `dir` ("crash-<pid>.txt").
std::vector<std::filesystem::path> kept_reports(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("crash-", 0) == 0 && name.find(".txt") != std::string::npos) found.push_back(e.path());
    }
    return found;
}

constexpr const char* TEST_VERSION_LINE = "Morvane port v9.8.7 (commit 0123456789ab)";
constexpr const char* SEE_README = " (see \"What to attach to a report\" in the README)\n";

std::string crash_file(pid_t pid, const std::string& rest) { return "crash-" + std::to_string(pid) + rest; }

void plant(const std::string& name) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    const std::string text = "earlier " + name;
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(81);
    close(fd);
}

// With the log in a file, the stream the program was started on hears of
// the crash in one line: the report itself goes to the log, and whole to
// its own file beside the dump, which no later start replaces; the line
// says what to attach. The file begins with the program's version line.
// A link planted at the report's name stays as it is, and the crash takes
// the next number for both files.
TEST_F(CrashFault, TheTerminalIsToldWhereTheReportIsKept) {
    const ChildResult r = run_child(
        [] {
            set_crash_version_line(TEST_VERSION_LINE);
            set_crash_terminal(open("terminal.txt", O_WRONLY | O_CREAT | O_EXCL, 0644), "/games/data/log.txt",
                               "/games/data/log-previous.txt");
            const int outside = open("outside", O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (outside < 0 || write(outside, "theirs", 6) != 6 ||
                symlink("outside", ("crash-" + std::to_string(getpid()) + ".txt").c_str()) != 0)
                _exit(80);
            sub_E0001000();
        },
        {{"TS_DUMP", "mini"}});
    EXPECT_EQ(r.signal, SIGSEGV) << r.err;
    EXPECT_EQ(read_text(r.dir / "outside"), "theirs");
    EXPECT_TRUE(std::filesystem::is_symlink(r.dir / crash_file(r.pid, ".txt")));
    const std::filesystem::path kept = r.dir / crash_file(r.pid, "-2.txt");
    EXPECT_EQ(kept_reports(r.dir).size(), 2u);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(kept)));
    const size_t report = r.err.find(std::string("\n") + TEST_VERSION_LINE + "\n\n=== recomp: CRASH (");
    ASSERT_NE(report, std::string::npos) << r.err;
    EXPECT_EQ(read_text(kept), r.err.substr(report + 1));
    EXPECT_TRUE(read_text(kept).ends_with("  minidump: " + crash_file(r.pid, "-2.dmp") + " (mini)\n"))
        << "the dump's line is in it";
    const std::string folder = std::filesystem::canonical(r.dir).string() + "/";
    EXPECT_EQ(read_text(r.dir / "terminal.txt"),
              "[*] the program crashed (access violation); the report is kept as " + folder +
                  crash_file(r.pid, "-2.txt") + " and is at the end of the log /games/data/log.txt; to report the "
                  "crash, attach " + folder + crash_file(r.pid, "-2.txt") + ", the dump " + folder +
                  crash_file(r.pid, "-2.dmp") + " and the log" + SEE_README);
    EXPECT_EQ(count_of(r.err, "=== recomp: CRASH ("), 1) << r.err;
    EXPECT_FALSE(has(r.err, "the program crashed")) << r.err;
}

// A report that cannot have a file of its own (no descriptor is left)
// leaves nothing beside the dump, and the line says where the next start
// keeps the log instead. (A file size limit the report meets is in the
// next test.)
TEST_F(CrashFault, AReportThatCannotBeKeptLeavesNothingAndNamesThePreviousLog) {
    const struct {
        const char* what;
        void (*limit)();
    } cases[] = {
        {"no descriptor", [] {
             const rlimit few{32, 32};
             setrlimit(RLIMIT_NOFILE, &few);
             while (dup(0) >= 0) {
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        static void (*limit)();
        limit = c.limit;
        const ChildResult r = run_child(
            [] {
                set_crash_terminal(open("terminal.txt", O_WRONLY | O_CREAT | O_EXCL, 0644), "/games/data/log.txt",
                                   "/games/data/log-previous.txt");
                limit();
                sub_E0001000();
            },
            {{"TS_DUMP", "0"}});
        EXPECT_EQ(r.signal, SIGSEGV) << r.err;
        EXPECT_TRUE(has(r.err, "=== recomp: CRASH (")) << r.err;
        EXPECT_EQ(read_text(r.dir / "terminal.txt"),
                  std::string("[*] the program crashed (access violation); the report is at the end of the log "
                              "/games/data/log.txt (the next start keeps that log as /games/data/log-previous.txt); "
                              "to report the crash, attach that log") + SEE_README);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(r.dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"stderr.txt", "terminal.txt"}));
    }
}

// What a pipe holds once every writer is gone.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// What else stands in a crash's way, beside the file size limit.
enum class Trouble {
    none,
    signal_ignored,             // by the program itself
    log_full,                   // the log on a full device
    log_full_before_the_crash,  // for one earlier line only
    file_too_large,             // a crash file's writes meet its file system's largest file
    layout_fails,               // a crash file's writes fail but for whole pages (a full dump's memory)
};

// Every write to a descriptor from 3 on fails with EFBIG, as past the
// largest file a file system takes (4 GiB on FAT32). With `pages_pass`,
// only those not of whole pages fail, with EIO: a full dump's layout, held
// and written at once, is lost while its memory goes out.
void refuse_writes_past_stderr(bool pages_pass = false) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 3, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, pages_pass ? 0xFFFu : 0u),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, pages_pass ? 0u : 1u, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (pages_pass ? EIO : EFBIG)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(86);
}

// Under a file size limit (ulimit -f) a write past it fails instead of
// ending the process by SIGXFSZ: what fits is kept, the crash line says
// what met the limit, and the fault still ends the process. The terminal
// is a pipe, which no limit reaches; the log is the child's stderr file.
// "@" in a line stands for the child's folder and "crash-<pid>".
TEST_F(CrashFault, AFileSizeLimitStopsWritesAndNotTheProcess) {
    constexpr size_t HELD = (64 << 10) + 100;  // past the limit of its row
    const struct {
        const char* what;
        rlim_t limit;
        const char* dump;  // TS_DUMP
        size_t held;       // bytes held in stderr's buffer at the crash
        Trouble trouble;
        bool report_kept;  // at @.txt, whole
        const char* line;
    } cases[] = {
        {"the full dump meets it", 256 << 10, "full", 0, Trouble::none, true,
         "the report is kept as @.txt and is at the end of the log /games/data/log.txt; the dump was given up at the "
         "file size limit (ulimit -f) of 262144 bytes; TS_DUMP=mini writes a smaller one; to report the crash, "
         "attach @.txt and the log"},
        {"the small dump meets it", 16 << 10, "mini", 0, Trouble::none, true,
         "the report is kept as @.txt and is at the end of the log /games/data/log.txt; the dump was given up at the "
         "file size limit (ulimit -f) of 16384 bytes; to report the crash, attach @.txt and the log"},
        {"the log's held lines meet it", 64 << 10, "0", HELD, Trouble::none, true,
         "the report is kept as @.txt, and the log /games/data/log.txt lost its end at the file size limit "
         "(ulimit -f) of 65536 bytes; to report the crash, attach @.txt and the log"},
        {"even the report meets it", 300, "full", 0, Trouble::none, false,
         "the report is not kept whole: the log /games/data/log.txt lost its end at the file size limit (ulimit -f) "
         "of 300 bytes (the next start keeps that log as /games/data/log-previous.txt); the dump was given up at "
         "the file size limit (ulimit -f) of 300 bytes; TS_DUMP=mini writes a smaller one; to report the crash, "
         "attach that log"},
        {"the program ignores the signal", 300, "0", 0, Trouble::signal_ignored, false,
         "the report is not kept whole: the log /games/data/log.txt lost its end at the file size limit (ulimit -f) "
         "of 300 bytes (the next start keeps that log as /games/data/log-previous.txt); to report the crash, "
         "attach that log"},
        {"no byte may be written", 0, "mini", 0, Trouble::none, false,
         "the report is not kept whole: the log /games/data/log.txt lost its end at the file size limit (ulimit -f) "
         "of 0 bytes (the next start keeps that log as /games/data/log-previous.txt); the dump was given up at the "
         "file size limit (ulimit -f) of 0 bytes; to report the crash, attach that log"},
        {"the log full below the limit", 1 << 20, "0", 0, Trouble::log_full, true,
         "the report is kept as @.txt, and the log /games/data/log.txt lost its end at a failed write; to report "
         "the crash, attach @.txt and the log"},
        {"no limit, a line lost before the crash", RLIM_INFINITY, "0", 0, Trouble::log_full_before_the_crash, true,
         "the report is kept as @.txt and is at the end of the log /games/data/log.txt; to report the crash, "
         "attach @.txt and the log"},
        {"no limit, a file too large for its file system", RLIM_INFINITY, "full", 0, Trouble::file_too_large, false,
         "the report is at the end of the log /games/data/log.txt (the next start keeps that log as "
         "/games/data/log-previous.txt); the dump was given up at a failed write; TS_DUMP=mini writes a smaller "
         "one; to report the crash, attach that log"},
        // What the dump held back and wrote at once is lost, what it wrote
        // straight goes: a dump without its layout is none.
        {"no limit, the dump's layout lost", RLIM_INFINITY, "full", 0, Trouble::layout_fails, false,
         "the report is at the end of the log /games/data/log.txt (the next start keeps that log as "
         "/games/data/log-previous.txt); the dump was given up at a failed write; TS_DUMP=mini writes a smaller "
         "one; to report the crash, attach that log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        static int terminal[2];
        static rlim_t limit;
        static size_t held;
        static Trouble trouble;
        ASSERT_EQ(pipe(terminal), 0);
        limit = c.limit, held = c.held, trouble = c.trouble;
        const ChildResult r = run_child(
            [] {
                close(terminal[0]);
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                if (dup2(terminal[1], 1) < 0) _exit(83);  // below the descriptors refused
                set_crash_terminal(1, "/games/data/log.txt", "/games/data/log-previous.txt");
                static char buffer[HELD + 4096];
                std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
                for (size_t i = 0; i < held; ++i) std::fputc('x', stderr);
                if (trouble == Trouble::log_full || trouble == Trouble::log_full_before_the_crash) {
                    const int log = dup(2), device = open("/dev/full", O_WRONLY);
                    if (log < 0 || device < 0 || dup2(device, 2) < 0) _exit(84);
                    dump_guest_state("before the crash");
                    if (trouble == Trouble::log_full_before_the_crash && dup2(log, 2) < 0) _exit(85);
                }
                if (trouble == Trouble::signal_ignored) signal(SIGXFSZ, SIG_IGN);
                if (trouble == Trouble::file_too_large) refuse_writes_past_stderr();
                if (trouble == Trouble::layout_fails) refuse_writes_past_stderr(true);
                const rlimit small{limit, limit};
                setrlimit(RLIMIT_FSIZE, &small);
                sub_E0001000();
            },
            {{"TS_DUMP", c.dump}});
        close(terminal[1]);
        const std::string line = drain(terminal[0]);
        close(terminal[0]);
        EXPECT_EQ(r.signal, SIGSEGV) << r.err;  // not SIGXFSZ
        std::string expected = "[*] the program crashed (access violation); " + std::string(c.line) + SEE_README;
        const std::string at = std::filesystem::canonical(r.dir).string() + "/" + crash_file(r.pid, "");
        for (size_t k; (k = expected.find('@')) != std::string::npos;) expected.replace(k, 1, at);
        EXPECT_EQ(line, expected);
        EXPECT_LE(r.err.size(), c.limit) << "the log takes what fits";
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(r.dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        std::vector<std::string> left = {"stderr.txt"};
        if (c.report_kept) left.insert(left.begin(), crash_file(r.pid, ".txt"));
        EXPECT_EQ(names, left) << "no dump, cut or whole, and no file beside";
        if (!c.report_kept) continue;
        const std::string kept = read_text(r.dir / crash_file(r.pid, ".txt"));
        EXPECT_TRUE(kept.starts_with("Morvane port " MORVANE_VERSION "\n\n=== recomp: CRASH (")) << kept;
        EXPECT_TRUE(kept.ends_with(std::strcmp(c.dump, "0") == 0
                                       ? std::string("  total indirect calls: 0\n")
                                       : "  minidump: " + crash_file(r.pid, ".dmp") + " (" +
                                             (std::strcmp(c.dump, "mini") == 0 ? "mini" : "full memory") +
                                             ") FAILED\n"))
            << kept;
        // The log holds the held lines and the report, or what fits of them.
        const std::string whole = std::string(c.held, 'x') + "\n" + kept;
        if (c.trouble == Trouble::log_full) {
            EXPECT_EQ(r.err, "");
        } else if (whole.size() <= c.limit) {
            EXPECT_EQ(r.err, whole);
        } else {
            EXPECT_EQ(r.err, whole.substr(0, c.limit));
        }
    }
}

// The report's own file fails (its writes go to a full device) while the
// dump is kept: the line names the log and the dump.
void spoil_report_copy(const char*) {
    const std::string prefix = crash_file(getpid(), ".txt.tmp-");
    for (int fd = 3; fd < 256; ++fd) {
        char link[64], target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        const char* leaf = std::strrchr(target, '/');
        if (leaf && std::strncmp(leaf + 1, prefix.c_str(), prefix.size()) == 0) {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, fd) < 0) _exit(82);
            close(full);
        }
    }
}

TEST_F(CrashFault, AKeptDumpIsNamedWhenTheReportIsNot) {
    const ChildResult r = run_child(
        [] {
            set_crash_terminal(open("terminal.txt", O_WRONLY | O_CREAT | O_EXCL, 0644), "/games/data/log.txt",
                               "/games/data/log-previous.txt");
            set_extra_dump_callback(spoil_report_copy);
            sub_E0001000();
        },
        {{"TS_DUMP", "mini"}});
    EXPECT_EQ(r.signal, SIGSEGV) << r.err;
    const std::string folder = std::filesystem::canonical(r.dir).string() + "/";
    EXPECT_EQ(read_text(r.dir / "terminal.txt"),
              "[*] the program crashed (access violation); the report is at the end of the log /games/data/log.txt "
              "(the next start keeps that log as /games/data/log-previous.txt); to report the crash, attach that "
              "log and the dump " + folder + crash_file(r.pid, ".dmp") + SEE_README);
    EXPECT_TRUE(kept_reports(r.dir).empty());
}

TEST_F(CrashFault, AccessViolationNamesTheAccessAndTheLiftedFrames) {
    const ChildResult r = run_child([] { guest().eax = 7, sub_E0001500(); }, {{"TS_DUMP", "0"}});
    EXPECT_TRUE(has(r.err, "  bad write of 0x")) << r.err;
    EXPECT_TRUE(has(r.err, " (guest VA 00000025) \n")) << r.err;
    // Innermost first; a lifted frame is named with its guest function.
    const size_t inner = r.err.find("\n    sub_E0001000   at \n");
    const size_t outer = r.err.find("\n    sub_E0001500   at \n");
    EXPECT_NE(inner, std::string::npos) << r.err;
    EXPECT_NE(outer, std::string::npos) << r.err;
    EXPECT_LT(inner, outer) << r.err;
    EXPECT_TRUE(has(r.err, "\n    main+0x")) << r.err;  // the walk ends at main
    EXPECT_TRUE(has(r.err, "  current lifted function: sub_E0001000 \n  eax=00000007")) << r.err;
    EXPECT_TRUE(has(r.err, "  esp=002FFFBC  (main stack)")) << r.err;
}

// Start-up holds its lines in stderr's buffer; a fault before they leave
// writes them ahead of the report, once.
TEST_F(CrashFault, LinesHeldInTheErrorStreamComeBeforeTheReport) {
    const ChildResult r = run_child(
        [] {
            static char held[1024];
            std::setvbuf(stderr, held, _IOFBF, sizeof held);
            std::fprintf(stderr, "[*] a held line\n");
            sub_E0001000();
        },
        {{"TS_DUMP", "0"}});
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_EQ(count_of(r.err, "[*] a held line\n"), 1) << r.err;
    EXPECT_LT(r.err.find("[*] a held line"), r.err.find("bad write of 0x")) << r.err;
}

TEST_F(CrashFault, HostStackFoldsRepeatsAndEndsAtTheOutermostFrame) {
    const ChildResult r = run_child([] { guest().ecx = 5, sub_E0001600(); }, {{"TS_DUMP", "0"}});
    EXPECT_TRUE(has(r.err, "\n    sub_E0001600   at \n      (same frame x5 more)\n")) << r.err;
    // A guest thread's walk ends at its start routine, with no frame for a
    // caller that does not exist.
    const ChildResult t = run_child([] { on_guest_thread(sub_E0001000); }, {{"TS_DUMP", "0"}});
    const size_t stack = t.err.find("  host stack (lifted functions; innermost first):\n");
    const size_t state = t.err.find("\n=== recomp: state at fault ===");
    ASSERT_NE(stack, std::string::npos) << t.err;
    ASSERT_NE(state, std::string::npos) << t.err;
    EXPECT_FALSE(has(t.err.substr(stack, state - stack), "\n    ?")) << t.err;
}

TEST_F(CrashFault, StackOverflowFoldsNothingAndStillReports) {
    const ChildResult r = run_child([] { on_guest_thread(sub_E0001400); }, {{"TS_DUMP", "0"}});
    EXPECT_TRUE(has(r.err, "  current lifted function: sub_E0001400 ")) << r.err;
    EXPECT_TRUE(has(r.err, "  guest stack return addresses (from esp=")) << r.err;
}

// A further handler that recovers, so that a second fault can follow.
sigjmp_buf recover;
void recovering_handler(int) { siglongjmp(recover, 1); }

TEST_F(CrashFault, OnlyTheFirstFaultIsReportedAndLaterHandlersRun) {
    const ChildResult r = run_child(
        [] {
            for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) signal(sig, SIG_DFL);
            struct sigaction sa{};
            sa.sa_handler = recovering_handler;
            sa.sa_flags = SA_NODEFER;
            sigaction(SIGSEGV, &sa, nullptr);
            install_crash_handler();
            int faults = 0;
            for (int i = 0; i < 2; ++i)
                if (sigsetjmp(recover, 1) == 0) sub_E0001000();
                else ++faults;
            _exit(40 + faults);
        },
        {{"TS_DUMP", "0"}}, false);
    EXPECT_EQ(r.exit_code, 42) << r.err;
    EXPECT_EQ(count_of(r.err, "=== recomp: CRASH ("), 1) << r.err;
}

// The file size signal is handled as before once the report is done: by
// the program's own handler, or by the default that ends the process. (A
// later handler lets the process live past the fault.)
std::atomic<int> file_size_signals{0};
void count_file_size_signal(int) { file_size_signals.fetch_add(1); }

TEST_F(CrashFault, TheFileSizeSignalIsHandledAsBeforeAfterTheReport) {
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the program's handler" : "the default");
        static bool own_handler;
        own_handler = own;
        const ChildResult r = run_child(
            [] {
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) signal(sig, SIG_DFL);
                struct sigaction sa{};
                sa.sa_handler = recovering_handler;
                sa.sa_flags = SA_NODEFER;
                sigaction(SIGSEGV, &sa, nullptr);
                if (own_handler) signal(SIGXFSZ, count_file_size_signal);
                install_crash_handler();
                const rlimit small{16 << 10, 16 << 10};
                setrlimit(RLIMIT_FSIZE, &small);
                if (sigsetjmp(recover, 1) == 0) sub_E0001000();
                const int fd = open("after.bin", O_WRONLY | O_CREAT | O_EXCL, 0644);
                const std::string past(32 << 10, 'x');
                const ssize_t n = write(fd, past.data(), past.size());
                const bool efbig = write(fd, past.data(), 1) < 0 && errno == EFBIG;
                _exit(n == (16 << 10) && efbig ? 40 + file_size_signals.load() : 30);
            },
            {{"TS_DUMP", "full"}}, false);
        EXPECT_EQ(count_of(r.err, "  minidump: "), 1) << r.err;
        if (own) {
            EXPECT_EQ(r.exit_code, 41) << r.err;  // the one write after the report
        } else {
            EXPECT_EQ(r.signal, SIGXFSZ) << r.err;
        }
    }
}

TEST_F(CrashFault, SignalsSentBySoftwarePassUntouched) {
    const struct {
        int signal;
        void (*send)();
    } cases[] = {
        {SIGSEGV, [] { raise(SIGSEGV); }},
        {SIGFPE, [] { kill(getpid(), SIGFPE); }},
        {SIGTRAP, [] { asm volatile("int3"); }},  // a breakpoint
    };
    for (const auto& c : cases) {
        // At once: with no report to wait for, none holds them (the alarm
        // ends a child that waits).
        const ChildResult r = run_child([&] { alarm(60), c.send(); }, {{"TS_DUMP", "0"}});
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.err, "");
    }
}

// A small reader of the minidump format: header, directory and the streams
// the writer puts in.
struct Minidump {
    std::string bytes;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> streams;  // type -> size, rva

    uint16_t u16(uint64_t at) const { return get<uint16_t>(at); }
    uint32_t u32(uint64_t at) const { return get<uint32_t>(at); }
    uint64_t u64(uint64_t at) const { return get<uint64_t>(at); }
    template <typename T>
    T get(uint64_t at) const {
        T v{};
        if (at + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + at, sizeof v);
        else ADD_FAILURE() << "read past the end at " << at;
        return v;
    }
    // Guest memory at va as the dump holds it; false when not listed.
    bool memory(uint32_t va, uint32_t* out) const {
        if (streams.count(5)) {
            const uint32_t rva = streams.at(5).second;
            for (uint32_t i = 0; i < u32(rva); ++i) {
                const uint64_t d = rva + 4 + 16 * i;
                const uint64_t start = u64(d);
                if (va >= start && va + 4 <= start + u32(d + 8)) return *out = u32(u32(d + 12) + (va - start)), true;
            }
        }
        if (streams.count(9)) {
            const uint32_t rva = streams.at(9).second;
            uint64_t data = u64(rva + 8);
            for (uint64_t i = 0; i < u64(rva); ++i) {
                const uint64_t start = u64(rva + 16 + 16 * i), size = u64(rva + 24 + 16 * i);
                if (va >= start && va + 4 <= start + size) return *out = u32(data + (va - start)), true;
                data += size;
            }
        }
        return false;
    }
};

Minidump parse_minidump(const std::filesystem::path& p) {
    Minidump m;
    m.bytes = read_text(p);
    EXPECT_GE(m.bytes.size(), 32u);
    if (m.bytes.size() < 32) return m;
    EXPECT_EQ(m.u32(0), 0x504D444Du);  // "MDMP"
    EXPECT_EQ(m.u32(4) & 0xFFFF, 0xA793u);
    const uint32_t n = m.u32(8), dir = m.u32(12);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t type = m.u32(dir + 12 * i), size = m.u32(dir + 12 * i + 4), rva = m.u32(dir + 12 * i + 8);
        EXPECT_LE(uint64_t{rva} + size, m.bytes.size()) << "stream " << type;
        m.streams[type] = {size, rva};
    }
    return m;
}

void check_common_streams(const Minidump& m, uint32_t code) {
    ASSERT_TRUE(m.streams.count(3) && m.streams.count(6) && m.streams.count(7));
    const uint32_t sys = m.streams.at(7).second;
    EXPECT_EQ(m.u16(sys), 0u);  // x86
    EXPECT_EQ(m.u32(sys + 8), 4u);
    EXPECT_EQ(m.u32(sys + 16), 1381u);
    const uint32_t csd = m.u32(sys + 24);
    EXPECT_EQ(m.u32(csd), 0u);  // an empty service-pack text

    const uint32_t threads = m.streams.at(3).second;
    ASSERT_EQ(m.u32(threads), 1u);
    const uint32_t thread = threads + 4;
    EXPECT_EQ(m.u64(thread + 16), 0x10000u);  // the main TEB
    const uint32_t context_size = m.u32(thread + 40), context = m.u32(thread + 44);
    EXPECT_EQ(context_size, 716u);
    EXPECT_EQ(m.u32(context) & 0x10000, 0x10000u);  // an x86 context
    EXPECT_EQ(m.u32(context + 0xB0), 0xABCD1234u);  // eax
    EXPECT_EQ(m.u32(context + 0xB8), 0xE0001000u);  // eip: the running lifted function
    const uint32_t esp = m.u32(context + 0xC4);
    EXPECT_EQ(m.u64(thread + 24), esp);  // the stack starts at esp
    const uint32_t stack_size = m.u32(thread + 32), stack_rva = m.u32(thread + 36);
    ASSERT_GT(stack_size, 0u);
    EXPECT_EQ(m.u32(stack_rva), 0xE0001505u);  // the return address at esp

    const uint32_t exception = m.streams.at(6).second;
    EXPECT_EQ(m.u32(exception + 8), code);
    EXPECT_EQ(m.u64(exception + 24), 0xE0001000u);
    EXPECT_EQ(m.u32(exception + 32), 2u);
    EXPECT_EQ(m.u64(exception + 40), 1u);     // a write
    EXPECT_EQ(m.u64(exception + 48), 0x25u);  // at guest 0x25
    EXPECT_EQ(m.u32(exception + 160), 716u);
    EXPECT_EQ(m.u32(exception + 164), context);
}

void fault_with_markers() {
    arena_commit(0x1000000, 0x2000);  // far from every register: only in a full dump
    write_u32(0x1000010, 0xFEEDF00D);
    write_u32(TEST_CODE_START, 0xC0DEC0DE);
    guest().eax = 0xABCD1234;
    sub_E0001500();
}

TEST_F(CrashFault, DumpFilesParse) {
    for (const char* setting : {"mini", "full", ""}) {
        SCOPED_TRACE(setting);
        const bool mini = std::string(setting) == "mini";
        const ChildResult r = run_child([] { fault_with_markers(); },
                                        *setting ? std::vector<std::pair<std::string, std::string>>{{"TS_DUMP", setting}}
                                                 : std::vector<std::pair<std::string, std::string>>{});
        std::filesystem::path dump;
        for (const auto& e : std::filesystem::directory_iterator(r.dir))
            if (e.path().extension() == ".dmp") dump = e.path();
        ASSERT_FALSE(dump.empty()) << r.err;
        EXPECT_TRUE(has(r.err, "  minidump: " + dump.filename().string() + (mini ? " (mini)\n" : " (full memory)\n")))
            << r.err;
        const Minidump m = parse_minidump(dump);
        check_common_streams(m, 0xC0000005);
        EXPECT_EQ(m.streams.count(mini ? 5 : 9), 1u);
        EXPECT_EQ(m.u64(24), mini ? 0x1061u : 0x1006u);
        uint32_t v = 0;
        EXPECT_TRUE(m.memory(TEST_CODE_START, &v));
        EXPECT_EQ(v, 0xC0DEC0DEu);
        EXPECT_EQ(m.memory(0x1000010, &v), !mini);
        if (!mini) {
            EXPECT_EQ(v, 0xFEEDF00Du);
        }
    }
}

// An earlier crash under the same process id (a sandbox with a process
// namespace of its own gives every start the same small id) keeps its
// report and dump: this crash takes the first number both of whose names
// are free, also when a name is taken while the report is written. A link
// to nowhere takes its name too. So too in a folder that refuses rename
// flags and hard links (some network and virtual machines' shared folders),
// where the name is taken under the folder's lock.
const char* const* planted_during;
void plant_during(const char*) {
    for (const char* const* p = planted_during; *p; ++p) plant(crash_file(getpid(), *p));
}

TEST_F(CrashFault, AnEarlierCrashUnderTheSameIdKeepsItsFiles) {
    static const char* const none[] = {nullptr};
    static const char* const report[] = {".txt", nullptr};
    static const char* const dump[] = {".dmp", nullptr};
    static const char* const report_and_second_dump[] = {".txt", "-2.dmp", nullptr};
    static const char* const both[] = {".txt", ".dmp", "-2.txt", nullptr};
    const struct {
        const char* what;
        const char* const* before;
        const char* const* during;
        const char* report;
        const char* dump;      // null: none written (TS_DUMP=0)
        const char* dangling;  // a link to a missing file planted before, or null
    } cases[] = {
        {"first crash of its id", none, none, ".txt", ".dmp", nullptr},
        {"an earlier report", report, none, "-2.txt", "-2.dmp", nullptr},
        {"an earlier dump alone", dump, none, "-2.txt", "-2.dmp", nullptr},
        {"an earlier dump alone, none written now", dump, none, "-2.txt", nullptr, nullptr},
        {"the second dump's name taken", report_and_second_dump, none, "-3.txt", "-3.dmp", nullptr},
        {"an earlier crash's pair and report", both, none, "-3.txt", "-3.dmp", nullptr},
        {"the report's name taken meanwhile", none, report, "-2.txt", ".dmp", nullptr},
        {"the dump's name taken meanwhile", none, dump, "-2.txt", "-2.dmp", nullptr},
        {"a link to nowhere at the report's name", none, none, "-2.txt", "-2.dmp", ".txt"},
    };
    for (const bool bare : {false, true}) {
        SCOPED_TRACE(bare ? "no rename flags nor hard links" : "rename flags");
        static bool bare_folder;
        bare_folder = bare;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            static const char* const* before;
            static const char* dangling;
            before = c.before;
            dangling = c.dangling;
            planted_during = c.during;
            const ChildResult r = run_child(
                [] {
                    if (bare_folder) fail_noreplace_renames_for_tests(EINVAL, EPERM);
                    set_crash_terminal(open("terminal.txt", O_WRONLY | O_CREAT | O_EXCL, 0644), "/games/data/log.txt",
                                       "/games/data/log-previous.txt");
                    for (const char* const* p = before; *p; ++p) plant(crash_file(getpid(), *p));
                    if (dangling && symlink("missing", crash_file(getpid(), dangling).c_str()) != 0) _exit(80);
                    set_extra_dump_callback(plant_during);
                    sub_E0001000();
                },
                {{"TS_DUMP", c.dump ? "mini" : "0"}});
            EXPECT_EQ(r.signal, SIGSEGV) << r.err;
            for (const char* const* list : {c.before, c.during})
                for (const char* const* p = list; *p; ++p)
                    EXPECT_EQ(read_text(r.dir / crash_file(r.pid, *p)), "earlier " + crash_file(r.pid, *p)) << *p;
            if (c.dangling) {
                EXPECT_EQ(std::filesystem::read_symlink(r.dir / crash_file(r.pid, c.dangling)), "missing");
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(r.dir / "missing")));
            }
            const std::string report_name = crash_file(r.pid, c.report);
            const std::string kept = read_text(r.dir / report_name);
            EXPECT_TRUE(kept.starts_with("Morvane port " MORVANE_VERSION "\n\n=== recomp: CRASH (")) << kept;
            const std::string folder = std::filesystem::canonical(r.dir).string() + "/";
            std::string attached = folder + report_name;
            if (c.dump) {
                const std::string dump_name = crash_file(r.pid, c.dump);
                EXPECT_TRUE(kept.ends_with("  minidump: " + dump_name + " (mini)\n")) << kept;
                EXPECT_EQ(parse_minidump(r.dir / dump_name).u32(0), 0x504D444Du);
                attached += ", the dump " + folder + dump_name;
            }
            const std::string terminal = read_text(r.dir / "terminal.txt");
            EXPECT_TRUE(has(terminal, "; the report is kept as " + folder + report_name +
                                          " and is at the end of the log /games/data/log.txt; to report the crash, "
                                          "attach " + attached + " and the log"))
                << terminal;
        }
    }
}

// The crash numbers end at CRASH_NAMES: the last one is still taken, and
// where every one is, nothing is kept and nothing replaced.
TEST_F(CrashFault, TheLastCrashNumberIsTakenAndNoneBeyondIt) {
    for (const bool every : {false, true}) {
        SCOPED_TRACE(every ? "every number taken" : "all but the last taken");
        static bool all_taken;
        all_taken = every;
        const ChildResult r = run_child(
            [] {
                set_crash_terminal(open("terminal.txt", O_WRONLY | O_CREAT | O_EXCL, 0644), "/games/data/log.txt",
                                   "/games/data/log-previous.txt");
                plant(crash_file(getpid(), ".txt"));
                for (unsigned n = 2; n < CRASH_NAMES; ++n)
                    plant(crash_file(getpid(), "-" + std::to_string(n) + (n % 2 ? ".dmp" : ".txt")));
                if (all_taken) plant(crash_file(getpid(), "-" + std::to_string(CRASH_NAMES) + ".txt"));
                sub_E0001000();
            },
            {{"TS_DUMP", "mini"}});
        EXPECT_EQ(r.signal, SIGSEGV) << r.err;
        const std::string last = crash_file(r.pid, "-" + std::to_string(CRASH_NAMES));
        const std::string terminal = read_text(r.dir / "terminal.txt");
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(r.dir)) files += e.path().filename().string().starts_with("crash-");
        if (all_taken) {
            // No number, so no dump was tried: nothing was given up.
            EXPECT_EQ(terminal,
                      "[*] the program crashed (access violation); the report is at the end of the log "
                      "/games/data/log.txt (the next start keeps that log as /games/data/log-previous.txt); to "
                      "report the crash, attach that log (see \"What to attach to a report\" in the README)\n");
            EXPECT_EQ(read_text(r.dir / (last + ".txt")), "earlier " + last + ".txt");
            EXPECT_EQ(files, CRASH_NAMES);
        } else {
            const std::string folder = std::filesystem::canonical(r.dir).string() + "/";
            EXPECT_TRUE(has(terminal, "; the report is kept as " + folder + last + ".txt")) << terminal;
            EXPECT_TRUE(read_text(r.dir / (last + ".txt")).ends_with("  minidump: " + last + ".dmp (mini)\n"));
            EXPECT_EQ(files, CRASH_NAMES + 1);
        }
    }
}

// A second thread that faults while the report is written waits for it
// (passed on, its fault would end the process with nothing kept): the
// report is kept whole. The first thread's report goes on only once the
// second sleeps in that wait.
std::atomic<int> second_stage{0};
std::atomic<pid_t> second_thread{0};

void let_the_second_fault(const char*) {
    second_stage.store(1);
    while (second_stage.load() != 2) {
    }
    const timespec step{0, 1000 * 1000};
    for (int i = 0; i < 60000 && thread_state(second_thread.load()) != 'S'; ++i) nanosleep(&step, nullptr);
}

TEST_F(CrashFault, ASecondFaultWaitsForTheReport) {
    const ChildResult r = run_child(
        [] {
            set_crash_terminal(open("terminal.txt", O_WRONLY | O_CREAT | O_EXCL, 0644), "/games/data/log.txt",
                               "/games/data/log-previous.txt");
            pthread_t t;
            pthread_create(
                &t, nullptr,
                [](void*) -> void* {
                    crash_handler_thread_init();
                    guest().esp = 0x2FFF00;
                    second_thread.store(static_cast<pid_t>(gettid()));
                    while (second_stage.load() != 1) {
                    }
                    second_stage.store(2);
                    sub_E0001000();
                    return nullptr;
                },
                nullptr);
            while (second_thread.load() == 0) {
            }
            set_extra_dump_callback(let_the_second_fault);
            sub_E0001000();
        },
        {{"TS_DUMP", "mini"}});
    EXPECT_EQ(r.signal, SIGSEGV) << r.err;
    EXPECT_EQ(count_of(r.err, "=== recomp: CRASH ("), 1) << r.err;
    EXPECT_TRUE(read_text(r.dir / crash_file(r.pid, ".txt")).ends_with(" (mini)\n")) << r.err;
    EXPECT_TRUE(has(read_text(r.dir / "terminal.txt"), "the report is kept as ")) << r.err;
}

// Two threads that fault at the same moment: one writes the report, the
// other waits for it. Repeated, as the two meet in the handler at a
// different instant each time.
std::atomic<int> faulting_together{0};

TEST_F(CrashFault, TwoFaultsAtOnceMakeOneReport) {
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ChildResult r = run_child(
            [] {
                alarm(60);
                const auto fault_together = [] {
                    faulting_together.fetch_add(1);
                    while (faulting_together.load() != 2) {
                    }
                    sub_E0001000();
                };
                static void (*together)() = fault_together;
                pthread_t t;
                pthread_create(
                    &t, nullptr,
                    [](void*) -> void* {
                        crash_handler_thread_init();
                        guest().esp = 0x2FFF00;
                        together();
                        return nullptr;
                    },
                    nullptr);
                together();
            },
            {{"TS_DUMP", "0"}});
        EXPECT_EQ(r.signal, SIGSEGV) << r.err;
        ASSERT_EQ(count_of(r.err, "=== recomp: CRASH ("), 1) << r.err;
        EXPECT_TRUE(read_text(r.dir / crash_file(r.pid, ".txt")).starts_with("Morvane port ")) << r.err;
    }
}

// A fault inside the report itself cannot wait for it: the process ends
// at once, as before. (A wait would hold it for minutes; the alarm ends a
// child that hangs.)
void fault_in_the_report(const char*) { write_u32(0x25, 0); }

// A fault that waited goes on once the report is done, also where a later
// handler lets the process live on.
thread_local sigjmp_buf thread_recover;
void recovering_thread_handler(int) { siglongjmp(thread_recover, 1); }
std::atomic<bool> second_recovered{false};

TEST_F(CrashFault, AFaultInsideTheReportEndsItAndAWaitingFaultGoesOnAfterIt) {
    const ChildResult inside = run_child(
        [] {
            alarm(60);
            set_extra_dump_callback(fault_in_the_report);
            sub_E0001000();
        },
        {{"TS_DUMP", "0"}});
    EXPECT_EQ(inside.signal, SIGSEGV) << inside.err;
    EXPECT_EQ(count_of(inside.err, "=== recomp: CRASH ("), 1) << inside.err;

    const ChildResult waited = run_child(
        [] {
            alarm(60);
            for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) signal(sig, SIG_DFL);
            struct sigaction sa{};
            sa.sa_handler = recovering_thread_handler;
            sa.sa_flags = SA_NODEFER;
            sigaction(SIGSEGV, &sa, nullptr);
            install_crash_handler();
            pthread_t t;
            pthread_create(
                &t, nullptr,
                [](void*) -> void* {
                    crash_handler_thread_init();
                    guest().esp = 0x2FFF00;
                    second_thread.store(static_cast<pid_t>(gettid()));
                    while (second_stage.load() != 1) {
                    }
                    second_stage.store(2);
                    if (sigsetjmp(thread_recover, 1) == 0) sub_E0001000();
                    second_recovered.store(true);
                    return nullptr;
                },
                nullptr);
            while (second_thread.load() == 0) {
            }
            set_extra_dump_callback(let_the_second_fault);
            if (sigsetjmp(thread_recover, 1) == 0) sub_E0001000();
            pthread_join(t, nullptr);
            _exit(second_recovered.load() ? 42 : 41);
        },
        {{"TS_DUMP", "0"}}, false);
    EXPECT_EQ(waited.exit_code, 42) << waited.err;
    EXPECT_EQ(count_of(waited.err, "=== recomp: CRASH ("), 1) << waited.err;
}

// A signal that would end the process (the terminal closing sends SIGHUP),
// sent while the report is written, waits for it: the report is kept, then
// the signal takes its course. One the program ignores stays ignored. Sent
// twice (Ctrl-C pressed again), it still waits: each is taken before the
// next is sent, as two at once would make one.
std::atomic<int> signal_to_send{0};
std::atomic<int> times_to_send{1};
void send_signal(const char*) {
    const int sig = signal_to_send.load();
    for (int i = 0; i < times_to_send.load(); ++i) {
        if (i) {
            const timespec apart{0, 50 * 1000 * 1000};
            nanosleep(&apart, nullptr);
        }
        kill(getpid(), sig);
        const timespec step{0, 1000 * 1000};
        sigset_t pending;
        for (int w = 0; w < 60000 && sigpending(&pending) == 0 && sigismember(&pending, sig) == 1; ++w)
            nanosleep(&step, nullptr);
    }
}

TEST_F(CrashFault, AnEndingSignalDuringTheReportWaitsForIt) {
    const struct {
        int signal;
        bool ignored;
        int ends_by;
        int times = 1;
    } cases[] = {
        {SIGHUP, false, SIGHUP},    {SIGINT, false, SIGINT},     {SIGQUIT, false, SIGQUIT},
        {SIGTERM, false, SIGTERM},  {SIGPIPE, false, SIGPIPE},   {SIGHUP, true, SIGSEGV},
        {SIGABRT, false, SIGABRT},  {SIGABRT, true, SIGSEGV},    {SIGINT, false, SIGINT, 2},
        {SIGTERM, false, SIGTERM, 2}, {SIGHUP, false, SIGHUP, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal) + std::string(c.ignored ? ", ignored" : "") +
                     (c.times == 2 ? ", twice" : ""));
        signal_to_send.store(c.signal);
        times_to_send.store(c.times);
        static bool ignored;
        ignored = c.ignored;
        const ChildResult r = run_child(
            [] {
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                if (ignored) signal(signal_to_send.load(), SIG_IGN);
                set_crash_terminal(open("terminal.txt", O_WRONLY | O_CREAT | O_EXCL, 0644), "/games/data/log.txt",
                                   "/games/data/log-previous.txt");
                // Another thread that would take the signal sent to the process.
                pthread_t t;
                pthread_create(&t, nullptr, [](void*) -> void* { for (;;) pause(); }, nullptr);
                set_extra_dump_callback(send_signal);
                sub_E0001000();
            },
            {{"TS_DUMP", "mini"}});
        EXPECT_EQ(r.signal, c.ends_by) << r.err;
        EXPECT_TRUE(read_text(r.dir / crash_file(r.pid, ".txt")).ends_with(" (mini)\n")) << r.err;
        EXPECT_EQ(parse_minidump(r.dir / crash_file(r.pid, ".dmp")).u32(0), 0x504D444Du);
        EXPECT_TRUE(has(read_text(r.dir / "terminal.txt"), "the report is kept as ")) << r.err;
    }
}

}  // namespace

