// The runtime's own stops (a misused reference call, a lost frame). The
// layer above points them at its fatal path at start-up; with no handler the
// runtime prints "FATAL: <text>", dumps the guest state and aborts.
// Thread-safety: any thread; the handler is set once before guest code runs.
#pragma once

using RuntimeFatalHandler = void (*)(const char* text);
void set_runtime_fatal_handler(RuntimeFatalHandler handler);

[[noreturn]] void runtime_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A "FATAL: " line (the format holds its whole text and newline). It goes to
// stderr, which is the log file once that is open; then the line is written
// to the terminal as well, followed once by "[*] the log is <path>", so that
// a start that fails after the log took stderr's place is seen where it was
// started.
void report_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Called when the log file replaces stderr: `terminal` is a descriptor of
// the stream stderr was before, `log_path` the log's path (copied),
// `previous_path` the name the next start keeps it under ("" for none). A
// crash report's one terminal line goes there too.
void set_fatal_terminal(int terminal, const char* log_path, const char* previous_path = "");
// From now on the first "FATAL: " line is also shown in an error box
// (title "Morvane"), followed by `detail` (copied; "" for none) and the
// log's path when the log is a file. For a start the launcher handed over
// with a display at hand.
void show_fatal_lines_in_box(const char* detail);
// Tests: the box's text goes to `box` in place of SDL's box, and the box is
// neither wanted nor shown yet.
using FatalBoxFn = void (*)(const char* text);
void set_fatal_box_for_tests(FatalBoxFn box);
// A line the player is to see: to stderr, and once the log has taken
// stderr's place, to the terminal as well.
void report_to_terminal_too(const char* text);
// The log's path as given to set_fatal_terminal; "" before.
const char* fatal_log_path();
