// Crash reports: the handler for the five fault kinds (access violation,
// in-page error, illegal instruction, integer divide by zero, stack
// overflow), the guest-state report and the dump file.
//
// For the first such fault of the run, on any thread, one report goes to
// stderr: the fault, the host stack with the guest function behind every
// lifted frame, the guest registers, the guest stack's return addresses and
// the recent indirect calls; then "crash-%lu.dmp" as TS_DUMP asks ("0" none,
// "mini", else full memory). The report is kept as "crash-%lu.txt" beside
// the dump as well, beginning with the program's version line. Where an
// earlier crash under the same process id left either name, both are
// "crash-%lu-N" with the first N from 2 that has both names free; no crash
// file is ever replaced. A fault of another thread meanwhile waits for the
// report. The fault then takes its normal course.
// Thread-safety: install_crash_handler once on the main thread during
// start-up; crash_handler_thread_init first thing on every other thread that
// runs guest code; dump_guest_state on any thread (its own state).
#pragma once

#include <cstddef>
#include <cstdint>

struct HostFault;
struct HostReplacement;

// Installs the handler and the address describer; prepares the main thread.
void install_crash_handler();
// Prepares the calling thread (its alternate signal stack, its stack bounds).
// Every guest thread calls it before running guest code.
void crash_handler_thread_init();
// Loads what the report needs from the loaded image and the symbol file, so
// that the handler itself never loads anything. Start-up calls it just before
// entering the guest.
void crash_report_prepare();

// Once the log has taken stderr's place: `terminal` is a descriptor of the
// stream stderr was, `log_path` the log as the player sees it and
// `previous_path` where the next start keeps that log ("" for nowhere). A
// crash then also says there, in one line, that it happened and where its
// report is kept (or, when its own file could not be made, where the log
// will be once the program starts again).
void set_crash_terminal(int terminal, const char* log_path, const char* previous_path);

// The program's version line, as --version prints it, that begins every
// report; the text stays the caller's. Before it is set the line names the
// version alone.
void set_crash_version_line(const char* line);

// Prints the calling thread's guest state to stderr; changes no state.
void dump_guest_state(const char* title);

using AddressDescriber = const char* (*)(uint32_t va);
using ExtraDumpCallback = void (*)(const char* title);
void set_address_describer(AddressDescriber describer);
void set_extra_dump_callback(ExtraDumpCallback callback);
// The describer's text for va, or "" without one.
const char* describe_address_via_callback(uint32_t va);

// Whether the stack value v is a guest return address: behind a direct call
// (E8) whose target lies in the image (*target = that target), or behind an
// indirect call FF /2 (*target = 0).
bool is_return_address(uint32_t v, uint32_t* target);

// The report path itself, for a fault the platform layer caught.
void report_fault(const HostFault& fault);
// The crash files' names: number 1 "crash-<pid>.<extension>", number n
// "crash-<pid>-<n>.<extension>", up to CRASH_NAMES.
constexpr unsigned CRASH_NAMES = 1000;
void crash_file_name(char* out, size_t size, unsigned number, const char* extension);
// The first number both of whose names (.txt and .dmp) nothing has, or 0.
unsigned crash_free_number();
// Puts the new file `r` in place at the name of `number`, or of the next
// number whose name is still free (another crash under the same id may have
// come first); never replaces a file. The number, with the name in `name`;
// or 0 ("" in `name`), the new file removed.
unsigned crash_keep_new(HostReplacement* r, unsigned number, const char* extension, char* name, size_t size);
// The dump file under the name of `number` or a later free one, and its
// report line. The number kept under, with the name in `kept`; 0 and "" for
// no file, with `write_error` the errno of a write that failed (0 for none).
unsigned write_minidump(const HostFault& fault, unsigned number, char* kept, size_t kept_size, int* write_error);
// Whether TS_DUMP asks for the small dump.
bool dump_is_mini();
// One line at start-up when TS_DUMP holds a value the dump does not know.
void note_dump_setting();

// Ends the run through the handler as a guest write to guest address 0x25 (a
// page the arena never commits) would: report, dump, death by SIGSEGV.
[[noreturn]] void crash_fault_on_purpose();
