// The program's main routine: launcher hand-over, log file, banner, discs,
// options, arena and image, pokes, entry point and the hand-over to the
// game's own start-up code.
// Thread-safety: main thread only, once.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/cpu/dispatch.h"

// The guest executable's path as given, or "GDIMORVA.EXE" from disc 1; null
// until start-up sets it just before the file roots.
extern const char* guest_program_path;

// The working folder as start-up found it, ending in a separator, kept
// before the move into the data folder so that a relative program path
// still names the same file afterwards; null until remembered (or when the
// host cannot tell).
void remember_start_folder();
const char* start_folder();

int startup_main(int argc, char** argv);

// The image's own start-up code before its C runtime's WinMain call is not
// lifted, so an image whose entry point has no lifted function is entered at
// that call instead. The game registers the call's address and the host
// routine that prepares what the start-up code would have left for it:
//     CRT_WINMAIN_CALL(0x48646D, prepare_winmain_call);
// One row; a second is refused (0, after a message).
using StartupPrepareFn = void (*)();
int crt_winmain_call_register(uint32_t va, StartupPrepareFn prepare);
#define CRT_WINMAIN_CALL(va, prepare) \
    [[maybe_unused]] static const int crt_winmain_call_row = crt_winmain_call_register((va), (prepare))

// What start-up enters for the image's entry point: its lifted function,
// else the registered WinMain call when it is lifted (printing so), with the
// routine to run before it; fn is null when neither is lifted.
struct StartupEntry {
    uint32_t va;
    LiftedFn fn;
    StartupPrepareFn prepare;
};
StartupEntry find_startup_entry(uint32_t entry);
// Tests: forget the registered row (0 for none) and return the old one.
StartupEntry crt_winmain_call_swap_for_tests(uint32_t va, StartupPrepareFn prepare);

int run_launcher_handoff(int argc, char** argv);
void open_log_file();
void print_banner();
int parse_args_and_discs(int argc, char** argv, const char** path, int* first_option);
int match_trace_option(int argc, char** argv, int index);
// The same without the refusal line: the words the option at argv[index]
// takes, itself included, or 0 when it is no trace option. A word that is
// an option ("--NAME", "-h") is never taken as a value: an option short of
// its values takes those it has.
int trace_option_words(int argc, char** argv, int index);
// What the trace option at argv[index] lacks and what to do ("--firsthit
// takes two values (LO HI) and is given one: give both, or leave it out"),
// or "" when it has its values or is no trace option.
std::string trace_option_shortfall(int argc, char** argv, int index);
void print_trace_usage();
int apply_pokes();
// The same over a TS_POKE text (null: nothing to poke).
int apply_pokes_text(const char* text);
void enter_data_dir();
// UTF-16LE copy of a UTF-8 text, freed with SDL_free; null on failure.
uint16_t* utf8_to_utf16(const char* text);
void trace_flush();
