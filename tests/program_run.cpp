/*
 * run_program builds one shell command that resets the environment, starts the program under a
 * time limit and sends its stderr to a temporary file, which is read back and deleted. The result
 * pairs that text with an exit code, and crash_report_in_log can then cut a crash report out of
 * it.
 */
#include "tests/program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* CLEARED[] = {"TS_DISC1",   "TS_DISC2",       "TS_DISC_ACTIVE",     "TS_DATA_DIR",
                                   "TS_WRITE_ROOT", "TS_READ_ROOTS", "TS_FILES_CASE_WALK", "TS_FILES_LOG",
                                   "TS_POKE",    "TS_RENDERER",    "TS_VM_LOG",          "TS_SCENE_CAPTURE",
                                   "TS_HEADLESS", "TS_QUIET",      "TS_FOCUS",           "TS_MUTE",
                                   "TS_SNAP_SHOWN"};

// Single quotes stop the shell from expanding anything inside. A quote in the text closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `at` must not lie past the end of the log, or substr throws; npos from a failed search does so
// too.
std::string crash_report_in_log(const std::string& log, size_t at) {
    const size_t sanitizer = log.find("AddressSanitizer:DEADLYSIGNAL", at);
    return log.substr(at, sanitizer == std::string::npos ? std::string::npos : sanitizer - at);
}

ProgramRun run_program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       ProgramWindow window) {
    // Process id and counter together keep the logs of parallel test processes, and of runs within
    // one process, apart.
    static std::atomic<int> runs{0};
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("morvane-run-" + std::to_string(::getpid()) + "-" + std::to_string(runs++) + ".txt"))
                                .string();
    // A run that hangs ends as a failure with its log instead of holding the
    // whole test run (exit code 124).
    std::string cmd = "timeout -k 5 240 env";
    // env takes its -u options before any assignments. The caller's entries come after the window
    // defaults, so a repeated name takes the caller's value.
    for (const char* v : CLEARED) cmd += std::string(" -u ") + v;
    cmd += window == ProgramWindow::shown ? " TS_QUIET=1 TS_FOCUS=1 TS_MUTE=1" : " TS_HEADLESS=1";
    for (const std::string& e : env) cmd += " " + quoted(e);
    cmd += " " MORVANE_EXE;
    for (const std::string& a : args) cmd += " " + quoted(a);
    cmd += " 2>" + quoted(out) + " >/dev/null";
    const int status = std::system(cmd.c_str());
    ProgramRun r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), file_text(out)};
    std::filesystem::remove(out);
    return r;
}
