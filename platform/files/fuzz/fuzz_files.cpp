/*
 * Gives the disc fuzzers a scratch folder, ways to put input files into it, and a consistency walk
 * over an opened image. Trouble with the host's files aborts with a message, while a broken
 * expectation about the reader traps through fuzz_check. The walk checks each row's parent before
 * it builds a path from it, and reads file data only until a budget shared by the whole image is
 * spent.
 */
#include "platform/files/fuzz/fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/disc_image.h"
#include "platform/files/disc_image_internal.h"
#include "platform/files/disc_text.h"

namespace {

// Empty until the folder has been made; fuzz_folder takes that as its sign to create it.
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
        // mkdtemp replaces the X's in place, so the string holds the real folder name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        g_folder = pattern;
        // Registered only once the folder exists. As g_folder was constructed earlier, the handler
        // runs before the string is destroyed.
        atexit(remove_folder);
    }
    return g_folder;
}

void fuzz_write_file(const std::string& path, const void* bytes, size_t size)
{
    FILE* out = fopen(path.c_str(), "wb");
    // An empty input skips fwrite. The result of fclose counts too, as buffered bytes may fail to
    // reach the file only then.
    if (out == nullptr || (size > 0 && fwrite(bytes, 1, size, out) != size) || fclose(out) != 0) {
        perror(path.c_str());
        abort();
    }
}

void fuzz_sparse_file(const std::string& path, uint64_t size)
{
    // ftruncate sets the length without writing data, so the file reads as zeros; O_TRUNC first
    // drops older content.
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

namespace {

constexpr uint64_t READ_BUDGET = 8u << 20;  // bytes read back per input

// The row's path from the root, separated by '\'.
std::string row_path(const DiscImage* image, int row)
{
    std::string path;
    for (int r = row; r > 0; r = image->files[r].parent) {
        path = std::string(image->files[r].name) + (path.empty() ? "" : "\\" + path);
    }
    return path;
}

}  // namespace

void fuzz_walk_disc(const DiscImage* image)
{
    fuzz_check(image->file_count >= 1 && image->files[0].is_dir && image->files[0].parent == -1);
    DiscEntryInfo root{};
    fuzz_check(disc_image_lookup(image, "", &root) && root.index == 0);
    uint64_t budget = READ_BUDGET;
    std::vector<uint8_t> buffer(65536);
    for (int row = 0; row < image->file_count; ++row) {
        const DiscFileEntry& entry = image->files[row];
        fuzz_check(row == 0 || (entry.parent >= 0 && entry.parent < row));
        fuzz_check(entry.depth <= DISC_MAX_DEPTH);
        // Built from the row itself and not by a lookup, so rows hidden by duplicate names are
        // examined too.
        DiscEntryInfo info = DiscEntryInfo{entry.name, entry.is_dir ? 0 : entry.size, entry.is_dir, row};
        if (entry.is_dir) {
            int count = disc_dir_child_count(image, &info);
            fuzz_check(count == entry.child_count);
            for (int i = 0; i < count; ++i) {
                DiscEntryInfo child{};
                fuzz_check(disc_dir_child(image, &info, i, &child));
                fuzz_check(image->files[child.index].parent == row);
                // Siblings must lie in name order, with the previous one in the row just before.
                fuzz_check(i == 0 || compare_nocase_ascii(image->files[child.index - 1].name, child.name) <= 0);
            }
            continue;
        }
        // Duplicate names may hide a row from a lookup; a hit names the same.
        DiscEntryInfo found{};
        if (disc_image_lookup(image, row_path(image, row).c_str(), &found)) {
            fuzz_check(compare_nocase_ascii(found.name, entry.name) == 0);
        }
        // Once the budget is spent, later files are no longer read, but their table and lookup
        // checks go on.
        if (budget == 0) {
            continue;
        }
        DiscFile* file = disc_file_open(image, &info);
        fuzz_check(file != nullptr);
        uint64_t position = 0;
        // The read size varies by row, from 1 to the full buffer, so reads cross sector borders at
        // different places: row 1 reads 7920 bytes at a time.
        size_t chunk = 1 + (row * 7919) % buffer.size();
        while (position < entry.size && budget > 0) {
            int64_t got = disc_file_read(file, position, buffer.data(), chunk);
            // Only the last read may be short: 10000 bytes in chunks of 7920 give 7920 and then
            // 2080.
            uint64_t expected = std::min<uint64_t>(chunk, entry.size - position);
            fuzz_check(got == static_cast<int64_t>(expected));
            position += expected;
            // The minimum keeps the unsigned budget from wrapping below zero.
            budget -= std::min<uint64_t>(budget, expected);
        }
        fuzz_check(disc_file_read(file, entry.size, buffer.data(), 1) == 0);
        disc_file_close(file);
    }
    disc_image_disc_number(image);
    for (int i = 0; i < disc_image_track_count(image); ++i) {
        fuzz_check(disc_image_get_track(image, image->tracks[i].number, nullptr));
    }
}

