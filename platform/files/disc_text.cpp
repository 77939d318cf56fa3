/*
 * Formats error messages and does the byte-level path and string work for the disc reader. The
 * functions keep no state, and each string they return is a fresh malloc block, so inputs are
 * never changed or kept. Both separators are recognised when paths are split or joined.
 */
#include "platform/files/disc_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int set_error_text(char* buffer, const char* format, ...)
{
    if (buffer == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    // vsnprintf cuts long text and still writes the final zero within the size.
    vsnprintf(buffer, DISC_ERROR_SIZE, format, args);
    va_end(args);
    return -1;
}

int is_path_separator(int byte)
{
    return byte == '/' || byte == '\\';
}

int ascii_upper(int value)
{
    return (value >= 'a' && value <= 'z') ? value - 32 : value;
}

char* string_duplicate(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = strlen(text);
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy != nullptr) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

char* path_join(const char* first, const char* second)
{
    if (first == nullptr) {
        first = "";
    }
    if (second == nullptr) {
        second = "";
    }
    size_t first_length = strlen(first);
    size_t second_length = strlen(second);
    // An empty first part gets no separator, as a leading one would turn a relative path into an
    // absolute one.
    bool separator = first_length > 0 && !is_path_separator(first[first_length - 1]);
    char* joined = static_cast<char*>(malloc(first_length + (separator ? 1 : 0) + second_length + 1));
    if (joined == nullptr) {
        return nullptr;
    }
    // The first part is copied as it stands; only the second has its backslashes changed, so "a\b"
    // and "c\d" give "a\b/c/d".
    memcpy(joined, first, first_length);
    char* out = joined + first_length;
    if (separator) {
        *out++ = '/';
    }
    for (size_t i = 0; i < second_length; ++i) {
        *out++ = second[i] == '\\' ? '/' : second[i];
    }
    *out = '\0';
    return joined;
}

char* path_dirname(const char* path)
{
    if (path == nullptr) {
        path = "";
    }
    size_t length = strlen(path);
    // Three trims: trailing separators, the last name, then the separators before it. "/a/b//"
    // becomes "/a/b", "/a/" and "/a". Stopping at length 1 keeps the root "/" from vanishing.
    while (length > 1 && is_path_separator(path[length - 1])) {
        --length;
    }
    while (length > 0 && !is_path_separator(path[length - 1])) {
        --length;
    }
    while (length > 1 && is_path_separator(path[length - 1])) {
        --length;
    }
    if (length == 0) {
        return string_duplicate(".");
    }
    char* folder = static_cast<char*>(malloc(length + 1));
    if (folder != nullptr) {
        memcpy(folder, path, length);
        folder[length] = '\0';
    }
    return folder;
}

int compare_nocase_ascii(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        int cx = ascii_upper(*x);
        int cy = ascii_upper(*y);
        if (cx != cy) {
            return cx - cy;
        }
        // Both strings end here, since the bytes are equal. A shorter string has already differed
        // by its zero byte and sorts first.
        if (cx == 0) {
            return 0;
        }
    }
}
