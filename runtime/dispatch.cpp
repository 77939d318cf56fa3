#include "runtime/dispatch.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/arena.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/lifted.h"

namespace {

// Room for the game's rows, the thunks and what tests add.
constexpr uint32_t LIFTED_CAPACITY = 4096;

// Zero-initialised before any static constructor runs, so registration order
// between translation units does not matter.
LiftedRow lifted_rows[LIFTED_CAPACITY];
uint32_t lifted_count;
bool thunks_added;

// The guest's code is one contiguous span of the image. Its rows are found
// through a granule index built at finalize: for every 16 bytes of the span,
// the first row at or above its start. A lookup reads that entry and the row
// it names, and walks on only past other rows of the same granule. Rows
// outside the span (tests) fall back to a binary search.
constexpr uint32_t CODE_FIRST = 0x401000;
constexpr uint32_t CODE_END = 0x49C000;
constexpr uint32_t GRANULE_SHIFT = 4;
constexpr uint32_t GRANULES = (CODE_END - CODE_FIRST) >> GRANULE_SHIFT;
static_assert(IMPORT_THUNK_FIRST + 6 * BRIDGE_COUNT <= CODE_END, "the import thunks lie in the code span");
static_assert(LIFTED_CAPACITY < UINT16_MAX, "granule entries hold row indexes");
uint16_t granule_first[GRANULES];
uint32_t rows_outside_code;

// Import slots: for every dword from the first slot to the last, the index
// of its bridge plus one, or 0 in the gaps between the runs of slots.
constexpr uint32_t slot_addresses[] = {
#define BRIDGE(slot, name, args) slot,
#include "runtime/bridge_list.h"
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

LiftedRow sort_buffer[LIFTED_CAPACITY];

bool row_before(const LiftedRow& a, const LiftedRow& b) { return a.va < b.va; }

// Sorts the rows and builds the granule index in one pass over the span:
// rows inside it are counted per granule and placed by the running sums,
// which are also each granule's first row, so the cost grows with the rows
// and the span, never with their logarithm. The few rows outside the span
// (tests) are sorted apart, before and after it.
void sort_rows_and_index() {
    uint32_t below = 0, inside = 0;
    for (uint32_t i = 0; i < lifted_count; ++i) {
        const uint32_t va = lifted_rows[i].va;
        if (va < CODE_FIRST)
            ++below;
        else if (va < CODE_END)
            ++inside;
    }
    std::fill(std::begin(granule_first), std::end(granule_first), uint16_t{0});
    for (uint32_t i = 0; i < lifted_count; ++i) {
        const uint32_t offset = lifted_rows[i].va - CODE_FIRST;
        if (offset < CODE_END - CODE_FIRST) ++granule_first[offset >> GRANULE_SHIFT];
    }
    uint32_t next = below;
    for (uint16_t& g : granule_first) {
        const uint32_t count = g;
        g = static_cast<uint16_t>(next);
        next += count;
    }
    // Each granule's entry serves as its cursor, ending at the next
    // granule's first row; one shift puts the first rows back.
    uint32_t low = 0, high = below + inside;
    for (uint32_t i = 0; i < lifted_count; ++i) {
        const LiftedRow& row = lifted_rows[i];
        const uint32_t offset = row.va - CODE_FIRST;
        if (offset < CODE_END - CODE_FIRST)
            sort_buffer[granule_first[offset >> GRANULE_SHIFT]++] = row;
        else if (row.va < CODE_FIRST)
            sort_buffer[low++] = row;
        else
            sort_buffer[high++] = row;
    }
    for (uint32_t g = GRANULES - 1; g > 0; --g) granule_first[g] = granule_first[g - 1];
    granule_first[0] = static_cast<uint16_t>(below);
    std::sort(sort_buffer, sort_buffer + below, row_before);
    std::sort(sort_buffer + below + inside, sort_buffer + lifted_count, row_before);
    // A granule holds at most 16 addresses, so its rows are few.
    for (uint32_t g = 0; g < GRANULES; ++g) {
        const uint32_t end = g + 1 < GRANULES ? granule_first[g + 1] : below + inside;
        if (end - granule_first[g] > 1) std::sort(sort_buffer + granule_first[g], sort_buffer + end, row_before);
    }
    std::copy(sort_buffer, sort_buffer + lifted_count, lifted_rows);
    rows_outside_code = lifted_count - inside;
}

LiftedFn search_all_rows(uint32_t va) {
    const LiftedRow* begin = lifted_rows;
    const LiftedRow* end = begin + lifted_count;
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

int lifted_register(uint32_t va, LiftedFn fn, const char* name, bool name_checked) {
    if (lifted_count == LIFTED_CAPACITY) {
        std::fprintf(stderr, "FATAL: lifted-function table full at 0x%08X\n", va);
        std::abort();
    }
    lifted_rows[lifted_count++] = {va, name_checked, fn, name};
    return 0;
}

uint32_t lifted_name_address(const char* name) { return name ? lifted_name_address_of(name) : 0; }

int lifted_table_finalize() {
    if (!thunks_added) {
        thunks_added = true;
        for (uint32_t i = 0; i < BRIDGE_COUNT; ++i) lifted_register(IMPORT_THUNK_FIRST + 6 * i, import_thunks[i]);
    }
    sort_rows_and_index();
    for (uint32_t i = 0; i < lifted_count; ++i) {
        const LiftedRow& row = lifted_rows[i];
        if (row.name_checked) continue;
        const uint32_t named = lifted_name_address(row.name);
        if (named != 0 && named != row.va) {
            std::fprintf(stderr, "FATAL: lifted function %s is registered at 0x%08X, not at the address its name gives\n",
                         row.name, row.va);
            return 0;
        }
    }
    for (uint32_t i = 1; i < lifted_count; ++i) {
        if (lifted_rows[i].va == lifted_rows[i - 1].va) {
            std::fprintf(stderr, "FATAL: two lifted functions at 0x%08X\n", lifted_rows[i].va);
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
        // Rows are sorted, so the walk ends at the first row past va.
        for (uint32_t i = granule_first[offset >> GRANULE_SHIFT]; i < lifted_count; ++i) {
            const uint32_t at = lifted_rows[i].va;
            if (at == va) return lifted_rows[i].fn;
            if (at > va) break;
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
