// Opening a disc by kind, the file table and lookups in it.
#include "platform/files/disc_image_internal.h"

#include "platform/files/disc_text.h"
#include "platform/files/host_files.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>

namespace {

// Compared ignoring case, and only once the path is known to be a host file. A match merely picks
// the "unsupported format" message; ".bin" has its own branch and message before this table is
// consulted.
constexpr const char* UNSUPPORTED_SUFFIXES[] = {
    ".zip", ".7z", ".rar", ".chd", ".mdf", ".mds", ".nrg", ".ccd", ".img", ".cdi",
};

}  // namespace

// The order of the tests matters. Folders come before suffixes, so a folder named "game.iso" opens
// as a folder, and the size check comes before them too, so a missing "game.cue" is reported as
// missing instead of reaching the cue reader.
DiscImage* disc_image_open(const char* path, char* error, size_t error_size)
{
    char message[DISC_ERROR_SIZE] = {};
    DiscImage* image = nullptr;
    uint64_t size = 0;
    if (path == nullptr || path[0] == '\0') {
        set_error_text(message, "no disc path given");
    } else if (host_is_directory(path)) {
        image = disc_image_open_directory(path, message);
    } else if (host_file_size(path, &size) != 0) {
        if (host_name_taken(path))
            set_error_text(message, "not a regular file or a folder: %s", path);
        else
            set_error_text(message, "%s: %s", DISC_NO_SUCH_FILE_TEXT, path);
    } else if (has_suffix_nocase(path, ".cue")) {
        image = disc_image_open_cue(path, message);
    } else if (has_suffix_nocase(path, ".iso")) {
        image = disc_image_open_iso(path, size, message);
    } else if (has_suffix_nocase(path, ".bin")) {
        set_error_text(message, "%s (%s)", DISC_BARE_BIN_TEXT, path);
    } else if (std::any_of(std::begin(UNSUPPORTED_SUFFIXES), std::end(UNSUPPORTED_SUFFIXES),
                   [path](const char* suffix) { return has_suffix_nocase(path, suffix) != 0; })) {
        set_error_text(message, "%s (%s)", DISC_UNSUPPORTED_FORMAT_TEXT, path);
    } else {
        set_error_text(message, "unsupported disc image type (expected a .cue, a .iso or a directory): %s", path);
    }
    // On success the caller's buffer is left untouched. On failure a buffer of 8 bytes gets at
    // most 7 characters and the zero byte.
    if (image == nullptr && error != nullptr && error_size > 0) {
        size_t length = strnlen(message, sizeof message - 1);
        if (length > error_size - 1) {
            length = error_size - 1;
        }
        memcpy(error, message, length);
        error[length] = '\0';
    }
    return image;
}

// Leaves an empty table with null and zero fields, so a second call does nothing and rows can be
// added again.
void disc_image_free_files(DiscImage* image)
{
    for (int i = 0; i < image->file_count; ++i) {
        free(image->files[i].name);
        free(image->files[i].host_name);
    }
    free(image->files);
    image->files = nullptr;
    image->file_count = 0;
    image->file_capacity = 0;
}

void disc_image_close(DiscImage* image)
{
    if (image == nullptr) {
        return;
    }
    // A plain read of map_state, so no other thread may still be opening a file on this image when
    // it closes.
    if (image->map_state == DISC_MAP_MAPPED) {
        disc_map_release(image->map_slot);  // open files keep their shares
    }
    disc_image_free_files(image);
    CueTrackList tracks{image->tracks, image->track_count};
    cue_track_list_free(&tracks);
    free(image->directory);
    free(image->data_file);
    free(image);
}

// The row is copied with its string pointers, not the strings. Growth may move the table, so no
// pointer or reference to a row may be kept across this call.
int disc_image_add_entry(DiscImage* image, const DiscFileEntry* row, char* error)
{
    if (image->file_count >= DISC_MAX_FILES) {
        return set_error_text(error, "too many files on the disc (more than %d)", DISC_MAX_FILES);
    }
    if (image->file_count == image->file_capacity) {
        // Capacity goes 256, 512, 1024 and so on; the DISC_MAX_FILES check stops it at 262144, far
        // from overflowing an int.
        int capacity = image->file_capacity == 0 ? 256 : image->file_capacity * 2;
        // The result is held apart from image->files, because a failed realloc leaves the old
        // table allocated and it must still be freed with the image.
        void* grown = realloc(image->files, static_cast<size_t>(capacity) * sizeof(DiscFileEntry));
        if (grown == nullptr) {
            return set_error_text(error, "out of memory");
        }
        image->files = static_cast<DiscFileEntry*>(grown);
        image->file_capacity = capacity;
    }
    image->files[image->file_count] = *row;
    return image->file_count++;
}

// disc_dir_find_child needs a directory's children in this order. Rows move but no parent or
// first_child index is adjusted, so sort before other rows refer to these by index.
void disc_image_sort_rows(DiscImage* image, int first, int count)
{
    // Stable, so that entries of equal names keep the order the disc gave.
    std::stable_sort(image->files + first, image->files + first + count,
        [](const DiscFileEntry& a, const DiscFileEntry& b) { return compare_entry_names(a.name, b.name) < 0; });
}

// The text need not end in a zero byte. The version is cut first, since it hides the dots:
// "README.;1" has length 9, then 7 at the ';', then 6. A name of dots alone gives 0.
size_t iso_name_length(const char* name, size_t length)
{
    const void* version = memchr(name, ';', length);
    if (version != nullptr) {
        length = static_cast<size_t>(static_cast<const char*>(version) - name);
    }
    while (length > 0 && name[length - 1] == '.') {
        --length;
    }
    return length;
}

