// PLACEHOLDER: a stand-in for guest virtual memory, which is being built
// elsewhere; it only serves the DIB sections: fresh committed regions at
// address 0 and their release. Delete this file when the real one arrives.
#include <cstdint>

#include "gpu/surface_registry.h"
#include "runtime/arena.h"
#include "runtime/guest_context.h"
#include "runtime/guest_vm.h"

namespace {

constexpr uint32_t REGION_FIRST = 0x1000000;
constexpr uint32_t REGION_END = 0x19000000;
constexpr uint32_t REGION_ALIGN = 0x10000;
constexpr uint32_t RELEASE = 0x8000;
constexpr int REGION_ROWS = 256;

struct StandinRegion {
    uint32_t base, size;
};
StandinRegion regions[REGION_ROWS];
uint32_t next_base = REGION_FIRST;

}  // namespace

uint32_t vm_alloc_logged(uint32_t address, uint32_t size, uint32_t type, uint32_t) {
    if (address != 0 || size == 0) return 0;
    const uint64_t rounded = (uint64_t{size} + REGION_ALIGN - 1) & ~uint64_t{REGION_ALIGN - 1};
    vm_lock();
    uint32_t base = 0;
    for (StandinRegion& r : regions) {
        if (r.size != 0 || next_base + rounded > REGION_END) continue;
        base = next_base;
        r = {base, static_cast<uint32_t>(rounded)};
        next_base += static_cast<uint32_t>(rounded);
        if (type & MEM_COMMIT) vm_commit(base, uint64_t{base} + rounded);
        break;
    }
    vm_unlock();
    return base;
}

uint32_t vm_free_logged(uint32_t address, uint32_t, uint32_t type) {
    StandinRegion freed{};
    vm_lock();
    for (StandinRegion& r : regions) {
        if (r.size == 0 || address < r.base || address - r.base >= r.size || !(type & RELEASE)) continue;
        if (arena_decommit(r.base, uint64_t{r.base} + r.size)) freed = r, r = {};
        break;
    }
    vm_unlock();
    if (freed.size == 0) {
        guest().last_error = 487;
        return 0;
    }
    surfaces_drop_range(freed.base, freed.size);
    return 1;
}
