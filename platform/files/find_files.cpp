// FindFirstFileA, FindNextFileA and FindClose: one folder's matches, from
// the first place that has the folder and a match, built whole at the
// first call.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/files/file_bridges.h"
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/kernel/handles.h"
#include "runtime/kernel/sync.h"
#include "runtime/memory/guest_memory.h"

namespace {

// State of one search while its list is being filled. The capacity lives here and not in the
// FindList, so rows can be added only while this collector exists. It has to start at 0 beside the
// zeroed entries pointer of a new list.
struct FindCollector {
    FindList* list;
    const char* pattern;
    int32_t capacity;
};

// The zeroed block gives null entries, a count of 0 and position 0. The single reference belongs
// to the caller until a handle takes the list or release_handle_object drops it.
FindList* new_find_list() {
    FindList* list = static_cast<FindList*>(SDL_calloc(1, sizeof(FindList)));
    if (list) SDL_SetAtomicInt(&list->refcount, 1);
    return list;
}

// The next free row, or null: names that do not fit are never stored, and a
// failed growth skips the entry.
FindEntry* find_list_grow(FindCollector* c, const char* name) {
    if (std::strlen(name) >= GUEST_PATH_SIZE) return nullptr;
    FindList* list = c->list;
    if (list->count == c->capacity) {
        // Room grows 16, 32, 64 and so on. When SDL_realloc fails the old block stays valid, so
        // the rows gathered so far survive.
        const int32_t capacity = c->capacity == 0 ? 16 : 2 * c->capacity;
        void* grown = SDL_realloc(list->entries, sizeof(FindEntry) * static_cast<size_t>(capacity));
        if (!grown) return nullptr;
        list->entries = static_cast<FindEntry*>(grown);
        c->capacity = capacity;
    }
    return &list->entries[list->count];
}

// The name and the path examined may differ: the dot rows pass the folder's own path, and held
// files pass their hidden file under the guest's name.
void find_list_add_host(FindCollector* c, const char* name, const char* entry_path) {
    FindEntry* row = find_list_grow(c, name);
    // A link among the entries is not listed: no name reaches through one.
    if (!row || host_entry_type_nofollow(entry_path, &row->info) <= SDL_PATHTYPE_NONE) return;
    SDL_strlcpy(row->name, name, sizeof row->name);
    ++c->list->count;
}

void find_list_add_disc(FindCollector* c, const char* name, const DiscEntryInfo* info) {
    FindEntry* row = find_list_grow(c, name);
    if (!row) return;
    // A disc entry gets no times here. Zero is the Unix epoch in SDL_Time, so write_filetime later
    // turns it into the start of 1970.
    SDL_zero(row->info);
    row->info.type = info->is_dir ? SDL_PATHTYPE_DIRECTORY : SDL_PATHTYPE_FILE;
    row->info.size = info->size;
    SDL_strlcpy(row->name, name, sizeof row->name);
    ++c->list->count;
}

// Every path returns SDL_ENUM_CONTINUE, so one entry that is skipped or does not fit never cuts
// the listing short.
SDL_EnumerationResult SDLCALL find_collect_callback(void* userdata, const char* folder, const char* name) {
    FindCollector* c = static_cast<FindCollector*>(userdata);
    // An unfinished new file of the sandbox is not the guest's.
    if (is_replacement_name(name) || !match_dos_pattern(c->pattern, name)) return SDL_ENUM_CONTINUE;
    const size_t n = std::strlen(folder);
    // The folder may arrive with or without its trailing separator: "save/" and "save" both give
    // "save/A.DAT".
    const bool separated = n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\');
    char entry[HOST_PATH_SIZE];
    const int length = std::snprintf(entry, sizeof entry, "%s%s%s", folder, separated ? "" : "/", name);
    // A path that does not fit would name another entry.
    if (length > 0 && static_cast<size_t>(length) < sizeof entry) find_list_add_host(c, name, entry);
    return SDL_ENUM_CONTINUE;
}

// The new files the guest still writes in this sandbox folder, listed
// under their names as files written in place would be: a rewrite's row
// shows the new content, a new file's row is added.
void add_held_new_files(FindCollector* c, const char* host_folder) {
    HeldNewFile* held = nullptr;
    const int n = held_new_files_in(host_folder, &held);
    for (int i = 0; i < n; ++i) {
        const char* name = std::strrchr(held[i].host, '/') + 1;
        if (!match_dos_pattern(c->pattern, name)) continue;
        FindEntry* row = nullptr;
        // Host names are compared exactly, case included, and the search stops at the first hit.
        for (int32_t r = 0; r < c->list->count && !row; ++r)
            if (std::strcmp(c->list->entries[r].name, name) == 0) row = &c->list->entries[r];
        SDL_PathInfo info;
        if (row) {
            // The details go through a local copy, so a hidden file that cannot be examined leaves
            // the row as it was enumerated.
            if (host_entry_type_nofollow(held[i].hidden, &info) == SDL_PATHTYPE_FILE) row->info = info;
        } else {
            find_list_add_host(c, name, held[i].hidden);
        }
    }
    SDL_free(held);
}

// Orders names without regard to case, by unsigned bytes so that values above 127 are not
// negative. A shorter name precedes its extensions: "AB" against "ab1" ends in 0 - '1', which is
// below zero.
int SDLCALL compare_find_entries(const void* a, const void* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(static_cast<const FindEntry*>(a)->name);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(static_cast<const FindEntry*>(b)->name);
    for (;; ++x, ++y) {
        const int d = SDL_toupper(*x) - SDL_toupper(*y);
        if (d != 0 || *x == 0) return d;
    }
}

// Sorts, puts "." and ".." first when the pattern takes the empty name, and
// drops an empty list.
FindList* find_list_finish(FindCollector* c, const char* host_folder, const DiscEntryInfo* disc_folder,
                           uint32_t* error) {
    FindList* list = c->list;
    if (list->count > 1)
        SDL_qsort(list->entries, static_cast<size_t>(list->count), sizeof(FindEntry), compare_find_entries);
    const int32_t sorted = list->count;
    // With such a pattern even an empty folder normally yields a list, the dot rows, and
    // search_folder then looks no further.
    if (match_dos_pattern(c->pattern, "")) {
        for (const char* dots : {".", ".."}) {
            // Both dot rows carry the details of the searched folder itself, ".." included.
            // Exactly one of host_folder and disc_folder is given.
            if (host_folder)
                find_list_add_host(c, dots, host_folder);
            else
                find_list_add_disc(c, dots, disc_folder);
        }
    }
    // The dots were appended after the sort, so they now sit at the end. With 5 sorted rows and 2
    // dots, rows 5 and 6 move to 0 and 1, and rows 0 to 4 move to 2 to 6.
    const int32_t added = list->count - sorted;
    if (added > 0) {
        FindEntry* rows = static_cast<FindEntry*>(SDL_malloc(sizeof(FindEntry) * static_cast<size_t>(list->count)));
        if (rows) {
            std::memcpy(rows, list->entries + sorted, sizeof(FindEntry) * static_cast<size_t>(added));
            std::memcpy(rows + added, list->entries, sizeof(FindEntry) * static_cast<size_t>(sorted));
            SDL_free(list->entries);
            // The new block holds exactly count rows and the collector's capacity no longer
            // describes it, so nothing may be added from here on.
            list->entries = rows;
        } else {
            list->count = sorted;  // no room to put them first: leave them out
        }
    }
    if (list->count == 0) {
        // This drops the only reference, so the list must not be touched afterwards. The null
        // result sends search_folder on to its next place.
        release_handle_object(HANDLE_FIND_LIST, list);
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    return list;
}

FindList* find_in_host_dir(const char* root, const char* folder, const char* pattern, uint32_t* error) {
    char host[HOST_PATH_SIZE];
    uint32_t lookup_error = 0;
    // Only a name that is too long keeps its own error; a missing folder, or a file in its place,
    // is reported as a path not found.
    if (resolve_in_root(root, folder, host, nullptr, &lookup_error) != SDL_PATHTYPE_DIRECTORY) {
        *error = lookup_error == ERROR_FILENAME_EXCED_RANGE ? lookup_error : LOOKUP_PATH_NOT_FOUND;
        return nullptr;
    }
    FindList* list = new_find_list();
    if (!list) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    FindCollector c{list, pattern, 0};
    SDL_EnumerateDirectory(host, find_collect_callback, &c);
    // This compares pointers, not text, so the caller has to pass the very pointer that
    // sandbox_root() returns.
    if (root == sandbox_root()) add_held_new_files(&c, host);
    return find_list_finish(&c, host, nullptr, error);
}

// The disc counterpart of find_in_host_dir: the children come from the image's table, and dir also
// supplies the details of the dot rows.
FindList* find_in_disc_dir(int disc, const char* folder, const char* pattern, uint32_t* error) {
    const DiscImage* image = game_disc(disc);
    DiscEntryInfo dir{};
    if (!image || !disc_image_lookup(image, folder, &dir) || !dir.is_dir) {
        *error = LOOKUP_PATH_NOT_FOUND;
        return nullptr;
    }
    FindList* list = new_find_list();
    if (!list) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    FindCollector c{list, pattern, 0};
    const int children = disc_dir_child_count(image, &dir);
    for (int i = 0; i < children; ++i) {
        DiscEntryInfo child{};
        if (disc_dir_child(image, &dir, i, &child) && match_dos_pattern(pattern, child.name))
            find_list_add_disc(&c, child.name, &child);
    }
    return find_list_finish(&c, nullptr, &dir, error);
}

// A FILETIME is two 32-bit halves, the low one first.
void write_filetime(uint32_t va, SDL_Time time) {
    Uint32 low = 0, high = 0;
    SDL_TimeToWindows(time, &low, &high);
    write_u32(va, low);
    write_u32(va + 4, high);
}

// Fills a WIN32_FIND_DATAA in guest memory. The fields not written below, such as the short
// alternate name, stay zero from the memset.
void fill_find_data(uint32_t va, const FindEntry* row) {
    std::memset(guest_ptr(va), 0, WIN32_FIND_DATA_SIZE);
    const bool dir = row->info.type == SDL_PATHTYPE_DIRECTORY;
    write_u32(va, dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    write_filetime(va + 4, row->info.create_time);
    write_filetime(va + 12, row->info.access_time);
    write_filetime(va + 20, row->info.modify_time);
    const uint64_t size = dir ? 0 : row->info.size;
    // The high half of the size comes before the low half: a file of 0x100000005 bytes stores 1 at
    // offset 28 and 5 at offset 32.
    write_u32(va + 28, static_cast<uint32_t>(size >> 32));
    write_u32(va + 32, static_cast<uint32_t>(size));
    SDL_memcpy(guest_ptr(va + 44), row->name, std::strlen(row->name) + 1);
}

// The folder's list from the sandbox, the read roots, then the discs.
FindList* search_folder(const char* folder, const char* pattern, uint32_t* error) {
    FindList* list = find_in_host_dir(sandbox_root(), folder, pattern, error);
    for (int i = 0; !list && i < read_root_count(); ++i) list = find_in_host_dir(read_root(i), folder, pattern, error);
    if (list || !disc_mode()) return list;
    const char* rest = strip_install_prefix(folder);
    // The game's saves live only in the sandbox.
    if (rest && data_game_prefix(rest) != 0) rest = nullptr;
    const int active = active_disc();
    // The active disc is asked for the folder as given, then without its install prefix; the other
    // disc is asked only for the stripped form.
    list = find_in_disc_dir(active, folder, pattern, error);
    if (!list && rest) list = find_in_disc_dir(active, rest, pattern, error);
    // Discs are numbered 1 and 2, so 3 - active is the other one.
    if (!list && rest) list = find_in_disc_dir(3 - active, rest, pattern, error);
    return list;
}

}  // namespace

void imp_FindFirstFileA() {
    const uint32_t data_va = bridge_arg(1);
    char path[GUEST_PATH_SIZE];
    if (!normalize_guest_path(bridge_arg(0), path)) {
        guest().last_error = ERROR_FILENAME_EXCED_RANGE;
        bridge_return(INVALID_HANDLE_VALUE, 2);
        return;
    }
    char folder[GUEST_PATH_SIZE];
    // "DATA\*.SAV" splits into folder "DATA" and pattern "*.SAV". Without a backslash the folder
    // is empty, meaning the root, and the whole text is the pattern.
    const char* slash = std::strrchr(path, '\\');
    const char* raw_pattern = slash ? slash + 1 : path;
    const size_t folder_length = slash ? static_cast<size_t>(slash - path) : 0;
    std::memcpy(folder, path, folder_length);
    folder[folder_length] = '\0';
    char pattern[GUEST_PATH_SIZE];
    convert_dos_pattern(raw_pattern, pattern);

    uint32_t error = 0;
    FindList* list = search_folder(folder, pattern, &error);
    if (take_files_log_line()) std::fprintf(stderr, "[files] find \"%s\"%s\n", path, list ? "" : " (none)");
    if (!list) {
        guest().last_error = error;
        bridge_return(INVALID_HANDLE_VALUE, 2);
        return;
    }
    // Set before the handle exists, since from then on FindNextFileA can reach the list.
    list->position = 1;  // row 0 goes out now
    const uint32_t handle = handle_alloc(list, HANDLE_FIND_LIST);
    if (handle == 0) {
        release_handle_object(HANDLE_FIND_LIST, list);
        guest().last_error = ERROR_TOO_MANY_OPEN_FILES;
        bridge_return(INVALID_HANDLE_VALUE, 2);
        return;
    }
    fill_find_data(data_va, &list->entries[0]);
    bridge_return(handle, 2);
}

void imp_FindNextFileA() {
    // The reference taken here keeps the list alive while its row is copied, even if another
    // thread closes the handle meanwhile. The release below gives it back.
    FindList* list = static_cast<FindList*>(handle_get_ref(bridge_arg(0), HANDLE_FIND_LIST));
    if (!list) {
        guest().last_error = ERROR_INVALID_HANDLE;
        bridge_return(0, 2);
        return;
    }
    // The lock covers only the position, because the rows no longer change once a handle exists.
    // Two threads therefore get different rows.
    spin_lock(&list->position_lock);
    const int32_t row = list->position;
    // The position stops at count, so calls past the end keep failing. With 3 rows, FindFirstFileA
    // gives row 0, two calls give rows 1 and 2, and the next reports ERROR_NO_MORE_FILES.
    if (row < list->count) ++list->position;
    spin_unlock(&list->position_lock);
    const bool ok = row < list->count;
    if (ok)
        fill_find_data(bridge_arg(1), &list->entries[row]);
    else
        guest().last_error = ERROR_NO_MORE_FILES;
    release_handle_object(HANDLE_FIND_LIST, list);
    bridge_return(ok ? 1 : 0, 2);
}

// The list can outlive this call while a running FindNextFileA still holds its own reference.
void imp_FindClose() {
    handle_close(bridge_arg(0));
    bridge_return(1, 1);
}
