// Signals that would end the process while a report is written: another
// thread's fault, abort or fault signal sent by software waits for the
// report, also for one slower than a moment; the reporting thread's own.
// Each case runs in a child process whose first fault is one it lives on
// after, so that the signal under test is the one that ends it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <atomic>
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

#include "runtime/cpu/lifted.h"
#include "runtime/crash/tests/crash_test_support.h"
#include "tests/guest_fixture.h"

void sub_E0002000() {
    LiftedFrame f = lifted_enter(0xE0002000);
    __builtin_trap();
    lifted_return(f);
}
void sub_E0002100() {
    LiftedFrame f = lifted_enter(0xE0002100);
    write_u32(0x25, 0);  // a page the arena never commits
    lifted_return(f);
}

namespace {

class CrashSignal : public CrashImageTest {};

void sleep_ms(long ms) {
    const timespec t{ms / 1000, ms % 1000 * 1000 * 1000};
    nanosleep(&t, nullptr);
}

// The first fault: the main thread runs an illegal instruction, and a
// handler before the reporter's takes it back to where it lives on,
// waiting for the end.
sigjmp_buf trapped;
void back_from_the_trap(int) { siglongjmp(trapped, 1); }

[[noreturn]] void trap_and_live_on() {
    if (sigsetjmp(trapped, 1) == 0) sub_E0002000();
    for (;;) pause();
}

// A fault of no kind the report names.
void float_trap() {
    feenableexcept(FE_DIVBYZERO);
    volatile double zero = 0;
    volatile double q = 1.0 / zero;
    (void)q;
}

// Installs the reporter over that handler, with the terminal line in
// terminal.txt and an alarm that ends a child that hangs.
void prepare_child(void (*during_report)(const char*)) {
    alarm(60);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) signal(sig, SIG_DFL);
    struct sigaction sa{};
    sa.sa_handler = back_from_the_trap;
    sa.sa_flags = SA_NODEFER;
    sigaction(SIGILL, &sa, nullptr);
    install_crash_handler();
    set_crash_terminal(open("terminal.txt", O_WRONLY | O_CREAT | O_EXCL, 0644), "/games/data/log.txt",
                       "/games/data/log-previous.txt");
    set_extra_dump_callback(during_report);
}

void expect_report_kept(const ChildResult& r) {
    EXPECT_EQ(count_of(r.err, "=== recomp: CRASH ("), 1) << r.err;
    EXPECT_TRUE(read_text(r.dir / ("crash-" + std::to_string(r.pid) + ".txt")).ends_with(" (mini)\n")) << r.err;
    EXPECT_TRUE(has(read_text(r.dir / "terminal.txt"), "(illegal instruction); the report is kept as ")) << r.err;
}

// A second thread ends its own way once the report has begun; the report
// goes on only when that thread sleeps (in its wait), and then takes a
// while longer, as a full dump of a large arena would. Its signal ends it
// there: it never goes on to run more of its code.
std::atomic<int> stage{0};
std::atomic<pid_t> second_thread{0};
void (*second_ending)();

void let_the_second_end(const char*) {
    stage.store(1);
    for (int i = 0; i < 60000 && thread_state(second_thread.load()) != 'S'; ++i) sleep_ms(1);
    sleep_ms(600);
}

void end_noexcept(void (*fn)()) noexcept { fn(); }

TEST_F(CrashSignal, AnotherThreadsEndWaitsForASlowReport) {
    // `its_own`: the signal is the thread's, which never comes back from it
    // (one sent to the process may reach the reporting thread instead).
    const struct {
        const char* what;
        void (*end)();
        int ends_by;
        bool its_own = true;
    } cases[] = {
        {"a fault", [] { sub_E0002100(); }, SIGSEGV},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"an uncaught exception", [] { end_noexcept([] { throw std::runtime_error("lost"); }); }, SIGABRT},
        {"pthread_kill SIGABRT", [] { pthread_kill(pthread_self(), SIGABRT); }, SIGABRT},
        {"raise SIGSEGV", [] { raise(SIGSEGV); }, SIGSEGV},
        {"pthread_kill SIGSEGV", [] { pthread_kill(pthread_self(), SIGSEGV); }, SIGSEGV},
        {"tgkill SIGBUS", [] { syscall(SYS_tgkill, getpid(), gettid(), SIGBUS); }, SIGBUS},
        {"SIGFPE sent to the process", [] { kill(getpid(), SIGFPE); }, SIGFPE, false},
        {"a floating-point trap", float_trap, SIGFPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        second_ending = c.end;
        const ChildResult r = run_child(
            [] {
                prepare_child(let_the_second_end);
                pthread_t t;
                pthread_create(
                    &t, nullptr,
                    [](void*) -> void* {
                        crash_handler_thread_init();
                        guest().esp = 0x2FFF00;
                        second_thread.store(static_cast<pid_t>(gettid()));
                        while (stage.load() != 1) {
                        }
                        second_ending();
                        static const char went_on[] = "the second thread went on\n";
                        if (write(2, went_on, sizeof went_on - 1) < 0) _exit(90);
                        for (;;) pause();  // a signal sent to the process is the main thread's
                    },
                    nullptr);
                while (second_thread.load() == 0) {
                }
                trap_and_live_on();
            },
            {{"TS_DUMP", "mini"}}, false);
        EXPECT_EQ(r.signal, c.ends_by) << r.err;
        expect_report_kept(r);
        if (c.its_own) EXPECT_FALSE(has(r.err, "the second thread went on")) << r.err;
    }
}

// The reporting thread's own: a fault signal sent to it waits for the
// report; its abort cannot wait for itself and ends the process at once.
TEST_F(CrashSignal, TheReportingThreadsOwnSignal) {
    const struct {
        const char* what;
        void (*send)();
        int ends_by;
        bool kept;
    } cases[] = {
        {"raise SIGSEGV", [] { raise(SIGSEGV); }, SIGSEGV, true},
        {"pthread_kill SIGBUS", [] { pthread_kill(pthread_self(), SIGBUS); }, SIGBUS, true},
        {"abort", [] { std::abort(); }, SIGABRT, false},
        {"a floating-point trap", float_trap, SIGFPE, false},  // a fault of the report itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        static void (*send)();
        send = c.send;
        const ChildResult r = run_child(
            [] {
                prepare_child([](const char*) { send(); });
                trap_and_live_on();
            },
            {{"TS_DUMP", "mini"}}, false);
        EXPECT_EQ(r.signal, c.ends_by) << r.err;
        if (c.kept) {
            expect_report_kept(r);
        } else {
            EXPECT_EQ(count_of(r.err, "=== recomp: CRASH ("), 1) << r.err;
            EXPECT_EQ(read_text(r.dir / "terminal.txt"), "") << r.err;
        }
    }
}

}  // namespace
