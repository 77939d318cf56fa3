#include "runtime/startup/startup.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gpu/gpu_path.h"
#include "gpu/renderer_mode.h"
#include "gpu/surface_registry.h"
#include "launcher/launcher.h"
#include "platform/devices/window.h"
#include "platform/files/guest_files.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/cpu/lifted.h"
#include "runtime/crash/crash_report.h"
#include "runtime/kernel/kernel_exit.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/box_text.h"
#include "runtime/startup/display_probe.h"
#include "runtime/startup/fatal.h"
#include "runtime/startup/image_loader.h"
#include "runtime/startup/sdl_quiet.h"
#include "runtime/startup/setting_notes.h"
#include "runtime/writes/host_writes.h"

const char* guest_program_path;

namespace {
char* start_folder_text;
}  // namespace

void remember_start_folder() {
    SDL_free(start_folder_text);
    start_folder_text = SDL_GetCurrentDirectory();
}

const char* start_folder() { return start_folder_text; }

namespace {

// CMake names the version and, in a git checkout, the commit built from.
constexpr const char* VERSION = MORVANE_VERSION MORVANE_COMMIT_TEXT;
constexpr const char* VERSION_LINE = "Morvane port " MORVANE_VERSION MORVANE_COMMIT_TEXT;
constexpr int KEPT_PAIRS_REMEMBERED = 64;

struct TraceOption {
    const char* option;
    const char* values;  // as the help line names them, one word each
    const char* help;
};

constexpr TraceOption trace_options[] = {
    {"--calltrace", "FILE", "  --calltrace FILE      every lifted-function entry, thread-tagged"},
    {"--firsthit", "LO HI", "  --firsthit LO HI      first entry to each function in [LO,HI)"},
    {"--argtrace", "VA", "  --argtrace VA         one line per entry to VA, with 3 arguments"},
    {"--watch", "VA", "  --watch VA            registers, arguments and the object at ecx"},
    {"--watchspan", "LO HI", "  --watchspan LO HI     move the [ecx+..] window --watch dumps"},
    {"--argobj", "VA N", "  --argobj VA N         vtable and first 0x40 bytes of argument N"},
    {"--chase", "VA OFFSETS", "  --chase VA OFFSETS    follow a pointer chain from ecx (0xC,0x98)"},
    {"--poison", "ADDR", "  --poison ADDR         report every change of a target dword"},
    {"--poisonval", "V", "  --poisonval V         ...only when it becomes V"},
    {"--poke", "ADDR VAL VA", "  --poke ADDR VAL VA    write one byte on first entry to VA"},
};

constexpr int value_count(const char* values) {
    int n = 1;
    for (const char* p = values; *p; ++p) n += *p == ' ';
    return n;
}

// The help line shows the option with the values it takes, then the column
// of what it does.
constexpr bool help_names_values(const TraceOption& t) {
    const char* h = t.help + 2;
    for (const char* p = t.option; *p; ++p, ++h)
        if (*h != *p) return false;
    if (*h++ != ' ') return false;
    for (const char* p = t.values; *p; ++p, ++h)
        if (*h != *p) return false;
    return h[0] == ' ' && h[1] == ' ';
}
static_assert([] {
    for (const TraceOption& t : trace_options)
        if (!help_names_values(t) || value_count(t.values) > 3) return false;
    return true;
}());

// An option of the command line is never taken as a trace option's value.
bool is_option_word(const char* word) { return std::strncmp(word, "--", 2) == 0 || std::strcmp(word, "-h") == 0; }

const TraceOption* find_trace_option(const char* word) {
    if (!word) return nullptr;
    for (const TraceOption& t : trace_options)
        if (std::strcmp(word, t.option) == 0) return &t;
    return nullptr;
}

// The values following argv[index] that the option there can take.
int values_given(int argc, char** argv, int index, int wanted) {
    int n = 0;
    while (n < wanted && index + 1 + n < argc && argv[index + 1 + n] && !is_option_word(argv[index + 1 + n])) ++n;
    return n;
}

bool log_opened;
int banner_calls;

// The game's registration; written before main runs.
uint32_t winmain_call_va;
StartupPrepareFn winmain_call_prepare;

bool env_nonempty(const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v;
}

const char* positional_argument(int argc, char** argv) {
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) != 0) return argv[1];
    return nullptr;
}

