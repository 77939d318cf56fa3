// A fixture for the file model: every setting of the model cleared before
// and after each test, helpers to set them, and a resolution as one value.
#pragma once

#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"
#include "platform/files/host_beneath.h"
#include "platform/files/tests/disc_fixtures.h"
#include "runtime/writes/host_writes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace file_test {

inline void set_env(const char* name, const std::string& value)
{
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value.c_str(), true);
}

inline void clear_file_settings()
{
    for (const char* name : {"TS_DISC1", "TS_DISC2", "TS_DISC_ACTIVE", "TS_DATA_DIR", "TS_WRITE_ROOT", "TS_READ_ROOTS",
             "TS_FILES_CASE_WALK", "TS_FILES_LOG"}) {
        SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
    }
    reset_game_discs_for_tests();
    reset_file_roots_for_tests();
    reset_guest_paths_for_tests();
    fail_writes_after_for_tests(0, 0);
    fail_syncs_for_tests(0);
    fail_opens_for_tests(0, false);
    fail_noreplace_renames_for_tests(0, 0);
    fail_folder_locks_for_tests(0);
    fix_new_file_name_for_tests(nullptr);
}

// The hidden new files (a rewrite's, a copy's, a new file's) in a sandbox
// folder; none for a folder that is not there.
inline std::vector<std::string> hidden_files(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(REPLACEMENT_PREFIX, 0) == 0) names.push_back(name);
    }
    return names;
}

// The size of a file, not through a link; -1 when it is missing.
inline long long size_of(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

struct Resolved {
    int type;
    uint32_t error;
    std::string host;
    DiscLookup lookup;
};

inline Resolved read_path(const char* path)
{
    Resolved r{};
    char host[HOST_PATH_SIZE];
    r.type = resolve_for_read(path, host, nullptr, &r.error, &r.lookup);
    r.host = host;
    return r;
}

inline Resolved write_path(const char* path, bool copy)
{
    Resolved r{};
    char host[HOST_PATH_SIZE];
    r.type = resolve_for_write(path, host, copy, nullptr, &r.error);
    r.host = host;
    return r;
}

inline std::string read_host_file(const std::string& path)
{
    SDL_IOStream* io = SDL_IOFromFile(path.c_str(), "rb");
    if (io == nullptr) {
        return "<missing>";
    }
    std::string bytes;
    char block[4096];
    size_t n;
    while ((n = SDL_ReadIO(io, block, sizeof block)) > 0) {
        bytes.append(block, n);
    }
    SDL_CloseIO(io);
    return bytes;
}

class FileModelTest : public ::testing::Test {
protected:
    void SetUp() override { clear_file_settings(); }
    void TearDown() override { clear_file_settings(); }

    disc_test::TempDir dir;
};

}  // namespace file_test
