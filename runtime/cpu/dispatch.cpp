#include "runtime/cpu/dispatch.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu/guest_context.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/fatal.h"

namespace {

// Room for the game's rows, the thunks and what tests add.
constexpr uint32_t LIFTED_CAPACITY = 4096;

// Zero-initialised before any static constructor runs, so registration order
// between translation units does not matter.
LiftedRow lifted_rows[LIFTED_CAPACITY];
uint32_t lifted_count;
bool thunks_added;
// The first row registered under a name that gives another address.
struct {
    uint32_t va;
    const char* name;
} misnamed_row;

// The guest's code is one contiguous span of the image. Its rows are found
// through an open-addressed hash of their addresses, built at finalize: a
// lookup multiplies, reads a slot and the row it names, and rarely probes
// on. The table is four pages, so that start-up touches little fresh memory.
// Rows outside the span (tests) fall back to a binary search.
constexpr uint32_t CODE_FIRST = 0x401000;
constexpr uint32_t CODE_END = 0x49C000;
static_assert(IMPORT_THUNK_FIRST + 6 * BRIDGE_COUNT <= CODE_END, "the import thunks lie in the code span");
static_assert(LIFTED_CAPACITY + 2 < UINT16_MAX, "slots and buckets hold row numbers in 16 bits");
// At most half full, so that a probe sequence stays short.
constexpr uint32_t HASH_BITS = 13;
constexpr uint32_t HASH_SLOTS = 1u << HASH_BITS;
static_assert(HASH_SLOTS >= 2 * LIFTED_CAPACITY);
[[gnu::always_inline]] inline uint32_t hash_of(uint32_t va) { return (va * 0x9E3779B1u) >> (32 - HASH_BITS); }

// The sort's buckets, by 16-byte granule: a bit for each granule that holds
// a row, for each word of 64 granules the number of such granules before
// it. Bucket 0 takes the rows below the span, 1 + k the k-th used granule's,
// the last the rows above the span.
constexpr uint32_t GRANULE_SHIFT = 4;
constexpr uint32_t GRANULES = (CODE_END - CODE_FIRST) >> GRANULE_SHIFT;
constexpr uint32_t GRANULE_WORDS = (GRANULES + 63) / 64;
struct SortScratch {
    uint64_t granule_used[GRANULE_WORDS];
    uint16_t granules_before[GRANULE_WORDS];
    uint16_t buckets[LIFTED_CAPACITY + 2 + LIFTED_CAPACITY];  // each bucket's end, then the order
};
// The sort is over before the hash is filled, so they share their pages.
union IndexMemory {
    uint16_t hash_slot[HASH_SLOTS];  // row number + 1; 0 = empty
    SortScratch sort;
};
IndexMemory index_memory;
uint16_t* const hash_slot = index_memory.hash_slot;
uint64_t* const granule_used = index_memory.sort.granule_used;
uint16_t* const granules_before = index_memory.sort.granules_before;
uint32_t rows_outside_code;
// Where they lie in the table as it was finalized: the first rows, and
// the last ones up to its end then.
uint32_t rows_below_code, rows_above_code_end;

// Bits set in x, without a call (the baseline instruction set has no
// population count instruction).
[[gnu::always_inline]] inline uint32_t bits_set(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<uint32_t>((x * 0x0101010101010101u) >> 56);
}

[[gnu::always_inline]] inline uint32_t granule_rank(uint32_t g) {
    return granules_before[g >> 6] + bits_set(granule_used[g >> 6] & ((uint64_t{1} << (g & 63)) - 1));
}

// Import slots: for every dword from the first slot to the last, the index
// of its bridge plus one, or 0 in the gaps between the runs of slots.
constexpr uint32_t slot_addresses[] = {
#define BRIDGE(slot, name, args) slot,
#include "runtime/cpu/bridge_list.h"
#undef BRIDGE
};
static_assert(std::size(slot_addresses) == BRIDGE_COUNT);
constexpr uint32_t SLOT_FIRST = slot_addresses[0];
constexpr uint32_t SLOT_BYTES = slot_addresses[BRIDGE_COUNT - 1] - SLOT_FIRST + 4;
constexpr auto slot_bridge = [] {
    std::array<uint8_t, SLOT_BYTES / 4> index{};
    for (uint32_t i = 0; i < BRIDGE_COUNT; ++i) index[(slot_addresses[i] - SLOT_FIRST) / 4] = static_cast<uint8_t>(i + 1);
    return index;
}();
static_assert([] {
    for (uint32_t i = 0; i < BRIDGE_COUNT; ++i)
        if ((slot_addresses[i] - SLOT_FIRST) % 4 || (i && slot_addresses[i] <= slot_addresses[i - 1])) return false;
    return true;
}(), "import slots are ascending dwords");

bool row_before(const LiftedRow& a, const LiftedRow& b) { return a.va < b.va; }

// Sorts the rows in place and builds the hash, in passes over the rows and
// the few words of the bitmap only: rows are counted per bucket, their
// numbers placed in bucket order, and the rows moved once each along the
// cycles of that order; then the few buckets holding more than one row (at
// most 16 addresses in a granule) are sorted, as are the rows outside the
// span.
void sort_rows_and_index() {
    std::fill(granule_used, granule_used + GRANULE_WORDS, uint64_t{0});
    uint32_t below = 0, above = 0;
    for (uint32_t i = 0; i < lifted_count; ++i) {
        const uint32_t va = lifted_rows[i].va;
        const uint32_t offset = va - CODE_FIRST;
        if (offset < CODE_END - CODE_FIRST) {
            const uint32_t g = offset >> GRANULE_SHIFT;
            granule_used[g >> 6] |= uint64_t{1} << (g & 63);
        } else if (va < CODE_FIRST) {
            ++below;
        } else {
            ++above;
        }
    }
    uint32_t used = 0;
    for (uint32_t w = 0; w < GRANULE_WORDS; ++w) {
        granules_before[w] = static_cast<uint16_t>(used);
        used += bits_set(granule_used[w]);
    }
    const uint32_t buckets = used + 2;
    // Each bucket's next place; once the order is built, its end.
    uint16_t* const bucket_end = index_memory.sort.buckets;
    uint16_t* const order = bucket_end + buckets;  // the row each place takes
    auto bucket_of = [used](uint32_t va) -> uint32_t {
        const uint32_t offset = va - CODE_FIRST;
        if (offset < CODE_END - CODE_FIRST) return 1 + granule_rank(offset >> GRANULE_SHIFT);
        return va < CODE_FIRST ? 0 : used + 1;
    };
    std::fill(bucket_end, bucket_end + buckets, uint16_t{0});
    for (uint32_t i = 0; i < lifted_count; ++i) ++bucket_end[bucket_of(lifted_rows[i].va)];
    uint32_t first = 0;
    for (uint32_t b = 0; b < buckets; ++b) {
        const uint32_t count = bucket_end[b];
        bucket_end[b] = static_cast<uint16_t>(first);
        first += count;
    }
    for (uint32_t i = 0; i < lifted_count; ++i) order[bucket_end[bucket_of(lifted_rows[i].va)]++] = static_cast<uint16_t>(i);
    // Place p takes row order[p]; a place done points at itself.
    for (uint32_t p = 0; p < lifted_count; ++p) {
        if (order[p] == p) continue;
        const LiftedRow held = lifted_rows[p];
        uint32_t q = p;
        while (order[q] != p) {
            const uint32_t from = order[q];
            lifted_rows[q] = lifted_rows[from];
            order[q] = static_cast<uint16_t>(q);
            q = from;
        }
        lifted_rows[q] = held;
        order[q] = static_cast<uint16_t>(q);
    }
    for (uint32_t b = 1; b <= used; ++b) {
        LiftedRow* begin = lifted_rows + bucket_end[b - 1];
        LiftedRow* end = lifted_rows + bucket_end[b];
        for (LiftedRow* i = begin + 1; i < end; ++i)
            for (LiftedRow* j = i; j > begin && j->va < j[-1].va; --j) std::swap(*j, j[-1]);
    }
    std::sort(lifted_rows, lifted_rows + below, row_before);
    std::sort(lifted_rows + lifted_count - above, lifted_rows + lifted_count, row_before);
    rows_outside_code = below + above;
    rows_below_code = below;
    rows_above_code_end = lifted_count;
    std::fill(hash_slot, hash_slot + HASH_SLOTS, uint16_t{0});
    for (uint32_t i = below; i < lifted_count - above; ++i) {
        uint32_t h = hash_of(lifted_rows[i].va);
        while (hash_slot[h]) h = (h + 1) & (HASH_SLOTS - 1);
        hash_slot[h] = static_cast<uint16_t>(i + 1);
    }
}

// Only for an address outside the code span: its row can only be among the
// rows below the span or those above it.
LiftedFn search_all_rows(uint32_t va) {
    const bool below = va < CODE_FIRST;
    const LiftedRow* begin =
        below ? lifted_rows : lifted_rows + rows_above_code_end - (rows_outside_code - rows_below_code);
    const LiftedRow* end = lifted_rows + (below ? rows_below_code : rows_above_code_end);
    const LiftedRow* at =
        std::lower_bound(begin, end, va, [](const LiftedRow& r, uint32_t v) { return r.va < v; });
    return at != end && at->va == va ? at->fn : nullptr;
}

LiftedFn host_callbacks[HOST_CALLBACK_CAPACITY];
std::atomic<uint32_t> host_callbacks_count;

// One import thunk: `jmp dword [slot]`. Its own entry is the only label the
// jump can reach inside it.
template <uint32_t Index>
void import_thunk() {
    LiftedFrame f = lifted_enter(IMPORT_THUNK_FIRST + 6 * Index);
    tail_jump(f, read_u32(bridge_table[Index].slot));
}

template <uint32_t... I>
constexpr auto make_thunks(std::integer_sequence<uint32_t, I...>) {
    return std::array<LiftedFn, sizeof...(I)>{&import_thunk<I>...};
}
constexpr auto import_thunks = make_thunks(std::make_integer_sequence<uint32_t, BRIDGE_COUNT>{});

}  // namespace

