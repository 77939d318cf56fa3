#include "platform/files/fuzz/fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string g_folder;

void remove_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

const std::string& fuzz_folder()
{
    if (g_folder.empty()) {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/disc-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        g_folder = pattern;
        atexit(remove_folder);
    }
    return g_folder;
}

void fuzz_write_file(const std::string& path, const void* bytes, size_t size)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr || (size > 0 && fwrite(bytes, 1, size, out) != size) || fclose(out) != 0) {
        perror(path.c_str());
        abort();
    }
}

void fuzz_sparse_file(const std::string& path, uint64_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        perror(path.c_str());
        abort();
    }
    close(fd);
}

void fuzz_check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}
