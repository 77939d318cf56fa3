/*
 * Expands a format string into a caller's buffer through a bounded sink, and sends bytes out with
 * plain write calls. crash_print joins the two halves: it formats one line on the stack, writes it
 * to fd 2, then to the descriptor in copy_fd if one is set. Its caller gets no result. Failures
 * are kept in atomics instead, which stay set across later successful lines until the matching
 * setup call clears them.
 */
#include "runtime/crash/crash_format.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

std::atomic<int> copy_fd{-1};
std::atomic<bool> copy_failed{false};
// The errno of a line standard error lost (0: none).
std::atomic<int> log_error{0};

// len counts characters offered, not stored, so it keeps growing after the buffer is full. With n
// = 4, "abcdef" stores "abc" and leaves len at 6.
struct Sink {
    char* out;
    size_t n;
    size_t len;
    void put(char c) {
        if (len + 1 < n) out[len] = c;
        ++len;
    }
};

void put_padded(Sink& s, const char* text, size_t text_len, int width, bool left, char pad) {
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    if (!left)
        for (size_t i = text_len; i < w; ++i) s.put(pad);
    for (size_t i = 0; i < text_len; ++i) s.put(text[i]);
    if (left)
        for (size_t i = text_len; i < w; ++i) s.put(' ');
}

// Division yields the lowest digit first, so tmp is copied out reversed. The do-while makes zero
// print as "0". No NUL is added; callers use the returned count.
size_t to_digits(uint64_t v, unsigned base, bool upper, char* digits) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[24];
    size_t k = 0;
    do {
        tmp[k++] = set[v % base];
        v /= base;
    } while (v);
    for (size_t i = 0; i < k; ++i) digits[i] = tmp[k - 1 - i];
    return k;
}

}  // namespace

size_t crash_vformat(char* out, size_t n, const char* f, va_list ap) {
    Sink s{out, n, 0};
    while (*f) {
        if (*f != '%') {
            s.put(*f++);
            continue;
        }
        ++f;
        bool left = false;
        char pad = ' ';
        // A leading zero is taken here as a flag, before the width is read: "%08x" gives pad '0'
        // and width 8.
        for (;; ++f) {
            if (*f == '-') left = true;
            else if (*f == '0') pad = '0';
            else break;
        }
        int width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        int longs = 0;
        while (*f == 'l') ++longs, ++f;
        char digits[26];
        // At the end of the string f stays on the NUL, so a lone trailing % ends the outer loop
        // instead of reading past the terminator.
        switch (const char c = *f ? *f++ : '\0') {
            case 's': {
                const char* t = va_arg(ap, const char*);
                if (!t) t = "(null)";
                size_t k = 0;
                while (t[k]) ++k;
                put_padded(s, t, k, width, left, ' ');
                break;
            }
            case 'c': {
                const char ch = static_cast<char>(va_arg(ap, int));
                put_padded(s, &ch, 1, width, left, ' ');
                break;
            }
            case 'd': {
                const int64_t v = longs ? va_arg(ap, long long) : va_arg(ap, int);
                // Negating as unsigned keeps the most negative value defined: 0 - 2^63 wraps to
                // 2^63, while -v would overflow.
                const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                size_t k = 0;
                if (v < 0) digits[k++] = '-';
                k += to_digits(mag, 10, false, digits + k);
                put_padded(s, digits, k, width, left, left ? ' ' : pad);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                const uint64_t v = longs ? va_arg(ap, unsigned long long) : va_arg(ap, unsigned);
                const size_t k = to_digits(v, c == 'u' ? 10 : 16, c == 'X', digits);
                put_padded(s, digits, k, width, left, left ? ' ' : pad);
                break;
            }
            case 'p': {
                const uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
                digits[0] = '0', digits[1] = 'x';
                const size_t k = 2 + to_digits(v, 16, false, digits + 2);
                put_padded(s, digits, k, width, left, ' ');
                break;
            }
            case '%': s.put('%'); break;
            default: break;  // unknown conversion: dropped
        }
    }
    // For n = 4 and len = 6 the NUL goes to index 3 and 3 is returned. With n = 0 nothing is
    // stored and out is never touched.
    if (n) out[s.len < n ? s.len : n - 1] = '\0';
    return s.len < n ? s.len : (n ? n - 1 : 0);
}

size_t crash_format(char* out, size_t n, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const size_t k = crash_vformat(out, n, format, ap);
    va_end(ap);
    return k;
}

bool crash_write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w == 0) errno = ENOSPC;  // no progress: the caller reads errno
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

void crash_print(const char* format, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, format);
    const size_t k = crash_vformat(line, sizeof line, format, ap);
    va_end(ap);
    // Restored at the end, so code interrupted by a signal handler that prints finds its errno
    // unchanged.
    const int saved = errno;
    if (!crash_write_all(2, line, k)) log_error.store(errno);
    const int copy = copy_fd.load();
    if (copy >= 0 && !crash_write_all(copy, line, k)) copy_failed.store(true);
    errno = saved;
}

void crash_print_also_to(int fd) {
    // Cleared before the new descriptor is published, so a failure on it can't be wiped out. A
    // negative fd leaves the flag for crash_copy_failed to report.
    if (fd >= 0) copy_failed.store(false);
    copy_fd.store(fd);
}

bool crash_copy_failed() { return copy_failed.load(); }

void crash_log_watch() { log_error.store(0); }
int crash_log_error() { return log_error.load(); }
