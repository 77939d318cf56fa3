// Folder discs: the input describes a tree that is made in a scratch folder
// and opened as a disc. Records: a depth byte (the parent is the last folder
// made one level up), a kind byte (even: file, odd: folder; bit 1 of a file
// makes it a symbolic link to the scratch folder, once per input), a name length
// byte and the name, and for a file two size bytes (its bytes repeat the
// name). An opened disc is walked as an image is.
#include "platform/files/disc_image.h"
#include "platform/files/disc_text.h"
#include "platform/files/fuzz/fuzz_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t MAX_ENTRIES = 96;
constexpr int MAX_DEPTH = 12;

// Names the host can hold: no '/', no NUL, not "." or "..", not empty.
std::string host_name(const uint8_t* p, size_t n)
{
    std::string name;
    for (size_t i = 0; i < n; ++i) {
        name += (p[i] == '/' || p[i] == 0) ? '_' : static_cast<char>(p[i]);
    }
    if (name.empty() || name == "." || name == "..") {
        name += "x";
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    const std::string root = fuzz_folder() + "/disc";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root);
    std::vector<std::string> folders = {root};  // the open folder at each depth
    size_t at = 0;
    bool linked = false;
    for (size_t made = 0; made < MAX_ENTRIES && at + 3 <= size; ++made) {
        const int depth = data[at] % MAX_DEPTH;
        const uint8_t kind = data[at + 1];
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        const std::string name = host_name(data + at + 3, length);
        at += 3 + length;
        const std::string parent = folders[std::min<size_t>(depth, folders.size() - 1)];
        const std::string path = parent + "/" + name;
        if (kind & 1) {
            fs::create_directory(path, ignored);
            folders.resize(std::min<size_t>(depth, folders.size() - 1) + 1);
            folders.push_back(path);
            continue;
        }
        size_t bytes = 0;
        if (at + 2 <= size) {
            bytes = data[at] | (size_t{data[at + 1]} << 8);
            at += 2;
        }
        if (kind & 2) {
            // One loop at most: two would branch at every level, and the
            // reader's file limit, not a fault, would end the walk.
            if (!linked) {
                fs::create_symlink(fuzz_folder(), path, ignored);
            }
            linked = true;
            continue;
        }
        std::string content;
        while (content.size() < bytes) {
            content += name;
        }
        content.resize(bytes);
        // A name taken by a folder or a link stays as it is.
        if (FILE* out = fopen(path.c_str(), "wbx")) {
            fwrite(content.data(), 1, content.size(), out);
            fclose(out);
        }
    }
    char error[DISC_ERROR_SIZE];
    std::memset(error, 0x55, sizeof error);
    DiscImage* opened = disc_image_open(root.c_str(), error, sizeof error);
    if (opened == nullptr) {
        fuzz_check(std::memchr(error, 0, sizeof error) != nullptr && error[0] != '\0');
        return 0;
    }
    fuzz_walk_disc(opened);
    disc_image_close(opened);
    return 0;
}
