// The two game discs: opening them at start-up, the disc in the drive and
// its switch, lookups across both discs and whole-file reads.
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/files/cue_sheet.h"
#include "platform/files/disc_text.h"
#include "runtime/startup/fatal.h"
#include "runtime/startup/setting_notes.h"

namespace {

// Indexed directly by disc number. open_game_discs leaves slots 1 and 2 both filled or both null,
// so a non-null slot 1 alone stands for disc mode.
DiscImage* disc_images[3];  // slot 0 stays null
SDL_AtomicInt active_disc_number = {1};
std::atomic<DiscChangeCallback> disc_change_callback{nullptr};
// The other disc after it was asked for once, 0 when no request is waiting. request_disc reads and
// writes it under disc_request_lock.
int pending_disc;
SDL_SpinLock disc_request_lock;

void close_discs() {
    for (DiscImage*& image : disc_images) {
        disc_image_close(image);
        image = nullptr;
    }
}

// `image` is one that is open but not yet in disc_images, where close_discs would miss it; null
// when there is none.
int fail_open_discs(DiscImage* image) {
    disc_image_close(image);
    close_discs();
    return -1;
}

// The reader's text ends with the path when the path itself is what failed;
// the line names it already, so it is cut there. A sentence that runs on
// into the path ("at sector 16 of PATH") ends with "the image" instead.
void drop_trailing_path(char* error, size_t size, const char* path) {
    const size_t n = std::strlen(error);
    const size_t p = std::strlen(path);
    // At least one character must precede the path, because tail[-1] is read below. An empty path
    // would match at the end of every text.
    if (p == 0 || n < p + 1) return;
    char* tail = error + n - p;
    const std::string_view before(error, n - p);
    if (std::strcmp(tail, path) == 0 &&
        (before.ends_with(" of ") || before.ends_with(" in ") || before.ends_with(" from "))) {
        // The size is the room left after `before`, so a replacement longer than the path is cut
        // at the buffer's end instead of running past it.
        std::snprintf(tail, size - before.size(), "the image");
    } else if (std::strcmp(tail, path) == 0 && (tail[-1] == ' ' || tail[-1] == ':')) {
        // Steps back over the separators as well: "cannot open: /a.iso" becomes "cannot open", the
        // exact text open_game_discs compares with.
        char* end = tail - 1;
        while (end > error && (end[-1] == ':' || end[-1] == ' ')) --end;
        *end = 0;
    } else if (n >= p + 3 && error[n - 1] == ')' && std::strncmp(error + n - 1 - p, path, p) == 0 &&
               std::strncmp(error + n - 3 - p, " (", 2) == 0) {
        // The path in brackets goes with its brackets and the space before them: "no tracks
        // (/a.iso)" has n = 18 and p = 6, so the text ends at index 9 as "no tracks".
        error[n - 3 - p] = 0;
    }
}

// What to do after a disc's image could not be opened: the sheet's own
// remedy, or another image. The reader's texts that name a remedy keep it.
std::string open_remedy(int n, const char* error) {
    const auto begins = [error](const char* text) { return std::strncmp(error, text, std::strlen(text)) == 0; };
    if (begins(CUE_MISSING_FILE_TEXT)) return CUE_MISSING_FILE_REMEDY;
    if (begins(DISC_BARE_BIN_TEXT) || begins(DISC_UNSUPPORTED_FORMAT_TEXT)) return "";
    const std::string variable = "TS_DISC" + std::to_string(n);
    // Compared whole, not by its beginning, so this matches only after drop_trailing_path has
    // removed a path from the end.
    if (std::strcmp(error, DISC_NO_SUCH_FILE_TEXT) == 0)
        return "; set " + variable + " to the image where it is now";
    return "; set " + variable + " to a .cue, .iso or folder made from disc " + std::to_string(n) +
           " (see \"Turning the discs into files\" in the README)";
}

// Writes the lookup only on a hit, so a failed try leaves it as lookup_on_discs cleared it. The
// path is kept as a pointer into the caller's text.
bool find_on_disc(int disc, const char* path, DiscLookup* lookup) {
    DiscEntryInfo entry{};
    if (!disc_image_lookup(disc_images[disc], path, &entry)) return false;
    lookup->disc = disc;
    lookup->path = path;
    lookup->entry = entry;
    return true;
}

}  // namespace

