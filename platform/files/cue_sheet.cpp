#include "platform/files/cue_sheet.h"

#include "platform/files/disc_text.h"
#include "platform/files/host_files.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CueFileRow {
    char* path;
    uint64_t size;
};

// An index belongs to the FILE current at its INDEX line, not at the TRACK
// line: rippers that append gaps to the previous track end a file with the
// next track's INDEX 00 and start the next file with its INDEX 01.
struct CuePendingTrack {
    int32_t number;
    int32_t is_audio;
    uint32_t sector_size;
    int64_t index00;  // frames, -1 when absent
    int64_t index01;
    int32_t index00_file;  // file row of each index
    int32_t index01_file;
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

struct CaseMatches {
    const char* name;
    std::vector<std::string> found;
};

int collect_case_match(void* context, const char* name, uint64_t, int)
{
    auto* matches = static_cast<CaseMatches*>(context);
    if (strlen(name) == strlen(matches->name) && compare_nocase_ascii(name, matches->name) == 0) {
        matches->found.emplace_back(name);
    }
    return 0;
}

// Sheets written on Windows name "GAME.BIN" beside a host "game.bin": when
// nothing has the exact name, the one entry of its folder whose name differs
// only in ASCII letter case stands in for it. Several such entries are
// refused, since either could be meant. 0 with *path replaced or kept.
int resolve_letter_case(char** path, char* error)
{
    const char* base = *path + strlen(*path);
    while (base > *path && !is_path_separator(static_cast<unsigned char>(base[-1]))) {
        --base;
    }
    if (*base == '\0') {
        return 0;
    }
    char* folder = path_dirname(*path);
    if (folder == nullptr) {
        return set_error_text(error, "out of memory");
    }
    CaseMatches matches{base, {}};
    list_directory_utf8(folder, collect_case_match, &matches);
    int result = 0;
    if (matches.found.size() == 1) {
        char* found = path_join(folder, matches.found[0].c_str());
        if (found == nullptr) {
            result = set_error_text(error, "out of memory");
        } else {
            free(*path);
            *path = found;
        }
    } else if (matches.found.size() > 1) {
        std::sort(matches.found.begin(), matches.found.end());
        std::string names;
        for (const std::string& name : matches.found) {
            names += (names.empty() ? "" : ", ") + name;
        }
        result = set_error_text(error, "%s%s (%zu files differ from it only in letter case: %s)",
            CUE_MISSING_FILE_TEXT, *path, matches.found.size(), names.c_str());
    }
    free(folder);
    return result;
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
        if (!host_name_taken(path) && resolve_letter_case(&path, error) != 0) {
            free(path);
            return -1;
        }
        uint64_t size = 0;
        if (host_file_size(path, &size) != 0) {
            if (host_is_directory(path)) {
                set_error_text(error, "cue names a folder, not a file: %s", path);
            } else if (host_name_taken(path)) {
                set_error_text(error, "cue names something that is not a regular file (a pipe, a device or a "
                    "broken link): %s", path);
            } else {
                set_error_text(error, "%s%s", CUE_MISSING_FILE_TEXT, path);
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
        CuePendingTrack track{number, 0, 0, -1, -1, -1, -1};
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
        (index == 0 ? track->index00_file : track->index01_file) = state->file_count - 1;
        return 0;
    }
    return 0;
}

// Byte positions of the indexes. Inside one file each track's frames take
// that track's own sector size, so a MODE1/2048 track followed by an AUDIO
// track in one file puts the boundary at the sum of both parts: a file's
// segment of a track starts at the track's first index in it, at the byte
// where the previous track's segment ends. With one sector size in a file
// this is frames x sector size, whatever the order of the indexes.
struct IndexBytes {
    int64_t index00;
    int64_t index01;
};

void index_positions(const CueParseState* state, IndexBytes* bytes)
{
    int32_t owner[CUE_MAX_FILES];
    int64_t segment_frame[CUE_MAX_FILES] = {};
    int64_t segment_byte[CUE_MAX_FILES] = {};
    std::fill(owner, owner + CUE_MAX_FILES, -1);
    auto position = [&](int t, int32_t file, int64_t frames) {
        if (owner[file] != t) {
            segment_byte[file] = owner[file] < 0
                ? frames * state->tracks[t].sector_size
                : segment_byte[file] + (frames - segment_frame[file]) * state->tracks[owner[file]].sector_size;
            segment_frame[file] = frames;
            owner[file] = t;
        }
        return segment_byte[file] + (frames - segment_frame[file]) * state->tracks[t].sector_size;
    };
    for (int t = 0; t < state->track_count; ++t) {
        const CuePendingTrack& track = state->tracks[t];
        bytes[t].index00 = track.index00 >= 0 ? position(t, track.index00_file, track.index00) : -1;
        bytes[t].index01 = track.index01 >= 0 ? position(t, track.index01_file, track.index01) : -1;
    }
}

// Turns the pending tracks into `out`; 0 or -1 with the message written. A
// track plays from its INDEX 01 in the file holding it, and ends where the
// next track's first index (00, else 01) begins when that lies in the same
// file, else at its file's end.
int build_tracks(const CueParseState* state, CueTrackList* out, char* error)
{
    if (state->track_count == 0) {
        return set_error_text(error, "bad cue sheet: no TRACK found");
    }
    out->tracks = static_cast<CueTrack*>(calloc(static_cast<size_t>(state->track_count), sizeof(CueTrack)));
    if (out->tracks == nullptr) {
        return set_error_text(error, "out of memory");
    }
    IndexBytes bytes[CUE_MAX_TRACKS];
    index_positions(state, bytes);
    for (int i = 0; i < state->track_count; ++i) {
        const CuePendingTrack& track = state->tracks[i];
        if (track.index01 < 0) {
            return set_error_text(error, "cue: track %02d has no INDEX 01", track.number);
        }
        const CueFileRow& file = state->files[track.index01_file];
        const int64_t start = bytes[i].index01;
        if (start >= 0 && static_cast<uint64_t>(start) > file.size) {
            return set_error_text(error, "cue: track %02d starts past the end of %s (file truncated?)",
                track.number, file.path);
        }
        int64_t end = static_cast<int64_t>(file.size);
        if (i + 1 < state->track_count) {
            const CuePendingTrack& next = state->tracks[i + 1];
            if (next.index00 >= 0 ? next.index00_file == track.index01_file
                                  : next.index01 >= 0 && next.index01_file == track.index01_file) {
                end = next.index00 >= 0 ? bytes[i + 1].index00 : bytes[i + 1].index01;
            }
        }
        if (start < 0 || static_cast<uint64_t>(end) > file.size || end < start) {
            return set_error_text(error, "cue: track %02d ends outside %s (indexes out of order or file truncated)",
                track.number, file.path);
        }
        char* path = string_duplicate(file.path);
        if (path == nullptr) {
            return set_error_text(error, "out of memory");
        }
        out->tracks[i] = CueTrack{track.number, track.is_audio, path, static_cast<uint64_t>(start),
            static_cast<uint64_t>(end - start), track.sector_size};
        out->count = i + 1;
    }
    return 0;
}

// The sheet's bytes, zero-terminated, and how many were read (a UTF-16
// sheet holds zero bytes of its own).
char* read_sheet(const char* sheet_path, char* error, size_t* length)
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
    *length = got;
    return text;
}

void put_utf8(char*& out, uint32_t code)
{
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A sheet that starts with a UTF-16 byte-order mark (FF FE little-endian,
// FE FF big-endian) becomes the same text in UTF-8; a lone surrogate reads as
// U+FFFD and an odd last byte is dropped. Other sheets stay as they are.
// False when memory runs out.
bool decode_utf16(char** text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(*text);
    if (length < 2 || !((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        return true;
    }
    const bool little = bytes[0] == 0xFF;
    const size_t units = length / 2;
    // Each unit gives at most 3 bytes; a pair of units at most 4.
    char* decoded = static_cast<char*>(malloc(units * 3 + 1));
    if (decoded == nullptr) {
        return false;
    }
    auto unit = [&](size_t i) {
        return little ? uint32_t(bytes[2 * i]) | uint32_t(bytes[2 * i + 1]) << 8
                      : uint32_t(bytes[2 * i]) << 8 | uint32_t(bytes[2 * i + 1]);
    };
    char* out = decoded;
    for (size_t i = 1; i < units; ++i) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        put_utf8(out, code);
    }
    *out = '\0';
    free(*text);
    *text = decoded;
    return true;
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
    size_t length = 0;
    return read_sheet(sheet_path, error, &length);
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
    size_t length = 0;
    char* text = read_sheet(sheet_path, error, &length);
    if (text == nullptr) {
        return -1;
    }
    if (!decode_utf16(&text, length)) {
        free(text);
        return set_error_text(error, "cannot read cue sheet: %s", sheet_path);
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
        // Lines end at LF, CRLF or a lone CR (old Mac tools write those).
        for (int line_number = 1; line != nullptr; ++line_number) {
            char* end = strpbrk(line, "\r\n");
            char* next = nullptr;
            if (end != nullptr) {
                next = end + (end[0] == '\r' && end[1] == '\n' ? 2 : 1);
                *end = '\0';
            }
            if (parse_line(state, folder, line, line_number, error) != 0) {
                result = -1;
                break;
            }
            line = next;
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
