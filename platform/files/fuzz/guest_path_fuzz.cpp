// Guest paths through normalisation and resolution over a temporary sandbox
// and read root that hold symbolic links to a folder outside and names that
// differ only outside ASCII letters. The first byte chooses the lookup
// (read, write, write with copy-on-write, create); the rest is a current
// directory and a path, split at the first NUL. Whatever the text, a
// normalised path is short, has no "." or ".." part, and resolves to a host
// path inside a root (the sandbox for writes) or to nothing, each part of the
// host path is the guest's part with at most the case of ASCII letters
// changed (so distinct names stay distinct files: every file holds the name
// that made it, and a read finds only a file of its own name), and the
// folder outside never changes.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/disc_text.h"
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"
#include "platform/files/host_beneath.h"
#include "tests/fuzz_guest.h"

namespace fs = std::filesystem;

namespace {

fs::path base;
std::string sandbox, game, outside;
int inputs;

void remove_base() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

// Names that only a fold beyond ASCII letters would take for one another.
const char* const near_names[] = {"HI\xE8.DAT", "\xC3\x9F.DAT", "\xE2\x84\xAA.DAT", "\x80\x81.DAT", "MiXeD.DaT"};

// Every file holds the guest name it was made under.
void plant_file(const std::string& root, const std::string& guest_name) {
    std::string host = root + "/" + guest_name;
    for (char& c : host) c = c == '\\' ? '/' : c;
    std::ofstream(host) << guest_name;
}

void plant_sandbox() {
    std::error_code ignored;
    fs::remove_all(sandbox, ignored);
    fs::create_directories(sandbox + "/DATA/GAME");
    plant_file(sandbox, "DATA\\GAME\\SAVE1.DAT");
    for (const char* name : near_names) plant_file(sandbox, std::string("DATA\\S") + name);
    fs::create_symlink(outside, sandbox + "/OUT");
    fs::create_symlink(outside + "/victim.txt", sandbox + "/DATA/LINK.DAT");
    fs::create_symlink(outside + "/new.txt", sandbox + "/DATA/DANGLE.DAT");
}

bool inside(const std::string& host, const std::string& root) {
    return host == root || (host.compare(0, root.size(), root) == 0 && host[root.size()] == '/');
}

// Each part of the host path below its root is the guest's part, equal but
// for the case of ASCII letters.
bool names_the_guest_path(const std::string& host, const std::string& root, const char* path) {
    if (host.size() == root.size()) return *path == '\0';
    std::string relative = host.substr(root.size() + 1);
    std::string guest = path;
    for (char& c : guest) c = c == '\\' ? '/' : c;
    return relative.size() == guest.size() && compare_nocase_ascii(relative.c_str(), guest.c_str()) == 0;
}

// What a resolved file holds: the name it was made under ("" when it will
// not open).
std::string stamp(const char* host) {
    const int fd = open_resolved_file(host, O_RDONLY, 0);
    if (fd < 0) return "";
    char text[GUEST_PATH_SIZE + 1];
    const ssize_t n = read(fd, text, sizeof text);
    close(fd);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
}

bool outside_untouched() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(outside)) {
        (void)entry;
        ++count;
    }
    std::ifstream in(outside + "/victim.txt");
    std::string text;
    std::getline(in, text);
    return count == 1 && text == "keep";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/path-fuzz-XXXXXX";
    fuzz_require(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    base = pattern;
    std::atexit(remove_base);
    sandbox = (base / "sandbox").string();
    game = (base / "game").string();
    outside = (base / "outside").string();
    fs::create_directories(outside);
    std::ofstream(outside + "/victim.txt") << "keep\n";
    fs::create_directories(game + "/DATA/SUB");
    plant_file(game, "DATA\\ROOT.DAT");
    plant_file(game, "DATA\\SUB\\DEEP.DAT");
    for (const char* name : near_names) plant_file(game, std::string("DATA\\R") + name);
    fs::create_symlink(outside, game + "/LINKDIR");
    fs::create_symlink(outside + "/victim.txt", game + "/DATA/PEEK.DAT");
    plant_sandbox();
    SDL_setenv_unsafe("TS_WRITE_ROOT", sandbox.c_str(), 1);
    SDL_setenv_unsafe("TS_FILES_LOG", "0", 1);
    fuzz_require(init_file_roots((game + "/GDIMORVA.EXE").c_str()) == 1, "roots");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (++inputs % 500 == 0) plant_sandbox();  // what writes made is taken away now and then
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    const std::string cwd_text = split == std::string::npos ? "" : rest.substr(0, split);
    const std::string path_text = split == std::string::npos ? rest : rest.substr(split + 1);

    char cwd[GUEST_PATH_SIZE];
    set_current_directory(normalize_guest_text(cwd_text.c_str(), cwd) ? cwd : "");
    char path[GUEST_PATH_SIZE];
    std::memset(path, 'x', sizeof path);
    if (!normalize_guest_text(path_text.c_str(), path)) {
        fuzz_require(path[0] == '\0', "a refused path is emptied");
        return 0;
    }
    fuzz_require(std::strlen(path) < GUEST_PATH_SIZE, "normalised path fits");
    int parts = 0;
    char copy[GUEST_PATH_SIZE];
    std::strcpy(copy, path);
    char* save = nullptr;
    for (char* c = strtok_r(copy, "\\", &save); c; c = strtok_r(nullptr, "\\", &save), ++parts)
        fuzz_require(std::strcmp(c, ".") != 0 && std::strcmp(c, "..") != 0, "no dot parts");
    fuzz_require(parts <= 64, "at most 64 parts");

    char host[HOST_PATH_SIZE];
    uint32_t error = 0;
    int type;
    const int op = data[0] % 4;
    if (op == 0)
        type = resolve_for_read(path, host, nullptr, &error, nullptr);
    else
        type = resolve_for_write(path, host, op == 2, nullptr, &error);
    if (host[0] != '\0') {
        const bool in_sandbox = inside(host, sandbox);
        fuzz_require(in_sandbox || (op == 0 && inside(host, game)), "host path inside a root");
        fuzz_require(std::strstr(host, "/../") == nullptr && std::strstr(host, "/./") == nullptr, "no climbing");
        fuzz_require(names_the_guest_path(host, in_sandbox ? sandbox : game, path), "the host path names the guest's");
        if (type == SDL_PATHTYPE_FILE) {
            const std::string made_as = stamp(host);
            fuzz_require(made_as.empty() || compare_nocase_ascii(made_as.c_str(), path) == 0,
                         "a file is found only under its own name");
        } else if (op == 3 && type == SDL_PATHTYPE_NONE) {
            // Made beneath the sandbox as the file model makes its new files.
            const char* relative = host + sandbox.size();
            while (*relative == '/') ++relative;
            const int fd = open_beneath(sandbox.c_str(), relative, O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                fuzz_require(write(fd, path, std::strlen(path)) == static_cast<ssize_t>(std::strlen(path)), "stamp");
                close(fd);
            }
        }
    }
    fuzz_require(type != ENTRY_LINK, "a link is never answered");
    fuzz_require(outside_untouched(), "the folder outside is unchanged");
    return 0;
}
