// Folder discs: the host tree as a file table, and the CD-audio tracks that
// lie beside the disc folder.
#include "platform/files/disc_image_internal.h"

#include "platform/files/disc_text.h"
#include "platform/files/host_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The longest parent chain disc_entry_host_path will follow, root not counted; a row nested deeper
// gets null there.
constexpr int HOST_PATH_ROWS = 34;
// Track numbers 1 to 99 index the slots directly, hence one more slot than there are tracks.
constexpr int TRACK_SLOTS = 100;
constexpr int MAX_CUE_SHEETS = 16;
constexpr uint64_t AUDIO_PREGAP_BYTES = 352800;  // 150 sectors of 2352 bytes

// Passed through list_directory_utf8 to directory_entry_callback. `failed` tells
// list_host_directory that the callback has already written its message, so the general one must
// not replace it.
struct HostListContext {
    DiscImage* image;
    int directory;
    char* error;
    bool failed;
};

// A null path marks a free slot. The path belongs to the slot until find_directory_audio_tracks
// moves it into the image's track list.
struct TrackFileSlot {
    int32_t number;
    char* path;
    uint64_t size;
};

struct TrackFileScan {
    TrackFileSlot slots[TRACK_SLOTS];  // by track number; slot 0 stays empty
    int filled;
    char* cue_sheets[MAX_CUE_SHEETS];
    int cue_count;
    const char* folder;
};

int directory_entry_callback(void* context, const char* name, uint64_t size, int is_directory)
{
    auto* list = static_cast<HostListContext*>(context);
    DiscImage* image = list->image;
    size_t length = strlen(name);
    size_t cut = iso_name_length(name, length);
    // A host name with a backslash cannot be named by the guest, and its host
    // path would read the backslash as a separator: "..\..\x" would leave
    // the disc.
    if (cut == 0 || cut >= 256 || memchr(name, '\\', length) != nullptr) {
        return 0;
    }
    DiscFileEntry row{};
    row.name = static_cast<char*>(malloc(cut + 1));
    if (row.name != nullptr) {
        memcpy(row.name, name, cut);
        row.name[cut] = '\0';
    }
    // The guest sees only the first `cut` bytes, so the full host name is kept beside them for
    // disc_entry_host_path to open the real file. A null host_name means both names are the same.
    if (cut != length) {
        row.host_name = string_duplicate(name);
    }
    if (row.name == nullptr || (cut != length && row.host_name == nullptr)) {
        free(row.name);
        free(row.host_name);
        set_error_text(list->error, "out of memory");
        list->failed = true;
        return -1;
    }
    row.size = size;
    row.parent = list->directory;
    row.depth = image->files[list->directory].depth + 1;
    row.is_dir = is_directory ? 1 : 0;
    // The strings pass to the image only when the row is added; on failure they are still ours to
    // free.
    if (disc_image_add_entry(image, &row, list->error) < 0) {
        free(row.name);
        free(row.host_name);
        list->failed = true;
        return -1;
    }
    return 0;
}

int list_host_directory(DiscImage* image, int d, char* error)
{
    // A folder that links back to one above it ends here too, at this depth
    // or at the table's limit, instead of being walked for ever.
    if (image->files[d].depth >= DISC_MAX_DEPTH) {
        return set_error_text(error, "directories nested deeper than %d levels in %s", DISC_MAX_DEPTH,
            image->directory);
    }
    char* host_path = disc_entry_host_path(image, d);
    if (host_path == nullptr) {
        return set_error_text(error, "out of memory");
    }
    HostListContext context{image, d, error, false};
    // Rows are appended at the end of the table, so everything this listing adds forms one run
    // starting here, which first_child and child_count then describe.
    int first = image->file_count;
    int result = list_directory_utf8(host_path, directory_entry_callback, &context);
    if (result != 0) {
        if (!context.failed) {
            set_error_text(error, "cannot list directory %s", host_path);
        }
        free(host_path);
        return -1;
    }
    free(host_path);
    image->files[d].first_child = first;
    image->files[d].child_count = image->file_count - first;
    // Reordering is harmless only now: none of these rows has been listed yet, so no other row
    // holds one of their indexes as its parent.
    disc_image_sort_rows(image, first, image->file_count - first);
    return 0;
}

