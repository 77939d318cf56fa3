// Start-up as a player or developer sees it: the program run with chosen
// arguments and environment, its exit code and its stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/fatal.h"
#include "runtime/startup/startup.h"
#include "runtime/startup/tests/box_lines.h"
#include "tests/guest_fixture.h"
#include "tests/pe_builder.h"
#include "tests/program_run.h"
#include "tests/test_temp.h"

namespace {

std::string game_exe() {
    static const std::string path = write_temp_file("thunk-entry.exe", build_pe(game_like_image(0x49B06C)));
    return path;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string LOG_ELSEWHERE =
    "; the log stays on the terminal: choose a data folder you can write (the launcher's --data FOLDER, or "
    "TS_DATA_DIR)";

void sub_E3000000() {}
LIFTED_FUNCTION(0xE3000000, sub_E3000000);
void sub_E3000040() {}
LIFTED_FUNCTION(0xE3000040, sub_E3000040);
void test_prepare() {}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// An instance of the program whose terminal is a pipe filled to the brim:
// its first line for the terminal waits until the test reads the pipe.
struct HeldInstance {
    pid_t pid = -1;
    int terminal = -1;  // the pipe's reading end

    void start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        const std::string junk(4096, '.');
        while (write(fds[1], junk.data(), junk.size()) > 0) {
        }
        while (write(fds[1], junk.data(), 1) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
        ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);  // the program's writes block
        std::vector<std::string> strings;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "TS_", 3) != 0) strings.push_back(*e);
        strings.push_back("TS_HEADLESS=1");
        strings.insert(strings.end(), env.begin(), env.end());
        std::vector<char*> envp, argv{const_cast<char*>(MORVANE_EXE)};
        for (const std::string& e : strings) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 1) < 0 || dup2(fds[1], 2) < 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(fds[1]);
        terminal = fds[0];
        ASSERT_EQ(fcntl(terminal, F_SETFL, 0), 0);
    }

    // What it wrote to the terminal, once it has ended; its exit code.
    int finish(std::string* said) {
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
        close(terminal);
        terminal = -1;
        *said = all.substr(all.find_first_not_of('.') == std::string::npos ? all.size() : all.find_first_not_of('.'));
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    ~HeldInstance() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (terminal >= 0) close(terminal);
    }
};

// Waits until some process holds the lock on `path` while `instance` runs
// (a state, not a time: the limit only ends a test that would otherwise
// hang). False when the instance ended first.
bool wait_until_held(const std::string& path, HeldInstance& instance) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limit) {
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            close(fd);
            if (held) return true;
        }
        int status = 0;
        if (waitpid(instance.pid, &status, WNOHANG) == instance.pid) {
            instance.pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

TEST(Startup, ReadyWithoutRun) {
    const ProgramRun r = run_program({game_exe()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] Morvane port " MORVANE_VERSION)) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] arena: 784 MB reserved at host ")) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] image: 2 sections, span 0x9D000 at guest 0x00400000\n")) << r.err;
    EXPECT_TRUE(contains(r.err, " import bridges, esp=002FFFC0\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] ready; pass --run to enter the program at 0x0049B06C\n")) << r.err;
}

TEST(Startup, UsageAndLauncher) {
    // Without a disc the launcher runs (here without its window); its
    // error stops the program before the log and the banner.
    ProgramRun r = run_program({"--run", "--play", "--disc1", "/nonexistent-disc"}, {"TS_DISC1="});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("launcher: disc 1: file not found: choose the image again where it is now "
                          "(/nonexistent-disc)\n",
                          0),
              0u)
        << r.err;

    // The launcher is skipped with a disc configured; with no path and no
    // usable discs the program stops.
    r = run_program({"--run"}, {"TS_DISC1=/nonexistent.cue"});
    EXPECT_EQ(r.code, 1) << r.err;
}

