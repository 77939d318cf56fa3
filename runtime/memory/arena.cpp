/*
 * Tracks which 4 KB guest pages are committed, with one bitmap bit per page, and makes the host
 * calls that change them. Commit and decommit call the host first and change the bits only once
 * that call has succeeded, so a refused call leaves the bitmap as it was. State and range queries
 * read just the bitmap. The top allocator moves a pointer down from ARENA_SIZE under its own lock,
 * then commits the block under the [vm] lock. The reservation has to exist before any page is
 * committed.
 */
#include "runtime/memory/arena.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/kernel/sync.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/memory/host_memory.h"
#include "runtime/startup/fatal.h"

uint32_t arena_detail::commit_bitmap[ARENA_SIZE / GUEST_PAGE / 32];

namespace {

constexpr uint32_t PAGE_COUNT = ARENA_SIZE / GUEST_PAGE;  // 0x31000
// The whole 32-bit guest space plus a page, so no guest address computed by
// lifted code can reach host memory outside the reservation.
constexpr size_t GUARD_RESERVATION = (size_t{1} << 32) + GUEST_PAGE;

using arena_detail::commit_bitmap;
bool reserved;
// Bytes from IMAGE_BASE that count as the image; with 0 no address is described as one.
uint32_t image_span;
uint32_t top_pointer = ARENA_SIZE;
SDL_SpinLock vm_spin;
SDL_SpinLock top_spin;

bool page_bit(uint32_t page) { return (commit_bitmap[page / 32] >> (page & 31)) & 1u; }

}  // namespace

void vm_lock() { spin_lock(&vm_spin); }
void vm_unlock() { spin_unlock(&vm_spin); }
void arena_lock_top() { spin_lock(&top_spin); }
void arena_unlock_top() { spin_unlock(&top_spin); }

uint8_t* arena_reserve(size_t size) {
    // A first reservation finds the bitmap zero; clearing it anyway would
    // touch its pages at every start.
    vm_lock();
    if (reserved) std::memset(commit_bitmap, 0, sizeof commit_bitmap);
    vm_unlock();
    if (reserved) return arena_host_base();
    // The size is only checked against the limit: the mapping made below always has the full
    // GUARD_RESERVATION length.
    if (size > GUARD_RESERVATION) return nullptr;
    if (!host_reserve_at(arena_host_base(), GUARD_RESERVATION))
        runtime_fatal("the guest arena's 4 GiB cannot be reserved at host address %p: %s", arena_host_base(),
                      std::strerror(errno));
    reserved = true;
    return arena_host_base();
}

// Widens [a, b) outwards to whole pages: a = 0x1004 and b = 0x2001 give c = 0x1000 and d = 0x3000,
// so pages 1 and 2 are committed. A range that is empty after rounding succeeds without a host
// call.
int vm_commit(uint64_t a, uint64_t b) {
    const uint64_t c = a & ~uint64_t{GUEST_PAGE - 1};
    const uint64_t d = (b + GUEST_PAGE - 1) & ~uint64_t{GUEST_PAGE - 1};
    if (c >= d) return 1;
    if (d > ARENA_SIZE || !host_commit(arena_host_base() + c, d - c)) {
        std::fprintf(stderr, "[vm] commit %08X+%X failed\n", static_cast<uint32_t>(c), static_cast<uint32_t>(d - c));
        return 0;
    }
    for (uint64_t p = a / GUEST_PAGE; p < (b + GUEST_PAGE - 1) / GUEST_PAGE; ++p)
        commit_bitmap[p / 32] |= 1u << (p & 31);
    return 1;
}

// Unlike vm_commit this rounds nothing, so both bounds must be multiples of GUEST_PAGE. An empty
// range succeeds; one past the arena is refused before the host is called.
int arena_decommit(uint64_t a, uint64_t b) {
    if (a >= b) return 1;
    if (b > ARENA_SIZE || !host_decommit(arena_host_base() + a, b - a)) return 0;
    for (uint64_t p = a / GUEST_PAGE; p < b / GUEST_PAGE; ++p) commit_bitmap[p / 32] &= ~(1u << (p & 31));
    return 1;
}

void arena_commit(uint32_t va, uint32_t n) {
    vm_lock();
    // A length of 0 counts as 1, so the page holding va is committed anyway. The end is summed in
    // 64 bits and cannot wrap.
    vm_commit(va, uint64_t{va} + (n > 1 ? n : 1));
    vm_unlock();
}

void vm_commit_logged(uint32_t va, uint32_t n) {
    arena_commit(va, n);
    vm_log_commit(va, n);
}