// strtoul as a 32-bit unsigned long does it: a magnitude past 32 bits gives
// 0xFFFFFFFF instead of wrapping (so 0x100400000 is no address in the image).
uint32_t strtoul32(const char* text, char** end) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    errno = 0;
    const unsigned long long v = std::strtoull(text, end, 0);
    const unsigned long long magnitude = negative ? 0ull - v : v;
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const uint32_t m = static_cast<uint32_t>(magnitude);
    return negative ? 0u - m : m;
}

// No executable path and no disc configured.
bool launcher_needed(int argc, char** argv) { return !positional_argument(argc, argv) && !env_nonempty("TS_DISC1"); }

// The launcher's options that take a value, and where the same comes from
// on the routes that do not read them.
struct LauncherValueOption {
    const char* name;
    const char* source;
};
constexpr LauncherValueOption launcher_value_options[] = {{"--disc1", "disc 1 comes from TS_DISC1"},
                                                          {"--disc2", "disc 2 comes from TS_DISC2"},
                                                          {"--data", "the data folder comes from TS_DATA_DIR"}};

// The launcher option `word` is (exactly, or as NAME=VALUE), else null.
const LauncherValueOption* launcher_value_option(const char* word) {
    for (const LauncherValueOption& o : launcher_value_options) {
        const size_t n = std::strlen(o.name);
        if (std::strncmp(word, o.name, n) == 0 && (word[n] == '\0' || word[n] == '=')) return &o;
    }
    return nullptr;
}

enum class Query { none, help, version };

// --help, -h or --version anywhere on the command line answers at once, on
// every route; a word an option takes as its value is no query.
Query command_line_query(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Query::help;
        if (std::strcmp(argv[i], "--version") == 0) return Query::version;
        if (const int words = trace_option_words(argc, argv, i)) {
            i += words - 1;
        } else if (const LauncherValueOption* o = launcher_value_option(argv[i])) {
            if (argv[i][std::strlen(o->name)] == '\0') ++i;
        }
    }
    return Query::none;
}