int directory_cue_callback(void* context, const char* name, uint64_t size, int is_directory)
{
    auto* scan = static_cast<TrackFileScan*>(context);
    if (is_directory) {
        return 0;
    }
    int number = parse_track_number(name);
    if (number >= 1 && number <= 99) {
        TrackFileSlot& slot = scan->slots[number];
        // The first file listed for a number keeps the slot; later ones with the same number are
        // ignored.
        if (slot.path == nullptr) {
            slot.path = path_join(scan->folder, name);
            // A named pipe or a device would block the player.
            if (slot.path != nullptr && host_file_size(slot.path, nullptr) != 0) {
                fprintf(stderr, "[disc] %s is not a regular file; skipped\n", slot.path);
                free(slot.path);
                slot.path = nullptr;
            }
            if (slot.path != nullptr) {
                slot.number = number;
                slot.size = size;
                ++scan->filled;
            }
        }
        return 0;
    }
    // Five characters means at least one before the suffix, so a file named just ".cue" is passed
    // over. Sheets beyond MAX_CUE_SHEETS are ignored too.
    if (strlen(name) >= 5 && has_suffix_nocase(name, ".cue") && scan->cue_count < MAX_CUE_SHEETS) {
        char* sheet = path_join(scan->folder, name);
        if (sheet != nullptr) {
            scan->cue_sheets[scan->cue_count++] = sheet;
        }
    }
    return 0;
}

