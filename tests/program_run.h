// Runs the program binary as a player or developer would: with the given
// arguments and environment on top of a clean TS_ environment (and
// TS_HEADLESS=1), answering its exit code and its stderr.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int code;  // exit status, or 128 + signal
    std::string err;
};

ProgramRun run_program(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
std::string file_text(const std::string& path);
