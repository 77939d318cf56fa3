/*
 * Prints fatal lines and lines for the player to stderr and, once set_fatal_terminal has recorded
 * a descriptor, to the terminal as well. report_fatal formats and prints one line, and can also
 * show it in an error box after show_fatal_lines_in_box has armed that; it returns, so stopping is
 * left to its caller. runtime_fatal gives its text to the handler first, then goes through
 * report_fatal and aborts. The shared state is atomics plus two text buffers, each filled before
 * the atomic that announces it is stored.
 */
#include "runtime/startup/fatal.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL3/SDL.h>
#include <unistd.h>

#include <string>

#include "runtime/crash/crash_report.h"
#include "runtime/startup/box_text.h"

namespace {
std::atomic<RuntimeFatalHandler> handler{nullptr};

std::atomic<int> terminal_fd{-1};
std::atomic<bool> log_path_told{false};
char log_path_text[1100];

std::atomic<FatalBoxFn> box_for_tests{nullptr};
std::atomic<bool> box_wanted{false};
std::atomic<bool> box_shown{false};
char box_detail[1200];

void write_all(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, text, size);
        if (n <= 0) return;  // nothing more can be done for the terminal
        text += n;
        size -= static_cast<size_t>(n);
    }
}
}  // namespace

void set_fatal_terminal(int terminal, const char* log_path, const char* previous_path) {
    std::snprintf(log_path_text, sizeof log_path_text, "%s", log_path);
    terminal_fd.store(terminal);
    set_crash_terminal(terminal, log_path, previous_path);
}

void show_fatal_lines_in_box(const char* detail) {
    std::snprintf(box_detail, sizeof box_detail, "%s", detail ? detail : "");
    box_wanted.store(true);
}

void set_fatal_box_for_tests(FatalBoxFn box) {
    box_for_tests.store(box);
    box_wanted.store(false);
    box_shown.store(false);
}

void report_to_terminal_too(const char* text) {
    std::fputs(text, stderr);
    const int terminal = terminal_fd.load();
    if (terminal < 0) return;
    // stderr may be holding lines in a buffer, so it is flushed before the direct write to the
    // terminal.
    std::fflush(stderr);
    write_all(terminal, text, std::strlen(text));
}
const char* fatal_log_path() { return terminal_fd.load() >= 0 ? log_path_text : ""; }

void report_fatal(const char* format, ...) {
    // The whole line, however long (a setting's value is quoted in it).
    char small[1024];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so the second pass needs a copy taken before it.
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    char* text = small;
    // vsnprintf returns the length without the terminator: 1023 fits in the 1024 bytes, 1024 does
    // not. If malloc fails, the cut text in small is still printed.
    if (size >= static_cast<int>(sizeof small)) {
        if (char* big = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1))) {
            std::vsnprintf(big, static_cast<size_t>(size) + 1, format, again);
            text = big;
        }
    }
    va_end(again);
    std::fputs(text, stderr);
    const int terminal = terminal_fd.load();
    if (terminal >= 0) {
        std::fflush(stderr);
        write_all(terminal, text, std::strlen(text));
        if (!log_path_told.exchange(true)) {
            char told[1200];
            const int n = std::snprintf(told, sizeof told, "[*] the log is %s\n", log_path_text);
            if (n > 0) write_all(terminal, told, std::min(static_cast<size_t>(n), sizeof told - 1));
        }
    }
    // A player who started from the desktop sees no terminal: the first
    // stop is shown where the launcher shows its own errors.
    // (The renderer's own stops show their own box.)
    if (box_wanted.load() && std::strncmp(text, "FATAL: ", 7) == 0 && !box_shown.exchange(true)) {
        std::string shown(text);
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        if (box_detail[0]) shown += std::string("\n\n") + box_detail;
        if (terminal >= 0) shown += std::string("\nThe log is ") + log_path_text;
        shown = wrap_box_text(shown);
        if (FatalBoxFn box = box_for_tests.load())
            box(shown.c_str());
        else
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Morvane", shown.c_str(), nullptr);
    }
    if (text != small) std::free(text);
}

void set_runtime_fatal_handler(RuntimeFatalHandler h) { handler.store(h); }

void runtime_fatal(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (RuntimeFatalHandler h = handler.load()) h(text);
    // Reached when no handler is set or the handler returns. The text is passed as an argument, so
    // a percent sign in it is not read as a format.
    report_fatal("FATAL: %s\n", text);
    std::fflush(stderr);
    dump_guest_state(text);
    std::abort();
}