bool ends_with_ignoring_case(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && SDL_strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

// A first word that cannot be the game's executable: no such file, or a
// disc (a cue sheet, an ISO image, a folder) given where the executable
// goes. Says what to do instead and answers true; other files go to the
// loader, which names what is wrong with them.
bool refuse_first_argument(const char* path) {
    SDL_PathInfo info{};
    const bool exists = SDL_GetPathInfo(path, &info);
    const std::string text = path;
    if (exists && info.type == SDL_PATHTYPE_DIRECTORY) {
        std::fprintf(stderr,
                     "morvane: \"%s\" is a folder, not the game's executable: give a disc folder as --disc1 PATH "
                     "(run with --help for the options)\n",
                     path);
        return true;
    }
    if (ends_with_ignoring_case(text, ".cue") || ends_with_ignoring_case(text, ".iso")) {
        std::fprintf(stderr,
                     "morvane: \"%s\" is a disc image, not the game's executable: give it as --disc1 PATH "
                     "(run with --help for the options)\n",
                     path);
        return true;
    }
    if (!exists) {
        std::fprintf(stderr, "morvane: \"%s\" is no option and no file: run with --help for the options\n", path);
        return true;
    }
    return false;
}

// The words of a route without the launcher that it does not read: one line
// each, and the start goes on. `why` says why the launcher did not run.
void note_unused_argument(int argc, char** argv, int* i, const char* why) {
    const char* word = argv[*i];
    if (const LauncherValueOption* o = launcher_value_option(word)) {
        const size_t n = std::strlen(o->name);
        const char* value = word[n] == '=' ? word + n + 1 : *i + 1 < argc && argv[*i + 1] ? argv[++*i] : nullptr;
        std::fprintf(stderr, "[*] %s%s%s%s not used: %s, so the launcher does not read its options (%s)\n",
                     o->name, value ? " \"" : "", value ? value : "", value ? "\"" : "", why, o->source);
    } else if (word[0] == '-') {
        std::fprintf(stderr, "[*] unknown option \"%s\" ignored (run with --help for the options)\n", word);
    } else {
        std::fprintf(stderr, "[*] argument \"%s\" ignored (run with --help for the options)\n", word);
    }
}

// An error box on the way out, as the renderer's fatal box: none for a run
// without a window, a quiet run or one a script drives, and none without a
// display that answers, where SDL's box would only start its helper to
// print GTK's warnings.
bool error_box_wanted() {
    return !env_nonempty("TS_HEADLESS") && !env_nonempty("TS_QUIET") && !env_nonempty("TS_CTL") &&
           box_display_at_hand();
}

// Why a folder cannot be made, as mkdir would say for its first missing
// level: the nearest level that is there is no folder, or takes no new
// entry. SDL's words (which name only its last try) otherwise.
std::string folder_failure(const std::string& folder, const std::string& sdl_reason) {
    std::string level = folder;
    while (level.size() > 1 && level.back() == '/') level.pop_back();
    for (size_t slash = level.find_last_of('/'); slash != std::string::npos; slash = level.find_last_of('/')) {
        level.resize(slash == 0 ? 1 : slash);
        struct stat st;
        if (stat(level.c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
        if (access(level.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
        break;
    }
    return sdl_reason.empty() ? "SDL gave no reason" : sdl_reason;
}

constexpr const char* LOG_ELSEWHERE =
    "; the log stays on the terminal: choose a data folder you can write (the launcher's --data FOLDER, or "
    "TS_DATA_DIR)";

// What the player can do when the log cannot be opened at `path`, by the
// open's errno: something else at the name, other copies holding every
// name, or a folder that takes no log.
const char* log_remedy(const char* path, int failure) {
    if (failure == EWOULDBLOCK)
        return "; the log stays on the terminal: end the other running copies of the program, or give each a "
               "data folder of its own";
    struct stat st;
    if (lstat(path, &st) == 0 && (!S_ISREG(st.st_mode) || st.st_nlink > 1))
        return "; the log stays on the terminal: move that away (it is not this program's log) and start again";
    return LOG_ELSEWHERE;
}

void report_visibility(const char* name, const char* value, const char* seen, const char* which) {
    if (!seen || std::strcmp(seen, value) != 0)
        std::fprintf(stderr, "[launcher] WARNING: %s not visible to %s (\"%s\")\n", name, which,
                     seen ? seen : "unset");
}

// The launcher's error as its box shows it. The box has no usage text below
// it, as the terminal has.
std::string launcher_error_box_text(const char* text, bool usage_error) {
    return wrap_box_text(std::string(text) + (usage_error ? " (run with --help for the options)" : ""));
}

}  // namespace

int run_launcher_handoff(int argc, char** argv) {
    LaunchResult result{};
    const int r = run_launcher(argc, argv, &result);
    const int code = r < 0 ? 2 : r > 0 ? -1 : 0;
    if (r < 0) {
        const char* text = result.error[0] ? result.error : "failed";
        std::fprintf(stderr, "launcher: %s\n", text);
        if (r == LAUNCHER_USAGE_ERROR) print_launcher_usage(stderr, argc > 0 ? argv[0] : nullptr);
        if (error_box_wanted())
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Morvane",
                                     launcher_error_box_text(text, r == LAUNCHER_USAGE_ERROR).c_str(), nullptr);
    }
    if (r > 0) {
        bool kept[KEPT_PAIRS_REMEMBERED] = {};
        for (int32_t i = 0; i < result.count; ++i) {
            const LaunchPair& p = result.pairs[i];
            if (env_nonempty(p.name)) {
                if (i < KEPT_PAIRS_REMEMBERED) kept[i] = true;
                continue;
            }
            SDL_setenv_unsafe(p.name, p.value, 1);
            setenv(p.name, p.value, 1);
        }
        open_log_file();
        if (error_box_wanted()) {
            const char* disc1 = SDL_getenv("TS_DISC1");
            const std::string detail = disc1 && *disc1 ? std::string("Disc 1: ") + disc1 : "";
            show_fatal_lines_in_box(detail.c_str());
        }
        print_banner();
        for (int32_t i = 0; i < result.count; ++i) {
            const LaunchPair& p = result.pairs[i];
            if (i < KEPT_PAIRS_REMEMBERED && kept[i]) {
                std::fprintf(stderr, "[launcher] %s=%s (set in the environment; the launcher's \"%s\" is not used)\n",
                             p.name, SDL_getenv(p.name), p.value);
                continue;
            }
            std::fprintf(stderr, "[launcher] %s=%s\n", p.name, p.value);
            report_visibility(p.name, p.value, std::getenv(p.name), "getenv");
            report_visibility(p.name, p.value, SDL_getenv(p.name), "SDL_getenv");
        }
    }
    launch_result_free(&result);
    return code;
}

void open_log_file() {
    if (log_opened) return;
    const char* dir = SDL_getenv("TS_DATA_DIR");
    if (!dir || !*dir) return;  // the launcher may still export it
    log_opened = true;
    char path[1100];
    std::snprintf(path, sizeof path, "%s/log.txt", dir);
    // A folder that cannot be made is the reason, not the open that would
    // follow (something else at its name is the open's to name).
    if (!SDL_CreateDirectory(dir)) {
        const std::string sdl_reason = SDL_GetError();
        if (!SDL_GetPathInfo(dir, nullptr)) {
            std::fprintf(stderr, "[*] cannot open the log file %s: cannot make the folder %s: %s%s\n", path, dir,
                         folder_failure(dir, sdl_reason).c_str(), LOG_ELSEWHERE);
            return;
        }
    }
    // What a crash killed while its dump or report was written left beside
    // them; a crash that is being written now keeps its files.
    host_remove_abandoned_crash_files(dir);
    // The log opens first; only then are the streams moved onto it, so a log
    // that cannot open leaves them as they were.
    // A link or a second hard link at the name (a downloaded save pack can
    // plant one) would carry the log over a file elsewhere: refused, and the
    // log stays on the terminal.
    // Another instance running on the same folder keeps its log.txt; this
    // one writes the first numbered log none holds.
    char opened[sizeof path + 16];
    char why[sizeof opened + 160];
    const int log = host_open_free_log(path, opened, sizeof opened, why, sizeof why);
    if (log < 0) {
        const int failure = errno;
        std::fprintf(stderr, "[*] cannot open the log file %s: %s%s\n", opened, why, log_remedy(opened, failure));
        return;
    }
    if (std::strcmp(opened, path) != 0)
        std::fprintf(stderr, "[*] the log file %s is in use by another running instance; this one's log is %s\n",
                     path, opened);
    if (why[0]) std::fprintf(stderr, "[*] %s\n", why);
    std::fflush(stderr);
    std::fflush(stdout);
    // Fatal lines still reach the stream stderr was, with the log's path.
    const int terminal = fcntl(fileno(stderr), F_DUPFD_CLOEXEC, 3);
    if (dup2(log, fileno(stderr)) >= 0) {
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        if (terminal >= 0) {
            char* here = opened[0] == '/' ? nullptr : SDL_GetCurrentDirectory();
            std::string shown = std::string(here ? here : "") + opened;
            SDL_free(here);
            char previous[sizeof opened + 4112];  // the working folder and the log's name
            if (host_previous_log_name(shown.c_str(), previous, sizeof previous) != 0) previous[0] = '\0';
            set_fatal_terminal(terminal, shown.c_str(), previous);
        }
    } else if (terminal >= 0) {
        close(terminal);
    }
    if (dup2(log, fileno(stdout)) >= 0) std::setvbuf(stdout, nullptr, _IONBF, 0);
    close(log);
}

// Start-up's lines wait in one buffer and leave together with the ready
// line, before the program is entered, at exit, or ahead of a crash report:
// every write to a pipe wakes its reader.
char startup_lines[4096];

void hold_startup_lines() { std::setvbuf(stderr, startup_lines, _IOFBF, sizeof startup_lines); }

void release_startup_lines() {
    std::fflush(stderr);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void print_banner() {
    if (banner_calls++ == 0) std::fprintf(stderr, "[*] Morvane port %s\n", VERSION);
}

void print_trace_usage() {
    for (const TraceOption& t : trace_options) std::fprintf(stderr, "%s\n", t.help);
}

int parse_args_and_discs(int argc, char** argv, const char** path, int* first_option) {
    *path = positional_argument(argc, argv);
    *first_option = *path ? 2 : 1;
    const int d = open_game_discs();
    if (d < 0) return 1;
    if (*path || d > 0) return 0;
    std::fprintf(stderr,
                 "usage: %s [<GDIMORVA.EXE>] [--run] [trace options]\n  without <GDIMORVA.EXE>, TS_DISC1 and TS_DISC2 "
                 "name the discs (.cue, .iso or\n  directory) and the program is read from disc 1\n",
                 argc > 0 ? argv[0] : "morvane");
    print_trace_usage();
    return 2;
}

int trace_option_words(int argc, char** argv, int index) {
    const TraceOption* t = find_trace_option(argv[index]);
    if (!t) return 0;
    return 1 + values_given(argc, argv, index, value_count(t->values));
}

std::string trace_option_shortfall(int argc, char** argv, int index) {
    const TraceOption* t = find_trace_option(argv[index]);
    if (!t) return "";
    const int wanted = value_count(t->values);
    const int given = values_given(argc, argv, index, wanted);
    if (given == wanted) return "";
    static constexpr const char* counts[] = {"none", "one", "two", "three"};
    static constexpr const char* remedies[] = {"", "give it", "give both", "give all three"};
    return std::string(t->option) + " takes " + counts[wanted] + (wanted == 1 ? " value (" : " values (") +
           t->values + ") and is given " + counts[given] + ": " + remedies[wanted] + ", or leave it out";
}

int match_trace_option(int argc, char** argv, int index) {
    const int words = trace_option_words(argc, argv, index);
    if (words == 0) return 0;
    // No build of this port traces: the line names no build option.
    if (const std::string shortfall = trace_option_shortfall(argc, argv, index); !shortfall.empty())
        std::fprintf(stderr,
                     "[trace] %s; it needs a build with tracing, which this port does not have, and is ignored\n",
                     shortfall.c_str());
    else
        std::fprintf(stderr,
                     "[trace] %s needs a build with tracing, which this port does not have; the option is ignored\n",
                     argv[index]);
    return words;
}

int apply_pokes() { return apply_pokes_text(SDL_getenv("TS_POKE")); }

int apply_pokes_text(const char* text) {
    if (!text) return 1;
    const char* p = text;
    const char* error_at = nullptr;
    while (*p) {
        const char* item = p;
        char* end;
        const uint32_t va = strtoul32(p, &end);
        if (*end != '=') {
            error_at = item;
            break;
        }
        const uint32_t value = strtoul32(end + 1, &end);
        if (va < IMAGE_BASE || uint64_t{va} + 4 > uint64_t{IMAGE_BASE} + guest_image_span()) {
            report_fatal("FATAL: TS_POKE 0x%08X is outside the image\n", va);
            return 0;
        }
        write_u32(va, value);
        std::fprintf(stderr, "[*] poke [0x%08X] = 0x%X\n", va, value);
        p = *end == ',' ? end + 1 : end;
    }
    if (*p) {
        report_fatal("FATAL: TS_POKE: expected va=value at \"%s\"\n", error_at ? error_at : p);
        return 0;
    }
    return 1;
}

void enter_data_dir() {
    const char* dir = SDL_getenv("TS_DATA_DIR");
    if (!dir || !*dir) return;
    if (chdir(dir) != 0)
        std::fprintf(stderr, "[*] cannot enter the data directory %s: %s\n", dir, std::strerror(errno));
}

uint16_t* utf8_to_utf16(const char* text) {
    return reinterpret_cast<uint16_t*>(SDL_iconv_string("UTF-16LE", "UTF-8", text, std::strlen(text) + 1));
}

// The trace options are refused in this build, so there is nothing to flush.
void trace_flush() {}

int crt_winmain_call_register(uint32_t va, StartupPrepareFn prepare) {
    if (winmain_call_va != 0) {
        std::fprintf(stderr, "[*] a second WinMain call 0x%08X is refused; 0x%08X stays\n", va, winmain_call_va);
        return 0;
    }
    winmain_call_va = va;
    winmain_call_prepare = prepare;
    return 1;
}

StartupEntry crt_winmain_call_swap_for_tests(uint32_t va, StartupPrepareFn prepare) {
    const StartupEntry old{winmain_call_va, nullptr, winmain_call_prepare};
    winmain_call_va = va;
    winmain_call_prepare = prepare;
    return old;
}

StartupEntry find_startup_entry(uint32_t entry) {
    if (LiftedFn fn = lookup_lifted_function(entry)) return {entry, fn, nullptr};
    LiftedFn fn = winmain_call_va ? lookup_lifted_function(winmain_call_va) : nullptr;
    if (!fn) return {entry, nullptr, nullptr};
    std::fprintf(stderr, "[*] entry point 0x%08X is the C runtime's start-up; entering its WinMain call at 0x%08X\n",
                 entry, winmain_call_va);
    return {winmain_call_va, fn, winmain_call_prepare};
}

int startup_main(int argc, char** argv) {
    quiet_sdl_start();
    // The runtime's own stops go through the renderer's fatal path, as
    // before the runtime stood apart from it.
    set_runtime_fatal_handler(fatal);
    switch (command_line_query(argc, argv)) {
        case Query::help:
            print_launcher_usage(stdout, argc > 0 ? argv[0] : nullptr);
            return 0;
        case Query::version:
            std::printf("%s\n", VERSION_LINE);
            return 0;
        case Query::none:
            break;
    }
    bool run = false;
    const bool launcher_ran = launcher_needed(argc, argv);
    if (launcher_ran) {
        const int r = run_launcher_handoff(argc, argv);
        if (r == 0 || r == 2) return r;
        run = true;
    } else if (const char* first = positional_argument(argc, argv); first && refuse_first_argument(first)) {
        return 2;
    }
    open_log_file();
    hold_startup_lines();
    print_banner();
    note_switch_settings();

    const char* path = nullptr;
    int first_option = 1;
    if (const int r = parse_args_and_discs(argc, argv, &path, &first_option)) return r;
    // The launcher has read the command line already and refused what it
    // does not take. Without it, --play enters the game as --run does (the
    // launcher's --play would have), and every other word is named.
    const char* why = path ? "an executable's path is given" : "TS_DISC1 is set";
    for (int i = first_option; i < argc; ++i) {
        if (!argv[i] || !*argv[i]) continue;
        if (const int n = match_trace_option(argc, argv, i)) {
            i += n - 1;
        } else if (std::strcmp(argv[i], "--run") == 0 || (!launcher_ran && std::strcmp(argv[i], "--play") == 0)) {
            run = true;
        } else if (!launcher_ran) {
            note_unused_argument(argc, argv, &i, why);
        }
    }

    set_crash_version_line(VERSION_LINE);
    install_crash_handler();
    if (!lifted_table_finalize()) return 1;
    if (!init_arena_and_image(path)) return 1;
    if (!apply_pokes()) return 1;

    // AddressOfEntryPoint, read back from the loaded (and poked) image.
    const uint32_t header = IMAGE_BASE + read_u32(IMAGE_BASE + 0x3C);
    const bool header_in_image =
        uint64_t{header} + 0x2C <= uint64_t{IMAGE_BASE} + guest_image_span() && header >= IMAGE_BASE;
    const uint32_t image_entry = header_in_image ? IMAGE_BASE + read_u32(header + 0x28) : 0;
    const StartupEntry entry = header_in_image ? find_startup_entry(image_entry) : StartupEntry{};
    if (!entry.fn) {
        report_fatal("FATAL: entry point 0x%08X is not a lifted function\n", image_entry);
        return 1;
    }
    if (!run) {
        std::fprintf(stderr, "[*] ready; pass --run to enter the program at 0x%08X\n", entry.va);
        release_startup_lines();
        return 0;
    }
    release_startup_lines();

    guest_program_path = path ? path : "GDIMORVA.EXE";
    if (!init_file_roots(path)) return 1;
    remember_start_folder();
    enter_data_dir();
    user_init();
    surface_registry_install();
    install_capture_observer();
    install_replacements();

    crash_report_prepare();
    if (entry.prepare) entry.prepare();
    std::fprintf(stderr, "[*] entering the program at 0x%08X\n", entry.va);
    GuestContext& g = guest();
    g.esp -= 4;
    write_u32(g.esp, DUMMY_RETURN_ADDRESS);
    entry.fn();
    std::fprintf(stderr, "[*] entry returned, eax=%08X\n", g.eax);
    run_exit_notes();
    trace_flush();
    shutdown_direct_renderer();
    return exit_status_for(g.eax);
}
