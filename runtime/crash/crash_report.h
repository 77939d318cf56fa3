// Crash reports: the handler for the five fault kinds (access violation,
// in-page error, illegal instruction, integer divide by zero, stack
// overflow), the guest-state report and the dump file.
//
// For the first such fault of the run, on any thread, one report goes to
// stderr: the fault, the host stack with the guest function behind every
// lifted frame, the guest registers, the guest stack's return addresses and
// the recent indirect calls; then "crash-%lu.dmp" as TS_DUMP asks ("0" none,
// "mini", else full memory). The report is kept as "crash-%lu.txt" beside
// the dump as well. The fault then takes its normal course.
// Thread-safety: install_crash_handler once on the main thread during
// start-up; crash_handler_thread_init first thing on every other thread that
// runs guest code; dump_guest_state on any thread (its own state).
#pragma once

#include <cstdint>

struct HostFault;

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
// The dump file and its report line.
void write_minidump(const HostFault& fault);
// One line at start-up when TS_DUMP holds a value the dump does not know.
void note_dump_setting();

// Ends the run through the handler as a guest write to guest address 0x25 (a
// page the arena never commits) would: report, dump, death by SIGSEGV.
[[noreturn]] void crash_fault_on_purpose();
