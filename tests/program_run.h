// Runs the program binary as a player or developer would: with the given
// arguments and environment on top of a clean TS_ environment, its window
// hidden (TS_HEADLESS=1) or shown (TS_QUIET, TS_FOCUS and TS_MUTE: no
// dialogs, scripted focus, no sound device), answering its exit code and its
// stderr.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int code;  // exit status, or 128 + signal
    std::string err;
};

enum class ProgramWindow { hidden, shown };

ProgramRun run_program(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                       ProgramWindow window = ProgramWindow::hidden);
std::string file_text(const std::string& path);
// The crash report in a program's log, from its header at `at` to the end:
// less a sanitizer's own report of the same fault, which follows it once the
// program's handler lets the fault go on.
std::string crash_report_in_log(const std::string& log, size_t at);
