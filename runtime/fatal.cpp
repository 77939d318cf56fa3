/*
 * Formats the message into a 512-byte buffer, cutting longer text, and offers it to the installed
 * handler first; with no handler, or one that returns, it prints the text and guest state and
 * aborts.
 */
#include "runtime/fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runtime/crash_report.h"

namespace {
std::atomic<RuntimeFatalHandler> handler{nullptr};
}  // namespace

void set_runtime_fatal_handler(RuntimeFatalHandler h) { handler.store(h); }

void runtime_fatal(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (RuntimeFatalHandler h = handler.load()) h(text);
    std::fprintf(stderr, "FATAL: %s\n", text);
    std::fflush(stderr);
    dump_guest_state(text);
    std::abort();
}