// Each trace option is refused in one line and skipped with its values. A
// word that is an option is never one of them: an option short of its
// values says how many it takes, and the option after it is read.
TEST(Startup, TraceOptionsAreRefusedAndSkipped) {
    const std::string skipped = " needs a build with tracing, which this port does not have; the option is ignored\n";
    const std::string ignored = "; it needs a build with tracing, which this port does not have, and is ignored\n";
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> lines;
        bool entered;
    } cases[] = {
        {{"--firsthit", "1", "2", "--run"}, {"[trace] --firsthit" + skipped}, true},
        {{"--firsthit", "1", "--run"},
         {"[trace] --firsthit takes two values (LO HI) and is given one: give both, or leave it out" + ignored},
         true},
        {{"--watch"}, {"[trace] --watch takes one value (VA) and is given none: give it, or leave it out" + ignored},
         false},
        {{"--poke", "1", "2", "--watch", "3"},
         {"[trace] --poke takes three values (ADDR VAL VA) and is given two: give all three, or leave it out" +
              ignored,
          "[trace] --watch" + skipped},
         false},
        // A value may begin with one dash.
        {{"--argobj", "0x401000", "-1", "--run"}, {"[trace] --argobj" + skipped}, true},
        {{"--argobj", "0x401000", "-h"}, {}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {game_exe()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        SCOPED_TRACE(what);
        const ProgramRun r = run_program(args, {"TS_RENDERER=software"});
        EXPECT_EQ(r.code, 0) << r.err;
        for (const std::string& line : c.lines) EXPECT_TRUE(contains(r.err, line)) << line << "in:\n" << r.err;
        EXPECT_EQ(contains(r.err, "[*] entering the program at"), c.entered) << r.err;
        // -h where a value would be asks for the usage, as anywhere.
        if (c.lines.empty()) {
            EXPECT_FALSE(contains(r.err, "[trace]")) << r.err;
            EXPECT_FALSE(contains(r.err, "[*] ready")) << r.err;
        } else if (!c.entered) {
            EXPECT_TRUE(contains(r.err, "[*] ready;")) << r.err;
        }
    }
    // A query after an option short of its values is answered.
    const ProgramRun r = run_program({game_exe(), "--firsthit", "1", "--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(contains(r.err, "[*] ready")) << r.err;
}

// The game registers its C runtime's WinMain call, which stands in for an
// entry point that is not lifted.
TEST(Startup, AnUnliftedEntryPointIsEnteredAtTheWinMainCall) {
    const std::string exe = write_temp_file("bad-entry.exe", build_pe(game_like_image(0x401234)));
    const ProgramRun r = run_program({exe});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] entry point 0x00401234 is the C runtime's start-up; entering its WinMain call "
                                "at 0x0048646D\n[*] ready; pass --run to enter the program at 0x0048646D\n"))
        << r.err;
    EXPECT_FALSE(contains(r.err, "FATAL")) << r.err;
}

