// Death tests stop through the fatal path, which writes direct-fatal.txt in
// the current folder: run them inside the test run's temporary folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/test_temp.h"

struct FatalFolder {
    FatalFolder() : previous(std::filesystem::current_path()) {
        dir = test_temp_root() / ("fatal-" + std::to_string(::getpid()) + "-" + std::to_string(++serial()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~FatalFolder() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    static int& serial() {
        static int n = 0;
        return n;
    }
    std::filesystem::path previous, dir;
};