IndirectCallRing indirect_call_ring;

int lifted_register(uint32_t va, LiftedFn fn, const char* name) {
    if (lifted_count == LIFTED_CAPACITY) {
        report_fatal("FATAL: lifted-function table full at 0x%08X\n", va);
        std::abort();
    }
    lifted_rows[lifted_count++] = {va, fn};
    const uint32_t named = lifted_name_address(name);
    if (named != 0 && named != va && !misnamed_row.name) misnamed_row = {va, name};
    return 0;
}

uint32_t lifted_name_address(const char* name) { return name ? lifted_name_address_of(name) : 0; }

int lifted_table_finalize() {
    if (!thunks_added) {
        thunks_added = true;
        for (uint32_t i = 0; i < BRIDGE_COUNT; ++i) lifted_register(IMPORT_THUNK_FIRST + 6 * i, import_thunks[i]);
    }
    if (misnamed_row.name) {
        report_fatal("FATAL: lifted function %s is registered at 0x%08X, not at the address its name gives\n",
                     misnamed_row.name, misnamed_row.va);
        return 0;
    }
    sort_rows_and_index();
    for (uint32_t i = 1; i < lifted_count; ++i) {
        if (lifted_rows[i].va == lifted_rows[i - 1].va) {
            report_fatal("FATAL: two lifted functions at 0x%08X\n", lifted_rows[i].va);
            return 0;
        }
    }
    return 1;
}