// disc_dir_find_child calls compare_nocase_ascii directly, so a change of order here must be made
// there too, or its search misses names.
int compare_entry_names(const char* a, const char* b)
{
    return compare_nocase_ascii(a, b);
}

int has_suffix_nocase(const char* text, const char* suffix)
{
    size_t text_length = strlen(text);
    size_t suffix_length = strlen(suffix);
    return text_length >= suffix_length && compare_nocase_ascii(text + text_length - suffix_length, suffix) == 0;
}

// Each byte is widened before its shift; as a plain int, a top byte of 128 or more would be
// shifted into the sign bit. Bytes 00 08 00 00 give 2048.
uint32_t read_u32_le(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// Binary search over the consecutive, sorted child rows. `name` must already be without version
// and trailing dots. Among equal names the row met first wins: with rows 4 to 6 and equal names in
// 4 and 5, row 5 is returned.
int disc_dir_find_child(const DiscImage* image, int directory, const char* name)
{
    const DiscFileEntry& dir = image->files[directory];
    if (!dir.is_dir || dir.child_count <= 0) {
        return -1;
    }
    int low = dir.first_child;
    int high = dir.first_child + dir.child_count - 1;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        int order = compare_nocase_ascii(name, image->files[middle].name);
        if (order == 0) {
            return middle;
        }
        if (order < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return -1;
}

// Walks the path one component at a time from row 0, keeping the rows passed through on a stack so
// that ".." can step back.
int disc_image_find_path(const DiscImage* image, const char* path)
{
    if (image == nullptr || path == nullptr || image->file_count == 0) {
        return -1;
    }
    int stack[DISC_LOOKUP_STACK];
    int depth = 0;
    int current = 0;
    const char* p = path;
    while (*p != '\0') {
        while (is_path_separator(static_cast<unsigned char>(*p))) {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && !is_path_separator(static_cast<unsigned char>(*p))) {
            ++p;
        }
        size_t length = static_cast<size_t>(p - start);
        // An empty component arises only from separators at the end of the path, so "" and "\"
        // both leave the root as the result.
        if (length == 0 || (length == 1 && start[0] == '.')) {
            continue;
        }
        // Must be tested before iso_name_length, which would strip ".." to nothing. Stepping above
        // the root fails.
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            if (depth == 0) {
                return -1;
            }
            current = stack[--depth];
            continue;
        }
        if (length >= 256) {
            return -1;
        }
        char component[256];
        size_t cut = iso_name_length(start, length);
        // Refuses names that are only dots or a version, such as "..." or ";1". The stack bound
        // lets a path go 33 levels down and refuses the 34th.
        if (cut == 0 || depth >= DISC_LOOKUP_STACK) {
            return -1;
        }
        memcpy(component, start, cut);
        component[cut] = '\0';
        int child = disc_dir_find_child(image, current, component);
        // Also the way out when a path goes on below a file, as a file has no children.
        if (child < 0) {
            return -1;
        }
        stack[depth++] = current;
        current = child;
    }
    return current;
}

void disc_image_entry_info(const DiscImage* image, int row, DiscEntryInfo* info)
{
    const DiscFileEntry& entry = image->files[row];
    info->name = entry.name;
    info->size = entry.is_dir ? 0 : entry.size;
    info->is_dir = entry.is_dir;
    info->index = row;
}

// Only the index is checked, so an info must be used with the image that gave it.
int disc_entry_info_valid(const DiscImage* image, const DiscEntryInfo* info)
{
    return image != nullptr && info != nullptr && info->index >= 0 && info->index < image->file_count;
}

int32_t disc_image_kind(const DiscImage* image)
{
    return image != nullptr ? image->kind : 0;
}

int disc_image_lookup(const DiscImage* image, const char* path, DiscEntryInfo* info)
{
    int row = disc_image_find_path(image, path);
    if (row < 0) {
        return 0;
    }
    if (info != nullptr) {
        disc_image_entry_info(image, row, info);
    }
    return 1;
}

int disc_dir_child_count(const DiscImage* image, const DiscEntryInfo* info)
{
    if (!disc_entry_info_valid(image, info) || !image->files[info->index].is_dir) {
        return -1;
    }
    return image->files[info->index].child_count;
}

// Child i is simply row first_child + i: with first_child 40, child 2 is row 42.
int disc_dir_child(const DiscImage* image, const DiscEntryInfo* directory, int i, DiscEntryInfo* info)
{
    if (info == nullptr || i < 0 || !disc_entry_info_valid(image, directory)) {
        return 0;
    }
    const DiscFileEntry& dir = image->files[directory->index];
    if (!dir.is_dir || i >= dir.child_count) {
        return 0;
    }
    disc_image_entry_info(image, dir.first_child + i, info);
    return 1;
}

// A null image also gives 0, because both lookups fail.
int disc_image_disc_number(const DiscImage* image)
{
    bool first = disc_image_lookup(image, "DATA\\1CD.ID", nullptr) != 0;
    bool second = disc_image_lookup(image, "DATA\\2CD.ID", nullptr) != 0;
    if (first && second) {
        return -1;
    }
    return first ? 1 : second ? 2 : 0;
}

int32_t disc_image_track_count(const DiscImage* image)
{
    return image != nullptr ? image->track_count : 0;
}

int disc_image_get_track(const DiscImage* image, int number, CueTrack* out)
{
    if (image == nullptr) {
        return 0;
    }
    for (int i = 0; i < image->track_count; ++i) {
        if (image->tracks[i].number == number) {
            if (out != nullptr) {
                *out = image->tracks[i];
            }
            return 1;
        }
    }
    return 0;
}
