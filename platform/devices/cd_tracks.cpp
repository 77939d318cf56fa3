// Finding the CD tracks: the AUDIO tracks of the active disc, or the
// "(Track NN)" files of a folder.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/devices/cd_audio_state.h"
#include "platform/files/host_files.h"
#include "runtime/startup/setting_notes.h"
#include "runtime/startup/startup.h"

// Constant-initialised: no code writes it before the game asks for a track.
constinit CdAudioState cd_audio;

namespace {

// Folder mode: each track's file, by track number.
char track_paths[CD_MAX_TRACK + 1][CD_TRACK_PATH_SIZE];

// TS_CD_DIR, or the folder two levels above the guest executable.
void track_folder(char folder[CD_TRACK_PATH_SIZE]) {
    // A set variable wins even when the folder is missing: the path is kept after the note, the
    // search then finds nothing and the count becomes 0.
    const char* dir = SDL_getenv("TS_CD_DIR");
    if (dir && *dir) {
        SDL_strlcpy(folder, dir, CD_TRACK_PATH_SIZE);
        if (!host_is_directory(folder))
            note_unreadable_setting("TS_CD_DIR", dir, "a folder that exists", "no CD music");
        return;
    }
    const char* program = guest_program_path ? guest_program_path : "GDIMORVA.EXE";
    // A leading slash, a backslash or a drive such as "C:" counts as absolute. Testing program[0]
    // first keeps the look at program[1] inside an empty string.
    const bool absolute = program[0] == '/' || program[0] == '\\' || (program[0] && program[1] == ':');
    if (absolute) {
        SDL_strlcpy(folder, program, CD_TRACK_PATH_SIZE);
    } else {
        // Against the folder the program started in, not the data folder
        // start-up has moved into since.
        const char* start = start_folder();
        // The current directory is asked for only when no start folder is known. The join below
        // adds no separator, as SDL's answer already ends in one, and SDL_free accepts the null
        // left in the other case.
        char* cwd = start ? nullptr : SDL_GetCurrentDirectory();
        SDL_snprintf(folder, CD_TRACK_PATH_SIZE, "%s%s", start ? start : cwd ? cwd : "", program);
        SDL_free(cwd);
    }
    // Each pass cuts at the last separator: "/g/BIN/GDIMORVA.EXE" becomes "/g/BIN", then "/g". A
    // path with no separator left stays as it is.
    for (int i = 0; i < 2; ++i)
        if (char* cut = path_basename_ptr(folder)) *cut = 0;
}

void discover_folder_tracks() {
    char folder[CD_TRACK_PATH_SIZE];
    track_folder(folder);
    int32_t count = 0;
    int matches = 0;
    char** names = SDL_GlobDirectory(folder, "*(Track *).bin", SDL_GLOB_CASEINSENSITIVE, &matches);
    for (int i = 0; names && i < matches; ++i) {
        const char* at = std::strstr(names[i], "(Track ");
        if (!at) continue;
        // Skips the seven characters of "(Track "; the conversion stops at the bracket, so "(Track
        // 02).bin" gives 2. Text without a number gives 0, which the range check drops before it
        // can index track_paths.
        const int number = SDL_atoi(at + 7);
        if (number < 1 || number > CD_MAX_TRACK) continue;
        char path[CD_TRACK_PATH_SIZE];
        SDL_snprintf(path, sizeof path, "%s/%s", folder, names[i]);
        // A named pipe or a device would block the player; a folder cannot play.
        if (host_file_size(path, nullptr) != 0) {
            std::fprintf(stderr, "[cd] %s is not a regular file; skipped\n", path);
            continue;
        }
        SDL_strlcpy(track_paths[number], path, CD_TRACK_PATH_SIZE);
        // The count is the highest track number, not the number of files: tracks 2 and 5 alone
        // give 5. Users of the count must therefore still test each path.
        if (number > count) count = number;
    }
    // SDL hands out the list and its names as one allocation, so a single free releases both.
    SDL_free(names);
    std::fprintf(stderr, "[cd] %d tracks in %s\n", count, folder);
    // A null disc is what switches cd_play_from_track and cd_has_audio_tracks to track_paths.
    cd_audio.disc.store(nullptr);
    cd_audio.disc_number.store(0);
    cd_audio.track_count.store(count);
}

// Fills `out` only on success; it may be null when just the answer matters, as in
// cd_has_audio_tracks.
bool disc_track_is_audio(const DiscImage* disc, int32_t track, CueTrack* out) {
    CueTrack t{};
    if (!disc_image_get_track(disc, track, &t) || !t.is_audio) return false;
    if (out) *out = t;
    return true;
}

}  // namespace

