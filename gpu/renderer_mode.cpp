#include "gpu/renderer_mode.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/crash/crash_report.h"
#include "runtime/startup/box_text.h"
#include "runtime/startup/fatal.h"
#include "runtime/startup/setting_notes.h"
#include "runtime/writes/host_writes.h"

namespace {

int32_t mode_cache = -1;
FatalCallback fatal_first = fatal_dump_state;
FatalCallback fatal_second = fatal_message_box;
std::atomic<int32_t> fatal_count{0};

bool env_set(const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v;
}

// Where this run's log is: the file it opened (a numbered log when another
// instance holds log.txt), log.txt in the data folder when one is set, else
// the standard error stream.
std::string log_place() {
    if (const char* opened = fatal_log_path(); *opened) return opened;
    const char* dir = SDL_getenv("TS_DATA_DIR");
    return dir && *dir ? std::string(dir) + "/log.txt" : std::string("stderr");
}

}  // namespace

int32_t renderer_mode() {
    if (mode_cache == 0 || mode_cache == 1) return mode_cache;
    const char* v = SDL_getenv("TS_RENDERER");
    int32_t mode;
    // "gpu" as the settings file writes it.
    if (!v || !*v || SDL_strcmp(v, "direct") == 0 || SDL_strcmp(v, "gpu") == 0)
        mode = 1;
    else if (SDL_strcmp(v, "software") == 0)
        mode = 0;
    else
        stop_on_malformed_setting("TS_RENDERER", v, "software, gpu or direct");
    mode_cache = mode;
    return mode;
}

void renderer_mode_reset_for_tests() { mode_cache = -1; }

void set_fatal_callbacks(FatalCallback first, FatalCallback second) {
    fatal_first = first;
    fatal_second = second;
}

void fatal(const char* text) {
    if (!text || !*text) text = "unspecified failure";
    report_fatal("[direct] FATAL: %s\n", text);
    std::fflush(stderr);
    // Only the first fatal writes the report and runs the callbacks; a fatal
    // raised inside a callback just prints its line and aborts.
    if (fatal_count.fetch_add(1) == 0) {
        const std::string report = std::string("The direct renderer stopped on a case it does not support:\n\n  ") +
                                   text + "\n\nThe game state at that moment is in the log (" + log_place() +
                                   "). To avoid this renderer, set TS_RENDERER=software (in the launcher: "
                                   "Renderer: Original (software)).\n";
        // Beside and renamed, never through a link at the name.
        host_replace_file("direct-fatal.txt", report.data(), report.size(), 0666);
        if (fatal_first) fatal_first(text);
        if (fatal_second) fatal_second(text);
    }
    std::abort();
}

void fatal_format(const char* format, ...) {
    char buffer[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    fatal(buffer);
}

void fatal_with_string(const std::string& text) { fatal(text.c_str()); }

void renderer_require(bool ok, const char* text) {
    if (!ok) fatal(text);
}

void renderer_require_string(bool ok, const std::string& text) {
    if (!ok) fatal(text.c_str());
}

// The whole text and the advice after it, however long the text.
std::string fatal_message_box_text(const char* text) {
    return std::string(text) +
           "\n\nThe GPU renderer stopped on a case it does not support. To avoid it, set TS_RENDERER=software "
           "(in the launcher: Renderer: Original (software))."
           "\n\nDetails are in " + log_place() + " and in direct-fatal.txt.";
}

std::string fatal_message_box_lines(const char* text) { return wrap_box_text(fatal_message_box_text(text)); }

void fatal_dump_state(const char* text) {
    const std::string title = std::string("direct renderer FATAL: ") + text;
    dump_guest_state(title.c_str());
}

void fatal_message_box(const char* text) {
    if (env_set("TS_HEADLESS") || env_set("TS_QUIET") || env_set("TS_CTL")) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Morvane", fatal_message_box_lines(text).c_str(), nullptr);
}
