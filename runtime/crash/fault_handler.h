// The platform seam of the crash reporter: fault signals, the alternate
// signal stack, the host stack walk and host function names. Everything the
// fault path needs is prepared here before any fault; inside the handler
// nothing allocates and nothing takes a lock.
// Thread-safety: fault_platform_install once, on the main thread;
// fault_platform_thread_init on every thread that may fault (each thread has
// its own alternate stack); the rest runs on the faulting thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The fault kinds, by their Windows exception codes.
inline constexpr uint32_t FAULT_ACCESS_VIOLATION = 0xC0000005;
inline constexpr uint32_t FAULT_IN_PAGE_ERROR = 0xC0000006;
inline constexpr uint32_t FAULT_ILLEGAL_INSTRUCTION = 0xC000001D;
inline constexpr uint32_t FAULT_INTEGER_DIVIDE_BY_ZERO = 0xC0000094;
inline constexpr uint32_t FAULT_STACK_OVERFLOW = 0xC00000FD;

// One fault as the platform saw it.
struct HostFault {
    uint32_t code;          // one of the FAULT_ codes
    uintptr_t host_pc;      // faulting host instruction
    int has_access;         // access violations: the two parameters below
    int is_write;
    uintptr_t access_address;
    const void* context;    // platform context for the stack walk
};

// Called on the faulting thread for every fault of the five kinds; the
// platform then lets the fault take its normal course.
using HostFaultHandler = void (*)(const HostFault& fault);

// Installs the handler process-wide and prepares the calling thread.
void fault_platform_install(HostFaultHandler handler);
void fault_platform_thread_init();

// Mends an in-page fault at `address` (a page of a file mapping that cannot
// be read) so that the faulting instruction can run again; false when the
// address is not its to mend. Runs in the signal handler.
using FaultRecovery = bool (*)(uintptr_t address);
// Sets the one recovery, asked first at every in-page fault. Works with or
// without fault_platform_install, before or after it: without it, only the
// in-page fault is taken, and nothing is reported. Any thread.
void fault_set_page_recovery(FaultRecovery recovery);

// While a report is written, the signals that would end the process before
// it is kept (SIGHUP when the terminal closes, SIGINT, SIGQUIT, SIGTERM,
// SIGPIPE) wait: one that comes meanwhile is sent again at the release, to
// be handled as it would have been. On the reporting thread, in the handler.
void fault_hold_ending_signals();
void fault_release_ending_signals();

// While a report is written, a write past the file size limit fails with
// EFBIG instead of ending the process by SIGXFSZ, so that what fits is kept
// and the rest is told; the release puts the signal's handling back. On the
// reporting thread, in the handler.
void fault_hold_file_size_signal();
void fault_release_file_size_signal();
// The limit on the size of a file the process writes, in bytes; false when
// there is none.
bool host_file_size_limit(unsigned long long* bytes);

// Frames of the faulting thread, innermost (the faulting instruction) first;
// answers how many were stored.
int host_stack_walk(const HostFault& fault, uintptr_t* frames, int max_frames);
// Name of the host function holding pc (without parameter list), and pc's
// distance from its start; false when no symbol covers it (the name is then
// the module's, when one holds pc, or "?").
bool host_symbol_name(uintptr_t pc, char* name, size_t n, uint64_t* displacement);

uintptr_t host_module_base();
unsigned long host_process_id();
uint32_t host_thread_id();
uint32_t host_processor_count();
