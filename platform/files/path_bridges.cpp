// The path-based bridges: attributes, delete and move inside the sandbox,
// the current directory and full path names on the guest's drive "C:".
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/files/file_bridges.h"
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"
#include "platform/files/host_files.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr size_t DRIVE_PATH_SIZE = GUEST_PATH_SIZE + 3;  // "C:\" + path

uint32_t file_attributes_for_type(int type) {
    return type == SDL_PATHTYPE_DIRECTORY ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

// Normalises argument i; false after setting the last error.
bool take_path(uint32_t i, char out[GUEST_PATH_SIZE]) {
    if (normalize_guest_path(bridge_arg(i), out)) return true;
    guest().last_error = ERROR_FILENAME_EXCED_RANGE;
    return false;
}

}  // namespace

void imp_GetFileAttributesA() {
    char path[GUEST_PATH_SIZE];
    if (!take_path(0, path)) {
        bridge_return(INVALID_FILE_ATTRIBUTES, 1);
        return;
    }
    if (path[0] == '\0') {
        bridge_return(FILE_ATTRIBUTE_DIRECTORY, 1);
        return;
    }
    char host[HOST_PATH_SIZE];
    uint32_t error = 0;
    const int type = resolve_for_read(path, host, nullptr, &error, nullptr);
    if (type == SDL_PATHTYPE_NONE) {
        guest().last_error = error;
        bridge_return(INVALID_FILE_ATTRIBUTES, 1);
        return;
    }
    bridge_return(file_attributes_for_type(type), 1);
}

// Only the sandbox is ever changed: a file that only the read side holds
// reports that it does not exist.
void imp_DeleteFileA() {
    char path[GUEST_PATH_SIZE];
    if (!take_path(0, path)) {
        bridge_return(0, 1);
        return;
    }
    char host[HOST_PATH_SIZE];
    uint32_t error = 0;
    const int type = resolve_in_root(sandbox_root(), path, host, nullptr, &error);
    bool ok = false;
    HeldNewFile held;
    if (type == SDL_PATHTYPE_NONE)
        guest().last_error = error;
    else if (type != SDL_PATHTYPE_FILE || held_new_file(host, &held) || !(ok = remove_resolved(host) == 0))
        guest().last_error = ERROR_ACCESS_DENIED;
    bridge_return(ok ? 1 : 0, 1);
}

void imp_MoveFileA() {
    char from[GUEST_PATH_SIZE], to[GUEST_PATH_SIZE];
    if (!take_path(0, from) || !take_path(1, to)) {
        bridge_return(0, 2);
        return;
    }
    // The sandbox root itself is never moved, as it is never deleted.
    if (from[0] == '\0') {
        guest().last_error = ERROR_ACCESS_DENIED;
        bridge_return(0, 2);
        return;
    }
    char from_host[HOST_PATH_SIZE], to_host[HOST_PATH_SIZE];
    uint32_t from_error = 0, to_error = 0;
    // A read-side source is first copied in; the read side never changes.
    const int from_type = resolve_for_write(from, from_host, true, nullptr, &from_error);
    if (from_type == SDL_PATHTYPE_NONE) {
        guest().last_error = from_error != 0 ? from_error : ERROR_FILE_NOT_FOUND;
        bridge_return(0, 2);
        return;
    }
    // A file the guest still writes (not yet under its name, or about to
    // replace it) stays where its close puts it: the host refuses the move.
    HeldNewFile held;
    if (held_new_file(from_host, &held)) {
        guest().last_error = ERROR_ACCESS_DENIED;
        bridge_return(0, 2);
        return;
    }
    const int to_type = resolve_for_write(to, to_host, false, nullptr, &to_error);
    if (to_host[0] == '\0') {  // refused: too long, or a link on the way
        guest().last_error = to_error;
        bridge_return(0, 2);
        return;
    }
    // Windows never replaces an existing target; POSIX rename would, so the
    // rename itself refuses one too.
    if (to_type != SDL_PATHTYPE_NONE || host_name_taken(to_host)) {
        guest().last_error = ERROR_ALREADY_EXISTS;
        bridge_return(0, 2);
        return;
    }
    const bool ok = rename_resolved(from_host, to_host) == 0;
    if (!ok) guest().last_error = ERROR_ACCESS_DENIED;
    bridge_return(ok ? 1 : 0, 2);
}

void imp_GetCurrentDirectoryA() {
    char current[GUEST_PATH_SIZE];
    get_current_directory(current);
    char text[DRIVE_PATH_SIZE];
    const int length = std::snprintf(text, sizeof text, "C:\\%s", current);
    write_guest_string(bridge_arg(1), bridge_arg(0), text);
    bridge_return(static_cast<uint32_t>(length), 2);
}

// The folder need not exist, as on a drive the game does not check.
void imp_SetCurrentDirectoryA() {
    char path[GUEST_PATH_SIZE];
    if (!take_path(0, path)) {
        bridge_return(0, 1);
        return;
    }
    set_current_directory(path);
    std::fprintf(stderr, "[files] chdir C:\\%s\n", path);
    bridge_return(1, 1);
}

void imp_GetFullPathNameA() {
    const uint32_t size = bridge_arg(1);
    const uint32_t buffer = bridge_arg(2);
    const uint32_t file_part_va = bridge_arg(3);
    char path[GUEST_PATH_SIZE];
    if (!take_path(0, path)) {
        bridge_return(0, 4);
        return;
    }
    char text[DRIVE_PATH_SIZE];
    const uint32_t length = static_cast<uint32_t>(std::snprintf(text, sizeof text, "C:\\%s", path));
    if (size < length + 1) {
        bridge_return(length + 1, 4);
        return;
    }
    write_guest_string(buffer, size, text);
    if (file_part_va != 0) {
        const uint32_t last = static_cast<uint32_t>(std::strrchr(text, '\\') - text);
        write_u32(file_part_va, buffer + last + 1);
    }
    bridge_return(length, 4);
}