// An active disc image comes before the folder, which is searched only when there is none.
void discover_cd_tracks() {
    int number = 0;
    const DiscImage* disc = active_disc_image(&number, cd_reset_on_disc_change);
    if (!disc) {
        discover_folder_tracks();
        return;
    }
    // Nothing is filtered for audio here; disc_track_is_audio tests a track when it is played or
    // looked for.
    const int32_t count = disc_image_track_count(disc);
    std::fprintf(stderr, "[cd] %d tracks on disc %d\n", count, number);
    cd_audio.disc.store(disc);
    cd_audio.disc_number.store(number);
    cd_audio.track_count.store(count);
}

int32_t cd_track_count() { return cd_audio.track_count.load(); }
int32_t cd_current_track() { return cd_audio.current_track.load(); }
int32_t cd_disc_number() { return cd_audio.disc_number.load(); }

// Answers 1 once the track has been handed to cd_play_track, else 0. A refusal comes before the
// stores at the end, so the current track and the pause flag keep their values.
int cd_play_from_track(int32_t track) {
    const DiscImage* disc = cd_audio.disc.load();
    if (disc) {
        CueTrack t{};
        if (!disc_track_is_audio(disc, track, &t)) return 0;
        cd_play_track(t.file, t.byte_offset, t.byte_length, track, cd_audio.disc_number.load());
    } else {
        // The range is tested before the path is indexed. After cd_reset_for_tests the count is
        // -1, so every number is refused.
        if (track < 1 || track > cd_audio.track_count.load() || !track_paths[track][0]) return 0;
        cd_play_track(track_paths[track], 0, 0, track, 0);
    }
    cd_audio.current_track.store(track);
    cd_audio.paused.store(0);
    return 1;
}

int cd_has_audio_tracks() {
    const DiscImage* disc = cd_audio.disc.load();
    int32_t last = cd_audio.track_count.load();
    // A disc's count is not bounded by discovery, while track_paths ends at CD_MAX_TRACK. A count
    // of -1 or 0 skips the loop and answers 0.
    if (last > CD_MAX_TRACK) last = CD_MAX_TRACK;
    for (int32_t i = 1; i <= last; ++i) {
        if (disc ? disc_track_is_audio(disc, i, nullptr) : track_paths[i][0] != 0) return 1;
    }
    return 0;
}

// Answers the last separator itself, not the name after it, so that writing 0 there cuts the name
// off. Both kinds may be mixed in one path; the later one wins. Null when there is neither.
char* path_basename_ptr(char* path) {
    char* slash = std::strrchr(path, '/');
    char* backslash = std::strrchr(path, '\\');
    if (!slash) return backslash;
    if (!backslash) return slash;
    return slash > backslash ? slash : backslash;
}

void cd_reset_for_tests() {
    cd_audio.current_track.store(0);
    cd_audio.paused.store(0);
    // -1 differs from the 0 that a search without results stores.
    cd_audio.track_count.store(-1);
    std::memset(track_paths, 0, sizeof track_paths);
    cd_audio.disc.store(nullptr);
    cd_audio.disc_number.store(0);
    cd_audio.no_track_notices.store(0);
}