// The sheet matches when it names exactly the track files that were found.
bool sheet_matches_slots(const CueTrackList& list, const TrackFileScan& scan)
{
    // cue_sheet_parse accepts only increasing track numbers from 1 to 99, so equal counts plus a
    // matching slot for every track leave no found file out. A sheet naming tracks 1 and 2 is
    // refused when a track 3 file is present.
    if (list.count != scan.filled) {
        return false;
    }
    for (int i = 0; i < list.count; ++i) {
        const CueTrack& track = list.tracks[i];
        const char* slot_path = scan.slots[track.number].path;
        if (slot_path == nullptr || compare_nocase_ascii(slot_path, track.file) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Climbs the parent links from the row to the root, then joins the names in reverse, from the top
// down. Row 0 gives a copy of the disc folder itself. The caller frees the result, which is null
// when memory runs out or the chain is too long.
char* disc_entry_host_path(const DiscImage* image, int row)
{
    int chain[HOST_PATH_ROWS];
    int count = 0;
    for (int r = row; r > 0; r = image->files[r].parent) {
        if (count == HOST_PATH_ROWS) {
            return nullptr;
        }
        chain[count++] = r;
    }
    char* path = string_duplicate(image->directory);
    for (int i = count - 1; i >= 0 && path != nullptr; --i) {
        const DiscFileEntry& entry = image->files[chain[i]];
        char* joined = path_join(path, entry.host_name != nullptr ? entry.host_name : entry.name);
        free(path);
        path = joined;
    }
    return path;
}

// Returns the number from a name ending in "(track N).bin", in any letter case, or 0: "Game (Track
// 02).bin" gives 2. A marker that fails a check does not end the search, as a later one may still
// fit.
int parse_track_number(const char* name)
{
    static const char marker[] = "(track ";
    size_t length = strlen(name);
    for (size_t at = 0; at + 7 <= length; ++at) {
        size_t i = 0;
        // Setting bit 0x20 lowers ASCII letters and leaves the bracket and the space unchanged,
        // since both already have it.
        while (i < 7 && (static_cast<unsigned char>(name[at + i]) | 0x20) == static_cast<unsigned char>(marker[i])) {
            ++i;
        }
        if (i < 7) {
            continue;
        }
        size_t p = at + 7;
        int number = 0;
        int digits = 0;
        // Three digits at most, so the number cannot overflow; a fourth digit then fails the test
        // for the closing bracket.
        while (digits < 3 && name[p] >= '0' && name[p] <= '9') {
            number = number * 10 + (name[p] - '0');
            ++digits;
            ++p;
        }
        if (digits == 0 || name[p] != ')' || compare_nocase_ascii(name + p + 1, ".bin") != 0) {
            continue;
        }
        if (number >= 1 && number <= 99) {
            return number;
        }
    }
    return 0;
}

// Prefers a cue sheet that agrees with the track files found, and otherwise builds the list from
// the file names alone. Nothing is reported on failure: the image simply keeps no tracks.
void find_directory_audio_tracks(DiscImage* image)
{
    auto* scan = static_cast<TrackFileScan*>(calloc(1, sizeof(TrackFileScan)));
    char* folder = path_dirname(image->directory);
    if (scan == nullptr || folder == nullptr) {
        free(scan);
        free(folder);
        return;
    }
    scan->folder = folder;
    list_directory_utf8(folder, directory_cue_callback, scan);
    for (int i = 0; i < scan->cue_count && image->track_count == 0; ++i) {
        // A sheet that cannot be parsed is only passed over, so its message is dropped.
        char ignored[DISC_ERROR_SIZE];
        CueTrackList list{};
        if (cue_sheet_parse(scan->cue_sheets[i], &list, ignored) != 0) {
            continue;
        }
        if (sheet_matches_slots(list, *scan)) {
            // The image takes over the array and its paths, so this list must not be freed. The
            // nonzero count also ends the loop.
            image->tracks = list.tracks;
            image->track_count = list.count;
        } else {
            cue_track_list_free(&list);
        }
    }
    if (image->track_count == 0 && scan->filled > 0) {
        image->tracks = static_cast<CueTrack*>(calloc(static_cast<size_t>(scan->filled), sizeof(CueTrack)));
        if (image->tracks != nullptr) {
            for (int n = 1; n < TRACK_SLOTS; ++n) {
                TrackFileSlot& slot = scan->slots[n];
                if (slot.path == nullptr) {
                    continue;
                }
                // Without a sheet, a pregap is assumed at the head of each later track: a track 2
                // file of 1000000 bytes plays from 352800 for 647200 bytes. A file shorter than
                // the pregap plays from 0, which keeps the subtraction from wrapping.
                uint64_t offset = (n > 1 && slot.size >= AUDIO_PREGAP_BYTES) ? AUDIO_PREGAP_BYTES : 0;
                image->tracks[image->track_count++] =
                    CueTrack{n, n == 1 ? 0 : 1, slot.path, offset, slot.size - offset, 2352};
                // The track owns the path now; clearing the slot keeps the cleanup below from
                // freeing it.
                slot.path = nullptr;
            }
        }
    }
    for (int n = 0; n < TRACK_SLOTS; ++n) {
        free(scan->slots[n].path);
    }
    for (int i = 0; i < scan->cue_count; ++i) {
        free(scan->cue_sheets[i]);
    }
    free(scan);
    free(folder);
}

DiscImage* disc_image_open_directory(const char* path, char* error)
{
    DiscImage* image = static_cast<DiscImage*>(calloc(1, sizeof(DiscImage)));
    if (image == nullptr) {
        set_error_text(error, "out of memory");
        return nullptr;
    }
    image->kind = DISC_KIND_DIRECTORY;
    image->sector_size = DISC_USER_SECTOR;
    image->directory = string_duplicate(path);
    DiscFileEntry root{};
    root.name = string_duplicate("");
    root.parent = -1;
    root.is_dir = 1;
    // The root has to be in the table before the walk, which starts from row 0 and finds each
    // folder's depth and host path through its parents.
    if (image->directory == nullptr || root.name == nullptr || disc_image_add_entry(image, &root, error) < 0) {
        free(root.name);
        set_error_text(error, "out of memory");
        disc_image_close(image);
        return nullptr;
    }
    // file_count grows as folders are listed, so this one loop walks the whole tree level by
    // level. If the root adds rows 1 to 3 and row 2 is a folder, its entries start at row 4 and
    // are visited later.
    for (int d = 0; d < image->file_count; ++d) {
        if (image->files[d].is_dir && list_host_directory(image, d, error) != 0) {
            disc_image_close(image);
            return nullptr;
        }
    }
    find_directory_audio_tracks(image);
    return image;
}
