// Cue sheets: reading a sheet and turning it into the list of a disc's
// tracks, with each track's host file, byte range and sector size.
//
// Accepted: "BINARY" files named relative to the sheet (when nothing has the
// exact name, the one file of its folder that differs only in ASCII letter
// case), TRACK modes "MODE1/2352", "MODE1/2048" and "AUDIO", INDEX 00 and 01
// as mm:ss:ff (75 frames a second); at most 99 files, 99 tracks and 1 MiB of
// text in UTF-8 (an optional byte-order mark) or UTF-16 with its byte-order
// mark, lines ending in LF, CRLF or CR. A track plays from its INDEX 01 in the
// file that holds that line; the next track's first index in the same file
// ends it, so a pregap belongs to neither track. Inside one file each
// track's frames take its own sector size. Failures write one message into a
// DISC_ERROR_SIZE buffer.
// Thread-safety: no shared state; any thread may call any of these.
#pragma once

#include <cstdint>

struct CueTrack {
    int32_t number;        // 1..99
    int32_t is_audio;      // 1 for "AUDIO", 0 for a data track
    char* file;            // host path of the track's file (owned)
    uint64_t byte_offset;  // where the track's INDEX 01 begins in `file`
    uint64_t byte_length;  // bytes from byte_offset to the end of the track
    uint32_t sector_size;  // 2352 or 2048
};

struct CueTrackList {
    CueTrack* tracks;  // owned
    int32_t count;
};

inline constexpr uint64_t CUE_SHEET_MAX_BYTES = 1048576;
// How a failure for a FILE entry naming nothing begins (the path follows),
// so that a caller can tell a broken sheet from an image that is no disc.
inline constexpr char CUE_MISSING_FILE_TEXT[] = "cue names a missing file: ";
// What the player can do about it, put after the path.
inline constexpr char CUE_MISSING_FILE_REMEDY[] =
    "; keep the .bin beside the .cue under the name its FILE line gives, or fix that line to name the .bin";
inline constexpr int CUE_MAX_FILES = 99;
inline constexpr int CUE_MAX_TRACKS = 99;

// 0 with `out` filled; -1 with a message in `error` and `out` empty.
int cue_sheet_parse(const char* sheet_path, CueTrackList* out, char* error);

// New zero-terminated text of the whole sheet, or null with a message.
char* cue_sheet_read(const char* sheet_path, char* error);

// Next token of a line (terminated in place; a token in double quotes runs to
// the closing quote), or null at the end of the line. Moves the cursor on.
char* cue_next_token(char** cursor);

// 0 with frames = mm x 4500 + ss x 75 + ff for "mm:ss:ff" (mm < 1000,
// ss < 60, ff < 75, nothing after); -1 otherwise.
int parse_msf(const char* text, uint64_t* frames);

// 1 for space, tab or carriage return.
int is_cue_blank(int byte);

// Frees every track's file, then the array; leaves the list empty.
void cue_track_list_free(CueTrackList* list);
