/*
 * Copies bytes between the host and guest memory, checking the arena bound and telling the surface
 * registry before it touches them. Reads then walk the range one committed run at a time, asking
 * the arena for the page state unless the guest context's cached run already covers the address.
 * Writes do not check commitment. The cache works only between begin_commit_cache and
 * end_commit_cache, and both leave it empty.
 */
#include "gpu/scene/guest_access.h"

#include <cstring>

#include "gpu/renderer_mode.h"
#include "gpu/surface_registry.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace {
constexpr uint32_t RENDER_FRAME_VA = 0x459320;
constexpr uint32_t SPRITE_BLIT_VA = 0x401935;
}  // namespace

void begin_commit_cache() {
    GuestContext& g = guest();
    // Equal start and end make an empty run, so the first read in the scope has to ask the arena.
    g.commit_cache_end = 0;
    g.commit_cache_start = 0;
    g.commit_cache_enabled = 1;
}

void end_commit_cache() {
    GuestContext& g = guest();
    g.commit_cache_end = 0;
    g.commit_cache_start = 0;
    g.commit_cache_enabled = 0;
}

// A false return can come after earlier runs were copied, so the destination may then be partly
// filled.
bool read_guest_memory(uint64_t caller_va, uint32_t address, uint8_t* destination, uint64_t length) {
    if (uint64_t{address} + length > ARENA_SIZE) return false;
    const uint32_t site = static_cast<uint32_t>(caller_va) ? static_cast<uint32_t>(caller_va) : RENDER_FRAME_VA;
    surface_check_cpu_access(site, address, static_cast<uint32_t>(length), false);
    GuestContext& g = guest();
    while (length > 0) {
        uint64_t run;
        if (g.commit_cache_enabled && g.commit_cache_start <= address && address < g.commit_cache_end) {
            run = g.commit_cache_end - address;
        } else {
            uint32_t base = 0, run_length = 0;
            if (arena_page_state(address, &base, &run_length) != MEM_COMMIT) return false;
            if (g.commit_cache_enabled) {
                g.commit_cache_start = base;
                g.commit_cache_end = base + run_length;
            }
            // With a run from 0x1000 to 0x3000, a 32-byte read at 0x2FF0 copies 16 bytes here and
            // looks up 0x3000 on the next pass.
            run = uint64_t{base} + run_length - address;
        }
        const uint64_t n = run < length ? run : length;
        // A run of no bytes would make no progress and loop forever.
        if (n == 0) return false;
        std::memcpy(destination, guest_ptr(address), n);
        address += static_cast<uint32_t>(n);
        destination += n;
        length -= n;
    }
    return true;
}

void write_guest_metadata(uint32_t caller_va, uint32_t address, const uint8_t* source, uint64_t length) {
    if (uint64_t{address} + length > ARENA_SIZE) fatal_format("metadata write at %08x leaves the guest arena", address);
    surface_check_cpu_access(caller_va, address, static_cast<uint32_t>(length), true);
    // A length of 0 is still reported to the registry but copies nothing.
    if (length) std::memcpy(guest_ptr(address), source, length);
}

void write_ui_metadata(uint32_t address, const uint8_t* source, uint64_t length) {
    write_guest_metadata(SPRITE_BLIT_VA, address, source, length);
}

void write_ui_metadata_u32(uint32_t address, uint32_t value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    write_ui_metadata(address, bytes, sizeof bytes);
}
