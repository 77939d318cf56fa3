// Guest virtual memory (VirtualAlloc, VirtualFree, VirtualQuery) over the
// arena, and the guest-memory log (TS_VM_LOG).
// Thread-safety: the region table is guarded by the [vm] lock; log lines are
// written one write each.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the log (once), reserves the arena and logs the reservation.
uint8_t* vm_log_reserve(size_t size);
void open_vm_log();
// The "commit" line of vm_commit_logged, when the log is open.
void vm_log_commit(uint32_t va, uint32_t n);

const char* describe_heap_address(uint32_t va);

// Guest VirtualAlloc and VirtualFree, each with its log line: the new
// region's address (0 on failure); 1 / 0 (0 sets the last error).
uint32_t vm_alloc_logged(uint32_t address, uint32_t size, uint32_t type, uint32_t protect);
uint32_t vm_free_logged(uint32_t address, uint32_t size, uint32_t type);
