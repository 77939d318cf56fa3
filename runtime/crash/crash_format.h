// Text formatting that is safe inside a signal handler: no allocation, no
// lock, no locale. The crash report and the minidump writer use it for every
// line, so one report path serves a fault and an ordinary call alike.
//
// Conversions: %s %c %d %u %x %X %p %%, with the flags '-' and '0', a width,
// and the length modifiers l and ll. Nothing else.
// Thread-safety: reentrant; writes go straight to the file descriptor.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into out (always NUL-terminated when n > 0); answers the length
// written, cut to n - 1.
size_t crash_vformat(char* out, size_t n, const char* format, va_list ap);
size_t crash_format(char* out, size_t n, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes the whole text to a file descriptor, retrying short writes; false
// (with errno) when a write fails.
bool crash_write_all(int fd, const void* data, size_t n);

// One formatted line of at most 1023 characters to standard error (fd 2).
void crash_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// From now on crash_print writes each line to `fd` as well (-1 stops it).
void crash_print_also_to(int fd);
// Whether a line failed to reach that copy since it was last set (also
// after it is stopped).
bool crash_copy_failed();
// From now on a line that fails to reach standard error is noted:
// crash_log_error answers its errno, 0 while every line went out.
void crash_log_watch();
int crash_log_error();