// Without a lifted entry point or a lifted WinMain call there is nothing to
// enter: start-up stops with the FATAL line.
TEST(Startup, TheEntryPointElseTheRegisteredWinMainCall) {
    ASSERT_TRUE(lifted_table_finalize());
    const StartupEntry saved = crt_winmain_call_swap_for_tests(0, nullptr);
    struct Case {
        const char* what;
        uint32_t winmain_call, entry;
        uint32_t va;  // 0: nothing to enter
        bool prepared;
    } cases[] = {
        {"no WinMain call registered", 0, 0x401234, 0, false},
        {"the WinMain call is not lifted", 0xE3000080, 0x401234, 0, false},
        {"the WinMain call is entered", 0xE3000000, 0x401234, 0xE3000000, true},
        {"a lifted entry point is entered itself", 0xE3000000, 0xE3000040, 0xE3000040, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        crt_winmain_call_swap_for_tests(c.winmain_call, test_prepare);
        const StartupEntry e = find_startup_entry(c.entry);
        EXPECT_EQ(e.fn, c.va ? lookup_lifted_function(c.va) : nullptr);
        if (c.va) EXPECT_EQ(e.va, c.va);
        EXPECT_EQ(e.prepare, c.prepared ? test_prepare : nullptr);
    }
    // One row only: a second registration leaves the first.
    crt_winmain_call_swap_for_tests(0xE3000000, test_prepare);
    EXPECT_EQ(crt_winmain_call_register(0xE3000040, nullptr), 0);
    EXPECT_EQ(find_startup_entry(0x401234).va, 0xE3000000u);
    crt_winmain_call_swap_for_tests(saved.va, saved.prepare);
}

TEST(Startup, PokesAndTheirErrors) {
    ProgramRun r = run_program({game_exe()}, {"TS_POKE=0x401000=5,0x401004=0x10,"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] poke [0x00401000] = 0x5\n[*] poke [0x00401004] = 0x10\n")) << r.err;
    r = run_program({game_exe()}, {"TS_POKE=0x401000=5,0x401004"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "FATAL: TS_POKE: expected va=value at \"0x401004\"\n")) << r.err;
    r = run_program({game_exe()}, {"TS_POKE=0x3FFFFC=1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "FATAL: TS_POKE 0x003FFFFC is outside the image\n")) << r.err;
    r = run_program({game_exe()}, {"TS_POKE=0x49CFFD=1"});  // the dword passes the image end
    EXPECT_TRUE(contains(r.err, "FATAL: TS_POKE 0x0049CFFD is outside the image\n")) << r.err;
    // Numbers past 32 bits saturate as a 32-bit strtoul does; they never wrap.
    r = run_program({game_exe()}, {"TS_POKE=0x401000=0x100000005"});
    EXPECT_TRUE(contains(r.err, "[*] poke [0x00401000] = 0xFFFFFFFF\n")) << r.err;
    r = run_program({game_exe()}, {"TS_POKE=0x100401000=1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "FATAL: TS_POKE 0xFFFFFFFF is outside the image\n")) << r.err;
}

TEST(Startup, RunEntersTheGame) {
    // The entry is the first import thunk (CreateCompatibleDC, which answers
    // the first memory DC and pops its argument); on either path the program
    // then returns the guest's eax (the GPU path installs its replacements
    // first).
    ProgramRun r = run_program({game_exe(), "--run"}, {"TS_RENDERER=software"});
    EXPECT_TRUE(contains(r.err, "[*] entering the program at 0x0049B06C\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] entry returned, eax=7E100000\n")) << r.err;
    EXPECT_EQ(r.code, 0);  // the exit status keeps the low byte
    // The GPU path by default, and by the name the settings file gives it.
    for (const char* gpu : {"TS_RENDERER=", "TS_RENDERER=gpu"}) {
        r = run_program({game_exe(), "--run"}, {gpu});
        EXPECT_TRUE(contains(r.err, "[*] entry returned, eax=7E100000\n")) << gpu << "\n" << r.err;
        EXPECT_FALSE(contains(r.err, "FATAL")) << r.err;
        EXPECT_EQ(r.code, 0);
    }
    r = run_program({game_exe(), "--run"}, {"TS_RENDERER=Software"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "FATAL: TS_RENDERER=\"Software\" not understood: expected software, gpu or direct"))
        << r.err;
    EXPECT_FALSE(contains(r.err, "[direct] FATAL")) << r.err;
}

// A switch is on for any value, also one that reads as off, which says so;
// a developer switch given neither 1 nor 0 says how it is taken. Values that
// read as on, and 0 or 1 for a developer switch, say nothing.
TEST(Startup, SwitchValuesThatReadAsOffSaySo) {
    const struct {
        const char* setting;
        std::string line;  // "" for none
    } cases[] = {
        {"TS_HEADLESS=0", "[settings] TS_HEADLESS=0 turns it on (any value does); unset it to turn it off\n"},
        {"TS_QUIET=off", "[settings] TS_QUIET=off turns it on (any value does); unset it to turn it off\n"},
        {"TS_FOCUS=FALSE", "[settings] TS_FOCUS=FALSE turns it on (any value does); unset it to turn it off\n"},
        {"TS_CTL=No", "[settings] TS_CTL=No turns it on (any value does); unset it to turn it off\n"},
        {"TS_MUTE=0", "[settings] TS_MUTE=0 turns it on (any value does); unset it to turn it off\n"},
        {"TS_NOSOUND=off", "[settings] TS_NOSOUND=off turns it on (any value does); unset it to turn it off\n"},
        {"TS_FULLSCREEN=false", "[settings] TS_FULLSCREEN=false turns it on (any value does); unset it to turn it off\n"},
        {"TS_FILES_CASE_WALK=yes",
         "[settings] TS_FILES_CASE_WALK=\"yes\" not understood (expected 1 (on) or 0 (off)); on\n"},
        {"TS_FILES_CASE_WALK=00",
         "[settings] TS_FILES_CASE_WALK=\"00\" not understood (expected 1 (on) or 0 (off)); off\n"},
        {"TS_RENDER_PROFILE=yes",
         "[settings] TS_RENDER_PROFILE=\"yes\" not understood (expected 1 (on) or 0 (off)); off\n"},
        {"TS_HEADLESS=1", ""},
        {"TS_MUTE=yes", ""},
        {"TS_FULLSCREEN=on", ""},
        {"TS_FILES_CASE_WALK=0", ""},
        {"TS_RENDER_PROFILE=1", ""},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run_program({game_exe()}, {c.setting});
        EXPECT_EQ(r.code, 0) << c.setting << "\n" << r.err;
        if (c.line.empty()) {
            EXPECT_FALSE(contains(r.err, "[settings]")) << c.setting << "\n" << r.err;
        } else {
            const size_t at = r.err.find(c.line);
            EXPECT_NE(at, std::string::npos) << c.setting << "\n" << r.err;
            EXPECT_EQ(r.err.find("[settings]", at + 1), std::string::npos) << c.setting << " said twice\n" << r.err;
        }
    }
}

TEST(Startup, LogFileInTheDataFolder) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("morvane-data-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const ProgramRun r = run_program({game_exe()}, {"TS_DATA_DIR=" + dir.string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    std::ifstream in(dir / "log.txt");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_TRUE(contains(log.str(), "[*] Morvane port " MORVANE_VERSION)) << log.str();
    EXPECT_TRUE(contains(log.str(), "[*] ready;")) << log.str();
    fs::remove_all(dir);
}

// Three instances on one data folder, each stopped by a poke outside the
// image once its log is open; the first two are held on their terminal
// line while the next starts. Each log is whole and its own (one banner,
// its own stop), the later ones are numbered, and each terminal names the
// log really written.
TEST(Startup, EachRunningInstanceWritesItsOwnLog) {
    namespace fs = std::filesystem;
    const fs::path dir = test_temp_root() / "two-instances";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "log-2.txt") << "an earlier run's log\n";
    const std::vector<std::string> env = {"TS_DATA_DIR=" + dir.string(), "TS_POKE=0x3FFFFC=1"};
    const std::string stop = "FATAL: TS_POKE 0x003FFFFC is outside the image\n";
    const std::string log = (dir / "log.txt").string();
    const auto in_use = [&](const std::string& name) {
        return "[*] the log file " + log + " is in use by another running instance; this one's log is " +
               (dir / name).string() + "\n";
    };
    HeldInstance first, second;
    first.start({game_exe()}, env);
    ASSERT_TRUE(wait_until_held(log, first));
    second.start({game_exe()}, env);
    ASSERT_TRUE(wait_until_held((dir / "log-2.txt").string(), second));

    const ProgramRun third = run_program({game_exe()}, env);
    EXPECT_EQ(third.code, 1);
    EXPECT_EQ(third.err, in_use("log-3.txt") + stop + "[*] the log is " + (dir / "log-3.txt").string() + "\n");
    std::string said;
    EXPECT_EQ(second.finish(&said), 1);
    EXPECT_EQ(said, in_use("log-2.txt") + stop + "[*] the log is " + (dir / "log-2.txt").string() + "\n");
    EXPECT_EQ(first.finish(&said), 1);
    EXPECT_EQ(said, stop + "[*] the log is " + log + "\n");
    EXPECT_EQ(file_text((dir / "log-2-previous.txt").string()), "an earlier run's log\n");
    EXPECT_FALSE(fs::exists(dir / "log-previous.txt"));  // log.txt was new
    for (const char* name : {"log.txt", "log-2.txt", "log-3.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = file_text((dir / name).string());
        EXPECT_EQ(text.rfind("[*] Morvane port " MORVANE_VERSION, 0), 0u) << text;
        EXPECT_EQ(count_of(text, "[*] Morvane port"), 1u) << text;
        EXPECT_EQ(count_of(text, stop), 1u) << text;
        EXPECT_TRUE(text.ends_with(stop)) << text;
    }
    fs::remove_all(dir);
}

// Where the crash report in a log begins: at its first line, the banner's
// version line as --version prints it. npos when there is none.
size_t report_in_log(const std::string& logged) {
    const std::string banner = "[*] ";
    if (!logged.starts_with(banner)) return std::string::npos;
    const std::string version = logged.substr(banner.size(), logged.find('\n') - banner.size());
    const size_t at = logged.find("\n" + version + "\n\n=== recomp: CRASH (access violation) ===\n");
    return at == std::string::npos ? at : at + 1;
}

constexpr const char* SEE_README = " (see \"What to attach to a report\" in the README)\n";

// The report file a crash's terminal line names after "kept as ", or "".
std::string kept_report_named(const std::string& err) {
    const std::string tag = "; the report is kept as ";
    const size_t at = err.find(tag);
    if (at == std::string::npos) return "";
    const size_t start = at + tag.size();
    return err.substr(start, err.find(' ', start) - start);
}

// A crash's report, at the end of log.txt, survives the next start whole in
// the previous log, and every later start in its own file beside the dump,
// which the crash's terminal line names. What a killed crash left while
// writing its dump or report goes at the next start, and one a crash writes
// at that moment stays. (The entry is the QueryPerformanceCounter thunk,
// which stores through the null pointer it finds on the fresh stack.)
TEST(Startup, ACrashReportSurvivesEveryLaterStart) {
    namespace fs = std::filesystem;
    const fs::path dir = test_temp_root() / "crash-then-start";
    fs::remove_all(dir);
    const std::string crashing = write_temp_file("crash-entry.exe", build_pe(game_like_image(0x49B252)));
    const std::vector<std::string> env = {"TS_DATA_DIR=" + dir.string(), "TS_DUMP=0", "TS_RENDERER=software"};
    const ProgramRun crash = run_program({crashing, "--run"}, env);
    EXPECT_NE(crash.code, 0) << crash.err;
    const std::string log = (dir / "log.txt").string(), previous = (dir / "log-previous.txt").string();
    const std::string logged = file_text(log);
    const size_t at = report_in_log(logged);
    ASSERT_NE(at, std::string::npos) << logged;
    const std::string report = crash_report_in_log(logged, at);
    const std::string kept = kept_report_named(crash.err);
    EXPECT_EQ(fs::path(kept).parent_path(), fs::canonical(dir)) << crash.err;
    EXPECT_EQ(fs::path(kept).filename().string().rfind("crash-", 0), 0u) << crash.err;
    EXPECT_TRUE(contains(crash.err, "the report is kept as " + kept + " and is at the end of the log " + log +
                                        "; to report the crash, attach " + kept + " and the log" + SEE_README))
        << crash.err;
    EXPECT_EQ(file_text(kept), report);

    const std::string killed_dump = (dir / "crash-1.dmp.tmp-0123456789abcdef").string();
    const std::string killed_report = (dir / "crash-22.txt.tmp-fedcba9876543210").string();
    const std::string live_dump = (dir / "crash-333.dmp.tmp-00112233445566ff").string();
    for (const std::string& name : {killed_dump, killed_report, live_dump}) std::ofstream(name) << "part";
    const int live = open(live_dump.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    const ProgramRun next = run_program({game_exe()}, env);
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(file_text(previous), logged);
    const std::string now = file_text(log);
    EXPECT_EQ(now.rfind("[*] Morvane port " MORVANE_VERSION, 0), 0u) << now;
    EXPECT_FALSE(contains(now, "=== recomp")) << now;
    EXPECT_FALSE(fs::exists(killed_dump));
    EXPECT_FALSE(fs::exists(killed_report));
    EXPECT_TRUE(fs::exists(live_dump));
    close(live);

    const ProgramRun again = run_program({game_exe()}, env);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_FALSE(contains(file_text(previous), "=== recomp")) << "the previous log is the last start's";
    EXPECT_EQ(file_text(kept), report);
    fs::remove_all(dir);
}

// Holds log.txt as a running first instance does, so that the next start
// writes log-2.txt. A new file, never through a link.
static int hold_first_log(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The instance that writes log-2.txt, because another holds log.txt, names
// its own log and its own report file when it crashes.
TEST(Startup, ACrashOfASecondInstanceNamesItsOwnLogAndReport) {
    namespace fs = std::filesystem;
    const fs::path dir = test_temp_root() / "crash-second";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string first_log = (dir / "log.txt").string(), log = (dir / "log-2.txt").string();
    const int held = hold_first_log(first_log);
    ASSERT_GE(held, 0);
    const std::string crashing = write_temp_file("crash-entry.exe", build_pe(game_like_image(0x49B252)));
    const ProgramRun crash =
        run_program({crashing, "--run"}, {"TS_DATA_DIR=" + dir.string(), "TS_DUMP=0", "TS_RENDERER=software"});
    close(held);
    EXPECT_NE(crash.code, 0) << crash.err;
    const std::string kept = kept_report_named(crash.err);
    EXPECT_TRUE(contains(crash.err, "[*] the program crashed (access violation); the report is kept as " + kept +
                                        " and is at the end of the log " + log + "; to report the crash, attach " +
                                        kept + " and the log" + SEE_README))
        << crash.err;
    EXPECT_EQ(fs::path(kept).parent_path(), fs::canonical(dir)) << crash.err;
    const std::string logged = file_text(log);
    const size_t at = report_in_log(logged);
    ASSERT_NE(at, std::string::npos) << logged;
    EXPECT_EQ(file_text(kept), crash_report_in_log(logged, at));
    EXPECT_EQ(file_text(first_log), "");
    fs::remove_all(dir);
}

// When the report cannot have its own file (here no file may grow past 300
// bytes, the log's neither; stderr is a pipe, which the limit spares), the
// second instance's crash line sends the player to where the next start
// keeps its own log, log-2-previous.txt, not the first instance's.
TEST(Startup, ASecondInstanceWhoseReportCannotBeKeptNamesItsOwnPreviousLog) {
    namespace fs = std::filesystem;
    const fs::path dir = test_temp_root() / "crash-second-unkept";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string first_log = (dir / "log.txt").string(), log = (dir / "log-2.txt").string();
    const int held = hold_first_log(first_log);
    ASSERT_GE(held, 0);
    const std::string crashing = write_temp_file("crash-entry.exe", build_pe(game_like_image(0x49B252)));
    const std::string command = "timeout -k 5 240 env -u TS_WRITE_ROOT -u TS_READ_ROOTS TS_HEADLESS=1 TS_DUMP=0 "
                                "TS_RENDERER=software TS_DATA_DIR='" + dir.string() + "' " MORVANE_EXE " '" +
                                crashing + "' --run 2>&1 >/dev/null";
    rlimit size{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &size), 0);
    const rlimit small{300, size.rlim_max};
    void (*const was)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    FILE* run = popen(command.c_str(), "r");
    std::string err;
    char buffer[4096];
    for (size_t n; run && (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) err.append(buffer, n);
    const int status = run ? pclose(run) : -1;
    setrlimit(RLIMIT_FSIZE, &size);
    signal(SIGXFSZ, was);
    close(held);
    ASSERT_NE(run, nullptr);
    EXPECT_NE(status, 0) << err;
    EXPECT_TRUE(contains(err, "[*] the program crashed (access violation); the report is not kept whole: the log " +
                                  log + " lost its end at the file size limit (ulimit -f) of 300 bytes (the next "
                                  "start keeps that log as " + (dir / "log-2-previous.txt").string() +
                                  "); to report the crash, attach that log" + SEE_README))
        << err;
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind("crash-", 0), 0u) << e.path();
    fs::remove_all(dir);
}

// A data folder that cannot hold the log keeps the streams as they were,
// and a write sandbox that cannot be made stops the start with 1.
TEST(Startup, UnusableDataFolderAndSandboxAreSaid) {
    namespace fs = std::filesystem;
    const fs::path file = test_temp_root() / "not-a-folder";
    std::ofstream(file) << "x";
    ProgramRun r = run_program({game_exe()}, {"TS_DATA_DIR=" + file.string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(contains(r.err, "[*] cannot open the log file " + file.string() + "/log.txt: Not a directory" +
                                    LOG_ELSEWHERE + "\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "[*] ready;")) << r.err;

    for (const std::string& setting : {"TS_WRITE_ROOT=" + file.string(), "TS_DATA_DIR=" + file.string()}) {
        r = run_program({game_exe(), "--run"}, {setting, "TS_RENDERER=software"});
        EXPECT_EQ(r.code, 1) << setting << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, "FATAL: cannot create the write sandbox " + file.string() + ": ")) << r.err;
        EXPECT_FALSE(contains(r.err, "[*] entering the program")) << r.err;
    }
    fs::remove(file);
}

// A data folder that cannot be made: the line gives the folder's reason,
// not the open's that would follow it ("No such file or directory" in a
// folder this user cannot write in).
TEST(Startup, ALogFolderThatCannotBeMadeGivesItsReason) {
    namespace fs = std::filesystem;
    const fs::path root = test_temp_root() / "log-unmade";
    fs::remove_all(root);
    fs::create_directories(root / "locked");
    std::ofstream(root / "file") << "x";
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool locked = access((root / "locked").c_str(), W_OK) != 0;  // not so for root
    const struct {
        fs::path dir;
        const char* why;
    } cases[] = {
        {root / "file" / "data", "Not a directory"},
        {root / "locked" / "data" / "inner", "Permission denied"},
    };
    for (const auto& c : cases) {
        if (!locked && c.why == std::string("Permission denied")) continue;
        SCOPED_TRACE(c.dir.string());
        const ProgramRun r = run_program({game_exe()}, {"TS_DATA_DIR=" + c.dir.string()});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err.rfind("[*] cannot open the log file " + (c.dir / "log.txt").string() +
                                  ": cannot make the folder " + c.dir.string() + ": " + c.why + LOG_ELSEWHERE + "\n",
                              0),
                  0u)
            << r.err;
        EXPECT_TRUE(contains(r.err, "[*] ready;")) << r.err;
    }
    fs::permissions(root / "locked", fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(root / "locked"));
    fs::remove_all(root);
}

// The game's window could not be made and its entry returns 0 (here the
// entry is CreateWindowExA's thunk itself): the run still ends as a failure,
// with the line that says why.
TEST(Startup, AnEntryThatReturnsAfterAFailedWindowEndsWithOne) {
    uint32_t index = 0;
    while (std::string(bridge_names[index]) != "imp_CreateWindowExA") ++index;
    const std::string exe =
        write_temp_file("window-entry.exe", build_pe(game_like_image(IMPORT_THUNK_FIRST + 6 * index)));
    const ProgramRun r =
        run_program({exe, "--run"}, {"TS_RENDERER=software", "SDL_VIDEO_DRIVER=nonexistent"});
    EXPECT_EQ(r.code, 1) << r.err;
    const size_t returned = r.err.find("[*] entry returned, eax=00000000\n");
    ASSERT_NE(returned, std::string::npos) << r.err;
    // The line says what to do: here, the driver SDL does not have.
    const size_t at = r.err.find("FATAL: cannot open the game's window: nonexistent not available; "
                                 "SDL_VIDEO_DRIVER=nonexistent names no video driver of this build, which has ",
                                 returned);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string line = r.err.substr(at, r.err.find('\n', at) + 1 - at);
    EXPECT_TRUE(line.ends_with(": unset it (\"unset SDL_VIDEO_DRIVER\" in the terminal) and start again\n")) << line;
}

// SDL's video does not start: the line says what to do about the displays
// named, or, with none named, where to start from.
TEST(Startup, AWindowWithoutVideoSaysWhatToDo) {
    uint32_t index = 0;
    while (std::string(bridge_names[index]) != "imp_CreateWindowExA") ++index;
    const std::string exe =
        write_temp_file("window-no-video.exe", build_pe(game_like_image(IMPORT_THUNK_FIRST + 6 * index)));
    const struct {
        std::vector<std::string> env;
        std::string ending;
    } cases[] = {
        {{"DISPLAY=:99999"}, "; DISPLAY=:99999 names no X server that answers: start from a desktop session, or set "
                             "DISPLAY to one\n"},
        {{"DISPLAY="}, "; start the program from a terminal inside the desktop session\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> env = {"TS_RENDERER=software", "SDL_VIDEO_DRIVER=x11", "WAYLAND_DISPLAY="};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const ProgramRun r = run_program({exe, "--run"}, env);
        EXPECT_EQ(r.code, 1) << r.err;
        const size_t at = r.err.find("FATAL: cannot open the game's window: ");
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) + 1 - at);
        EXPECT_TRUE(line.ends_with(c.ending)) << line;
    }
}

// SDL's video starts but the window's renderer is refused: the remedy names
// the settings that shape the window, those set and no other.
TEST(Startup, AWindowRefusedWhereVideoStartedNamesItsSettings) {
    uint32_t index = 0;
    while (std::string(bridge_names[index]) != "imp_CreateWindowExA") ++index;
    const std::string exe =
        write_temp_file("window-refused.exe", build_pe(game_like_image(IMPORT_THUNK_FIRST + 6 * index)));
    const struct {
        std::vector<std::string> env;
        std::string without;
    } cases[] = {
        {{}, "SDL_VIDEO_DRIVER and SDL_RENDER_DRIVER"},
        {{"TS_SCALE=2", "TS_FULLSCREEN=1"}, "TS_SCALE, TS_FULLSCREEN, SDL_VIDEO_DRIVER and SDL_RENDER_DRIVER"},
        // Set but empty is not set: nothing to start again without.
        {{"TS_WIDTH=", "TS_HEIGHT=", "TS_SCALE=2"}, "TS_SCALE, SDL_VIDEO_DRIVER and SDL_RENDER_DRIVER"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> env = {"TS_RENDERER=software", "SDL_VIDEO_DRIVER=dummy",
                                        "SDL_RENDER_DRIVER=nonexistent"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const ProgramRun r = run_program({exe, "--run"}, env);
        EXPECT_EQ(r.code, 1) << r.err;
        const size_t at = r.err.find("FATAL: cannot open the game's window: ");
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) + 1 - at);
        EXPECT_TRUE(line.ends_with("; the display answers but gave no window: start again without " + c.without +
                                   ", or try the other video driver (SDL_VIDEO_DRIVER=x11 or "
                                   "SDL_VIDEO_DRIVER=wayland)\n"))
            << line;
    }
}

std::vector<std::string> boxes;
void count_box(const char* text) { boxes.push_back(text); }

// After the hand-over the first "FATAL: " line is shown in a box, once,
// however many follow; the renderer's "[direct] FATAL: " lines show their
// own box and stay out of this one.
TEST(StartupBox, TheFirstFatalLineOnlyAndOnce) {
    boxes.clear();
    set_fatal_box_for_tests(count_box);
    report_fatal("FATAL: before the hand-over\n");
    show_fatal_lines_in_box("Disc 1: /discs/one");
    report_fatal("[direct] FATAL: the renderer's own\n");
    report_fatal("FATAL: the first\n");
    report_fatal("FATAL: the second\n");
    report_fatal("FATAL: the third\n");
    set_fatal_box_for_tests(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"FATAL: the first\n\nDisc 1: /discs/one"});
}

// A long stop (the sandbox's, with its remedy) is broken into lines that
// fit the screen, at spaces, the words as the terminal has them; so are the
// disc's line below it (a long path with spaces) and the log's (a path
// longer than a line).
TEST(StartupBox, ALongLineIsBrokenToFitTheScreen) {
    const std::string fatal =
        "FATAL: cannot create the write sandbox /home/player/games/morvane/build/userdata: Permission denied; "
        "start the program from a folder you can write, or choose a data folder you can write (the launcher's "
        "--data FOLDER, or TS_DATA_DIR)";
    const std::string detail =
        "Disc 1: /home/player/Downloads/morvane discs/backup from the old laptop/Morvane (Europe) (Disc 1).cue";
    const std::string log =
        "/home/player/.local/share/morvane-userdata-for-the-second-player-profile/2019-11-03-before-the-move/log.txt";
    const int terminal = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    boxes.clear();
    set_fatal_box_for_tests(count_box);
    set_fatal_terminal(terminal, log.c_str());
    show_fatal_lines_in_box(detail.c_str());
    report_fatal("%s\n", fatal.c_str());
    set_fatal_box_for_tests(nullptr);
    set_fatal_terminal(-1, "");
    close(terminal);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(box_lines::fault(boxes[0], fatal + "\n\n" + detail + "\nThe log is " + log), "") << boxes[0];
}

// A link or a second hard link at log.txt, each to a file outside the data
// folder: the outside file keeps its bytes, one line says why, and the run
// goes on with its lines on the terminal.
TEST(Startup, ALinkedLogIsRefusedAndTheRunGoesOn) {
    namespace fs = std::filesystem;
    const fs::path outside = test_temp_root() / "log-victim";
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"symbolic", "it is a symbolic link"},
        {"hard", "it has 2 hard links and the other names would change with it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = test_temp_root() / (std::string("log-") + c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(outside) << "keep";
        if (std::string(c.name) == "symbolic")
            fs::create_symlink(outside, dir / "log.txt");
        else
            fs::create_hard_link(outside, dir / "log.txt");
        const ProgramRun r = run_program({game_exe()}, {"TS_DATA_DIR=" + dir.string()});
        EXPECT_EQ(r.code, 0);
        const std::string line = "[*] cannot open the log file " + (dir / "log.txt").string() + ": " + c.why +
                                 "; the log stays on the terminal: move that away (it is not this program's log) and "
                                 "start again\n";
        EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("cannot open the log file", line.size()), std::string::npos) << r.err;
        EXPECT_TRUE(contains(r.err, "[*] ready;")) << r.err;
        std::ifstream in(outside);
        std::stringstream kept;
        kept << in.rdbuf();
        EXPECT_EQ(kept.str(), "keep");
        fs::remove_all(dir);
    }
    fs::remove(outside);
}

// Every log name held by other running copies: the line says what to do
// about them (here the test holds them as those copies would).
TEST(Startup, EveryLogNameHeldNamesTheOtherCopies) {
    namespace fs = std::filesystem;
    const fs::path dir = test_temp_root() / "log-all-held";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<int> held;
    for (int n = 1; n <= 100; ++n) {
        const fs::path name = dir / (n == 1 ? std::string("log.txt") : "log-" + std::to_string(n) + ".txt");
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << name;
        held.push_back(fd);
    }
    const ProgramRun r = run_program({game_exe()}, {"TS_DATA_DIR=" + dir.string()});
    for (const int fd : held) close(fd);
    EXPECT_EQ(r.code, 0);
    const std::string line = "[*] cannot open the log file " + (dir / "log.txt").string() +
                             ": it and the 99 numbered names after it are held by other running instances; the "
                             "log stays on the terminal: end the other running copies of the program, or give each "
                             "a data folder of its own\n";
    EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
    fs::remove_all(dir);
}

TEST(Startup, VmLogRecordsTheReservationAndCommits) {
    namespace fs = std::filesystem;
    const fs::path log = fs::temp_directory_path() / ("morvane-vm-" + std::to_string(::getpid()) + ".log");
    run_program({game_exe()}, {"TS_VM_LOG=" + log.string()});
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("reserve 0x31000000 -> ok\ncommit 00400000 0x9D000\ncommit 00010000 0x1000\n"
                               "commit 00100000 0x200000\n", 0), 0u)
        << text.str();
    fs::remove(log);

    // A link at the name is refused with one line, and the run goes on.
    const fs::path outside = test_temp_root() / "vm-log-victim";
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, log);
    const ProgramRun r = run_program({game_exe()}, {"TS_VM_LOG=" + log.string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(contains(r.err, "[vm] cannot write TS_VM_LOG " + log.string() + ": it is a symbolic link\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] ready;")) << r.err;
    std::ifstream kept(outside);
    std::stringstream kept_text;
    kept_text << kept.rdbuf();
    EXPECT_EQ(kept_text.str(), "keep");
    fs::remove(log);
    fs::remove(outside);
}

TEST(Utf16, Conversion) {
    uint16_t* w = utf8_to_utf16("a\xC3\xA9");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0], 'a');
    EXPECT_EQ(w[1], 0xE9);
    EXPECT_EQ(w[2], 0);
    SDL_free(w);
}