uint32_t lifted_table_count() { return lifted_count; }
const LiftedRow* lifted_table_rows() { return lifted_rows; }

// The trace options are refused in this build, so nothing is ever traced.
LiftedFn trace_hook(uint32_t) { return nullptr; }

namespace {

// The resolvers share these bodies so that resolve_guest_target is one
// function without calls on its paths.
[[gnu::always_inline]] inline LiftedFn find_lifted(uint32_t va) {
    const uint32_t offset = va - CODE_FIRST;
    if (offset < CODE_END - CODE_FIRST) {
        for (uint32_t h = hash_of(va);; h = (h + 1) & (HASH_SLOTS - 1)) {
            const uint32_t slot = hash_slot[h];
            if (slot == 0) break;
            if (lifted_rows[slot - 1].va == va) return lifted_rows[slot - 1].fn;
        }
        return nullptr;
    }
    return rows_outside_code ? search_all_rows(va) : nullptr;
}

[[gnu::always_inline]] inline LiftedFn find_host_callback(uint32_t handle) {
    const uint32_t index = handle - HOST_CALLBACK_BASE;
    if (index < host_callbacks_count.load(std::memory_order_acquire)) return host_callbacks[index];
    return nullptr;
}

[[gnu::always_inline]] inline LiftedFn find_bridge(uint32_t va) {
    if (va - HOST_CALLBACK_BASE <= 0xFFF) return find_host_callback(va);
    const uint32_t offset = va - SLOT_FIRST;
    if (offset < SLOT_BYTES && offset % 4 == 0)
        if (const uint32_t k = slot_bridge[offset / 4]) return bridge_table[k - 1].bridge;
    return nullptr;
}

}  // namespace

LiftedFn lookup_lifted_function(uint32_t va) { return find_lifted(va); }
LiftedFn lookup_host_callback(uint32_t handle) { return find_host_callback(handle); }
LiftedFn lookup_bridge(uint32_t va) { return find_bridge(va); }

LiftedFn resolve_guest_target(uint32_t va) {
    if (LiftedFn fn = trace_hook(va)) return fn;
    // Inside the code span only lifted rows can answer; outside it a bridge
    // slot or callback handle is tried before the rows that tests add there.
    if (va - CODE_FIRST < CODE_END - CODE_FIRST) return find_lifted(va);
    if (rows_outside_code)
        if (LiftedFn fn = search_all_rows(va)) return fn;
    return find_bridge(va);
}

uint32_t register_host_callbacks(const LiftedFn* fns, uint32_t n) {
    uint32_t first;
    arena_lock_top();
    first = host_callbacks_count.load(std::memory_order_relaxed);
    if (n > HOST_CALLBACK_CAPACITY - first) {
        arena_unlock_top();
        std::fprintf(stderr, "[callback] host-callback table full (%u of %u used, %u more asked)\n", first,
                     HOST_CALLBACK_CAPACITY, n);
        return 0;
    }
    for (uint32_t i = 0; i < n; ++i) host_callbacks[first + i] = fns[i];
    host_callbacks_count.store(first + n, std::memory_order_release);
    arena_unlock_top();
    const uint32_t array = arena_alloc_top(4 * n, 16);
    for (uint32_t i = 0; i < n; ++i) write_u32(array + 4 * i, HOST_CALLBACK_BASE + first + i);
    return array;
}

uint32_t host_callback_count() { return host_callbacks_count.load(std::memory_order_acquire); }
