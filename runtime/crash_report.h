// Crash reports: the fault handler and the guest-state report.
#pragma once

// Installs the handler for the five fault kinds and the address describer.
void install_crash_handler();
// Prints the calling thread's guest state to stderr; changes no state.
void dump_guest_state(const char* title);
