#include "runtime/crash_report.h"

#include <cstdio>

#include "runtime/guest_context.h"

// PLACEHOLDER: the fault handler arrives with the crash reporter.
void install_crash_handler() {}

// PLACEHOLDER: the full report (symbols, guest stack, indirect calls) arrives
// with the crash reporter; until then the title and the registers.
void dump_guest_state(const char* title) {
    const GuestContext& g = guest();
    std::fprintf(stderr, "\n=== recomp: %s ===\n", title ? title : "state");
    std::fprintf(stderr, "  current lifted function: sub_%08X\n", g.current_va);
    std::fprintf(stderr, "  eax=%08X ebx=%08X ecx=%08X edx=%08X esi=%08X edi=%08X ebp=%08X esp=%08X\n", g.eax, g.ebx,
                 g.ecx, g.edx, g.esi, g.edi, g.ebp, g.esp);
    std::fflush(stderr);
}
