// The guest heap: malloc, free, realloc, calloc, _heapmin and _heapwalk.
//
// The heap is a list of segments, each a region from the guest's own
// VirtualAlloc. A segment starts with {next, size, state}; its blocks follow,
// each with a u32 header holding the block's size (header included, a
// multiple of 8), the in-use bit 0 and bit 1 set when the block before it is
// in use; the segment ends with an end marker (size 0, in use) in its last
// dword. User pointers are 8-byte aligned. Free blocks carry their size again
// in their last dword and sit on one doubly linked free list, so that
// allocation looks only at free blocks and free joins both neighbours at once.
//
// _heapmin decommits the pages of a segment that holds no allocated block and
// keeps the region: growth recommits such a segment before it asks for a new
// region, so that grow-and-shrink cycles use no fresh region rows and no
// fresh address space.
#include <cstring>

#include "game/crt/crt.h"
#include "runtime/memory/arena.h"

namespace {

// Segment header.
inline constexpr uint32_t SEG_NEXT = 0;
inline constexpr uint32_t SEG_SIZE = 4;
inline constexpr uint32_t SEG_STATE = 8;
inline constexpr uint32_t SEG_FIRST_BLOCK = 12;
inline constexpr uint32_t SEG_OVERHEAD = 16;  // header and end marker
inline constexpr uint32_t SEG_LIVE = 1;
inline constexpr uint32_t SEG_DECOMMITTED = 2;
inline constexpr uint32_t SEG_GRANULE = 0x10000;

inline constexpr uint32_t BLOCK_USED = 1;
inline constexpr uint32_t BLOCK_PREV_USED = 2;
inline constexpr uint32_t BLOCK_MIN = 16;
inline constexpr uint32_t MALLOC_MAX = 0xFFFFFFD4;
// A free block's list links.
inline constexpr uint32_t FREE_NEXT = 4;
inline constexpr uint32_t FREE_PREV = 8;

inline constexpr uint32_t MEM_DECOMMIT_ = 0x4000;
inline constexpr uint32_t PAGE_READWRITE_ = 4;

// _heapwalk record and results.
inline constexpr uint32_t WALK_ENTRY = 0;
inline constexpr uint32_t WALK_SELECTOR = 4;
inline constexpr uint32_t WALK_SIZE = 6;
inline constexpr uint32_t WALK_USEFLAG = 10;
inline constexpr uint32_t HEAP_OK = 0;
inline constexpr uint32_t HEAP_EMPTY = 1;
inline constexpr uint32_t HEAP_BADNODE = 3;
inline constexpr uint32_t HEAP_END = 5;
inline constexpr uint32_t HEAP_BADPTR = 6;

uint32_t block_size(uint32_t block) { return read_u32(block) & ~7u; }
bool block_used(uint32_t block) { return read_u32(block) & BLOCK_USED; }
bool block_is_end(uint32_t block) { return block_size(block) == 0; }
uint32_t prev_used_bit(uint32_t block) { return read_u32(block) & BLOCK_PREV_USED; }

uint32_t first_segment() { return read_u32(crt_process_data() + PROC_FIRST_SEGMENT); }
uint32_t free_head_va() { return crt_process_data() + PROC_FREE_LIST; }

uint32_t block_size_for(uint32_t n) {
    const uint32_t bs = (n + 4 + 7) & ~7u;
    return bs < BLOCK_MIN ? BLOCK_MIN : bs;
}

void list_insert(uint32_t block) {
    const uint32_t head_va = free_head_va(), head = read_u32(head_va);
    write_u32(block + FREE_NEXT, head);
    write_u32(block + FREE_PREV, 0);
    if (head) write_u32(head + FREE_PREV, block);
    write_u32(head_va, block);
}

void list_remove(uint32_t block) {
    const uint32_t next = read_u32(block + FREE_NEXT), prev = read_u32(block + FREE_PREV);
    if (prev) write_u32(prev + FREE_NEXT, next);
    else write_u32(free_head_va(), next);
    if (next) write_u32(next + FREE_PREV, prev);
}

void set_prev_used(uint32_t block, bool used) {
    const uint32_t v = read_u32(block);
    write_u32(block, used ? v | BLOCK_PREV_USED : v & ~BLOCK_PREV_USED);
}

// Makes [block, block + size) one free block on the list.
void make_free(uint32_t block, uint32_t size, uint32_t prev_bit) {
    write_u32(block, size | prev_bit);
    write_u32(block + size - 4, size);
    set_prev_used(block + size, false);
    list_insert(block);
}

// One free block over the whole segment.
void segment_format(uint32_t seg) {
    const uint32_t size = read_u32(seg + SEG_SIZE);
    write_u32(seg + SEG_STATE, SEG_LIVE);
    write_u32(seg + size - 4, BLOCK_USED);  // end marker
    make_free(seg + SEG_FIRST_BLOCK, size - SEG_OVERHEAD, BLOCK_PREV_USED);
}

// Uses bs bytes of a block of size room that is off the list, giving the
// rest back as a free block.
uint32_t use_block(uint32_t block, uint32_t room, uint32_t bs, uint32_t prev_bit) {
    if (room - bs >= BLOCK_MIN) {
        write_u32(block, bs | BLOCK_USED | prev_bit);
        make_free(block + bs, room - bs, BLOCK_PREV_USED);
    } else {
        write_u32(block, room | BLOCK_USED | prev_bit);
        set_prev_used(block + room, true);
    }
    return block + 4;
}

uint32_t heap_fit(uint32_t bs) {
    for (uint32_t block = read_u32(free_head_va()); block; block = read_u32(block + FREE_NEXT)) {
        const uint32_t size = block_size(block);
        if (size < bs) continue;
        list_remove(block);
        return use_block(block, size, bs, prev_used_bit(block));
    }
    return 0;
}

// A segment for a block of bs bytes: a decommitted one recommitted, else a
// new region appended to the list. 0 when the system gives none.
uint32_t heap_grow(LiftedFrame& f, uint32_t bs) {
    const uint64_t need = uint64_t{bs} + SEG_OVERHEAD;
    for (uint32_t seg = first_segment(); seg; seg = read_u32(seg + SEG_NEXT)) {
        const uint32_t size = read_u32(seg + SEG_SIZE);
        if (read_u32(seg + SEG_STATE) != SEG_DECOMMITTED || size < need) continue;
        if (!crt_import(f, SLOT_VirtualAlloc, 0x460370, {seg + GUEST_PAGE, size - GUEST_PAGE, MEM_COMMIT, PAGE_READWRITE_}))
            continue;
        segment_format(seg);
        return seg;
    }
    const uint64_t rounded = (need + SEG_GRANULE - 1) & ~uint64_t{SEG_GRANULE - 1};
    if (rounded > 0xFFFF0000u) return 0;
    const uint32_t size = static_cast<uint32_t>(rounded);
    const uint32_t seg = crt_import(f, SLOT_VirtualAlloc, 0x460390, {0, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE_});
    if (!seg) return 0;
    write_u32(seg + SEG_NEXT, 0);
    write_u32(seg + SEG_SIZE, size);
    segment_format(seg);
    const uint32_t proc = crt_process_data();
    const uint32_t last = read_u32(proc + PROC_LAST_SEGMENT);
    if (last) write_u32(last + SEG_NEXT, seg);
    else write_u32(proc + PROC_FIRST_SEGMENT, seg);
    write_u32(proc + PROC_LAST_SEGMENT, seg);
    return seg;
}

uint32_t heap_alloc(LiftedFrame& f, uint32_t n) {
    if (n == 0 || n > MALLOC_MAX) return 0;
    const uint32_t bs = block_size_for(n);
    if (const uint32_t p = heap_fit(bs)) return p;
    return heap_grow(f, bs) ? heap_fit(bs) : 0;
}

// Frees a block, joined with free neighbours. A block that is not in use
// (freed twice) is left alone rather than put on the list again.
void heap_free(uint32_t p) {
    if (p == 0) return;
    uint32_t block = p - 4;
    if (!block_used(block)) return;
    uint32_t size = block_size(block);
    write_u32(block, size | prev_used_bit(block));  // no longer in use, even once joined
    const uint32_t next = block + size;
    if (!block_used(next)) {
        list_remove(next);
        size += block_size(next);
    }
    uint32_t prev_bit = prev_used_bit(block);
    if (!prev_bit) {
        const uint32_t prev = block - read_u32(block - 4);
        list_remove(prev);
        size += block_size(prev);
        block = prev;
        prev_bit = prev_used_bit(prev);
    }
    make_free(block, size, prev_bit);
}

// The live segment that holds a guest address, or 0.
uint32_t segment_of(uint32_t va) {
    for (uint32_t seg = first_segment(); seg; seg = read_u32(seg + SEG_NEXT)) {
        if (read_u32(seg + SEG_STATE) != SEG_LIVE) continue;
        if (va >= seg + SEG_FIRST_BLOCK && va < seg + read_u32(seg + SEG_SIZE) - 4) return seg;
    }
    return 0;
}

uint32_t next_live_segment(uint32_t seg) {
    for (seg = seg ? read_u32(seg + SEG_NEXT) : first_segment(); seg; seg = read_u32(seg + SEG_NEXT))
        if (read_u32(seg + SEG_STATE) == SEG_LIVE) return seg;
    return 0;
}

uint32_t heap_walk(uint32_t record) {
    const uint32_t entry = read_u32(record + WALK_ENTRY);
    uint32_t seg, block;
    if (entry == 0) {
        seg = next_live_segment(0);
        if (!seg) return HEAP_EMPTY;
        block = seg + SEG_FIRST_BLOCK;
    } else {
        const uint32_t current = entry - 4;
        seg = segment_of(current);
        if (!seg) return HEAP_BADPTR;
        const uint32_t end = seg + read_u32(seg + SEG_SIZE) - 4;
        // The entry must be a block boundary of its segment.
        uint32_t b = seg + SEG_FIRST_BLOCK;
        while (b < current && block_size(b) != 0 && b + block_size(b) <= end) b += block_size(b);
        if (b != current || block_size(b) == 0) return HEAP_BADNODE;
        block = current + block_size(current);
        if (block_is_end(block)) {
            seg = next_live_segment(seg);
            if (!seg) return HEAP_END;
            block = seg + SEG_FIRST_BLOCK;
        }
    }
    const uint32_t size = block_size(block);
    if (size == 0 || block + size > seg + read_u32(seg + SEG_SIZE) - 4) return HEAP_BADNODE;
    write_u32(record + WALK_ENTRY, block + 4);
    write_u16(record + WALK_SELECTOR, 0);
    write_u32(record + WALK_SIZE, size);
    write_u32(record + WALK_USEFLAG, block_used(block) ? 0 : 1);
    return HEAP_OK;
}

}  // namespace

