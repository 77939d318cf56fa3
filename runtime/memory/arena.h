// The guest arena: the guest's address space as one host reservation.
//
// Layout: 0x10000 main TEB, 0x100000..0x300000 main stack, 0x400000 the
// image, 0x1000000..0x19000000 the guest's VirtualAlloc regions, and from
// 0x31000000 downwards the runtime's own never-freed allocations. A commit
// bitmap keeps one bit per 4 KB page.
// Thread-safety: commit and decommit run under the [vm] lock (callers of
// vm_commit / arena_decommit hold it); the top allocator has its own lock;
// arena_page_state reads without a lock.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t ARENA_SIZE = 0x31000000;
inline constexpr uint32_t ARENA_MB = ARENA_SIZE >> 20;  // 784
inline constexpr uint32_t GUEST_PAGE = 4096;
inline constexpr uint32_t IMAGE_BASE = 0x400000;
inline constexpr uint32_t MAIN_TEB = 0x10000;
inline constexpr uint32_t MAIN_STACK_BASE = 0x100000;
inline constexpr uint32_t MAIN_STACK_SIZE = 0x200000;

inline constexpr uint32_t MEM_COMMIT = 0x1000;
inline constexpr uint32_t MEM_RESERVE = 0x2000;
inline constexpr uint32_t MEM_FREE = 0x10000;

// Reserves the arena (once per process; later calls answer the same base)
// and clears the bitmap. Null for a size past the reservation; a reservation
// that cannot be placed at its fixed address stops the program.
uint8_t* arena_reserve(size_t size);

void vm_lock();
void vm_unlock();
void arena_lock_top();
void arena_unlock_top();

int vm_commit(uint64_t a, uint64_t b);        // [vm] lock held
int arena_decommit(uint64_t a, uint64_t b);   // [vm] lock held
void arena_commit(uint32_t va, uint32_t n);
void vm_commit_logged(uint32_t va, uint32_t n);
uint32_t arena_page_state(uint32_t va, uint32_t* page_base, uint32_t* run_length);

uint32_t arena_alloc_top(uint32_t size, uint32_t alignment);
uint32_t arena_strdup(const char* s);
void write_guest_string(uint32_t va, uint32_t n, const char* s);
uint32_t read_guest_string(uint32_t va, char* buffer, uint32_t n);

uint32_t guest_image_span();
void set_guest_image_span(uint32_t span);

const char* describe_guest_address(uint32_t va);

// Tests: back to a fresh arena (everything decommitted, top pointer reset).
void arena_reset_for_tests();

namespace arena_detail {
extern uint32_t commit_bitmap[ARENA_SIZE / GUEST_PAGE / 32];  // a bit per page
int range_committed_slow(uint32_t va, uint64_t n);
}  // namespace arena_detail

// 1 when every page of [va, va + n) is committed (n = 0: always). No lock.
// The bridges ask it for every buffer, most of them a few bytes inside one
// page: that case is one bit here, anything else the general walk.
inline int arena_range_committed(uint32_t va, uint64_t n) {
    const uint64_t last = uint64_t{va} + n - 1;
    if (n - 1 < GUEST_PAGE && va < ARENA_SIZE && (va ^ last) < GUEST_PAGE) {
        const uint32_t page = va / GUEST_PAGE;
        return (arena_detail::commit_bitmap[page / 32] >> (page & 31)) & 1u;
    }
    return arena_detail::range_committed_slow(va, n);
}
