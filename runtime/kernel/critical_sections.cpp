#include "runtime/kernel/critical_sections.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/cpu/bridges.h"
#include "runtime/kernel/sync.h"

namespace {

CriticalSectionRow rows[CRITICAL_SECTION_CAPACITY];
int32_t row_count;
SDL_SpinLock table_lock;

}  // namespace

SDL_Mutex* critical_section_find(uint32_t address) {
    for (int32_t i = 0; i < row_count; ++i)
        if (rows[i].address == address) return rows[i].mutex;
    return nullptr;
}

SDL_Mutex* critical_section_lookup(uint32_t address) {
    spin_lock(&table_lock);
    SDL_Mutex* found = critical_section_find(address);
    spin_unlock(&table_lock);
    if (found) return found;

    // Made outside the lock: the spinlock is never held across a host
    // allocation. A racing first use of the same address is settled by the
    // second search: the first insert wins.
    SDL_Mutex* made = SDL_CreateMutex();
    spin_lock(&table_lock);
    found = critical_section_find(address);
    if (!found && made && row_count < CRITICAL_SECTION_CAPACITY) {
        rows[row_count++] = {address, made};
        found = made;
    }
    spin_unlock(&table_lock);
    if (made && found != made) SDL_DestroyMutex(made);
    if (found) return found;
    // Rows are never freed, so the game cannot go on without one.
    std::fprintf(stderr, "[threads] critical section table full\n");
    std::abort();
}

int32_t critical_section_count() {
    spin_lock(&table_lock);
    const int32_t n = row_count;
    spin_unlock(&table_lock);
    return n;
}

void critical_sections_reset_for_tests() {
    spin_lock(&table_lock);
    for (int32_t i = 0; i < row_count; ++i) SDL_DestroyMutex(rows[i].mutex);
    row_count = 0;
    spin_unlock(&table_lock);
}

void imp_InitializeCriticalSection() {
    critical_section_lookup(bridge_arg(0));
    bridge_pop(1);
}

// The row and its mutex stay: a later Initialize on the address reuses them.
void imp_DeleteCriticalSection() { bridge_pop(1); }

void imp_EnterCriticalSection() {
    SDL_LockMutex(critical_section_lookup(bridge_arg(0)));
    bridge_pop(1);
}

void imp_LeaveCriticalSection() {
    SDL_UnlockMutex(critical_section_lookup(bridge_arg(0)));
    bridge_pop(1);
}
