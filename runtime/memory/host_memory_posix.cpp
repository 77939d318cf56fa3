#include <sys/mman.h>

#include "runtime/memory/host_memory.h"

void* host_reserve_at(void* address, size_t size) {
    // A kernel without MAP_FIXED_NOREPLACE takes the address as a hint.
    void* p = mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (p != address) {
        munmap(p, size);
        return nullptr;
    }
    return p;
}

bool host_commit(void* p, size_t size) { return mprotect(p, size, PROT_READ | PROT_WRITE) == 0; }

bool host_decommit(void* p, size_t size) {
    // Replacing the mapping drops the pages, so a later commit reads zeros.
    return mmap(p, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) != MAP_FAILED;
}
