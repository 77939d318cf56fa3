// Guest critical sections: each guest CRITICAL_SECTION address maps to one
// recursive SDL mutex, made on first use and kept for the whole run. The
// guest record's own bytes are never read or written.
// Thread-safety: safe on any thread. The table's spinlock is never held while
// a mutex is made, destroyed, locked or unlocked.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

struct CriticalSectionRow {
    uint32_t address;  // the guest CRITICAL_SECTION record (the key)
    SDL_Mutex* mutex;
};

inline constexpr int32_t CRITICAL_SECTION_CAPACITY = 512;

// Table lock held by the caller; null when the address has no row.
SDL_Mutex* critical_section_find(uint32_t address);
// The address's mutex, made on first use. A full table ends the process
// (abort) after "[threads] critical section table full".
SDL_Mutex* critical_section_lookup(uint32_t address);
int32_t critical_section_count();

// Tests: an empty table again (the mutexes are destroyed).
void critical_sections_reset_for_tests();