uint32_t arena_page_state(uint32_t va, uint32_t* page_base, uint32_t* run_length) {
    const uint32_t base = va & ~(GUEST_PAGE - 1);
    if (page_base) *page_base = base;
    if (va >= ARENA_SIZE) {
        // Everything past the arena is one free run up to 4 GiB: 0x31000000 answers 0xCF000000.
        if (run_length) *run_length = static_cast<uint32_t>((uint64_t{1} << 32) - base);
        return MEM_FREE;
    }
    const uint32_t page = va / GUEST_PAGE;
    const bool committed = page_bit(page);
    // Find the first page whose bit differs, a word at a time.
    uint32_t p = page + 1;
    while (p < PAGE_COUNT) {
        // A whole word can be skipped only from its first bit; before that, and inside a word with
        // mixed bits, the walk goes page by page.
        if ((p & 31) == 0) {
            const uint32_t word = commit_bitmap[p / 32];
            if (word == (committed ? 0xFFFFFFFFu : 0u)) {
                p += 32;
                continue;
            }
        }
        if (page_bit(p) != committed) break;
        ++p;
    }
    if (p > PAGE_COUNT) p = PAGE_COUNT;
    if (run_length) *run_length = p * GUEST_PAGE - base;
    return committed ? MEM_COMMIT : MEM_RESERVE;
}

uint32_t arena_alloc_top(uint32_t size, uint32_t alignment) {
    if (alignment < 16) alignment = 16;
    arena_lock_top();
    // The alignment must be a power of two for this mask. The first 5-byte block goes to
    // 0x31000000 - 5 = 0x30FFFFFB, rounded down to 0x30FFFFF0.
    top_pointer = (top_pointer - size) & ~(alignment - 1);
    const uint32_t va = top_pointer;
    arena_unlock_top();
    vm_commit_logged(va, size);
    std::memset(guest_ptr(va), 0, size);
    return va;
}

uint32_t arena_strdup(const char* s) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(s)) + 1;
    const uint32_t va = arena_alloc_top(n, 16);
    std::memcpy(guest_ptr(va), s, n);
    return va;
}

// n is the buffer size with the terminator included: n = 3 and "abcdef" store "ab" and a zero.
void write_guest_string(uint32_t va, uint32_t n, const char* s) {
    if (va == 0 || n == 0) return;
    uint32_t i = 0;
    for (; i + 1 < n && s[i]; ++i) write_u8(va + i, static_cast<uint8_t>(s[i]));
    write_u8(va + i, 0);
}

// Returns the length without the terminator, at most n - 1; a null va gives an empty string. n
// must be at least 1, because buffer[n - 1] is always written.
uint32_t read_guest_string(uint32_t va, char* buffer, uint32_t n) {
    uint32_t i = 0;
    if (va != 0) {
        for (; i + 1 < n; ++i) {
            buffer[i] = static_cast<char>(read_u8(va + i));
            if (buffer[i] == 0) break;
        }
    }
    buffer[n - 1] = 0;
    if (i < n) buffer[i] = 0;
    return i;
}

uint32_t guest_image_span() { return image_span; }
void set_guest_image_span(uint32_t span) { image_span = span; }

const char* describe_guest_address(uint32_t va) {
    if (va >= IMAGE_BASE && va - IMAGE_BASE < image_span) return "(image)";
    if (va >= MAIN_STACK_BASE && va < MAIN_STACK_BASE + MAIN_STACK_SIZE) return "(main stack)";
    // Blocks from the top allocator lie above the VirtualAlloc window but also come here, and are
    // answered "(heap: no region)".
    if (va >= 0x1000000 && va < ARENA_SIZE) return describe_heap_address(va);
    if (va == 0xDEAD0000) return "(dummy return address)";
    return "";
}

void arena_reset_for_tests() {
    vm_lock();
    arena_decommit(0, ARENA_SIZE);
    vm_unlock();
    arena_lock_top();
    top_pointer = ARENA_SIZE;
    arena_unlock_top();
    image_span = 0;
}

// The range's own pages only, a word of the bitmap at a time where whole
// words lie inside: the bridges ask this for every buffer they are handed,
// most of them a few bytes, so the committed run around them is not walked.
int arena_detail::range_committed_slow(uint32_t va, uint64_t n) {
    // Must come first: with va = 0 and n = 0 the subtraction below would wrap and the range would
    // look out of bounds.
    if (n == 0) return 1;
    const uint64_t last = uint64_t{va} + n - 1;
    if (last >= ARENA_SIZE) return 0;
    const uint32_t end_page = static_cast<uint32_t>(last / GUEST_PAGE);
    for (uint32_t p = va / GUEST_PAGE; p <= end_page;) {
        if ((p & 31) == 0 && p + 31 <= end_page) {
            if (commit_bitmap[p / 32] != 0xFFFFFFFFu) return 0;
            p += 32;
            continue;
        }
        if (!page_bit(p)) return 0;
        ++p;
    }
    return 1;
}
