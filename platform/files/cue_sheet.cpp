#include "platform/files/cue_sheet.h"

#include "platform/files/disc_text.h"
#include "platform/files/host_files.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct CueFileRow {
    char* path;
    uint64_t size;
};

struct CuePendingTrack {
    int32_t number;
    int32_t is_audio;
    uint32_t sector_size;
    int32_t file_row;
    int64_t index00;  // frames, -1 when absent
    int64_t index01;
};

struct CueParseState {
    CueFileRow files[CUE_MAX_FILES];
    int file_count;
    CuePendingTrack tracks[CUE_MAX_TRACKS];
    int track_count;
};

// atoi without its overflow: a number beyond int saturates instead of
// wrapping into range (4294967297 must not read as track 1).
int cue_atoi(const char* text)
{
    while (isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    long long value = 0;
    while (*text >= '0' && *text <= '9') {
        if (value < static_cast<long long>(INT_MAX) + 1) {
            value = value * 10 + (*text - '0');
        }
        ++text;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

bool keyword_is(const char* token, const char* keyword)
{
    return compare_nocase_ascii(token, keyword) == 0;
}

// One line of the sheet; 0 or -1 with the message written.
int parse_line(CueParseState* state, const char* folder, char* line, int line_number, char* error)
{
    char* cursor = line;
    char* keyword = cue_next_token(&cursor);
    if (keyword == nullptr) {
        return 0;
    }
    if (keyword_is(keyword, "FILE")) {
        char* name = cue_next_token(&cursor);
        char* type = name != nullptr ? cue_next_token(&cursor) : nullptr;
        if (name == nullptr || type == nullptr) {
            return set_error_text(error, "cue line %d: FILE needs a name and a type", line_number);
        }
        if (!keyword_is(type, "BINARY")) {
            return set_error_text(error,
                "cue line %d: unsupported FILE type %s (only BINARY images can be read; convert audio files to raw)",
                line_number, type);
        }
        if (state->file_count >= CUE_MAX_FILES) {
            return set_error_text(error, "cue sheet names too many files");
        }
        char* path = path_join(folder, name);
        if (path == nullptr) {
            return set_error_text(error, "out of memory");
        }
        uint64_t size = 0;
        if (host_file_size(path, &size) != 0) {
            if (host_is_directory(path)) {
                set_error_text(error, "cue names a folder, not a file: %s", path);
            } else if (host_name_taken(path)) {
                set_error_text(error, "cue names something that is not a regular file (a pipe, a device or a "
                    "broken link): %s", path);
            } else {
                set_error_text(error, "cue names a missing file: %s", path);
            }
            free(path);
            return -1;
        }
        state->files[state->file_count++] = CueFileRow{path, size};
        return 0;
    }
    if (keyword_is(keyword, "TRACK")) {
        char* number_text = cue_next_token(&cursor);
        char* mode = number_text != nullptr ? cue_next_token(&cursor) : nullptr;
        int number = number_text != nullptr ? cue_atoi(number_text) : 0;
        if (mode == nullptr || number < 1 || number > 99) {
            return set_error_text(error, "cue line %d: bad TRACK", line_number);
        }
        if (state->file_count == 0) {
            return set_error_text(error, "cue line %d: TRACK before any FILE", line_number);
        }
        if (state->track_count >= CUE_MAX_TRACKS ||
            (state->track_count > 0 && number <= state->tracks[state->track_count - 1].number)) {
            return set_error_text(error, "cue line %d: track numbers must increase", line_number);
        }
        CuePendingTrack track{number, 0, 0, state->file_count - 1, -1, -1};
        if (keyword_is(mode, "AUDIO")) {
            track.is_audio = 1;
            track.sector_size = 2352;
        } else if (keyword_is(mode, "MODE1/2352")) {
            track.sector_size = 2352;
        } else if (keyword_is(mode, "MODE1/2048")) {
            track.sector_size = 2048;
        } else {
            return set_error_text(error,
                "cue line %d: unsupported track mode %s (MODE1/2352, MODE1/2048 and AUDIO are read)",
                line_number, mode);
        }
        state->tracks[state->track_count++] = track;
        return 0;
    }
    if (keyword_is(keyword, "INDEX")) {
        if (state->track_count == 0) {
            return set_error_text(error, "cue line %d: INDEX before any TRACK", line_number);
        }
        char* index_text = cue_next_token(&cursor);
        char* position = index_text != nullptr ? cue_next_token(&cursor) : nullptr;
        uint64_t frames = 0;
        if (position == nullptr || parse_msf(position, &frames) != 0) {
            return set_error_text(error, "cue line %d: bad INDEX", line_number);
        }
        int index = cue_atoi(index_text);
        if (index != 0 && index != 1) {
            return 0;
        }
        CuePendingTrack* track = &state->tracks[state->track_count - 1];
        int64_t* slot = index == 0 ? &track->index00 : &track->index01;
        if (*slot >= 0) {
            return set_error_text(error, "cue line %d: INDEX %02d given twice", line_number, index);
        }
        *slot = static_cast<int64_t>(frames);
        return 0;
    }
    return 0;
}

// Turns the pending tracks into `out`; 0 or -1 with the message written.
int build_tracks(const CueParseState* state, CueTrackList* out, char* error)
{
    if (state->track_count == 0) {
        return set_error_text(error, "bad cue sheet: no TRACK found");
    }
    out->tracks = static_cast<CueTrack*>(calloc(static_cast<size_t>(state->track_count), sizeof(CueTrack)));
    if (out->tracks == nullptr) {
        return set_error_text(error, "out of memory");
    }
    for (int i = 0; i < state->track_count; ++i) {
        const CuePendingTrack& track = state->tracks[i];
        const CueFileRow& file = state->files[track.file_row];
        if (track.index01 < 0) {
            return set_error_text(error, "cue: track %02d has no INDEX 01", track.number);
        }
        uint64_t start = static_cast<uint64_t>(track.index01) * track.sector_size;
        if (start > file.size) {
            return set_error_text(error, "cue: track %02d starts past the end of %s (file truncated?)",
                track.number, file.path);
        }
        uint64_t end = file.size;
        if (i + 1 < state->track_count && state->tracks[i + 1].file_row == track.file_row) {
            const CuePendingTrack& next = state->tracks[i + 1];
            int64_t boundary = next.index00 >= 0 ? next.index00 : next.index01;
            if (boundary >= 0) {
                end = static_cast<uint64_t>(boundary) * next.sector_size;
            }
        }
        if (end > file.size || end < start) {
            return set_error_text(error, "cue: track %02d ends outside %s (indexes out of order or file truncated)",
                track.number, file.path);
        }
        char* path = string_duplicate(file.path);
        if (path == nullptr) {
            return set_error_text(error, "out of memory");
        }
        out->tracks[i] = CueTrack{track.number, track.is_audio, path, start, end - start, track.sector_size};
        out->count = i + 1;
    }
    return 0;
}

}  // namespace

int is_cue_blank(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r';
}

char* cue_next_token(char** cursor)
{
    char* p = *cursor;
    while (is_cue_blank(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    if (*p == '"') {
        char* start = p + 1;
        char* close = strchr(start, '"');
        if (close != nullptr) {
            *close = '\0';
            *cursor = close + 1;
        } else {
            *cursor = start + strlen(start);
        }
        return start;
    }
    char* start = p;
    while (*p != '\0' && !is_cue_blank(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (*p != '\0') {
        *p = '\0';
        *cursor = p + 1;
    } else {
        *cursor = p;
    }
    return start;
}

int parse_msf(const char* text, uint64_t* frames)
{
    unsigned minutes = 0, seconds = 0, frame = 0;
    char trailing = 0;
    if (text == nullptr || sscanf(text, "%u:%u:%u%c", &minutes, &seconds, &frame, &trailing) != 3) {
        return -1;
    }
    if (minutes >= 1000 || seconds >= 60 || frame >= 75) {
        return -1;
    }
    if (frames != nullptr) {
        *frames = uint64_t(minutes) * 4500 + uint64_t(seconds) * 75 + frame;
    }
    return 0;
}

char* cue_sheet_read(const char* sheet_path, char* error)
{
    uint64_t size = 0;
    if (host_file_size(sheet_path, &size) != 0) {
        set_error_text(error, "cue sheet not found: %s", sheet_path != nullptr ? sheet_path : "");
        return nullptr;
    }
    if (size > CUE_SHEET_MAX_BYTES) {
        set_error_text(error, "cue sheet is too large (%llu bytes): %s", static_cast<unsigned long long>(size),
            sheet_path);
        return nullptr;
    }
    FILE* stream = open_file_utf8(sheet_path);
    char* text = stream != nullptr ? static_cast<char*>(malloc(size + 1)) : nullptr;
    if (text == nullptr) {
        if (stream != nullptr) {
            fclose(stream);
        }
        set_error_text(error, "cannot read cue sheet: %s", sheet_path);
        return nullptr;
    }
    size_t got = fread(text, 1, size, stream);
    fclose(stream);
    text[got] = '\0';
    return text;
}

void cue_track_list_free(CueTrackList* list)
{
    if (list == nullptr) {
        return;
    }
    for (int i = 0; i < list->count; ++i) {
        free(list->tracks[i].file);
    }
    free(list->tracks);
    list->tracks = nullptr;
    list->count = 0;
}

int cue_sheet_parse(const char* sheet_path, CueTrackList* out, char* error)
{
    out->tracks = nullptr;
    out->count = 0;
    char* text = cue_sheet_read(sheet_path, error);
    if (text == nullptr) {
        return -1;
    }
    char* folder = path_dirname(sheet_path);
    auto* state = static_cast<CueParseState*>(calloc(1, sizeof(CueParseState)));
    int result = -1;
    if (folder == nullptr || state == nullptr) {
        set_error_text(error, "out of memory");
    } else {
        char* line = text;
        if (static_cast<unsigned char>(line[0]) == 0xEF && static_cast<unsigned char>(line[1]) == 0xBB &&
            static_cast<unsigned char>(line[2]) == 0xBF) {
            line += 3;
        }
        result = 0;
        for (int line_number = 1; line != nullptr; ++line_number) {
            char* end = strchr(line, '\n');
            if (end != nullptr) {
                *end = '\0';
            }
            if (parse_line(state, folder, line, line_number, error) != 0) {
                result = -1;
                break;
            }
            line = end != nullptr ? end + 1 : nullptr;
        }
        if (result == 0) {
            result = build_tracks(state, out, error);
        }
        if (result != 0) {
            cue_track_list_free(out);
        }
        for (int i = 0; i < state->file_count; ++i) {
            free(state->files[i].path);
        }
    }
    free(state);
    free(folder);
    free(text);
    return result;
}
