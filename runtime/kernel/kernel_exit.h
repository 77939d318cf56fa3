// Ending the process from a guest request (ExitProcess, ExitThread on the
// main thread).
// Thread-safety: safe on any thread; other threads are not joined.
#pragma once

#include <cstdint>

// Flushes every C output stream, closes the guest-memory log with its state
// at exit, and ends the process at once with the code, without exit
// handlers or static destructors. The host keeps only the low 8 bits of the
// code as the exit status.
[[noreturn]] void exit_process_now(uint32_t code);

// A run that failed where the guest's own exit does not say so (the game's
// window could not be made): a guest's exit code of 0 becomes `status`.
void set_failed_exit_status(int status);
// The host's exit status for a guest's exit code (the code, or the failed
// run's status in place of a 0).
int exit_status_for(uint32_t code);

// A line for the end of the run from a module above the runtime (at most
// four): exit_process_now prints them first, and so does the start-up when
// the program's entry returns. Each note runs once, on the exiting thread.
void add_exit_note(void (*note)());
void run_exit_notes();
