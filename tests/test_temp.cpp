/*
 * The first call settles the folder for the whole process: it adopts the one named in the
 * environment, or makes its own, exports the name for child processes and schedules its removal at
 * exit.
 */
#include "tests/test_temp.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace {

constexpr const char* ROOT_VARIABLE = "MORVANE_TEST_TMP";

std::filesystem::path owned_root;
pid_t owner;

// A forked death-test child that calls exit() must not take the folder away.
void remove_owned_root() {
    if (getpid() != owner) return;
    // The error_code overload keeps a failed removal from throwing during exit.
    std::error_code ignored;
    std::filesystem::remove_all(owned_root, ignored);
}

}  // namespace

std::filesystem::path test_temp_root() {
    static const std::filesystem::path root = [] {
        if (const char* inherited = std::getenv(ROOT_VARIABLE); inherited && *inherited) {
            std::filesystem::create_directories(inherited);
            return std::filesystem::path(inherited);
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane-tests-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
        if (!mkdtemp(pattern.data())) std::abort();
        owned_root = pattern;
        owner = getpid();
        setenv(ROOT_VARIABLE, pattern.c_str(), 1);
        std::atexit(remove_owned_root);
        return owned_root;
    }();
    return root;
}