// 0x4602D5 malloc: eax = size; eax = block, or 0 for 0 bytes, for more than
// 0xFFFFFFD4 bytes and when the heap cannot grow. Keeps every other register.
void sub_004602D5() {
    LiftedFrame f = lifted_enter(CRT_MALLOC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = heap_alloc(f, g.eax);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    f.test(g.eax, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_MALLOC, sub_004602D5);

// 0x460589 free: eax = block, 0 ignored. Keeps every register but eax.
void sub_00460589() {
    LiftedFrame f = lifted_enter(CRT_FREE);
    heap_free(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FREE, sub_00460589);

// 0x4781A7 realloc: eax = block (0: allocate), edx = new size; eax = the
// block, moved when it cannot grow in place, with the old contents up to the
// smaller size. Size 0 frees and answers 0; 0 when the heap cannot supply
// the size, the old block then untouched.
void sub_004781A7() {
    LiftedFrame f = lifted_enter(CRT_REALLOC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t p = g.eax, n = g.edx;
    uint32_t result = 0;
    if (p == 0) {
        result = heap_alloc(f, n);
    } else if (n == 0) {
        heap_free(p);
    } else if (n <= MALLOC_MAX) {
        const uint32_t block = p - 4, bs = block_size_for(n), size = block_size(block);
        const uint32_t next = block + size;
        const uint32_t room = block_used(next) ? size : size + block_size(next);
        if (room >= bs) {
            if (room != size) list_remove(next);
            result = use_block(block, room, bs, prev_used_bit(block));
        } else if ((result = heap_alloc(f, n)) != 0) {
            const uint32_t old_data = block_size(block) - 4;
            std::memmove(guest_ptr(result), guest_ptr(p), old_data < n ? old_data : n);
            heap_free(p);
        }
    }
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_REALLOC, sub_004781A7);

// 0x46659F calloc: eax = count, edx = element size; eax = zeroed block or 0
// (also when the product does not fit).
void sub_0046659F() {
    LiftedFrame f = lifted_enter(CRT_CALLOC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint64_t total = uint64_t{g.eax} * g.edx;
    uint32_t p = 0;
    if (total <= MALLOC_MAX) {
        p = heap_alloc(f, static_cast<uint32_t>(total));
        if (p) std::memset(guest_ptr(p), 0, static_cast<size_t>(total));
    }
    g.eax = p;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_CALLOC, sub_0046659F);

// 0x47764C _heapmin: gives the pages of segments that hold no allocated
// block back to the system (decommitted; the region is kept for regrowth).
// eax = 0.
void sub_0047764C() {
    LiftedFrame f = lifted_enter(CRT_HEAPMIN);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    for (uint32_t seg = first_segment(); seg; seg = read_u32(seg + SEG_NEXT)) {
        if (read_u32(seg + SEG_STATE) != SEG_LIVE) continue;
        const uint32_t first = seg + SEG_FIRST_BLOCK, size = read_u32(seg + SEG_SIZE);
        if (block_used(first) || block_size(first) != size - SEG_OVERHEAD) continue;
        list_remove(first);
        if (crt_import(f, SLOT_VirtualFree, 0x4776A0, {seg + GUEST_PAGE, size - GUEST_PAGE, MEM_DECOMMIT_}))
            write_u32(seg + SEG_STATE, SEG_DECOMMITTED);
        else
            list_insert(first);
    }
    g.eax = 0;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_HEAPMIN, sub_0047764C);

// 0x477713 _heapwalk: eax = a 14-byte walk record; delivers the next heap
// entry into it. eax = 0 for an entry, non-zero at the end (1 when the heap
// has no segment, 5 after the last entry) or on a damaged heap (3, 6).
void sub_00477713() {
    LiftedFrame f = lifted_enter(CRT_HEAPWALK);
    GuestContext& g = guest();
    g.eax = heap_walk(g.eax);
    f.test(g.eax, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_HEAPWALK, sub_00477713);
