// The renderer's guarded access to guest memory: reads that refuse ranges
// outside the arena or over uncommitted pages, writes bound to the arena,
// both reported to the surface registry first, and a per-thread cache of
// the last committed run for hosts that make thousands of small reads.
// Thread-safety: any thread; the cache is the calling thread's own.
#pragma once

#include <cstdint>

// A scope around one host operation on one thread; the cached run is
// trusted until end_commit_cache, which always turns the cache off.
void begin_commit_cache();
void end_commit_cache();

// True when every byte was copied; caller VA 0 is reported as 0x459320.
bool read_guest_memory(uint64_t caller_va, uint32_t address, uint8_t* destination, uint64_t length);
// Stops the program when the range leaves the arena; the caller passes
// committed memory.
void write_guest_metadata(uint32_t caller_va, uint32_t address, const uint8_t* source, uint64_t length);
// On behalf of the game's sprite blit (0x401935).
void write_ui_metadata(uint32_t address, const uint8_t* source, uint64_t length);
// One guest dword written as a replaced UI routine leaves it.
void write_ui_metadata_u32(uint32_t address, uint32_t value);

// The same for any object: the 2D operations read and write words and rows.
inline bool read_guest_memory(uint64_t caller_va, uint32_t address, void* destination, uint64_t length) {
    return read_guest_memory(caller_va, address, static_cast<uint8_t*>(destination), length);
}
inline void write_ui_metadata(uint32_t address, const void* source, uint64_t length) {
    write_ui_metadata(address, static_cast<const uint8_t*>(source), length);
}
