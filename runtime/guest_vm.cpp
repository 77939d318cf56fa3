/*
 * Passes reservations to the arena and, when TS_VM_LOG names a file, logs them and the commits
 * reported to it. Either call opens the log on first use, and that one attempt is final.
 * vm_log_commit only records; it commits nothing.
 */
#include "runtime/guest_vm.h"

#include <SDL3/SDL.h>

#include <cstdio>

#include "runtime/arena.h"

namespace {
FILE* vm_log;
bool vm_log_tried;
}  // namespace

void open_vm_log() {
    if (vm_log_tried) return;
    vm_log_tried = true;
    const char* path = SDL_getenv("TS_VM_LOG");
    if (!path || !*path) return;
    vm_log = std::fopen(path, "w");
    if (!vm_log) std::fprintf(stderr, "[vm] cannot write TS_VM_LOG %s\n", path);
}

uint8_t* vm_log_reserve(size_t size) {
    open_vm_log();
    uint8_t* base = arena_reserve(size);
    if (vm_log) {
        std::fprintf(vm_log, "reserve 0x%zX -> %s\n", size, base ? "ok" : "FAILED");
        // Flushed per line so that the entries survive an abort.
        std::fflush(vm_log);
    }
    return base;
}

void vm_log_commit(uint32_t va, uint32_t n) {
    open_vm_log();
    if (!vm_log) return;
    std::fprintf(vm_log, "commit %08X 0x%X\n", va, n);
    std::fflush(vm_log);
}

// PLACEHOLDER: the region table arrives with guest virtual memory.
const char* describe_heap_address(uint32_t) { return "(heap: no region)"; }
