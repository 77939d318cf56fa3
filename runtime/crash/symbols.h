// Guest code names for crash reports: the optional symbol file of guest
// function names, the guest image's code section, and the one describer of
// guest code addresses (import slots, host-callback handles, symbols).
//
// Symbol file ("%s/re/symbols/%s.tsv", or TS_SYMS): "#imagebase HEX" sets
// the base for the lines after it (0x400000 at first); "FUNC\tHEX\tNAME"
// names guest image base + HEX; every other line is ignored.
// Thread-safety: load before any fault (start-up calls load_symbol_file just
// before entering the guest); afterwards the table is only read. The two
// description buffers are shared without a lock.
#pragma once

#include <cstdint>
#include <cstdio>

struct SymbolRow {
    uint32_t va;
    char name[48];  // at most 47 significant characters
};

// Fills the table once per run (also when that fails). Allocates: never from
// a signal handler.
void load_symbol_file();
// The open symbol file (TS_SYMS, else found from the program's folder and the
// guest executable's name), or null.
FILE* find_symbol_file();
// Reads rows from an open file into the table, sorted by address (tests and
// load_symbol_file). Replaces the table.
void read_symbol_rows(FILE* f);
// Count of rows; -1 while not loaded.
int32_t symbol_count();
const SymbolRow* symbol_rows();
// Tests: back to "not loaded", code section recomputed on next use.
void symbols_reset_for_tests();

// While set, nothing is loaded on demand (the fault handler sets it).
void symbols_forbid_loading(bool forbid);

// [start, end) of the guest image's first code section; 1, 1 without one.
void guest_code_section(uint32_t* start, uint32_t* end);
bool in_guest_image(uint32_t va);
bool guest_range_committed(uint32_t va, uint32_t length);

// "[IAT imp_X]", "[COM method]", "name" or "name+0xN", else "". The text
// stays valid until the next-but-one call.
const char* describe_code_address(uint32_t va);
