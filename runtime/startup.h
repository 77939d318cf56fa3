// The program's main routine: launcher hand-over, log file, banner, discs,
// options, arena and image, pokes, entry point and the hand-over to the
// game's own start-up code.
// Thread-safety: main thread only, once.
#pragma once

#include <cstdint>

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

int run_launcher_handoff(int argc, char** argv);
void open_log_file();
void print_banner();
int parse_args_and_discs(int argc, char** argv, const char** path, int* first_option);
int match_trace_option(int argc, char** argv, int index);
void print_trace_usage();
int apply_pokes();
// The same over a TS_POKE text (null: nothing to poke).
int apply_pokes_text(const char* text);
void enter_data_dir();
// UTF-16LE copy of a UTF-8 text, freed with SDL_free; null on failure.
uint16_t* utf8_to_utf16(const char* text);
void trace_flush();
