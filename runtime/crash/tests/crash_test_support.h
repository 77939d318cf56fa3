// Shared pieces of the crash reporter's tests: a guest image with one code
// section written straight into guest memory, and a child process that runs
// a body with the handler installed and hands back its report.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <SDL3/SDL.h>

#include "runtime/crash/crash_report.h"
#include "runtime/crash/symbols.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/guest_fixture.h"

inline constexpr uint32_t TEST_IMAGE_SPAN = 0x4000;
inline constexpr uint32_t TEST_CODE_START = 0x401000;
inline constexpr uint32_t TEST_CODE_SIZE = 0x2000;

// Headers at 0x400000, one code section [0x401000, 0x403000).
inline void write_test_image() {
    arena_commit(IMAGE_BASE, TEST_IMAGE_SPAN);
    set_guest_image_span(TEST_IMAGE_SPAN);
    const uint32_t header = IMAGE_BASE + 0x40;
    write_u32(IMAGE_BASE + 0x3C, 0x40);
    write_u16(header + 6, 2);
    write_u16(header + 20, 0xE0);
    const uint32_t table = header + 24 + 0xE0;
    write_u32(table + 8, 0x1000), write_u32(table + 12, 0x3000), write_u32(table + 36, 0xC0000040);  // data first
    write_u32(table + 40 + 8, TEST_CODE_SIZE), write_u32(table + 40 + 12, TEST_CODE_START - IMAGE_BASE);
    write_u32(table + 40 + 36, 0x60000020);
    symbols_reset_for_tests();
}

// A guest test over the test image, its symbols cleared after.
class CrashImageTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        write_test_image();
    }
    void TearDown() override {
        symbols_reset_for_tests();
        GuestTest::TearDown();
    }
};

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The state letter of one of the process's threads ('S' while it sleeps),
// or '?'.
inline char thread_state(pid_t tid) {
    char path[64], text[512];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return '?';
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return '?';
    text[n] = '\0';
    const char* end = std::strrchr(text, ')');
    return end && end[1] == ' ' ? end[2] : '?';
}

struct ChildResult {
    int signal = 0;      // the signal that ended it, or 0
    int exit_code = -1;  // its exit code when it exited
    pid_t pid = 0;       // its process id, which names its crash files
    std::string err;     // its standard error
    std::filesystem::path dir;  // its current directory (dump files land here); removed with the result

    ChildResult() = default;
    ChildResult(ChildResult&& o) noexcept { *this = std::move(o); }
    ChildResult& operator=(ChildResult&& o) noexcept {
        if (this != &o) {
            remove_dir();
            signal = o.signal, exit_code = o.exit_code, pid = o.pid, err = std::move(o.err), dir = o.dir;
            o.dir.clear();
        }
        return *this;
    }
    ~ChildResult() { remove_dir(); }

  private:
    void remove_dir() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

// Runs body in a child process inside a fresh folder, with the variables
// set, the default dispositions of the fault signals back (the sanitizers'
// handlers out of the chain) and, unless told otherwise, the crash handler
// installed.
inline ChildResult run_child(const std::function<void()>& body,
                             const std::vector<std::pair<std::string, std::string>>& env = {},
                             bool install = true) {
    namespace fs = std::filesystem;
    static int serial;
    ChildResult r;
    r.dir = fs::temp_directory_path() /
            ("morvane-crash-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(r.dir);
    fs::create_directories(r.dir);
    const std::string err_path = (r.dir / "stderr.txt").string();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(r.dir.c_str()) != 0) _exit(90);
        const int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(91);
        for (const char* name : {"TS_DUMP", "TS_SYMS", "TS_PHYS_CAPTURE", "TS_PHYS_INVARIANT", "TS_PROBE_N"})
            SDL_unsetenv_unsafe(name);
        for (const auto& [name, value] : env) SDL_setenv_unsafe(name.c_str(), value.c_str(), 1);
        for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) signal(sig, SIG_DFL);
        if (install) install_crash_handler();
        body();
        _exit(0);
    }
    r.pid = pid;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    r.err = read_text(err_path);
    return r;
}
