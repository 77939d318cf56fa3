// Text helpers of the disc reader: host path joins and folder parts, ASCII
// case folding (also the guest path model's: names are code-page bytes, of
// which only ASCII letters fold), heap string copies and the one error
// formatter.
//
// Every failing disc-reader operation writes one message of at most 511
// characters into a caller-owned buffer of DISC_ERROR_SIZE bytes through
// set_error_text and returns -1 or null. Strings handed out here are heap
// strings (malloc) that the caller frees.
// Thread-safety: no shared state; any thread may call any of these.
#pragma once

#include <cstddef>

inline constexpr size_t DISC_ERROR_SIZE = 512;

// How the opener's failures for an image that is not there, a bare .bin and
// an archive or other format begin (the path follows), so that a caller can
// tell them apart; the last two already say what to do.
inline constexpr char DISC_NO_SUCH_FILE_TEXT[] = "no such file or directory";
inline constexpr char DISC_BARE_BIN_TEXT[] = "a bare .bin cannot be read: open the .cue sheet that goes with it";
inline constexpr char DISC_UNSUPPORTED_FORMAT_TEXT[] =
    "unsupported disc image format: unpack or convert it to .cue/.bin or .iso";

// Formats into `buffer` (DISC_ERROR_SIZE bytes; longer text is cut) and
// returns -1, so that a failing path can return its result straight away.
// A null buffer only returns -1.
int set_error_text(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// New string: first, a '/' unless first is empty or already ends in a
// separator, then second with every '\' turned into '/'. Null when memory
// runs out.
char* path_join(const char* first, const char* second);

// New string: the folder part of `path` ("." when there is none). Null when
// memory runs out.
char* path_dirname(const char* path);

// 1 for '/' or '\'.
int is_path_separator(int byte);

// New copy of `text`; null for a null text or when memory runs out.
char* string_duplicate(const char* text);

// Byte-wise comparison after mapping a..z to A..Z; other bytes compare as
// unsigned values. Negative, 0 or positive.
int compare_nocase_ascii(const char* a, const char* b);

// `value` - 32 for 'a'..'z', else `value`.
int ascii_upper(int value);
