// The runtime's own stops (a misused reference call, a lost frame). The
// layer above points them at its fatal path at start-up; with no handler the
// runtime prints "FATAL: <text>", dumps the guest state and aborts.
// Thread-safety: any thread; the handler is set once before guest code runs.
#pragma once

using RuntimeFatalHandler = void (*)(const char* text);
void set_runtime_fatal_handler(RuntimeFatalHandler handler);

[[noreturn]] void runtime_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
