// Guest virtual memory (VirtualAlloc, VirtualFree, VirtualQuery) over the
// arena, and the guest-memory log (TS_VM_LOG).
//
// Regions of the guest's VirtualAlloc are handed out upwards from 0x1000000
// in 64 KB steps, up to 0x19000000, in a table of 4096 rows that are never
// reused: a released row keeps its base and former size for diagnostics.
// Protection values are recorded, never enforced.
// Thread-safety: allocation, free and the region part of a query and of the
// dump run under the [vm] lock; describe_heap_address reads without it
// (crash-time use). Log lines are written one write each, without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct VmRegion {
    uint32_t base;                 // multiple of 64 KB
    uint32_t size;                 // 0 once released
    uint32_t protect;              // as asked for; never enforced
    uint32_t size_before_release;  // 0 while live
};

inline constexpr uint32_t VM_REGION_CAPACITY = 4096;
inline constexpr uint32_t VM_WINDOW_BASE = 0x1000000;
inline constexpr uint32_t VM_WINDOW_END = 0x19000000;
inline constexpr uint32_t MEM_DECOMMIT = 0x4000;
inline constexpr uint32_t MEM_RELEASE = 0x8000;
inline constexpr uint32_t ERROR_INVALID_ADDRESS = 487;

// Called after each successful release or decommit with the freed range,
// outside the [vm] lock; null for none. Set once at start-up.
using VmFreedRangeObserver = void (*)(uint32_t base, uint32_t size);
void vm_set_freed_range_observer(VmFreedRangeObserver observer);

// Answers the guest address of the block, or 0.
uint32_t vm_alloc(uint32_t address, uint32_t size, uint32_t type, uint32_t protect);
// 1, or 0 with the calling thread's last error 487.
uint32_t vm_free(uint32_t address, uint32_t size, uint32_t type);
// Fills the 28-byte MEMORY_BASIC_INFORMATION at the guest buffer; answers 28.
uint32_t vm_query(uint32_t address, uint32_t buffer);
// Row of the live region holding the address, or -1. The caller holds the
// [vm] lock (or accepts an answer that may be stale).
int32_t vm_find_region(uint32_t address);

// The same, plus one line in the guest-memory log.
uint32_t vm_alloc_logged(uint32_t address, uint32_t size, uint32_t type, uint32_t protect);
uint32_t vm_free_logged(uint32_t address, uint32_t size, uint32_t type);
uint32_t vm_query_logged(uint32_t address, uint32_t buffer);

// Opens the log (once), reserves the arena and logs the reservation.
uint8_t* vm_log_reserve(size_t size);
void open_vm_log();
// The "commit" line of vm_commit_logged, when the log is open.
void vm_log_commit(uint32_t va, uint32_t n);
// Appends the state at exit to the log and closes it; later calls do
// nothing. Runs at normal process exit, and from the paths that end the
// process without exit handlers.
void vm_log_finish();

// "regions ..." with every row, then the page runs of the whole arena.
void vm_dump_regions(FILE* stream);
// "(heap: region ...)" or "(heap: no region)"; one static buffer, valid until
// the next call.
const char* describe_heap_address(uint32_t va);
// Writes every committed run of guest memory to a "TSM2" dump file, which
// replaces `path` only when complete. 1 when every write, the sync and the
// rename succeeded.
int write_memory_dump(const char* path, uint32_t tag, uint32_t* run_count, uint64_t* byte_count);

// Tests: an empty region table again.
void vm_reset_for_tests();
// Tests: log to this stream from now on (null: no log), state at exit not
// yet written.
void vm_log_use_for_tests(FILE* stream);