int open_game_discs() {
    if (disc_images[1]) return 1;
    const char* values[3] = {nullptr, SDL_getenv("TS_DISC1"), SDL_getenv("TS_DISC2")};
    if (!values[1] || !*values[1]) return 0;
    for (int n = 1; n <= 2; ++n) {
        const char* value = values[n];
        if (!value || !*value) {
            report_fatal("FATAL: TS_DISC1 is set but TS_DISC2 is not: the game needs both discs; set TS_DISC2 to "
                         "disc 2's .cue, .iso or folder\n");
            // Disc 1 was opened and stored by the first pass, so it is closed again here.
            return fail_open_discs(nullptr);
        }
        char error[DISC_ERROR_SIZE] = {};
        DiscImage* image = disc_image_open(value, error, sizeof error);
        if (!image) {
            // Must run before open_remedy and the comparison below, since both match the reader's
            // text without the path.
            drop_trailing_path(error, sizeof error, value);
            const std::string remedy = open_remedy(n, error);
            if (std::strcmp(error, "cannot open") == 0)
                report_fatal("FATAL: TS_DISC%d: cannot open %s%s\n", n, value, remedy.c_str());
            else
                report_fatal("FATAL: TS_DISC%d: cannot open %s: %s%s\n", n, value, error, remedy.c_str());
            return fail_open_discs(nullptr);
        }
        const int m = disc_image_disc_number(image);
        // Catches swapped settings: disc 2's image under TS_DISC1 gives m = 2 with n = 1. The
        // image is stored only after this check.
        if (m != n) {
            report_fatal("FATAL: TS_DISC%d: %s is not disc %d of the game (DATA\\%dCD.ID %s); set TS_DISC%d to "
                         "disc %d's .cue, .iso or folder\n",
                         n, value, n, n, m != 0 ? "is missing, it holds the other disc's marker" : "is missing", n, n);
            return fail_open_discs(image);
        }
        disc_images[n] = image;
        const int tracks = disc_image_track_count(image);
        std::fprintf(stderr, "[files] disc %d: %s (%d track%s)\n", n, value, tracks, tracks == 1 ? "" : "s");
    }
    const char* active = SDL_getenv("TS_DISC_ACTIVE");
    // Any value but "2" starts with disc 1. Unset, empty and "1" do so silently, while "3" is
    // noted first.
    const bool second = active && std::strcmp(active, "2") == 0;
    if (active && *active && !second && std::strcmp(active, "1") != 0)
        note_unreadable_setting("TS_DISC_ACTIVE", active, "1 or 2");
    SDL_SetAtomicInt(&active_disc_number, second ? 2 : 1);
    return 1;
}

bool disc_mode() { return disc_images[1] != nullptr; }

int active_disc() { return SDL_GetAtomicInt(&active_disc_number); }

const DiscImage* game_disc(int disc) { return disc == 1 || disc == 2 ? disc_images[disc] : nullptr; }

uint8_t* read_entire_disc_file(int disc, const char* path, uint64_t* size) {
    const DiscImage* image = game_disc(disc);
    DiscEntryInfo entry{};
    if (!image || !disc_image_lookup(image, path, &entry) || entry.is_dir) return nullptr;
    DiscFile* file = disc_file_open(image, &entry);
    if (!file) return nullptr;
    // A file too large for size_t gives null. An empty file still gets one byte, so null always
    // means failure.
    uint8_t* data = entry.size <= SIZE_MAX ? static_cast<uint8_t*>(std::malloc(entry.size ? entry.size : 1)) : nullptr;
    // A short read counts as a failure, so the caller never gets a partly filled buffer. On
    // success the caller frees it.
    if (data && disc_file_read(file, 0, data, entry.size) != static_cast<int64_t>(entry.size)) {
        std::free(data);
        data = nullptr;
    }
    disc_file_close(file);
    if (data) *size = entry.size;
    return data;
}

const DiscImage* active_disc_image(int* number, DiscChangeCallback callback) {
    // Read once, so the number and the image returned agree even if request_disc switches discs
    // meanwhile.
    const int active = active_disc();
    if (callback) disc_change_callback.store(callback);
    const bool open = disc_images[1] != nullptr;
    if (number) *number = open ? active : 0;
    return open ? disc_images[active] : nullptr;
}

// With disc 1 active, the requests 2, 2 switch to disc 2, but 2, 0, 2 do not, because the 0 clears
// the pending request.
void request_disc(int disc) {
    // Only 1 and 2 name a disc; anything else answers like an ordinary open.
    if (disc != 1 && disc != 2) disc = 0;
    int old_disc = 0;
    bool changed = false;
    SDL_LockSpinlock(&disc_request_lock);
    old_disc = active_disc();
    if (disc == 0 || disc == old_disc) {
        pending_disc = 0;
    } else if (disc == pending_disc) {
        pending_disc = 0;
        SDL_SetAtomicInt(&active_disc_number, disc);
        changed = true;
    } else {
        pending_disc = disc;
    }
    // Released before the log line and the callback, so a callback that itself calls request_disc
    // does not spin forever on this lock.
    SDL_UnlockSpinlock(&disc_request_lock);
    if (!changed) return;
    std::fprintf(stderr, "[disc] active disc %d -> %d\n", old_disc, disc);
    if (DiscChangeCallback callback = disc_change_callback.load()) callback();
}

int lookup_on_discs(const char* path, DiscLookup* lookup) {
    *lookup = DiscLookup{};
    if (!disc_mode()) return 0;
    const int active = active_disc();
    if (find_on_disc(active, path, lookup)) return active;
    const char* rest = strip_install_prefix(path);
    // Only paths below the save folder stop here; the folder "DATA\GAME" itself gives 1 and is
    // still looked up.
    if (!rest || data_game_prefix(rest) == 2) return 0;  // the saves live in the sandbox only
    if (find_on_disc(active, rest, lookup)) return active;
    // 3 - active is the other disc. Only a path with the install prefix gets this far, so a plain
    // "DATA\2CD.ID" is not found while disc 1 is active.
    if (find_on_disc(3 - active, rest, lookup)) return 3 - active;
    return 0;
}

// Takes no lock and closes the images, so no other thread may be using the discs.
void reset_game_discs_for_tests() {
    close_discs();
    SDL_SetAtomicInt(&active_disc_number, 1);
    disc_change_callback.store(nullptr);
    pending_disc = 0;
}
